// Values of settings through their descriptors: equality of values, taking a value from
// a group and putting one back (firing the change event), and setting a value by the
// setting's name from whatever C++ value the caller has.
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "PropValues.h"
#include "nw/NwSettingsGroup.h"

namespace nw {

// --- property values --------------------------------------------------------------------

namespace {
// Equality of the alternatives both variants hold, doubles by their bits.
struct TSameValue {
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    if constexpr (!std::is_same_v<A, B>) {
      return false;
    } else if constexpr (std::is_same_v<A, double>) {
      return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
    } else if constexpr (std::is_same_v<A, std::vector<TListItem>>) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!std::visit(*this, a[i], b[i])) return false;
      return true;
    } else {
      return a == b;
    }
  }
};
}  // namespace

bool SamePropValue(const TPropValue& a, const TPropValue& b) noexcept {
  return std::visit(TSameValue{}, a, b);
}

TPropValue GetPropValue(const TPropInfo& AProp, const TSettingsGroup& AGroup) {
  switch (AProp.Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
      return AProp.GetOrd(AGroup);
    case TTypeKind::tkFloat:
      return AProp.GetFloat(AGroup);
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
      return AProp.GetString(AGroup);
    case TTypeKind::tkWString:
      return AProp.GetWideString(AGroup);
    case TTypeKind::tkInt64:
      return AProp.GetInt64(AGroup);
    case TTypeKind::tkList:
      return AProp.GetItems(AGroup);
    default:
      return {};
  }
}

void SetPropValue(const TPropInfo& AProp, TSettingsGroup& AGroup, const TPropValue& AValue) {
  if (!AGroup.HasChangedHandlers()) return detail::AssignPropValue(AProp, AGroup, AValue);
  const TPropValue before = GetPropValue(AProp, AGroup);
  detail::AssignPropValue(AProp, AGroup, AValue);
  if (!SamePropValue(before, GetPropValue(AProp, AGroup))) AGroup.NotifyChanged({AProp.Name()});
}

// --- setting by name --------------------------------------------------------------------

