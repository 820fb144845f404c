// Export macro of the NwSettingsExpert shared library.
// Everything marked NW_EXPERT_API is part of the expert's binary interface; the rest stays
// hidden.
#pragma once

#if defined(_WIN32)
#if defined(NW_BUILDING_EXPERT)
#define NW_EXPERT_API __declspec(dllexport)
#else
#define NW_EXPERT_API __declspec(dllimport)
#endif
#else
#define NW_EXPERT_API __attribute__((visibility("default")))
#endif
