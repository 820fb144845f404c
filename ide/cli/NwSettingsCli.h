// The nwsettings command line: builds settings structures from sources and writes units,
// and gives access to the registry store. Each command is a function of the argument list
// and the two output streams, so that it can run inside a test as well as in main.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "CliCommands.h"

namespace nw::cli {

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the command failed; one line on standard error
inline constexpr int kExitUsage = 2;    // bad usage; the problem and a usage line on stderr

// Runs the program with `args` (without the program name): the commands that need no
// dialogs (generate, structure, reg), then `hostCommands` (the host's, where it is built).
// Normal output goes to `out`, failures and usage problems to `err`; never throws.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::vector<TCommand>& hostCommands = {});

}  // namespace nw::cli
