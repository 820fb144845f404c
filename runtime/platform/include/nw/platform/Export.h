// Export macro of the NwClasses shared library.
// Everything marked NW_API is part of the library's binary interface; the rest stays hidden.
#pragma once

#if defined(_WIN32)
#  if defined(NW_BUILDING_NWCLASSES)
#    define NW_API __declspec(dllexport)
#  else
#    define NW_API __declspec(dllimport)
#  endif
#else
#  define NW_API __attribute__((visibility("default")))
#endif
