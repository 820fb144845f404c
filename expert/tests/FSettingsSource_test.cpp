/*
 * Drives the modal form in which a user names the place to read settings from, and checks which
 * reader GetSettingsGenerator makes from the answer. That call runs the form and returns once it
 * has closed, so a test queues its actions first, through WhenModal or Choose, and makes the call
 * afterwards. Other tests build TfrmSettingsSource themselves and look at its text, file dialogs
 * and layout without a modal run. AnswerFileDialog plays the user for the nested open-file dialogs
 * in the same queue-first way. Controls are looked up by object name, so renaming one in the form
 * breaks these tests at run time, not when they are compiled.
 */
#include "FSettingsSource.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "NwSettingsStructureGenerators.h"
#include "QtTestSupport.h"
#include "TempRegistry.h"
#include "nw/MyXML.h"

namespace nw {
namespace {

using test::Child;
using test::WhenModal;

// Both paths are typed into boxes and picked in file dialogs, and the tests then compare the whole
// string, so the form must hand a path on unchanged.
const std::string kDemoXml = std::string(NW_TEST_DATA) + "/Demo.xml";
const std::string kDemoIni = std::string(NW_TEST_DATA) + "/Demo.ini";

// Shows page `page`, lets `fill` type into the form, then presses "Structure...".
void Choose(const char* page, std::function<void(QWidget*)> fill) {
  // The copy capture is needed: the lambda runs when the form is up, after Choose has returned and
  // its parameters are gone.
  WhenModal([=](QWidget* form) {
    auto* pages = Child<QTabWidget>(form, "PageControl");
    // The page must be current before the button is clicked, because the form takes its text from
    // the active page alone.
    pages->setCurrentWidget(Child<QWidget>(form, page));
    fill(form);
    Child<QPushButton>(form, "butStructure")->click();
  });
}

// Sends one key event per character, as typing does, so the text is added to what the box holds
// instead of replacing it. The box has to be on the page being shown.
void Type(QWidget* form, const char* box, const std::string& text) {
  QTest::keyClicks(Child<QLineEdit>(form, box), QString::fromStdString(text));
}

class SourceDialogTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this member is set up before the test
  // body and torn down after it.
  test::TTempRegistry registry_;
};

TEST_F(SourceDialogTest, CancelAndTitleBarCloseGiveNoReader) {
  // The two lambdas have different types, so both are wrapped in std::function to give the braced
  // list a single element type.
  for (auto finish : {std::function<void(QWidget*)>(
                          [](QWidget* f) { Child<QPushButton>(f, "butCancel")->click(); }),
                      std::function<void(QWidget*)>([](QWidget* f) { f->close(); })}) {
    // The registry page with an empty box would fail if a reader were made.
    WhenModal([=](QWidget* form) {
      Child<QTabWidget>(form, "PageControl")->setCurrentWidget(Child<QWidget>(form, "pgRegistry"));
      finish(form);
    });
    // A null result is how a caller tells that the user backed out. A failure to make a reader
    // arrives as an exception instead.
    EXPECT_EQ(GetSettingsGenerator(), nullptr);
  }
}

TEST_F(SourceDialogTest, EachPageGivesItsReader) {
  Choose("pgINI", [](QWidget* f) { Type(f, "edIniFile", "C:\\Data\\Demo.ini"); });
  auto reader = GetSettingsGenerator();
  auto* ini = dynamic_cast<TIniStructureGenerator*>(reader.get());
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(ini->GetFileName(), "C:\\Data\\Demo.ini");

  // An empty box on the INI page is no error: a reader still comes back, with an empty file name.
  // The registry page differs, as an empty key there makes the call throw.
  Choose("pgINI", [](QWidget*) {});
  reader = GetSettingsGenerator();
  ASSERT_NE(dynamic_cast<TIniStructureGenerator*>(reader.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TIniStructureGenerator*>(reader.get())->GetFileName(), "");

  Choose("pgRegistry",
         [](QWidget* f) { Type(f, "edRegKey", "HKEY_CURRENT_USER\\Software\\Demo\\Settings"); });
  reader = GetSettingsGenerator();
  auto* reg = dynamic_cast<TRegStructureGenerator*>(reader.get());
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->GetRootKeyName(), "HKEY_CURRENT_USER");
  // The structure is named after the last part of the key:
  // HKEY_CURRENT_USER\Software\Demo\Settings gives Settings.
  EXPECT_EQ(reg->Structure()->Path(), "Settings");

  // A short root name is accepted too and reported in its long form, so HKLM reads back as
  // HKEY_LOCAL_MACHINE.
  Choose("pgRegistry", [](QWidget* f) { Type(f, "edRegKey", "HKLM\\Software\\Demo"); });
  reader = GetSettingsGenerator();
  // The assignment above let go of the former reader, so reg must be fetched again before it is
  // used.
  reg = dynamic_cast<TRegStructureGenerator*>(reader.get());
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->GetRootKeyName(), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(reg->Structure()->Path(), "Demo");

  Choose("pgXMLFile", [](QWidget* f) { Type(f, "edXMLFile", kDemoXml); });
  reader = GetSettingsGenerator();
  auto* xmlFile = dynamic_cast<TXMLStructureGenerator*>(reader.get());
  ASSERT_NE(xmlFile, nullptr);
  EXPECT_EQ(xmlFile->GetFileName(), kDemoXml);

  Choose("pgXML", [](QWidget* f) {
    QTest::keyClicks(Child<QPlainTextEdit>(f, "memXML"),
                     "<Config Width=\"640\"><Window/></Config>");
  });
  reader = GetSettingsGenerator();
  auto* xml = dynamic_cast<TXMLStructureGenerator*>(reader.get());
  ASSERT_NE(xml, nullptr);
  // A file and pasted text give the same reader class. The empty file name tells the two apart,
  // and the path Config comes from the root element of the text.
  EXPECT_EQ(xml->GetFileName(), "");
  EXPECT_EQ(xml->Structure()->Path(), "Config");
}

TEST_F(SourceDialogTest, ReaderFailuresPassOutAfterTheForm) {
  Choose("pgRegistry", [](QWidget*) {});
  // The exception has to leave GetSettingsGenerator itself, so the caller sees the reader's own
  // type and message.
  EXPECT_EQ(test::ErrorOf<ERegStructureGenerator>([] { GetSettingsGenerator(); }),
            "No registry key was given: a key begins with a root key (HKEY_CLASSES_ROOT, "
            "HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA, "
            "HKEY_CURRENT_CONFIG, HKEY_DYN_DATA or HKCR, HKCU, HKLM, HKU, HKCC), then \\ and "
            "the path, such as HKEY_CURRENT_USER\\Software\\Demo");
  // The form must be gone by the time the exception reaches the caller, or an error box would open
  // on top of a form that still blocks input.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Enter in the memo starts a new line; the reader then meets the line break.
  Choose("pgXML", [](QWidget* f) {
    auto* memo = Child<QPlainTextEdit>(f, "memXML");
    QTest::keyClicks(memo, "<Config>");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "<Window/></Config>");
    // The memo itself separates lines with a bare \n. This confirms that Return was taken as text
    // and did not press the default button.
    EXPECT_EQ(memo->toPlainText().toStdString(), "<Config>\n<Window/></Config>");
  });
  EXPECT_EQ(test::ErrorOf<EMyXML>([] { GetSettingsGenerator(); }), "Error parsing XML");
}

