// The nwsettings settings command: an application's settings as its cascade of settings
// files gives them (system-wide files with their locks, then the user's file), read and
// changed as text without the application's settings classes.
#pragma once

#include "CliCommands.h"

namespace nw::cli {

// The command's table entry: name, summary, usage line and what runs it.
const TCommand& SettingsCommand();

}  // namespace nw::cli
