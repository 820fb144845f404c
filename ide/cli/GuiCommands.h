// The commands that show the expert's dialogs or load it into the host (edit, wizard,
// gallery): their help texts and options, shared by the program that runs them
// (nwsettings-gui, which needs Qt) and the command line without Qt (nwsettings), which
// hands them on to that program when it is installed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CliCommands.h"

namespace nw::cli {

// The program with the dialogs, beside nwsettings, and the package that installs it.
inline constexpr std::string_view kGuiProgram = "nwsettings-gui";
inline constexpr std::string_view kGuiPackage = "nwsettings-gui";

// One of those commands: its name, its line in the program's help, its usage line, the
// options it accepts and its whole --help text.
struct TGuiCommand {
  std::string_view Name;
  std::string_view Summary;
  std::string_view Usage;
  std::vector<TOptionDef> Options;
  std::string Help;
};

// edit, wizard and gallery, in that order.
const std::vector<TGuiCommand>& GuiCommands();
// The one named so. REQUIRES: `name` is one of GuiCommands().
const TGuiCommand& GuiCommand(std::string_view name);

// edit, wizard and gallery as nwsettings has them: each checks its options and prints its
// help itself, and for everything else runs nwsettings-gui beside this program with the
// same arguments (standard streams and exit status are that program's). Without it, the
// command fails with a message that names the package to install.
std::vector<TCommand> GuiLauncherCommands();

}  // namespace nw::cli
