// The settings unit wizard as the host runs it: the expert library loaded by its file, its
// one gallery wizard, and whole runs with the dialogs driven by the test.
#include "NwSettingsGenerator.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "../../expert/tests/QtTestSupport.h"
#include "IdeHost.h"
#include "NwSettingsCodeWriter.h"
#include "NwSettingsCppWriter.h"
#include "NwSettingsStructureGenerators.h"
#include "TempRegistry.h"

namespace nw {
namespace {

namespace fs = std::filesystem;
using host::TIdeHost;
using test::Child;
using test::WhenModal;

// lexically_normal folds the ".." as text without touching the disk, so an NW_BIN_DIR of /b/bin
// gives /b/lib/libNwSettingsExpert.so.
const std::string kExpertLibrary =
    (fs::path(NW_BIN_DIR) / ".." / "lib" / "libNwSettingsExpert.so").lexically_normal().string();
// Taken from the path of this source file, so the samples are found without regard to the folder
// the test is started in, as long as the compiler was given a full path.
const std::string kData =
    (fs::path(__FILE__).parent_path() / "../../expert/tests/data").lexically_normal().string();
// Has to stay below kData: objects at namespace scope in one source file are initialised in the
// order of their definitions.
const std::string kDemoIni = kData + "/Demo.ini";
const std::string kDemoXml = kData + "/Demo.xml";

using TDialogAction = std::function<void(QWidget*)>;

// On the source dialog: page `page`, `text` put into `box`, then "Structure...".
TDialogAction PickSource(const char* page, const char* box, std::string text) {
  // Captures by copy, because the action runs long after PickSource has returned. The text is
  // copied as a string, but page and box are bare pointers, so callers pass literals.
  return [=](QWidget* form) {
    Child<QTabWidget>(form, "PageControl")->setCurrentWidget(Child<QWidget>(form, page));
    Child<QLineEdit>(form, box)->setText(QString::fromStdString(text));
    // The click comes last, since it ends the work on this dialog and moves the wizard on to
    // reading the source.
    Child<QPushButton>(form, "butStructure")->click();
  };
}
TDialogAction Press(const char* button) {
  return [=](QWidget* form) { Child<QPushButton>(form, button)->click(); };
}

// The unit the writer makes from a fresh reader of the same source.
template <class Reader, class... Args>
std::string ExpectedUnit(const std::string& unitFile, Args... args) {
  // The expected text comes from the real reader and writer, not from a stored sample. A change of
  // the writer's output therefore leaves these comparisons passing; what they check is that the
  // wizard hands over the same source and file name and keeps the whole result.
  Reader reader(args...);
  reader.BuildStructure();
  TSettingsCodeWriter writer;
  // The writer is given the reader's address, so the reader is built first and stays alive until
  // Generate and Text are done.
  writer.SetGenerator(&reader);
  writer.SetFileName(unitFile);
  writer.Generate();
  return writer.Text();
}

// Gives each test an empty temporary folder and a registry object of its own. A test calls Host()
// before Run(), because Run uses host_ without checking it.
class WizardTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's final name over the X's, so it needs a buffer it may change;
    // folder_ then takes a copy of the result.
    std::string pattern = (fs::temp_directory_path() / "nwwizard-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override {
    // The host was given folder_ to work in, so it is destroyed before the folder is removed.
    host_.reset();
    fs::remove_all(folder_);
  }
  TIdeHost& Host(bool withProject = false) {
    // Destroys the old host before the new one is built. The assignment below would do it the
    // other way round, with two hosts alive for a moment. A reference from an earlier Host() call
    // is dead after this line.
    host_.reset();
    host_ = std::make_unique<TIdeHost>(folder_, withProject);
    host_->LoadPackage(kExpertLibrary);
    return *host_;
  }
  // Runs the gallery wizard: `onSource` acts on the source dialog and, when given,
  // `onEditor` on the structure editor that follows it.
  void Run(TDialogAction onSource, TDialogAction onEditor = nullptr) {
    IPtr<IOTARepositoryWizard> wizard = host_->FindGalleryWizard("New", "Settings unit");
    ASSERT_TRUE(wizard);
    // Both actions are armed ahead of the dialog they act on: this one before Execute, and the
    // editor's before onSource presses the button that leads to the editor. Armed later, they
    // would come too late, because a modal dialog holds up the calling code until it closes.
    WhenModal([=](QWidget* form) {
      if (onEditor) WhenModal(onEditor);
      onSource(form);
    });
    wizard->Execute();
  }
  std::string Unit(int n) const {
    return (fs::path(folder_) / ("Unit" + std::to_string(n) + ".pas")).string();
  }

