// Inside the library: the helpers on property kinds and values that the settings core's
// units and the storages share.
#include "PropValues.h"

#include <type_traits>
#include <variant>
#include <vector>

namespace nw {

bool IsNumberKind(TTypeKind kind) {
  return kind == TTypeKind::tkInteger || kind == TTypeKind::tkInt64 || kind == TTypeKind::tkFloat;
}
bool IsTextKind(TTypeKind kind) {
  return kind == TTypeKind::tkString || kind == TTypeKind::tkLString ||
         kind == TTypeKind::tkWString;
}

TPropValue ItemValue(const TListItem& item) {
  return std::visit([](const auto& v) { return TPropValue(v); }, item);
}

bool IsStorableKind(TTypeKind kind) {
  switch (kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkFloat:
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
    case TTypeKind::tkInt64:
    case TTypeKind::tkList:
      return true;
    default:
      return false;
  }
}

void detail::AssignPropValue(const TPropInfo& AProp, TSettingsGroup& AGroup,
                             const TPropValue& AValue) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int32_t>)
          AProp.SetOrd(AGroup, value);
        else if constexpr (std::is_same_v<T, double>)
          AProp.SetFloat(AGroup, value);
        else if constexpr (std::is_same_v<T, std::string>)
          AProp.SetString(AGroup, value);
        else if constexpr (std::is_same_v<T, std::u16string>)
          AProp.SetWideString(AGroup, value);
        else if constexpr (std::is_same_v<T, int64_t>)
          AProp.SetInt64(AGroup, value);
        else if constexpr (std::is_same_v<T, std::vector<TListItem>>)
          AProp.SetItems(AGroup, value);
      },
      AValue);
}

}  // namespace nw
