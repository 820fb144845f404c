// Type details of published properties: their kinds, enumerations registered with NW_ENUM
// and their identifiers, sets and short strings, and the value a storage moves for a
// property (TPropValue) or one element of a list (TListItem).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "nw/platform/SysUtils.h"
#include "nw/platform/System.h"

namespace nw {

// True when A and B have the same length and, byte by byte, are equal or the same ASCII
// letter in different case. Other bytes, letters outside ASCII included, must be identical.
NW_API bool SameText(std::string_view A, std::string_view B) noexcept;

// Raised by the settings core and the storages; carries only its message.
NW_DECLARE_EXCEPTION(ESettings, Exception)

// Kind of a published property; decides how a storage reads and writes it.
enum class TTypeKind {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkList
};

// Width and signedness of an integer property.
enum class TOrdType { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };

// Floating type of a float property.
enum class TFloatType { ftSingle, ftDouble, ftExtended };

// The identifiers of one enumeration type in ordinal order. One instance per type, made
// on first use (EnumInfoOf) and alive for the rest of the program.
class NW_API TEnumInfo {
 public:
  explicit TEnumInfo(std::vector<std::string> names) : names_(std::move(names)) {}
  // Splits "Red, Green, Blue" at the commas and trims the blanks around each name.
  static TEnumInfo FromList(std::string_view identifiers);

  int Count() const noexcept { return static_cast<int>(names_.size()); }
  // The identifier of an ordinal; the empty string for an ordinal without one.
  std::string GetEnumName(int32_t ordinal) const;
  // The ordinal of an identifier, ASCII letter case ignored; -1 when the text is empty or
  // names no identifier.
  int32_t GetEnumValue(std::string_view name) const;

 private:
  std::vector<std::string> names_;
};

// Boolean as an enumeration: False, True.
NW_API const TEnumInfo& BooleanEnumInfo();

// Text form of a set: the identifiers of the elements in the mask, ordinals 0 to 31 in
// rising order, joined by "," (no blanks, no brackets); the empty set gives "". Bits
// beyond the enumeration's identifiers contribute nothing.
NW_API std::string SetToString(const TEnumInfo& elements, int32_t mask);
// Parses a set text ("Red,Blue", "[Red, Blue]", "red blue") into its mask. Raises
// ESettings "Invalid property element " + text when a name is no identifier.
NW_API int32_t StringToSet(const TEnumInfo& elements, std::string_view text);

namespace detail {
// True for a comma-separated list of plain identifiers, blanks allowed around them.
constexpr bool IsIdentifierList(std::string_view list) {
  bool inName = false, nameEnded = false, any = false;
  for (char c : list) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (letter || (digit && inName)) {
      if (nameEnded) return false;
      inName = any = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      nameEnded = inName;
    } else if (c == ',' && (inName || nameEnded)) {
      inName = nameEnded = false;
    } else {
      return false;
    }
  }
  return any && (inName || nameEnded);
}

constexpr int CountListItems(std::string_view list) {
  int count = 1;
  for (char c : list) count += c == ',';
  return count;
}

// Only enumerations with a fixed underlying type may hold every value that a storage can
// put into them.
template <class E>
concept FixedUnderlying = std::is_enum_v<E> && requires {
  E{std::underlying_type_t<E>{}};
};
}  // namespace detail