  test::TTempRegistry registry_;
  std::string folder_;
  std::unique_ptr<TIdeHost> host_;
};

TEST_F(WizardTest, LibraryRegistersExactlyOneGalleryWizard) {
  TIdeHost& host = Host();
  // An assertion, not an expectation, because the next line takes element 0.
  ASSERT_EQ(host.Wizards().size(), 1u);
  IPtr<IOTAWizard> wizard = host.Wizards()[0];
  EXPECT_EQ(wizard->GetIDString(), "Orvane.Settings.NewUnit");
  EXPECT_EQ(wizard->GetName(), "Settings unit");
  EXPECT_EQ(wizard->GetState(), 0);
  IPtr<IOTARepositoryWizard> gallery;
  ASSERT_TRUE(Supports(wizard, gallery));
  EXPECT_EQ(gallery->GetComment(), "Generate a new settings unit");
  EXPECT_EQ(gallery->GetPage(), "New");
  EXPECT_FALSE(gallery->GetAuthor().empty());
  EXPECT_EQ(gallery->GetGlyph(), 0u);
  IPtr<IOTAFormWizard> formWizard;
  IPtr<IOTANotifier> notifier;
  EXPECT_TRUE(Supports(wizard, formWizard));
  EXPECT_TRUE(Supports(wizard, notifier));
}

TEST_F(WizardTest, LoadingFailuresSayWhy) {
  // A host of the test's own, with no library loaded, so that the list of wizards is empty to
  // begin with and the last check means something.
  TIdeHost host(folder_, false);
  EXPECT_THAT(test::ErrorOf<Exception>([&] { host.LoadPackage(folder_ + "/missing.so"); }),
              testing::StartsWith("Cannot load the expert library"));
  // This library exists and can be loaded but lacks the entry point, which tells the second
  // failure apart from the missing file above.
  const std::string runtime = (fs::path(NW_BIN_DIR) / ".." / "lib" / "libNwClasses.so").string();
  EXPECT_THAT(test::ErrorOf<Exception>([&] { host.LoadPackage(runtime); }),
              testing::HasSubstr("exports no Register procedure"));
  EXPECT_TRUE(host.Wizards().empty());
}

TEST_F(WizardTest, CancellingTheSourceDialogCreatesNothing) {
  Host();
  // The registry page with an empty box: a reader made from it would fail.
  Run([](QWidget* form) {
    Child<QTabWidget>(form, "PageControl")->setCurrentWidget(Child<QWidget>(form, "pgRegistry"));
    Child<QPushButton>(form, "butCancel")->click();
  });
  EXPECT_EQ(host_->Services().GetModuleCount(), 0);
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(WizardTest, CancellingTheEditorCreatesNoModule) {
  Host();
  Run(PickSource("pgINI", "edIniFile", kDemoIni), Press("butCancel"));
  EXPECT_EQ(host_->Services().GetModuleCount(), 0);
  // The second way out is closing the window instead of pressing the button. It runs on the same
  // host, so the count of 0 covers both runs.
  Run(PickSource("pgINI", "edIniFile", kDemoIni), [](QWidget* editor) { editor->close(); });
  EXPECT_EQ(host_->Services().GetModuleCount(), 0);
}

TEST_F(WizardTest, GenerateReplacesTheWholeDefaultText) {
  Host();
  Run(PickSource("pgINI", "edIniFile", kDemoIni), Press("butGenerate"));
  ASSERT_EQ(host_->Services().NewUnits().size(), 1u);
  host::TUnitModule& unit = *host_->Services().NewUnits()[0];
  EXPECT_EQ(unit.GetFileName(), Unit(1));
  EXPECT_EQ(unit.Source().Text, ExpectedUnit<TIniStructureGenerator>(Unit(1), kDemoIni));
  EXPECT_THAT(unit.Source().Text, testing::StartsWith("unit Unit1;\r\n"));
  // An implementation section followed directly by "end." would be an empty skeleton still
  // standing in the module beside the generated text.
  EXPECT_THAT(unit.Source().Text, testing::Not(testing::HasSubstr("implementation\r\n\r\nend.")));
}

TEST_F(WizardTest, EditsInTheEditorReachTheUnit) {
  Host();
  Run(PickSource("pgINI", "edIniFile", kDemoIni), [](QWidget* editor) {
    // The test selects no tree item first, so this relies on the editor opening with the group of
    // class TSettings as the current one.
    Child<QLineEdit>(editor, "edGroupName")->setText("AppSettings");
    Child<QPushButton>(editor, "butGenerate")->click();
  });
  ASSERT_EQ(host_->Services().NewUnits().size(), 1u);
  EXPECT_THAT(host_->Services().NewUnits()[0]->Source().Text,
              testing::HasSubstr("AppSettings: TSettings;"));
}

TEST_F(WizardTest, TwoRunsMakeTwoIndependentUnits) {
  Host();
  Run(PickSource("pgINI", "edIniFile", kDemoIni), Press("butGenerate"));
  // The second run uses the same host, so the numbering goes on to Unit2 and the first unit must
  // keep its own text.
  Run(PickSource("pgXMLFile", "edXMLFile", kDemoXml), Press("butGenerate"));
  const auto& units = host_->Services().NewUnits();
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0]->GetFileName(), Unit(1));
  EXPECT_EQ(units[1]->GetFileName(), Unit(2));
  EXPECT_EQ(units[0]->Source().Text, ExpectedUnit<TIniStructureGenerator>(Unit(1), kDemoIni));
  // The arguments have to match what the wizard gives its own reader for this page, or the two
  // texts could differ.
  EXPECT_EQ(units[1]->Source().Text, ExpectedUnit<TXMLStructureGenerator>(Unit(2), kDemoXml, true));
}

