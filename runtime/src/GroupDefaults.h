// Inside the library: the captured defaults of a settings group, which the group's own
// default operations and the base storage (a setting's reference value) read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "nw/NwSettingsGroup.h"

namespace nw {

// The captured defaults of one group object, by descriptor index, for the class whose list
// they were captured from. Compact, since every group of a tree keeps them: per property
// the kind of value and one 64-bit slot, holding a number's bits, or for a text or list
// that is not empty its place in a list of such values.
class TSettingsGroup::TDefaults {
 public:
  explicit TDefaults(const TSettingsGroup& group) : props_(&group.GetPropList()) {
    const auto count = static_cast<size_t>(props_->Count());
    kinds_.resize(count);
    slots_.resize(count);
    // Texts are gathered first, so that texts_ takes exactly the room they need.
    thread_local std::vector<std::string> gathered;
    gathered.clear();
    for (size_t i = 0; i < count; ++i) Capture(i, (*props_)[int(i)], group, gathered);
    texts_.assign(std::make_move_iterator(gathered.begin()),
                  std::make_move_iterator(gathered.end()));
    gathered.clear();
  }
  const TPropList& Props() const noexcept { return *props_; }
  TPropValue Value(int index) const {
    const uint64_t slot = slots_[static_cast<size_t>(index)];
    switch (kinds_[static_cast<size_t>(index)]) {
      case 1:
        return static_cast<int32_t>(static_cast<uint32_t>(slot));
      case 2:
        return static_cast<int64_t>(slot);
      case 3:
        return std::bit_cast<double>(slot);
      case 4:
        return slot == 0 ? std::string() : texts_[slot - 1];
      case 5:
        return slot == 0 ? TPropValue(std::u16string()) : others_[slot - 1];
      case 6:
        return slot == 0 ? TPropValue(std::vector<TListItem>()) : others_[slot - 1];
      default:
        return {};
    }
  }

 private:
  static_assert(std::variant_size_v<TPropValue> == 7 &&
                std::is_same_v<std::variant_alternative_t<1, TPropValue>, int32_t> &&
                std::is_same_v<std::variant_alternative_t<2, TPropValue>, int64_t> &&
                std::is_same_v<std::variant_alternative_t<3, TPropValue>, double> &&
                std::is_same_v<std::variant_alternative_t<4, TPropValue>, std::string> &&
                std::is_same_v<std::variant_alternative_t<5, TPropValue>, std::u16string> &&
                std::is_same_v<std::variant_alternative_t<6, TPropValue>, std::vector<TListItem>>);
  // Keeps the property's value, of the kind GetPropValue gives it; a text that is not
  // empty goes to `texts`.
  void Capture(size_t i, const TPropInfo& prop, const TSettingsGroup& group,
               std::vector<std::string>& texts) {
    switch (prop.Kind()) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkChar:
      case TTypeKind::tkWChar:
      case TTypeKind::tkEnumeration:
      case TTypeKind::tkSet:
        return Keep(i, 1, static_cast<uint32_t>(prop.GetOrd(group)));
      case TTypeKind::tkFloat:
        return Keep(i, 3, std::bit_cast<uint64_t>(prop.GetFloat(group)));
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
        return KeepIn(texts, i, 4, prop.GetString(group));
      case TTypeKind::tkWString:
        return KeepIn(others_, i, 5, prop.GetWideString(group));
      case TTypeKind::tkInt64:
        return Keep(i, 2, static_cast<uint64_t>(prop.GetInt64(group)));
      case TTypeKind::tkList:
        return KeepIn(others_, i, 6, prop.GetItems(group));
      default:
        return Keep(i, 0, 0);
    }
  }
  void Keep(size_t i, uint8_t kind, uint64_t slot) {
    kinds_[i] = kind;
    slots_[i] = slot;
  }
  // Texts and lists: slot 0 when empty, else one past their place in `list`.
  template <class List, class Value>
  void KeepIn(List& list, size_t i, uint8_t kind, Value&& value) {
    if (value.empty()) return Keep(i, kind, 0);
    list.emplace_back(std::forward<Value>(value));
    Keep(i, kind, list.size());
  }

  const TPropList* props_;
  std::vector<uint8_t> kinds_;  // TPropValue::index() of each default
  std::vector<uint64_t> slots_;
  std::vector<std::string> texts_;
  std::vector<TPropValue> others_;  // wide texts and lists
};

}  // namespace nw
