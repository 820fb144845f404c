// nwsettings: the host program's command line.
#include <iostream>
#include <string>
#include <vector>

#include "NwSettingsCli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return nw::cli::RunCommandLine(args, std::cout, std::cerr);
}
