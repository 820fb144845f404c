// Declarations of settings groups that must not compile; MISTAKE picks one. The build test
// compiles each and checks that the compiler stops with the message that says what to do.
#include <cstdint>
#include <string>
#include <vector>

#include "nw/NwSettings.h"

enum class TUnregistered : uint8_t { A, B };

#if MISTAKE == 1
// A group class that publishes properties but does not declare itself.
class TNoMacro : public nw::TSettingsGroup {
 public:
  using TSettingsGroup::TSettingsGroup;
  int32_t Width = 0;
  static void Publish(nw::TPublisher<TNoMacro>& p) { p.Field("Width", &TNoMacro::Width); }
};
#else
class TGroup : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TGroup, nw::TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
#if MISTAKE == 2
  TUnregistered Value{};  // an enumeration without NW_ENUM
#elif MISTAKE == 3
  uint64_t Value = 0;
#elif MISTAKE == 4
  std::vector<std::vector<int32_t> > Value;  // lists hold strings, numbers, bool, enumerations
#else
  int32_t Value = 0;  // no mistake: compiles
#endif
  static void Publish(nw::TPublisher<TGroup>& p) { p.Field("Value", &TGroup::Value); }
};
#endif

int main() { return 0; }
