// Test helper for Windows: <windows.h> for the tests' own Win32 calls, without its
// HKEY_... root key macros, which share their names with the registry header's root key
// constants that the tests use.
#pragma once

#ifdef _WIN32
// The registry header first: its root key constants must be declared before the macros.
// clang-format off
#include "nw/platform/Registry.h"
#include <windows.h>
// clang-format on
#undef HKEY_CLASSES_ROOT
#undef HKEY_CURRENT_USER
#undef HKEY_LOCAL_MACHINE
#undef HKEY_USERS
#undef HKEY_PERFORMANCE_DATA
#undef HKEY_CURRENT_CONFIG
#undef HKEY_DYN_DATA
#endif
