// nwsettings: the host program's command line.
#include <iostream>
#include <string>
#include <vector>

#include "NwSettingsCli.h"
#ifdef NW_WITH_HOST_COMMANDS
#include "HostCommands.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef NW_WITH_HOST_COMMANDS
  return nw::cli::RunCommandLine(args, std::cout, std::cerr, nw::cli::HostCommands());
#else
  return nw::cli::RunCommandLine(args, std::cout, std::cerr);
#endif
}
