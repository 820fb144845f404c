// Where an application's settings files live: the user's configuration folder and the
// system-wide ones, after the conventions of each system.
//
//   Linux and other Unix systems: the user's folder is $XDG_CONFIG_HOME, else ~/.config;
//   the system-wide folders are the entries of $XDG_CONFIG_DIRS (":"-separated, most
//   important first), else /etc/xdg.
//   Windows: the user's folder is %APPDATA%, the system-wide one %PROGRAMDATA%.
//
//   Portable mode, on every system: when a file named "portable" stands beside the
//   program, the user's folder is <program's folder>/config, whatever the environment
//   says; the system-wide folders stay as they are.
//
// An environment value that is not an absolute path is ignored, as the XDG conventions
// ask. Nothing here creates a folder except CreateFileFolder, which a save calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nw/platform/Export.h"

namespace nw {

// The user's configuration folder. Raises ESettings when the environment names none.
NW_API std::string UserConfigDir();

// The system-wide configuration folders, most important first; none on Windows without
// %PROGRAMDATA%.
NW_API std::vector<std::string> SystemConfigDirs();

// The user's configuration file `AFileName` of the application `AApplication`:
// UserConfigDir() + "/" + AApplication + "/" + AFileName ("\" on Windows). Creates
// nothing. Raises ESettings when either name is empty, is "." or "..", or holds a
// directory separator, so that the file can never lie outside the application's folder.
NW_API std::string UserConfigFile(std::string_view AApplication, std::string_view AFileName);

// Creates the folder that holds `AFileName`, and every missing folder above it, each new
// one readable and writable by the user only (mode 0700). Does nothing when the folder
// exists. For a file in the user's configuration folder only folders below the home folder
// (on Windows %APPDATA%; with $XDG_CONFIG_HOME set, the folder that holds it) are made, and
// that folder must exist. Raises EInOutError naming the folder when it cannot be made.
NW_API void CreateFileFolder(const std::string& AFileName);

}  // namespace nw