TEST_F(SourceDialogTest, TextOfTheActivePageOnly) {
  TfrmSettingsSource form;
  EXPECT_EQ(form.PageControl->currentWidget(), form.pgINI);
  form.edIniFile->setText(" a.ini ");
  form.edRegKey->setText("HKEY_CURRENT_USER\\X");
  form.memXML->setPlainText("<a>\n</a>");
  // The blanks around the name are kept: GetText does not trim.
  EXPECT_EQ(form.GetText(), " a.ini ");
  form.PageControl->setCurrentWidget(form.pgRegistry);
  EXPECT_EQ(form.GetText(), "HKEY_CURRENT_USER\\X");
  form.PageControl->setCurrentWidget(form.pgXMLFile);
  EXPECT_EQ(form.GetText(), "");
  form.PageControl->setCurrentWidget(form.pgXML);
  // The memo's \n comes out as \r\n, so the 8 characters put in are returned as 9.
  EXPECT_EQ(form.GetText(), "<a>\r\n</a>");
}

TEST_F(SourceDialogTest, EnterInAnyOneLineBoxPressesStructure) {
  struct TCase {
    const char* page;
    const char* box;
    std::string text;
    TClass reader;
  } cases[] = {
      {"pgINI", "edIniFile", kDemoIni, TIniStructureGenerator::ClassInfo()},
      {"pgRegistry", "edRegKey", "HKEY_CURRENT_USER\\Software\\Demo",
       TRegStructureGenerator::ClassInfo()},
      {"pgXMLFile", "edXMLFile", kDemoXml, TXMLStructureGenerator::ClassInfo()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.box);
    // Capturing by reference is sound here, because GetSettingsGenerator runs the callback within
    // the same iteration, while c is still alive.
    WhenModal([&](QWidget* form) {
      Child<QTabWidget>(form, "PageControl")->setCurrentWidget(Child<QWidget>(form, c.page));
      auto* box = Child<QLineEdit>(form, c.box);
      box->setFocus();
      QTest::keyClicks(box, QString::fromStdString(c.text));
      // Had Escape closed the form, the call would return null and the assertion after it would
      // fail.
      QTest::keyClick(box, Qt::Key_Escape);  // answered by nothing
      QTest::keyClick(box, Qt::Key_Return);
    });
    auto reader = GetSettingsGenerator();
    ASSERT_NE(reader, nullptr);
    // Compares the exact class, where a dynamic_cast would also let a derived reader through.
    EXPECT_EQ(reader->ClassType(), c.reader);
  }
}