namespace {

// A value given to Set as a message shows it.
std::string InputText(const TPropValue& value) {
  if (const std::string* text = std::get_if<std::string>(&value)) return "'" + *text + "'";
  if (const std::u16string* wide = std::get_if<std::u16string>(&value))
    return "'" + Utf16ToUtf8(*wide) + "'";
  if (std::holds_alternative<std::vector<TListItem>>(value)) return "a list";
  if (const double* number = std::get_if<double>(&value)) return FloatToStr(*number);
  if (const int32_t* ordinal = std::get_if<int32_t>(&value)) return IntToStr(*ordinal);
  if (const int64_t* whole = std::get_if<int64_t>(&value)) return IntToStr(*whole);
  return "no value";
}

// A whole number given to Set: an int32_t or int64_t alternative.
std::optional<int64_t> WholeInput(const TPropValue& value) {
  if (const int32_t* ordinal = std::get_if<int32_t>(&value)) return *ordinal;
  if (const int64_t* whole = std::get_if<int64_t>(&value)) return *whole;
  return std::nullopt;
}

// The range of whole numbers an ordinal property holds.
std::pair<int64_t, int64_t> OrdinalRange(const TPropInfo& prop) {
  switch (prop.Kind()) {
    case TTypeKind::tkChar:
      return {0, 255};
    case TTypeKind::tkWChar:
      return {0, 65535};
    case TTypeKind::tkEnumeration:
      return {0, prop.EnumType()->Count() - 1};
    case TTypeKind::tkSet: {
      const int count = prop.EnumType()->Count();
      return {0, count >= 32 ? int64_t(UINT32_MAX) : (int64_t(1) << count) - 1};
    }
    default:
      break;
  }
  switch (prop.OrdType()) {
    case TOrdType::otSByte:
      return {-128, 127};
    case TOrdType::otUByte:
      return {0, 255};
    case TOrdType::otSWord:
      return {-32768, 32767};
    case TOrdType::otUWord:
      return {0, 65535};
    case TOrdType::otSLong:
      return {INT32_MIN, INT32_MAX};
    case TOrdType::otULong:
      return {0, UINT32_MAX};
  }
  return {INT32_MIN, INT32_MAX};
}

// AValue as GetPropValue gives the property's values; empty with the reason in `why` when
// the property's type cannot take it.
std::optional<TPropValue> ConvertInput(const TPropInfo& prop, const TPropValue& value,
                                       std::string& why) {
  const std::optional<int64_t> whole = WholeInput(value);
  const std::string* text = std::get_if<std::string>(&value);
  switch (prop.Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet: {
      int64_t number = 0;
      if (whole) {
        number = *whole;
      } else if (text && prop.Kind() == TTypeKind::tkChar && text->size() == 1) {
        number = static_cast<unsigned char>((*text)[0]);
      } else if (text && prop.Kind() == TTypeKind::tkEnumeration) {
        const int32_t ordinal = prop.EnumType()->GetEnumValue(*text);
        if (ordinal < 0) {
          std::string names;
          for (int i = 0; i < prop.EnumType()->Count(); ++i)
            names += (i ? ", " : "") + prop.EnumType()->GetEnumName(i);
          why = "it is no identifier of " + names;
          return std::nullopt;
        }
        number = ordinal;
      } else if (text && prop.Kind() == TTypeKind::tkSet) {
        try {
          number = uint32_t(StringToSet(*prop.EnumType(), *text));
        } catch (const ESettings& e) {
          why = e.Message();
          return std::nullopt;
        }
      } else {
        why = prop.Kind() == TTypeKind::tkChar ? "a char takes a number or a text of one byte"
                                               : "it takes a whole number";
        return std::nullopt;
      }
      const auto [low, high] = OrdinalRange(prop);
      if (number < low || number > high) {
        why = "it is outside " + IntToStr(low) + " .. " + IntToStr(high);
        return std::nullopt;
      }
      return static_cast<int32_t>(static_cast<uint32_t>(uint64_t(number)));
    }
    case TTypeKind::tkInt64:
      if (whole) return *whole;
      why = "it takes a whole number";
      return std::nullopt;
    case TTypeKind::tkFloat:
      if (whole) return static_cast<double>(*whole);
      if (const double* number = std::get_if<double>(&value)) return *number;
      why = "it takes a number";
      return std::nullopt;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
      if (text) return *text;
      why = "it takes a text";
      return std::nullopt;
    case TTypeKind::tkWString:
      if (text) return Utf8ToUtf16(*text);
      if (const std::u16string* wide = std::get_if<std::u16string>(&value)) return *wide;
      why = "it takes a text";
      return std::nullopt;
    case TTypeKind::tkList:
      if (const auto* items = std::get_if<std::vector<TListItem>>(&value)) {
        // Each element must be of the alternative GetItems gives for the element kind.
        size_t expected = 0;  // int32_t: integers and enumerations
        switch (prop.ElementKind()) {
          case TTypeKind::tkInt64:
            expected = 1;
            break;
          case TTypeKind::tkFloat:
            expected = 2;
            break;
          case TTypeKind::tkLString:
            expected = 3;
            break;
          case TTypeKind::tkWString:
            expected = 4;
            break;
          default:
            break;
        }
        for (const TListItem& item : *items) {
          if (item.index() != expected) {
            why = "an element is not of the list's element type";
            return std::nullopt;
          }
        }
        return *items;
      }
      why = "it takes a list";
      return std::nullopt;
    default:
      why = "no value can be set in a property of this kind";
      return std::nullopt;
  }
}

}  // namespace

void Set(TSettingsGroup& AGroup, std::string_view AName, const TPropValue& AValue) {
  const TPropInfo* prop = AGroup.GetPropList().Find(AName);
  if (prop == nullptr)
    throw ESettings("Property " + std::string(AName) + " does not exist in class " +
                    AGroup.ClassName());
  std::string why;
  std::optional<TPropValue> value = ConvertInput(*prop, AValue, why);
  if (!value)
    throw ESettings("Setting " + prop->Name() + " of class " + AGroup.ClassName() +
                    " cannot take " + InputText(AValue) + ": " + why);
  SetPropValue(*prop, AGroup, *value);
}

}  // namespace nw
