// The nwsettings commands that show the expert's dialogs or load the expert as the IDE
// would: edit, wizard and gallery.
#include <QApplication>
#include <filesystem>
#include <ostream>

#include "HostCommands.h"
#include "FSettingsEdit.h"
#include "FSettingsSource.h"
#include "IdeHost.h"
#include "NwSettingsCli.h"
#include "StandardInput.h"
#include "StructureTree.h"
#include "UnitText.h"
#include "nw/platform/SysUtils.h"

namespace nw::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEditUsage =
    "usage: nwsettings edit [SOURCE] [--lang pascal|cpp] [--unit FILE] [-o OUT]"
    " [--storage-path PATH] [--defaults] [--type PATH=TYPE]... [--lists]";
constexpr std::string_view kEditHelp =
    "Builds the structure of SOURCE, shows it in the structure editor and, on \"Generate\",\n"
    "writes the settings unit as \"generate\" does. \"Generate\" closes the editor only when\n"
    "the unit can be written; until then the names in the way are marked red, with the\n"
    "reason in their tooltip and in the status line. Without SOURCE the source dialog asks\n"
    "for one (and the language) first. Cancelling a dialog writes nothing and fails.\n"
    "\n";

constexpr std::string_view kWizardUsage = "usage: nwsettings wizard [--project DIR] [--expert FILE]";
constexpr std::string_view kWizardHelp =
    "Loads the expert library, as the IDE loads its package, and runs its \"Settings unit\"\n"
    "wizard from the \"New\" page: source dialog (with the language), structure editor,\n"
    "new unit. The new unit is saved under the next free name Unit1.pas, Unit2.pas ... (or\n"
    "Unit1.h ... for C++) and its path printed.\n"
    "\n"
    "Options:\n"
    "  --project DIR   the unit goes into the project of folder DIR (the active project of\n"
    "                  the project group); without it there is no project group and the\n"
    "                  unit goes into the current folder\n"
    "  --expert FILE   the expert library to load; default $NWSETTINGS_EXPERT, else\n"
    "                  libNwSettingsExpert.so beside the program or in ../lib\n";

constexpr std::string_view kGalleryUsage = "usage: nwsettings gallery [--expert FILE]";
constexpr std::string_view kGalleryHelp =
    "Loads the expert library and lists the wizards it registers, one line each: page,\n"
    "name, comment and author, separated by tabs.\n"
    "\n"
    "Options:\n"
    "  --expert FILE   the expert library to load (see \"nwsettings wizard --help\")\n";

const std::string kCancelled = "Cancelled; nothing was written";

// A Qt application for the dialogs: the one that runs already (inside a test, say), or one
// made for this command and destroyed with the session.
class TGuiSession {
 public:
  TGuiSession() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      throw Exception(
          "There is no display to show the dialogs on: set DISPLAY, or QT_QPA_PLATFORM=offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }

 private:
  int argc_ = 1;
  char name_[11] = "nwsettings";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

std::string ExpertLibrary(const TParsedArgs& args) {
  return args.Value("--expert").value_or(host::FindExpertLibrary());
}

int Edit(const std::vector<std::string>& argv, std::ostream& out) {
  TParsedArgs args(argv, kUnitOptions);
  if (args.Help()) {
    out << kEditUsage << "\n\n" << SourceHelp() << "\n" << kEditHelp << UnitOptionsHelp();
    return kExitOk;
  }
  RequireNoPositional(args);
  TUnitLanguage language = ParseUnitLanguage(args.Value("--lang").value_or("pascal"));
  // Usage problems are told before any dialog shows; the language may still change in
  // the source dialog.
  UnitChoices(args, language);
  UnitFileOf(args, language);
  if (auto target = args.Value("-o"); target && target->empty())
    throw EUsage("option -o needs a file name");
  const bool sourceGiven = SourceCount(args) > 0;
  if (auto target = args.Value("-o"); target && !IsStandardStream(*target))
    RefuseOutputOverInputs(*target, &args);

  TGuiSession gui;
  // Without a source, the source dialog also offers the language, starting from --lang.
  std::unique_ptr<TStructureGenerator> reader =
      sourceGiven ? CreateReader(args, UnitFileOf(args, language)) : GetSettingsGenerator(language);
  if (!reader) throw Exception(kCancelled);
  TUnitChoices choices = UnitChoices(args, language);
  const std::string unitFile = UnitFileOf(args, language);
  reader->BuildStructure();
  ApplyStructureOptions(args, *reader);
  reader->UnitOptions().PascalDefaults = choices.PascalDefaults;
  std::unique_ptr<TSettingsWriter> checker = NewSettingsWriter(language);
  checker->SetGenerator(reader.get());
  checker->SetFileName(unitFile);
  if (!EditStructure(*reader, checker.get())) throw Exception(kCancelled);
  choices.PascalDefaults = reader->UnitOptions().PascalDefaults;
  Deliver(GenerateUnitText(*reader, language, unitFile, choices), args.Value("-o"), out);
  return kExitOk;
}

int Wizard(const std::vector<std::string>& argv, std::ostream& out) {
  TParsedArgs args(argv, {{"--project", true}, {"--expert", true}});
  if (args.Help()) {
    out << kWizardUsage << "\n\n" << kWizardHelp;
    return kExitOk;
  }
  RequireNoPositional(args);
  const std::optional<std::string> project = args.Value("--project");
  const std::string given = project.value_or(fs::current_path().string());
  std::error_code error;
  if (!fs::is_directory(given, error))
    throw EUsage("the project folder " + Printable(given) + " is no folder");
  const std::string folder = fs::canonical(given).string();

  TGuiSession gui;
  host::TIdeHost ide(folder, project.has_value());
  ide.LoadPackage(ExpertLibrary(args));
  IPtr<IOTARepositoryWizard> wizard = ide.FindGalleryWizard("New", "Settings unit");
  if (!wizard) throw Exception("The expert registers no \"Settings unit\" wizard on the \"New\" page");
  wizard->Execute();
  if (ide.Services().NewUnits().empty()) throw Exception(kCancelled);
  for (const IPtr<host::TUnitModule>& unit : ide.Services().NewUnits()) {
    host::SaveNewUnit(*unit);
    out << unit->GetFileName() << "\n";
  }
  return kExitOk;
}

int Gallery(const std::vector<std::string>& argv, std::ostream& out) {
  TParsedArgs args(argv, {{"--expert", true}});
  if (args.Help()) {
    out << kGalleryUsage << "\n\n" << kGalleryHelp;
    return kExitOk;
  }
  RequireNoPositional(args);
  host::TIdeHost ide(fs::current_path().string(), false);
  ide.LoadPackage(ExpertLibrary(args));
  for (const IPtr<IOTAWizard>& wizard : ide.Wizards()) {
    IPtr<IOTARepositoryWizard> gallery;
    if (Supports(wizard, gallery))
      out << gallery->GetPage() << "\t" << gallery->GetName() << "\t" << gallery->GetComment()
          << "\t" << gallery->GetAuthor() << "\n";
    else
      out << "\t" << wizard->GetName() << "\t\t\n";
  }
  return kExitOk;
}

}  // namespace

const std::vector<TCommand>& HostCommands() {
  static const std::vector<TCommand> commands = {
      {"edit", "correct the structure in the structure editor, then write the unit", kEditUsage,
       Edit},
      {"wizard", "run the \"Settings unit\" wizard of the expert, as the IDE would",
       kWizardUsage, Wizard},
      {"gallery", "list the wizards that the expert registers", kGalleryUsage, Gallery},
  };
  return commands;
}

}  // namespace nw::cli
