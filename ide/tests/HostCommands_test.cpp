// The commands that show the dialogs or run the expert's wizard, run in-process with the
// dialogs driven by the test.
#include "HostCommands.h"

#include <gmock/gmock.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../expert/tests/QtTestSupport.h"
#include "NwSettingsCli.h"
#include "TempRegistry.h"

namespace nw {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::WhenModal;
using testing::HasSubstr;

// Runs the dialog commands by calling the command line's entry function with string streams, so a
// test can check status, output and error text as plain values. The call returns after its dialogs
// have closed, so a test first arms the actions that will work the dialogs and then makes the
// call. Expected unit texts come from the generate command over the same source, which compares
// two routes to one text instead of keeping a copy of it. Files are written to a temporary folder
// that lasts for a single test.
const std::string kExpertLibrary =
    (fs::path(NW_BIN_DIR) / ".." / "lib" / "libNwSettingsExpert.so").lexically_normal().string();
// Built from the path this source was compiled under, so the source tree must still be in place
// when the tests run.
const std::string kDemoIni = (fs::path(__FILE__).parent_path() / "../../expert/tests/data/Demo.ini")
                                 .lexically_normal()
                                 .string();

struct TResult {
  int Status;
  std::string Out, Err;
};

// Blocks while a dialog is open, so Drive has to be called before it; afterwards nothing could
// press the buttons.
TResult Nwsettings(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = cli::RunCommandLine(args, out, err, cli::HostCommands());
  return {status, out.str(), err.str()};
}

// Binary mode keeps the CR LF line ends for exact comparison. A file that cannot be opened reads
// as an empty string, so absence needs its own check.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using TDialogAction = std::function<void(QWidget*)>;
// The returned action keeps the pointer, not a copy of the name, so `button` must outlive it;
// string literals do.
TDialogAction Press(const char* button) {
  return [=](QWidget* form) { Child<QPushButton>(form, button)->click(); };
}
TDialogAction IniSource() {
  return [](QWidget* form) {
    Child<QLineEdit>(form, "edIniFile")->setText(QString::fromStdString(kDemoIni));
    Child<QPushButton>(form, "butStructure")->click();
  };
}
// Drives the next dialog with `first` and the one that opens after it with `second`.
void Drive(TDialogAction first, TDialogAction second = nullptr) {
  WhenModal([=](QWidget* form) {
    // Armed before `first` runs, because the click inside `first` can bring up the next dialog,
    // and its driver must be waiting by then.
    if (second) WhenModal(second);
    first(form);
  });
}

class HostCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X characters in place, so it needs a writable string
    // of its own.
    std::string pattern = (fs::temp_directory_path() / "nwhost-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string File(const std::string& name) const { return (fs::path(folder_) / name).string(); }

  test::TTempRegistry registry_;
  std::string folder_;
};

TEST_F(HostCommandsTest, GalleryListsTheOneWizard) {
  TResult r = Nwsettings({"gallery", "--expert", kExpertLibrary});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "New\tSettings unit\tGenerate a new settings unit\tOrvane\n");
}

// Unit1.pas is taken by the user's file, so the first run must choose Unit2.pas and leave
// Unit1.pas untouched. Both names are then on disk and the second run must go on to Unit3.pas.
TEST_F(HostCommandsTest, WizardSavesEachNewUnitUnderTheNextFreeName) {
  std::ofstream(File("Unit1.pas")) << "user's own";
  Drive(IniSource(), Press("butGenerate"));
  TResult first = Nwsettings({"wizard", "--project", folder_, "--expert", kExpertLibrary});
  ASSERT_EQ(first.Status, 0) << first.Err;
  EXPECT_EQ(first.Out, File("Unit2.pas") + "\n");
  // The unit's name is derived from --unit, so it must be given the file name the wizard chose, or
  // the texts would differ.
  const TResult generated = Nwsettings({"generate", "--ini", kDemoIni, "--unit", "Unit2.pas"});
  EXPECT_EQ(ReadAll(File("Unit2.pas")), generated.Out);
  EXPECT_EQ(ReadAll(File("Unit1.pas")), "user's own");

  Drive(IniSource(), Press("butGenerate"));
  TResult second = Nwsettings({"wizard", "--project", folder_, "--expert", kExpertLibrary});
  ASSERT_EQ(second.Status, 0) << second.Err;
  EXPECT_EQ(second.Out, File("Unit3.pas") + "\n");
}

