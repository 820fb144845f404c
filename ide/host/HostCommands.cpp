// The nwsettings commands that show the expert's dialogs or load the expert into the
// host: edit, wizard and gallery.
#include "HostCommands.h"

#include <QApplication>
#include <filesystem>
#include <functional>
#include <ostream>
#include <utility>

#include "FSettingsEdit.h"
#include "FSettingsSource.h"
#include "GuiCommands.h"
#include "IdeHost.h"
#include "NwSettingsCli.h"
#include "NwSettingsCppWriter.h"
#include "StandardInput.h"
#include "StructureTree.h"
#include "UnitText.h"
#include "nw/platform/SysUtils.h"

namespace nw::cli {

namespace {

namespace fs = std::filesystem;

// Edit and Wizard throw this as an exception, so a cancelled dialog does not end in kExitOk.
const std::string kCancelled = "Cancelled; nothing was written";

// A Qt application for the dialogs: the one that runs already (inside a test, say), or one
// made for this command and destroyed with the session.
class TGuiSession {
 public:
  TGuiSession() {
    // app_ stays empty here, so the destructor leaves the running application alone.
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      throw Exception(
          "There is no display to show the dialogs on: set DISPLAY, or QT_QPA_PLATFORM=offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }

 private:
  // QApplication keeps referring to argc and argv for its whole life, so both are members,
  // declared before app_ and therefore destroyed after it. The name's 10 letters and its
  // terminator fill the 11 bytes.
  int argc_ = 1;
  char name_[11] = "nwsettings";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

std::string ExpertLibrary(const TParsedArgs& args) {
  // The argument of value_or is evaluated in either case, so the search also runs when --expert is
  // given; its result is then dropped.
  return args.Value("--expert").value_or(host::FindExpertLibrary());
}

// Checks the options, gets a reader from them or from the source dialog, lets the user edit the
// built structure, then generates the text from the edited reader and delivers it.
int Edit(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  TParsedArgs args(argv, GuiCommand("edit").Options);
  if (args.Help()) {
    out << GuiCommand("edit").Help;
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
  // With "-" the text goes to standard output, so there is no file that could be one of the
  // inputs.
  if (auto target = args.Value("-o"); target && !IsStandardStream(*target))
    RefuseOutputOverInputs(*target, &args);

  // Needed even when a source is given, because the structure editor shows later. Declared before
  // the reader and the checker, so it outlives both.
  TGuiSession gui;
  // Without a source, the source dialog also offers the language, starting from --lang.
  std::unique_ptr<TStructureGenerator> reader =
      sourceGiven ? CreateReader(args, UnitFileOf(args, language)) : GetSettingsGenerator(language);
  if (!reader) throw Exception(kCancelled);
  // Worked out again, since the source dialog may have changed the language that the first check
  // used.
  TUnitChoices choices = UnitChoices(args, language);
  const std::string unitFile = UnitFileOf(args, language);
  reader->BuildStructure();
  WarnOfNotices(*reader, err);
  ApplyStructureOptions(args, *reader);
  // The option travels through the reader: set here as the editor's starting value, read back
  // after the dialog closes.
  reader->UnitOptions().PascalDefaults = choices.PascalDefaults;
  // This writer only serves the editor's checks. The delivered text comes from a new writer in
  // GenerateUnitText, with the same language, file name and cascade.
  std::unique_ptr<TSettingsWriter> checker = NewSettingsWriter(language);
  checker->SetGenerator(reader.get());
  checker->SetFileName(unitFile);
  // A header with a cascade has a name of its own more, which the editor marks too.
  if (auto* header = dynamic_cast<TSettingsCppWriter*>(checker.get()))
    header->SetCascade(choices.Cascade);
  if (!EditStructure(*reader, checker.get())) throw Exception(kCancelled);
  choices.PascalDefaults = reader->UnitOptions().PascalDefaults;
  Deliver(GenerateUnitText(*reader, language, unitFile, choices), args.Value("-o"), out);
  return kExitOk;
}

int Wizard(const std::vector<std::string>& argv, std::ostream& out, std::ostream&) {
  TParsedArgs args(argv, GuiCommand("wizard").Options);
  if (args.Help()) {
    out << GuiCommand("wizard").Help;
    return kExitOk;
  }
  RequireNoPositional(args);
  const std::optional<std::string> project = args.Value("--project");
  const std::string given = project.value_or(fs::current_path().string());
  std::error_code error;
  // With the error code, a missing or unreadable path gives false and ends as a usage error
  // instead of a filesystem exception.
  if (!fs::is_directory(given, error))
    throw EUsage("the project folder " + Printable(given) + " is no folder");
  // The host names the project after the folder's last part, so "." must be resolved first: in
  // /work/Demo, --project . yields Demo.dpr rather than Project1.dpr.
  const std::string folder = fs::canonical(given).string();

  TGuiSession gui;
  host::TIdeHost ide(folder, project.has_value());
  ide.LoadPackage(ExpertLibrary(args));
  // Declared after ide, so this reference is released before ide unloads the library that holds
  // the wizard's code. Keep that order.
  IPtr<IOTARepositoryWizard> wizard = ide.FindGalleryWizard("New", "Settings unit");
  if (!wizard)
    throw Exception("The expert registers no \"Settings unit\" wizard on the \"New\" page");
  wizard->Execute();
  // The wizard's outcome is judged by what it created: no new unit counts as cancelled.
  if (ide.Services().NewUnits().empty()) throw Exception(kCancelled);
  for (const IPtr<host::TUnitModule>& unit : ide.Services().NewUnits()) {
    // Units exist only in memory until here. A name is printed after its file is written, so a
    // failure on a later unit leaves the earlier ones saved and listed.
    host::SaveNewUnit(*unit);
    out << unit->GetFileName() << "\n";
  }
  return kExitOk;
}

int Gallery(const std::vector<std::string>& argv, std::ostream& out, std::ostream&) {
  TParsedArgs args(argv, GuiCommand("gallery").Options);
  if (args.Help()) {
    out << GuiCommand("gallery").Help;
    return kExitOk;
  }
  RequireNoPositional(args);
  // No TGuiSession is made, since the wizards are only asked for their texts and not executed.
  host::TIdeHost ide(fs::current_path().string(), false);
  ide.LoadPackage(ExpertLibrary(args));
  for (const IPtr<IOTAWizard>& wizard : ide.Wizards()) {
    IPtr<IOTARepositoryWizard> gallery;
    // Both branches write four fields separated by tabs: page, name, comment, author. A wizard
    // that is not a gallery wizard fills only the name.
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
  // Built on the first call and kept, so the returned reference stays valid. Name, summary and
  // usage come from the GuiCommand entry, which the command's own option parsing uses too.
  static const std::vector<TCommand> commands = [] {
    const std::pair<std::string_view, std::function<int(const std::vector<std::string>&,
                                                        std::ostream&, std::ostream&)>>
        runs[] = {{"edit", Edit}, {"wizard", Wizard}, {"gallery", Gallery}};
    std::vector<TCommand> made;
    for (const auto& [name, run] : runs) {
      const TGuiCommand& command = GuiCommand(name);
      made.push_back({command.Name, command.Summary, command.Usage, run});
    }
    return made;
  }();
  return commands;
}

}  // namespace nw::cli