TEST_F(WizardTest, OwnerIsTheActiveProjectOnlyWithAProjectGroup) {
  Host(false);
  EXPECT_FALSE(IPtr<IOTACreator>(new TSettingsUnitCreator)->GetOwner());
  EXPECT_FALSE(GetProjectGroup());

  // Replaces the host of the first half. GetProjectGroup takes no host as an argument, so its
  // answer changes with the host that is alive.
  Host(true);
  IPtr<IOTAModule> owner = IPtr<IOTACreator>(new TSettingsUnitCreator)->GetOwner();
  ASSERT_TRUE(owner);
  IPtr<IOTAProject> project;
  EXPECT_TRUE(Supports(owner, project));
  EXPECT_EQ(fs::path(owner->GetFileName()).parent_path(), fs::path(folder_));
  // Compares addresses: the owner has to be the active project object itself, not another one with
  // the same file name.
  EXPECT_EQ(project.get(), GetProjectGroup()->GetActiveProject().get());
}

TEST_F(WizardTest, FailingReaderPassesItsErrorOut) {
  Host();
  // Run gets no editor action here, because the reader raises before there is a structure to edit.
  // The exception has to pass out through Execute and Run to reach ErrorOf.
  EXPECT_EQ(
      test::ErrorOf<ERegStructureGenerator>([&] { Run(PickSource("pgRegistry", "edRegKey", "")); }),
      "No registry key was given: a key begins with a root key (HKEY_CLASSES_ROOT, "
      "HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA, "
      "HKEY_CURRENT_CONFIG, HKEY_DYN_DATA or HKCR, HKCU, HKLM, HKU, HKCC), then \\ and "
      "the path, such as HKEY_CURRENT_USER\\Software\\Demo");
  EXPECT_EQ(host_->Services().GetModuleCount(), 0);
  // The source dialog must not be left open when the exception has passed through.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WizardTest, RefusedStructureCreatesNothingUntilTheNamesAreFixed) {
  Host();
  const std::string ini = folder_ + "/Refused.ini";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the wizard reads it. "my value" has a space and so is no identifier, while Good, Window
  // and Left are valid names. The section named by a backslash puts its settings into TSettings
  // itself, as the message checked below shows.
  std::ofstream(ini, std::ios::binary) << "[\\]\nmy value=1\nGood=2\n\n[Window]\nLeft=3\n";
  Run(PickSource("pgINI", "edIniFile", ini), [&](QWidget* editor) {
    auto* tree = Child<QTreeWidget>(editor, "treStructure");
    QTreeWidgetItem* bad = nullptr;
    // MatchRecursive also searches below the top level. The match on the text stays exact, since
    // MatchExactly has the value zero.
    for (QTreeWidgetItem* item : tree->findItems("my value", Qt::MatchRecursive)) bad = item;
    ASSERT_NE(bad, nullptr);
    Child<QPushButton>(editor, "butGenerate")->click();
    // Refused: the editor stays open, no module exists, the name is marked with its reason.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(host_->Services().GetModuleCount(), 0);
    EXPECT_EQ(bad->foreground(0).color(), QColor(Qt::red));
    EXPECT_THAT(bad->toolTip(0).toStdString(),
                testing::HasSubstr("is no Object Pascal identifier"));
    EXPECT_THAT(Child<QLabel>(editor, "labProblems")->text().toStdString(),
                testing::HasSubstr("'my value' (setting in TSettings)"));
    // Renamed, the unit is created.
    tree->setCurrentItem(bad);
    Child<QLineEdit>(editor, "edPropName")->setText("MyValue");
    // The red mark has to go with the renaming itself, before Generate is pressed again.
    EXPECT_NE(bad->foreground(0).color(), QColor(Qt::red));
    Child<QPushButton>(editor, "butGenerate")->click();
  });
  ASSERT_EQ(host_->Services().NewUnits().size(), 1u);
  const std::string text = host_->Services().NewUnits()[0]->Source().Text;
  // The refused attempt used up no number: the unit is still Unit1.
  EXPECT_THAT(text, testing::StartsWith("unit Unit1;\r\n"));
  EXPECT_THAT(text,
              testing::HasSubstr("    property  MyValue: Integer read fMyValue write fMyValue;"));
}

TEST_F(WizardTest, CppChosenInTheSourceDialogGivesAHeader) {
  Host();
  Run(
      [](QWidget* form) {
        // The language is chosen first, because PickSource ends by pressing "Structure...".
        Child<QComboBox>(form, "cmbLanguage")->setCurrentIndex(1);
        PickSource("pgINI", "edIniFile", kDemoIni)(form);
      },
      Press("butGenerate"));
  ASSERT_EQ(host_->Services().NewUnits().size(), 1u);
  host::TUnitModule& unit = *host_->Services().NewUnits()[0];
  EXPECT_EQ(unit.GetFileName(), (fs::path(folder_) / "Unit1.h").string());
  // ExpectedUnit is tied to TSettingsCodeWriter, so the steps are repeated here with the C++
  // writer. It gets the bare file name while the module has a full path, so equal texts also show
  // that the folder does not enter the header.
  TIniStructureGenerator reader(kDemoIni);
  reader.BuildStructure();
  TSettingsCppWriter writer;
  writer.SetGenerator(&reader);
  writer.SetFileName("Unit1.h");
  writer.Generate();
  EXPECT_EQ(unit.Source().Text, writer.Text());
}

}  // namespace
}  // namespace nw