TEST_F(HostCommandsTest, CancelledRunsWriteNothing) {
  // A single action is enough: cancelling the first dialog ends the run, so no second one follows.
  Drive(Press("butCancel"));
  TResult wizard = Nwsettings({"wizard", "--project", folder_, "--expert", kExpertLibrary});
  EXPECT_EQ(wizard.Status, 1);
  EXPECT_THAT(wizard.Err, HasSubstr("Cancelled; nothing was written"));
  EXPECT_TRUE(fs::is_empty(folder_));

  Drive(Press("butCancel"));
  TResult edit = Nwsettings({"edit", "--ini", kDemoIni, "-o", File("Cancelled.pas")});
  EXPECT_EQ(edit.Status, 1);
  EXPECT_FALSE(fs::exists(File("Cancelled.pas")));
}

TEST_F(HostCommandsTest, EditWritesWhatGenerateWritesForTheEditedStructure) {
  // With a source on the command line the editor is the first dialog, so one press of its button
  // completes the run.
  Drive(Press("butGenerate"));
  TResult edit =
      Nwsettings({"edit", "--ini", kDemoIni, "--unit", "Demo.pas", "-o", File("Demo.pas")});
  ASSERT_EQ(edit.Status, 0) << edit.Err;
  EXPECT_EQ(ReadAll(File("Demo.pas")),
            Nwsettings({"generate", "--ini", kDemoIni, "--unit", "Demo.pas"}).Out);

  // Renames the group in the editor, then generates. Without -o the unit goes to standard output,
  // where the new name must show up in the declaration.
  Drive([](QWidget* editor) {
    Child<QLineEdit>(editor, "edGroupName")->setText("Config");
    Child<QPushButton>(editor, "butGenerate")->click();
  });
  edit = Nwsettings({"edit", "--ini", kDemoIni});
  ASSERT_EQ(edit.Status, 0) << edit.Err;
  EXPECT_THAT(edit.Out, HasSubstr("Config: TSettings;"));
}

TEST_F(HostCommandsTest, EditWithoutSourceAsksForOneFirst) {
  // No source option is given, so two dialogs come up in turn: one that takes the XML text, then
  // the editor, where the structure is accepted unchanged.
  Drive(
      [](QWidget* source) {
        Child<QTabWidget>(source, "PageControl")->setCurrentWidget(Child<QWidget>(source, "pgXML"));
        Child<QPlainTextEdit>(source, "memXML")->setPlainText("<Config Width=\"640\"/>");
        Child<QPushButton>(source, "butStructure")->click();
      },
      Press("butGenerate"));
  TResult edit = Nwsettings({"edit"});
  ASSERT_EQ(edit.Status, 0) << edit.Err;
  EXPECT_EQ(edit.Out, Nwsettings({"generate", "--xml-text", "<Config Width=\"640\"/>"}).Out);
}

// Bad usage gives status 2, against 1 for a cancelled run or a file problem. No dialog action is
// armed, so the arguments have to be refused before a dialog opens.
TEST_F(HostCommandsTest, UsageProblemsShowNoDialog) {
  struct TCase {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"wizard", "--project", "/no/such/folder"}, "is no folder"},
      {{"wizard", "extra"}, "unexpected argument extra"},
      {{"edit", "--unit", "1st.pas"}, "is no identifier"},
      {{"edit", "--ini", "a.ini", "--xml", "b.xml"}, "give exactly one source"},
      {{"edit", "-o", ""}, "option -o needs a file name"},
  };
  for (const TCase& c : cases) {
    TResult r = Nwsettings(c.args);
    EXPECT_EQ(r.Status, 2) << c.args[0];
    EXPECT_THAT(r.Err, HasSubstr(c.message));
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HostCommandsTest, MissingSourceOrOutputOverItFailsWithoutADialog) {
  // Works on a copy, since one row names the source as its output and a failure would otherwise
  // overwrite the fixture the other tests read.
  const std::string copy = File("copy.ini");
  fs::copy_file(kDemoIni, copy);
  const std::string before = ReadAll(copy);
  struct TCase {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"edit", "--ini", File("missing.ini")}, "No such file or directory"},
      {{"edit", "--xml", folder_}, "Is a directory"},
      {{"edit", "--ini", copy, "-o", copy}, "is the same file as the source"},
  };
  for (const TCase& c : cases) {
    TResult r = Nwsettings(c.args);
    // Here args[2] is the source path, which tells the rows apart; each row must therefore have at
    // least three arguments.
    EXPECT_EQ(r.Status, 1) << c.args[2];
    EXPECT_THAT(r.Err, HasSubstr(c.message));
  }
  // The status alone would not show that the source had been emptied before the refusal, so its
  // bytes are compared too.
  EXPECT_EQ(ReadAll(copy), before);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HostCommandsTest, HelpNamesTheCommands) {
  EXPECT_THAT(Nwsettings({"--help"}).Out, HasSubstr("wizard"));
  for (const char* command : {"edit", "wizard", "gallery"}) {
    TResult r = Nwsettings({command, "--help"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_THAT(r.Out, HasSubstr(std::string("usage: nwsettings ") + command));
  }
}

}  // namespace
}  // namespace nw