// Registers the identifiers of an enumeration, in ordinal order from 0, so that it can
// be published and used in TSet. Use it at namespace scope, in the enumeration's own
// namespace; the enumeration needs a fixed underlying type (enum class, or ": uint8_t").
#define NW_ENUM(Enum, ...)                                                              \
  static_assert(::nw::detail::FixedUnderlying<Enum>,                                    \
                #Enum " needs a fixed underlying type, for example enum class " #Enum); \
  static_assert(::nw::detail::IsIdentifierList(#__VA_ARGS__),                           \
                "NW_ENUM takes the plain identifiers of " #Enum " in ordinal order");   \
  [[maybe_unused]] constexpr ::std::string_view NwEnumIdentifiers(Enum*) noexcept {     \
    return #__VA_ARGS__;                                                                \
  }

// An enumeration registered with NW_ENUM.
template <class E>
concept RegisteredEnum = std::is_enum_v<E> && requires {
  { NwEnumIdentifiers(static_cast<E*>(nullptr)) } -> std::convertible_to<std::string_view>;
};

// Number of identifiers of a registered enumeration.
template <RegisteredEnum E>
constexpr int EnumCount() {
  return detail::CountListItems(NwEnumIdentifiers(static_cast<E*>(nullptr)));
}

// The identifiers of a registered enumeration.
template <RegisteredEnum E>
const TEnumInfo& EnumInfoOf() {
  static const TEnumInfo info = TEnumInfo::FromList(NwEnumIdentifiers(static_cast<E*>(nullptr)));
  return info;
}

// Set of the elements of a registered enumeration of at most 32 identifiers: a bit mask
// as narrow as the element count allows (8, 16 or 32 bits), bit i for ordinal i.
template <RegisteredEnum E>
class TSet {
 public:
  static constexpr int ElementCount = EnumCount<E>();
  static_assert(ElementCount <= 32, "a set holds at most 32 elements");
  using TMask = std::conditional_t<(ElementCount <= 8), uint8_t,
                                   std::conditional_t<(ElementCount <= 16), uint16_t, uint32_t>>;

  constexpr TSet() noexcept = default;
  constexpr TSet(std::initializer_list<E> elements) noexcept {
    for (E e : elements) Include(e);
  }
  static constexpr TSet FromMask(TMask mask) noexcept {
    TSet s;
    s.mask_ = mask;
    return s;
  }

  constexpr TMask Mask() const noexcept { return mask_; }
  constexpr bool Empty() const noexcept { return mask_ == 0; }
  constexpr bool Contains(E e) const noexcept { return (mask_ & Bit(e)) != 0; }
  constexpr void Include(E e) noexcept { mask_ = TMask(mask_ | Bit(e)); }
  constexpr void Exclude(E e) noexcept { mask_ = TMask(mask_ & ~Bit(e)); }
  friend constexpr bool operator==(const TSet&, const TSet&) = default;

 private:
  // Ordinals the mask cannot hold give no bit.
  static constexpr TMask Bit(E e) noexcept {
    auto ordinal = static_cast<uint32_t>(static_cast<std::underlying_type_t<E>>(e));
    return ordinal < 8 * sizeof(TMask) ? TMask(uint32_t{1} << ordinal) : TMask(0);
  }
  TMask mask_ = 0;
};

// 8-bit string of at most MaxLen bytes (1..255): longer texts are cut when assigned.
template <int MaxLen>
class TShortString {
  static_assert(MaxLen >= 1 && MaxLen <= 255, "a short string holds 1 to 255 bytes");

 public:
  static constexpr int MaxLength = MaxLen;

  TShortString() = default;
  TShortString(std::string_view text) : text_(text.substr(0, MaxLen)) {}
  TShortString(const std::string& text) : TShortString(std::string_view(text)) {}
  TShortString(const char* text) : TShortString(std::string_view(text)) {}

  const std::string& str() const noexcept { return text_; }
  operator const std::string&() const noexcept { return text_; }
  friend bool operator==(const TShortString&, const TShortString&) = default;

 private:
  std::string text_;
};

// One element of a list property as the storages see it, by the element kind: an
// ordinal (integer, enumeration), an Int64, a double, an 8-bit or a wide string.
using TListItem = std::variant<int32_t, int64_t, double, std::string, std::u16string>;

// The value of any storable property, taken from a group and put back into one (see
// GetPropValue / SetPropValue); empty for a kind that holds no value (class and the kinds
// no storage handles).
using TPropValue = std::variant<std::monostate, int32_t, int64_t, double, std::string,
                                std::u16string, std::vector<TListItem>>;

// True when both hold the same value; doubles compare by their bits, so a NaN equals
// itself and 0 differs from -0.
NW_API bool SamePropValue(const TPropValue& a, const TPropValue& b) noexcept;

}  // namespace nw
