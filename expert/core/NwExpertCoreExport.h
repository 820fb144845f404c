// Export macro of the NwSettingsExpertCore shared library.
// Everything marked NW_EXPERT_CORE_API is part of the core's binary interface; the rest
// stays hidden.
#pragma once

#if defined(_WIN32)
#if defined(NW_BUILDING_EXPERT_CORE)
#define NW_EXPERT_CORE_API __declspec(dllexport)
#else
#define NW_EXPERT_CORE_API __declspec(dllimport)
#endif
#else
#define NW_EXPERT_CORE_API __attribute__((visibility("default")))
#endif
