// The nwsettings commands that show the expert's dialogs or load the expert into the
// host. They need Qt; the program adds them to the headless commands where Qt is built.
#pragma once

#include <vector>

#include "CliCommands.h"

namespace nw::cli {

// edit, wizard and gallery, in that order.
const std::vector<TCommand>& HostCommands();

}  // namespace nw::cli
