/*
 * Tests the name prompt through GetName, which runs it modally, and on a TfrmGetName built
 * directly, whose texts and places can be read at once. The GetName tests give WhenModal a
 * callback before the call, because the prompt has to be typed into and closed while GetName is
 * still running. What the callback notes in local variables is checked after GetName has returned,
 * together with its result and the name.
 */
#include "FGetName.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "QtTestSupport.h"

namespace nw {
namespace {

using test::Child;
using test::WhenModal;

struct TPromptCase {
  const char* id;
  const char* typed;
  std::function<void(QWidget*)> finish;
  bool result;
  const char* name;
};

void Press(QWidget* form, const char* button) { Child<QPushButton>(form, button)->click(); }

TEST(GetName, ResultsAndNames) {
  const TPromptCase cases[] = {
      {"ok", "main window", [](QWidget* f) { Press(f, "butOK"); }, true, "main window"},
      {"ok keeps blanks", "  a b  ", [](QWidget* f) { Press(f, "butOK"); }, true, "  a b  "},
      {"ok empty", "", [](QWidget* f) { Press(f, "butOK"); }, true, ""},
      {"enter is ok", "Left",
       [](QWidget* f) { QTest::keyClick(Child<QLineEdit>(f, "edName"), Qt::Key_Return); }, true,
       "Left"},
      {"cancel", "typed", [](QWidget* f) { Press(f, "butCancel"); }, false, ""},
      {"title bar close", "typed", [](QWidget* f) { f->close(); }, false, ""},
  };
  for (const TPromptCase& c : cases) {
    SCOPED_TRACE(c.id);
    // The cancel rows expect "", so a name left as it was would fail them. It also shows that the
    // old name is not offered in the box.
    std::string name = "held before";
    // Differs from the expected "", so a callback that never ran fails the last check.
    std::string shownAtStart = "?";
    WhenModal([&](QWidget* form) {
      auto* edit = Child<QLineEdit>(form, "edName");
      shownAtStart = edit->text().toStdString();
      QTest::keyClicks(edit, c.typed);
      c.finish(form);
    });
    EXPECT_EQ(GetName(name, "group"), c.result);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(shownAtStart, "");
  }
}

TEST(GetName, CaptionNamesWhatIsAsked) {
  for (const char* what : {"group", "property"}) {
    std::string caption;
    WhenModal([&](QWidget* form) {
      caption = form->windowTitle().toStdString();
      form->close();
    });
    std::string name;
    GetName(name, what);
    EXPECT_EQ(caption, std::string("Name of ") + what);
  }
}

TEST(GetName, EscapeClosesNothing) {
  bool visibleAfterEsc = false;
  WhenModal([&](QWidget* form) {
    QTest::keyClick(Child<QLineEdit>(form, "edName"), Qt::Key_Escape);
    // Read inside the callback, while the prompt still runs. "OK" ends it afterwards, and the true
    // result shows that Escape had not cancelled it.
    visibleAfterEsc = form->isVisible();
    Press(form, "butOK");
  });
  std::string name;
  EXPECT_TRUE(GetName(name, "group"));
  EXPECT_TRUE(visibleAfterEsc);
}

TEST(TfrmGetName, ControlsAndPlaces) {
  TfrmGetName form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Name of ");
  EXPECT_EQ(form.size(), TForm::DesignClientSize(257, 108));
  EXPECT_EQ(form.labName->text().toStdString(), "Enter new name:");
  EXPECT_EQ(form.butOK->text().toStdString(), "OK");
  EXPECT_EQ(form.butCancel->text().toStdString(), "Cancel");
  EXPECT_TRUE(form.butOK->isDefault());
  EXPECT_EQ(form.edName->nextInFocusChain(), form.butOK);
  // Wider form: the box stretches, the buttons keep their distance to the right edge.
  form.show();
  const QRect edit = form.edName->geometry(), ok = form.butOK->geometry();
  EXPECT_EQ(edit, QRect(8, 24, 233, 21));
  EXPECT_EQ(ok, QRect(76, 52, 75, 25));
  EXPECT_EQ(form.butCancel->geometry(), QRect(164, 52, 75, 25));
  // With 100 more in width the box goes from 233 to 333 and "OK" moves from x 76 to 176.
  form.resize(form.width() + 100, form.height());
  EXPECT_EQ(form.edName->geometry().width(), edit.width() + 100);
  EXPECT_EQ(form.butOK->geometry().x(), ok.x() + 100);
  EXPECT_EQ(form.edName->geometry().x(), edit.x());
}

}  // namespace
}  // namespace nw
