// The values of the benchmarks' settings trees, for our storages and for the peers alike:
// settings of mixed kinds (in every four one string, one float and two integers), their
// names, and the value each has in a round. Needs nothing of our library.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace nwbench {

// What kind the setting at `index` of a group is.
enum class TKind { kText, kFloat, kInt };
inline TKind KindOf(size_t index) {
  return index % 4 == 0 ? TKind::kText : index % 4 == 1 ? TKind::kFloat : TKind::kInt;
}
inline std::string SettingName(size_t index) { return "Setting" + std::to_string(index); }

// The value of setting `i` of group `g` in round 0 or 1 (every value differs between them).
inline std::string TextValue(size_t g, size_t i, int round) {
  return "text " + std::to_string(g) + "-" + std::to_string(i) + (round ? "b" : "a");
}
inline double FloatValue(size_t g, size_t i, int round) {
  return double(g * 131 + i + size_t(round)) / 7.0;
}
inline int32_t IntValue(size_t g, size_t i, int round) { return int32_t(g * 1000 + i) - round * 7; }

// Whether a group's values (vectors texts, floats, ints indexed by setting) are round's.
template <class Group>
bool GroupHolds(const Group& group, size_t g, int round) {
  for (size_t i = 0; i < group.ints.size(); ++i) {
    bool same = KindOf(i) == TKind::kText    ? group.texts[i] == TextValue(g, i, round)
                : KindOf(i) == TKind::kFloat ? group.floats[i] == FloatValue(g, i, round)
                                             : group.ints[i] == IntValue(g, i, round);
    if (!same) return false;
  }
  return true;
}

// The shortest text that reads back to the same double, as the storages write it (with
// "." as the decimal separator), for the peers to write the same text.
inline std::string ShortestText(double value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace nwbench