// Picks `file` in the next open-file dialog (or cancels it when empty) and reports the
// dialog's title, filters, default suffix and starting name.
struct TFileDialogSeen {
  std::string title, suffix, startName;
  QStringList filters;
};
// The answer is given later, while the dialog runs, so seen must outlive the click that opens it.
// The file name is copied into the callback.
void AnswerFileDialog(const std::string& file, TFileDialogSeen& seen) {
  WhenModal([file, &seen](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    seen.title = dialog->windowTitle().toStdString();
    seen.suffix = dialog->defaultSuffix().toStdString();
    seen.filters = dialog->nameFilters();
    // This is the object name of the name box in Qt's own file dialog. A native system dialog has
    // no such child, so the form must open the Qt one.
    auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nameBox, nullptr);
    seen.startName = nameBox->text().toStdString();
    if (file.empty()) {
      dialog->reject();
      return;
    }
    // Typed as a user would, so that no pending selection of the dialog can override it.
    nameBox->setText(QString::fromStdString(file));
    // accept is a protected slot of QFileDialog, so it is called through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    // A dialog that refuses the name stays open. Rejecting it ends its modal loop, so the test
    // reports a failure instead of hanging.
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the file dialog did not accept " << file;
      dialog->reject();
    }
  });
}

TEST_F(SourceDialogTest, ChosenFileLandsInItsOwnPageOnly) {
  TfrmSettingsSource form;
  form.edIniFile->setText("typed.ini");
  form.edXMLFile->setText("typed.xml");
  TFileDialogSeen seen;
  AnswerFileDialog(kDemoXml, seen);
  form.butXMLFile->click();
  EXPECT_EQ(form.edXMLFile->text().toStdString(), kDemoXml);
  EXPECT_EQ(form.edIniFile->text().toStdString(), "typed.ini");
  EXPECT_EQ(seen.title, "Select an XML file");
  EXPECT_EQ(seen.suffix, "xml");
  EXPECT_EQ(seen.filters, QStringList({"XML files (*.xml) (*.xml)", "Any file (*.*) (*)"}));
  // Text typed into the box is not used as the starting name of the dialog.
  EXPECT_NE(seen.startName, "typed.xml");

  // The INI button's dialog starts with the name chosen last; cancelling changes nothing.
  AnswerFileDialog("", seen);
  form.butIniFile->click();
  EXPECT_EQ(form.edIniFile->text().toStdString(), "typed.ini");
  EXPECT_EQ(seen.title, "Select an INI file");
  EXPECT_EQ(seen.suffix, "ini");
  EXPECT_EQ(seen.filters, QStringList({"Ini files (*.ini) (*.ini)", "Any file (*.*) (*)"}));
  EXPECT_EQ(seen.startName, "Demo.xml");

  AnswerFileDialog(kDemoIni, seen);
  form.butIniFile->click();
  EXPECT_EQ(form.edIniFile->text().toStdString(), kDemoIni);
  EXPECT_EQ(form.edXMLFile->text().toStdString(), kDemoXml);
}

