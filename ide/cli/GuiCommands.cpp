/*
 * Offers the commands that need dialogs from a program that has none itself. One table,
 * GuiCommands, describes them, and GuiLauncherCommands turns each row into an ordinary command.
 * Such a command parses its arguments here, so that help and usage errors work without the
 * dialogs, and then replaces this process with the program beside it. That program receives the
 * original words, not the parsed ones.
 */
#include "GuiCommands.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "NwSettingsCli.h"
#include "nw/platform/SysUtils.h"

namespace nw::cli {

namespace {

namespace fs = std::filesystem;

// Serves twice in the table: alone as the command's usage line, and as the head of its full help.
constexpr std::string_view kEditUsage =
    "usage: nwsettings edit [SOURCE] [--lang pascal|cpp] [--unit FILE] [-o OUT]"
    " [--storage-path PATH | --cascade] [--defaults] [--type PATH=TYPE]... [--lists]";
constexpr std::string_view kEditHelp =
    "Builds the structure of SOURCE, shows it in the structure editor and, on \"Generate\",\n"
    "writes the settings unit as \"generate\" does. \"Generate\" closes the editor only when\n"
    "the unit can be written; until then the names in the way are marked red, with the\n"
    "reason in their tooltip and in the status line. Without SOURCE the source dialog asks\n"
    "for one (and the language) first. Cancelling a dialog writes nothing and fails.\n"
    "\n";

constexpr std::string_view kWizardUsage =
    "usage: nwsettings wizard [--project DIR] [--expert FILE]";
constexpr std::string_view kWizardHelp =
    "Loads the expert library as a package, registers it, and runs its \"Settings unit\"\n"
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

// The program with the dialogs beside this one, if it is there.
std::optional<std::string> GuiProgram() {
#ifdef _WIN32
  // With no program reported here, RunInGuiProgram ends in its "not installed" error on this
  // platform.
  return std::nullopt;
#else
  std::error_code error;
  // On Linux this link leads to the running executable itself, so the neighbour is found whatever
  // the current folder or PATH. The overload with an error code keeps a failure from throwing; it
  // counts as not installed.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const fs::path program = self.parent_path() / kGuiProgram;
  // Tests for permission to execute, not just for existence.
  if (::access(program.c_str(), X_OK) != 0) return std::nullopt;
  return program.string();
#endif
}

// Runs the command `name` with `argv` in the program with the dialogs, in place of this
// one; returns only when that cannot be done.
int RunInGuiProgram(std::string_view name, const std::vector<std::string>& argv,
                    std::ostream& out) {
  const std::optional<std::string> program = GuiProgram();
  if (!program)
    throw Exception("nwsettings " + std::string(name) +
                    " shows the expert's dialogs, which are not installed: install the "
                    "package " +
                    std::string(kGuiPackage) + " (the program " + std::string(kGuiProgram) + ")");
#ifdef _WIN32
  (void)argv;
  (void)out;
  return kExitFailure;
#else
  // A successful execv discards this process's memory, and with it any text still waiting in these
  // buffers.
  out.flush();
  std::cout.flush();
  std::cerr.flush();
  // By convention the first word is the program's own name; the command name follows, then the
  // user's arguments unchanged.
  std::vector<std::string> words{std::string(kGuiProgram), std::string(name)};
  words.insert(words.end(), argv.begin(), argv.end());
  std::vector<char*> pointers;
  // The pointers lead into `words`, which must not change from here until the call.
  for (std::string& word : words) pointers.push_back(word.data());
  // execv finds the end of the list by this null pointer.
  pointers.push_back(nullptr);
  ::execv(program->c_str(), pointers.data());
  // Reached only when execv failed, since on success it does not return; errno then holds the
  // reason.
  throw EInOutError::FromErrno("Cannot run", *program, errno);
#endif
}

}  // namespace

const std::vector<TGuiCommand>& GuiCommands() {
  // Built on the first call rather than at program start: the table uses kUnitOptions from another
  // source file, and the language does not fix which file's globals are initialised first.
  static const std::vector<TGuiCommand> commands = {
      {"edit", "correct the structure in the structure editor, then write the unit", kEditUsage,
       kUnitOptions,
       std::string(kEditUsage) + "\n\n" + std::string(SourceHelp()) + "\n" +
           std::string(kEditHelp) + std::string(UnitOptionsHelp())},
      {"wizard",
       "run the \"Settings unit\" wizard of the expert and create its unit",
       kWizardUsage,
       {{"--project", true}, {"--expert", true}},
       std::string(kWizardUsage) + "\n\n" + std::string(kWizardHelp)},
      {"gallery",
       "list the wizards that the expert registers",
       kGalleryUsage,
       {{"--expert", true}},
       std::string(kGalleryUsage) + "\n\n" + std::string(kGalleryHelp)},
  };
  return commands;
}

const TGuiCommand& GuiCommand(std::string_view name) {
  for (const TGuiCommand& command : GuiCommands())
    if (command.Name == name) return command;
  // An unknown name yields the first row, "edit", and no error, so callers should pass a name
  // taken from the table.
  return GuiCommands().front();
}

std::vector<TCommand> GuiLauncherCommands() {
  std::vector<TCommand> commands;
  for (const TGuiCommand& command : GuiCommands()) {
    const std::string_view name = command.Name;
    commands.push_back(
        {name, command.Summary, command.Usage,
         [name](const std::vector<std::string>& argv, std::ostream& out, std::ostream&) {
           // The lambda keeps only the name and looks its row up again when the command runs.
           const TGuiCommand& gui = GuiCommand(name);
           // Parsed for its checks and for --help; a wrong option throws EUsage here, before the
           // other program is looked for.
           TParsedArgs args(argv, gui.Options);
           if (args.Help()) {
             out << gui.Help;
             return kExitOk;
           }
           return RunInGuiProgram(name, argv, out);
         }});
  }
  return commands;
}

}  // namespace nw::cli
