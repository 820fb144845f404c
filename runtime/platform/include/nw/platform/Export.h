// Export macro of the NwClasses shared library.
// Everything marked NW_API is part of the library's binary interface; the rest stays hidden.
#pragma once

// Every public header reaches this one: below C++20 they stop here with a clear message
// instead of a page of errors about concepts. (MSVC reports its standard in _MSVC_LANG.)
#if defined(_MSVC_LANG) ? _MSVC_LANG < 202002L : __cplusplus < 202002L
#error \
    "NwClasses needs C++20 or later: compile with -std=c++20 (or /std:c++20), or link the CMake target NwSettings::NwClasses, which asks for it"
#endif

#if defined(_WIN32)
#if defined(NW_BUILDING_NWCLASSES)
#define NW_API __declspec(dllexport)
#else
#define NW_API __declspec(dllimport)
#endif
#else
#define NW_API __attribute__((visibility("default")))
#endif