// The filter alternates description and pattern, split at '|'. Each pair becomes "description
// (patterns)", with ';' turned into a blank and *.* into *. A description without a pattern gets
// *, and an empty filter gives an empty list.
TEST(NameFiltersFrom, DescriptionPatternPairs) {
  struct TCase {
    const char* filter;
    QStringList expected;
  } cases[] = {
      {"Ini files (*.ini)|*.ini|Any file (*.*)|*.*",
       {"Ini files (*.ini) (*.ini)", "Any file (*.*) (*)"}},
      {"Pascal|*.pas;*.dpr", {"Pascal (*.pas *.dpr)"}},
      {"Only a description", {"Only a description (*)"}},
      {"", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(NameFiltersFrom(c.filter), c.expected) << c.filter;
}

TEST(TfrmSettingsSource, ControlsPlacesAndTabOrder) {
  TfrmSettingsSource form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Select location of settings");
  EXPECT_EQ(form.size(), TForm::DesignClientSize(294, 174));
  const char* captions[] = {"INI file", "Registry", "XML file", "XML"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(form.PageControl->tabText(i).toStdString(), captions[i]);
  EXPECT_EQ(test::Caption(form.labIniFile->text()), "Ini file:");
  EXPECT_EQ(test::Caption(form.labRegKey->text()), "Registry key:");
  EXPECT_EQ(test::Caption(form.labXMLFile->text()), "XML file:");
  EXPECT_EQ(form.labIniFile->buddy(), form.edIniFile);
  EXPECT_EQ(form.labRegKey->buddy(), form.edRegKey);
  EXPECT_EQ(form.labXMLFile->buddy(), form.edXMLFile);
  EXPECT_TRUE(form.butStructure->isDefault());
  EXPECT_FALSE(form.butCancel->isDefault());
  // The chain is followed one step at a time, so each line proves only that the second control
  // directly follows the first.
  EXPECT_EQ(form.edIniFile->nextInFocusChain(), form.butIniFile);
  EXPECT_EQ(form.edXMLFile->nextInFocusChain(), form.butXMLFile);
  EXPECT_EQ(form.butStructure->nextInFocusChain(), form.butCancel);
  EXPECT_EQ(form.Panel1->height(), 39);

  // Wider and higher: boxes stretch, buttons keep their distance to the right edge.
  form.show();
  EXPECT_EQ(form.butStructure->geometry(), QRect(112, 8, 75, 25));
  EXPECT_EQ(form.butCancel->geometry(), QRect(200, 8, 75, 25));
  EXPECT_EQ(form.edIniFile->geometry().topLeft(), QPoint(8, 24));
  // A tab page is laid out when it is shown, so the XML page is made current before the memo is
  // measured, both here and after the resize.
  form.PageControl->setCurrentWidget(form.pgXML);
  const QRect memo = form.memXML->geometry();
  form.PageControl->setCurrentWidget(form.pgINI);
  const QRect edit = form.edIniFile->geometry(), dots = form.butIniFile->geometry(),
              ok = form.butStructure->geometry();
  // Growing both sides by 100 makes the expected changes easy to read: a stretched control gains
  // 100 in size, while one tied to the right edge moves by 100 and keeps its width.
  form.resize(form.width() + 100, form.height() + 100);
  EXPECT_EQ(form.edIniFile->geometry().width(), edit.width() + 100);
  EXPECT_EQ(form.butIniFile->geometry().x(), dots.x() + 100);
  EXPECT_EQ(form.butStructure->geometry().x(), ok.x() + 100);
  form.PageControl->setCurrentWidget(form.pgXML);
  EXPECT_EQ(form.memXML->geometry().size(), memo.size() + QSize(100, 100));
}

}  // namespace
}  // namespace nw
