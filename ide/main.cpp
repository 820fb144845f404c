// nwsettings, the command line, and nwsettings-gui, the same with the commands that show
// the expert's dialogs (built with NW_WITH_HOST_COMMANDS), to which nwsettings hands
// those commands on.
#include <iostream>
#include <string>
#include <vector>

#include "NwSettingsCli.h"
#ifdef NW_WITH_HOST_COMMANDS
#include "HostCommands.h"
#else
#include "GuiCommands.h"
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
// shellapi.h needs the declarations of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "nw/platform/SysUtils.h"

namespace {

// The arguments as UTF-8, read from the wide command line: argv holds them in the ANSI
// code page, which cannot hold every key or file name.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide != nullptr && i < count; ++i)
    args.push_back(nw::Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
  LocalFree(wide);
  return args;
}

}  // namespace
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
  // The units carry their own line ends (CR LF or LF): standard output must add no CR.
  _setmode(_fileno(stdout), _O_BINARY);
  // Settings sources read from standard input keep their bytes as a file would.
  _setmode(_fileno(stdin), _O_BINARY);
  const std::vector<std::string> args = Arguments();
#else
  const std::vector<std::string> args(argv + 1, argv + argc);
#endif
#ifdef NW_WITH_HOST_COMMANDS
  return nw::cli::RunCommandLine(args, std::cout, std::cerr, nw::cli::HostCommands());
#else
  return nw::cli::RunCommandLine(args, std::cout, std::cerr, nw::cli::GuiLauncherCommands());
#endif
}
