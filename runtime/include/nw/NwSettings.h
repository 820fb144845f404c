// Settings core: settings groups with their published-property descriptors, the five
// storage interfaces and the base storage that reads and writes a group's properties by
// kind and walks a group tree.
//
// Declaring a settings group class
// --------------------------------
// A group class derives from TSettingsGroup (or from another group class), names itself
// and its base with NW_SETTINGS_GROUP, and lists its published properties in a static
// Publish function, each once, as a field or as a getter/setter pair:
//
//   enum class TColor : uint8_t { Red, Green, Blue };
//   NW_ENUM(TColor, Red, Green, Blue)            // at namespace scope, beside the enum
//
//   class TWindowSettings : public nw::TSettingsGroup {
//     NW_SETTINGS_GROUP(TWindowSettings, nw::TSettingsGroup)
//     using TSettingsGroup::TSettingsGroup;      // TWindowSettings(AName, AParent)
//
//     int32_t GetWidth() const { return width_; }
//     void SetWidth(int32_t AValue) { width_ = AValue; }
//
//     static void Publish(nw::TPublisher<TWindowSettings>& p) {
//       p.Field("Caption", &TWindowSettings::caption_);
//       p.Field("Colors", &TWindowSettings::colors_);
//       p.Property("Width", &TWindowSettings::GetWidth, &TWindowSettings::SetWidth);
//     }
//
//    private:
//     std::string caption_;
//     nw::TSet<TColor> colors_;
//     int32_t width_ = 0;
//   };
//
// The kind and type details of a property come from its C++ type:
//   int8_t uint8_t int16_t uint16_t int32_t uint32_t   integer (width and signedness)
//   char / char16_t                                     char / wide char
//   bool, an enumeration registered with NW_ENUM        enumeration (bool: False, True)
//   nw::TSet<E> of a registered enumeration E           set (at most 32 elements)
//   float / double / long double                        float (single, double, extended)
//   nw::TShortString<N>, N in 1..255                    short string of at most N bytes
//   std::string / std::u16string / int64_t              long string / wide string / Int64
//   std::vector<T>, T one of std::string, std::u16string list: stored as the numbered
//   the integer types above, int64_t, bool, double,     values Name1 .. NameN
//   float or an NW_ENUM enumeration
//   a pointer to a TObject descendant                   class (never read or written)
//   TNotifyEvent, TVariant, arrays, IPtr<I>, other      method, variant, array, interface,
//   class types, anything else                          record, unknown: "Unrecognised type"
//
// Order: the ancestors' properties come first, then the class's own in the order of the
// Publish calls; publishing a name again (letter case ignored) replaces the earlier
// descriptor in its place. Each class's list is built once, on first use. Publish may be
// omitted by a class that adds no properties; when present it must have exactly the
// signature above (a getter must be a field or a const method; a setter a field or a
// method taking the value).
//
// Sub-groups are group objects of their own that a group's constructor creates with
// itself as parent (new TPosSettings("Pos", this)); they are reached through public
// accessors, not published. A group never frees its sub-groups: whoever creates them frees
// them, for instance with ClearSubGroups() in the creating group's destructor (see
// examples/settings_group.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "nw/Contnrs.h"
#include "nw/NwEvents.h"
#include "nw/platform/Classes.h"
#include "nw/platform/NameIndex.h"
#include "nw/platform/SysUtils.h"
#include "nw/platform/System.h"
#include "nw/platform/Variants.h"

namespace nw {

class TSettingsGroup;
class ISettingsStorage;

// True when A and B have the same length and, byte by byte, are equal or the same ASCII
// letter in different case. Other bytes, letters outside ASCII included, must be identical.
NW_API bool SameText(std::string_view A, std::string_view B) noexcept;

// Raised by the settings core and the storages; carries only its message.
NW_DECLARE_EXCEPTION(ESettings, Exception)

// ---------------------------------------------------------------------------------------
// Property type details
// ---------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------
// Property descriptors
// ---------------------------------------------------------------------------------------

// What a setting accepts beyond its type, declared where it is published (TPublisher's
// Range and Allowed): a range for a number, or for each number of a list, bounds included;
// the allowed texts for a string, or for each string of a list, letter case counting.
struct NW_API TValueRule {
  bool HasRange = false;
  int64_t IntMin = 0, IntMax = 0;     // for integer and Int64 values
  double FloatMin = 0, FloatMax = 0;  // for float values
  std::vector<std::string> Allowed;   // empty: any text
};

// The texts a setting is shown with in a user interface, declared where it is published
// (TPublisher's Label, Description, Unit and Captions) in the language of the source code.
struct NW_API TPropTexts {
  std::string Context;      // the class that published them: their translation context
  std::string Label;        // a short caption: "Window width"
  std::string Description;  // a sentence or two, for a tooltip or a help line
  std::string Unit;         // the unit of a number: "px", "seconds"
  // One per choice, in order: the identifiers of an enumeration (or of a set's elements),
  // or the allowed texts of a string.
  std::vector<std::string> Captions;
};

// Translates a declared text for the user interface: gets the class that published it (the
// context, such as "TWindowSettings") and the text as declared, and gives its translation.
using TSettingsTranslator =
    std::function<std::string(std::string_view AContext, std::string_view AText)>;
// Sets the translator TPropInfo's Label, Description, Unit and Caption use; empty (the
// default) shows the texts as declared. Set it at start-up, before any text is read: it is
// not guarded against threads reading texts meanwhile.
NW_API void SetSettingsTranslator(TSettingsTranslator ATranslator);
// The text through the translator; the text itself without one, and for an empty text.
NW_API std::string TranslateSettingsText(std::string_view AContext, std::string_view AText);

// Descriptor of one published property: name, kind, type details and typed accessors
// on a group object. Made by TPublisher; shared by the lists of a class and its
// descendants, which keep it alive.
//
// The accessor family that matches the kind is the one that works; the others raise
// ESettings "Unrecognised type". Ordinal values (integer, char, wide char, enumeration,
// set) are widened to 32 bits on get (sign-extended for signed widths, zero-extended for
// unsigned ones) and stored in as many low bits as the property holds on set; a short
// string keeps at most its maximum length. Class, method, variant, array, record,
// interface and unknown properties have no accessors. The typed accessors are the raw
// ones the storages use and fire no change event; SetPropValue and Set do.
class NW_API TPropInfo {
 public:
  TPropInfo(std::string name, TTypeKind kind) : name_(std::move(name)), kind_(kind) {}
  virtual ~TPropInfo() = default;
  TPropInfo(const TPropInfo&) = delete;
  TPropInfo& operator=(const TPropInfo&) = delete;

  const std::string& Name() const noexcept { return name_; }
  TTypeKind Kind() const noexcept { return kind_; }
  // Integer properties only.
  virtual TOrdType OrdType() const noexcept { return TOrdType::otSLong; }
  // Float properties only.
  virtual TFloatType FloatType() const noexcept { return TFloatType::ftDouble; }
  // Short string properties only: the maximum length in bytes.
  virtual int MaxLength() const noexcept { return 0; }
  // Enumeration properties: the identifiers; set properties: those of the element
  // enumeration; null for every other kind.
  virtual const TEnumInfo* EnumType() const noexcept { return nullptr; }
  // List properties only: the kind of the elements (integer, enumeration, float, long
  // string, wide string or Int64). OrdType, FloatType and EnumType then describe the
  // element type.
  virtual TTypeKind ElementKind() const noexcept { return TTypeKind::tkUnknown; }

  virtual int32_t GetOrd(const TSettingsGroup& group) const;
  virtual void SetOrd(TSettingsGroup& group, int32_t value) const;
  virtual double GetFloat(const TSettingsGroup& group) const;
  virtual void SetFloat(TSettingsGroup& group, double value) const;
  virtual std::string GetString(const TSettingsGroup& group) const;
  virtual void SetString(TSettingsGroup& group, const std::string& value) const;
  virtual std::u16string GetWideString(const TSettingsGroup& group) const;
  virtual void SetWideString(TSettingsGroup& group, const std::u16string& value) const;
  virtual int64_t GetInt64(const TSettingsGroup& group) const;
  virtual void SetInt64(TSettingsGroup& group, int64_t value) const;
  // List properties: the elements in order, each as its element kind sees it; SetItems
  // replaces the whole list (ordinals keep the low bits the element type holds).
  virtual std::vector<TListItem> GetItems(const TSettingsGroup& group) const;
  virtual void SetItems(TSettingsGroup& group, std::vector<TListItem> items) const;

  // The rule the property was published with, or null.
  const TValueRule* Rule() const noexcept { return rule_.get(); }
  // Empty when the value (as GetPropValue gives it, or one element of a list) keeps to the
  // rule; else what is wrong with it: "is outside 100 .. 10000", "is none of 'light',
  // 'dark'", for a whole list "element 2 (500) is outside 1 .. 100".
  std::string CheckValue(const TPropValue& AValue) const;
  // Gives the property its rule; TPublisher does it while the class publishes. Raises
  // ESettings when the kind takes no such rule (a range needs numbers, allowed texts
  // strings) or when the range is empty.
  void SetRule(TValueRule ARule);

  // The declared texts through the translator (SetSettingsTranslator); empty when none was
  // declared.
  std::string Label() const;
  std::string Description() const;
  std::string Unit() const;
  // The number of choices: the identifiers of an enumeration or of a set's elements, the
  // allowed texts of a string (or of a list of strings); 0 for every other property.
  int ChoiceCount() const noexcept;
  // The caption of choice AIndex (0-based, see ChoiceCount) through the translator; the
  // identifier or allowed text itself when no caption was declared for it; empty outside.
  std::string Caption(int AIndex) const;
  // The texts as declared, untranslated; null when none were.
  const TPropTexts* Texts() const noexcept { return texts_.get(); }
  // Gives the property its texts; TPublisher does it while the class publishes. Raises
  // ESettings when there are more captions than choices.
  void SetTexts(TPropTexts ATexts);

 private:
  std::string name_;
  TTypeKind kind_;
  std::shared_ptr<const TValueRule> rule_;
  std::shared_ptr<const TPropTexts> texts_;
};

// The value of the property in the group: an ordinal (integer, char, wide char,
// enumeration, set), a double, an 8-bit or wide string, an Int64 or the list's elements;
// empty for every other kind.
NW_API TPropValue GetPropValue(const TPropInfo& AProp, const TSettingsGroup& AGroup);
// Puts a value that GetPropValue gave for the same property back into the group; an
// empty value changes nothing. When the setting's value changed, the group's change event
// fires with the setting's name.
NW_API void SetPropValue(const TPropInfo& AProp, TSettingsGroup& AGroup, const TPropValue& AValue);

// Sets the setting AName of the group (ASCII case ignored) through its descriptor and,
// when its value changed, fires the group's change event with the setting's name, once.
// AValue is taken as the setting's type needs it: a whole number (an int64_t here) for an
// integer, char, wide char, enumeration (its ordinal), set (its mask), Int64 or float; a
// double for a float; a text for a string, a wide string (as UTF-8), a char (of one byte),
// an enumeration (an identifier, case ignored) or a set ("Red,Blue"); a wide text for a
// wide string; the elements for a list. Raises ESettings "Property ... does not exist in
// class ..." for an unknown name, and "Setting <name> of class <class> cannot take <value>:
// <why>" for a value of another type or beyond the type's range (8-bit, enumeration...).
// The rules of Range and Allowed are not checked here: Validate names settings that break them.
NW_API void Set(TSettingsGroup& AGroup, std::string_view AName, const TPropValue& AValue);

// The ordered descriptor list of one group class. Lookup by name ignores ASCII letter
// case and is a hash lookup. Holds shared references to its descriptors.
class NW_API TPropList {
 public:
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // The descriptor at `index`, 0-based in list order; EListError outside.
  const TPropInfo& operator[](int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return *items_[static_cast<size_t>(index)];
  }
  // The descriptor of the name, or null.
  const TPropInfo* Find(std::string_view name) const;
  // The place of the name's descriptor in the list, or -1.
  int IndexOf(std::string_view name) const;
  // Appends the descriptor, or puts it in the place of the one with the same name.
  void Publish(std::shared_ptr<const TPropInfo> info);

 private:
  // The place in items_ of the descriptor named `name` (ASCII case ignored), or -1;
  // `hash` is the name's HashTextAscii, cut to 32 bits.
  int PlaceOf(std::string_view name, uint32_t hash) const;

  std::vector<std::shared_ptr<const TPropInfo>> items_;
  // The places of items_ by their names' hashes: a class's list is built once from its
  // Publish, and the index makes no allocation per descriptor.
  TNameIndex index_;
};

namespace detail {

template <class V>
struct IsTSet : std::false_type {};
template <class E>
struct IsTSet<TSet<E>> : std::true_type {};
template <class V>
struct IsShortString : std::false_type {};
template <int N>
struct IsShortString<TShortString<N>> : std::true_type {};
template <class V>
struct IsIPtr : std::false_type {};
template <class I>
struct IsIPtr<IPtr<I>> : std::true_type {};
template <class V>
struct IsArray : std::is_array<V> {};
template <class T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <class T, class A>
struct IsArray<std::vector<T, A>> : std::true_type {};
template <class V>
struct IsFunction : std::is_member_function_pointer<V> {};
template <class F>
struct IsFunction<std::function<F>> : std::true_type {};

template <class V>
constexpr bool IsCharType =
    std::is_same_v<V, char> || std::is_same_v<V, char8_t> || std::is_same_v<V, char16_t> ||
    std::is_same_v<V, char32_t> || std::is_same_v<V, wchar_t>;
template <class V>
constexpr bool IsInteger32 =
    std::is_integral_v<V> && !std::is_same_v<V, bool> && !IsCharType<V> && sizeof(V) <= 4;

// Element types a list property may hold.
template <class T>
constexpr bool IsListElement =
    IsInteger32<T> || std::is_same_v<T, int64_t> || std::is_same_v<T, bool> || RegisteredEnum<T> ||
    std::is_same_v<T, double> || std::is_same_v<T, float> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, std::u16string>;
template <class V>
struct ListElement {
  using type = void;
};
template <class T>
struct ListElement<std::vector<T>> {
  using type = T;
};
template <class V>
constexpr bool IsList = false;
template <class T>
constexpr bool IsList<std::vector<T>> = IsListElement<T>;

// Kind of a published C++ type.
template <class V>
consteval TTypeKind KindOf() {
  if constexpr (std::is_same_v<V, bool> || RegisteredEnum<V>)
    return TTypeKind::tkEnumeration;
  else if constexpr (IsInteger32<V>)
    return TTypeKind::tkInteger;
  else if constexpr (std::is_same_v<V, char>)
    return TTypeKind::tkChar;
  else if constexpr (std::is_same_v<V, char16_t>)
    return TTypeKind::tkWChar;
  else if constexpr (std::is_integral_v<V> && std::is_signed_v<V> && sizeof(V) == 8)
    return TTypeKind::tkInt64;
  else if constexpr (std::is_floating_point_v<V>)
    return TTypeKind::tkFloat;
  else if constexpr (IsTSet<V>::value)
    return TTypeKind::tkSet;
  else if constexpr (IsShortString<V>::value)
    return TTypeKind::tkString;
  else if constexpr (std::is_same_v<V, std::string>)
    return TTypeKind::tkLString;
  else if constexpr (std::is_same_v<V, std::u16string>)
    return TTypeKind::tkWString;
  else if constexpr (std::is_pointer_v<V> &&
                     std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<V>>>)
    return TTypeKind::tkClass;
  else if constexpr (std::is_same_v<V, TNotifyEvent> || IsFunction<V>::value ||
                     std::is_function_v<std::remove_pointer_t<V>>)
    return TTypeKind::tkMethod;
  else if constexpr (std::is_same_v<V, TVariant>)
    return TTypeKind::tkVariant;
  else if constexpr (IsList<V>)
    return TTypeKind::tkList;
  else if constexpr (IsArray<V>::value)
    return TTypeKind::tkArray;
  else if constexpr (IsIPtr<V>::value)
    return TTypeKind::tkInterface;
  else if constexpr (std::is_class_v<V> || std::is_union_v<V>)
    return TTypeKind::tkRecord;
  else
    return TTypeKind::tkUnknown;
}

// Stops the build, with a message that says what to do, when a property of type V could
// not be stored by any storage.
template <class V>
consteval void CheckPublishable() {
  constexpr TTypeKind kind = KindOf<V>();
  static_assert(!(std::is_enum_v<V> && kind == TTypeKind::tkUnknown),
                "an enumeration must be registered with NW_ENUM(Enum, Identifiers...) at "
                "namespace scope, beside its declaration, before it is published");
  static_assert(!(std::is_integral_v<V> && kind == TTypeKind::tkUnknown),
                "this integer type cannot be stored: publish int8_t ... uint32_t or int64_t "
                "(a uint64_t does not fit), char or char16_t for a character");
  static_assert(kind != TTypeKind::tkArray,
                "arrays and containers cannot be published: publish each element as a "
                "setting of its own, or a list as a std::vector of strings, numbers, bool "
                "or an NW_ENUM enumeration");
  static_assert(kind != TTypeKind::tkMethod && kind != TTypeKind::tkInterface,
                "events, functions and interface references cannot be stored: keep them "
                "as ordinary members and publish only values");
  static_assert(kind != TTypeKind::tkVariant && kind != TTypeKind::tkRecord &&
                    (kind != TTypeKind::tkUnknown || std::is_enum_v<V> || std::is_integral_v<V>),
                "this type cannot be stored: publish a number, bool, NW_ENUM enumeration, "
                "nw::TSet, string or int64_t, or the members of a struct one by one");
}

constexpr bool IsOrdinal(TTypeKind k) {
  return k == TTypeKind::tkInteger || k == TTypeKind::tkChar || k == TTypeKind::tkWChar ||
         k == TTypeKind::tkEnumeration || k == TTypeKind::tkSet;
}

// Ordinal value of a published ordinal, widened to 32 bits.
template <class V>
int32_t ToOrd(const V& v) {
  if constexpr (std::is_same_v<V, bool>)
    return v ? 1 : 0;
  else if constexpr (std::is_enum_v<V>)
    return static_cast<int32_t>(static_cast<std::underlying_type_t<V>>(v));
  else if constexpr (std::is_same_v<V, char>)
    return static_cast<unsigned char>(v);
  else if constexpr (IsTSet<V>::value)
    return static_cast<int32_t>(v.Mask());
  else
    return static_cast<int32_t>(v);
}

// A published ordinal from the low bits of a 32-bit value.
template <class V>
V FromOrd(int32_t ordinal) {
  if constexpr (std::is_same_v<V, bool>)
    return static_cast<uint8_t>(ordinal) != 0;
  else if constexpr (std::is_enum_v<V>)
    return static_cast<V>(static_cast<std::underlying_type_t<V>>(ordinal));
  else if constexpr (IsTSet<V>::value)
    return V::FromMask(static_cast<typename V::TMask>(ordinal));
  else
    return static_cast<V>(ordinal);
}

template <class V>
consteval TOrdType OrdTypeOf() {
  if constexpr (sizeof(V) == 1)
    return std::is_signed_v<V> ? TOrdType::otSByte : TOrdType::otUByte;
  else if constexpr (sizeof(V) == 2)
    return std::is_signed_v<V> ? TOrdType::otSWord : TOrdType::otUWord;
  else
    return std::is_signed_v<V> ? TOrdType::otSLong : TOrdType::otULong;
}

template <class V>
consteval TFloatType FloatTypeOf() {
  if constexpr (std::is_same_v<V, float>)
    return TFloatType::ftSingle;
  else if constexpr (std::is_same_v<V, double>)
    return TFloatType::ftDouble;
  else
    return TFloatType::ftExtended;
}

// The integer nearest to the bound on its inside, clamped to the 64-bit range.
NW_API int64_t CeilToInt64(double bound) noexcept;
NW_API int64_t FloorToInt64(double bound) noexcept;

// A list element as the storages see it, and back.
template <class T>
TListItem ToItem(const T& value) {
  if constexpr (std::is_same_v<T, int64_t>)
    return value;
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<double>(value);
  else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::u16string>)
    return value;
  else
    return ToOrd<T>(value);
}
template <class T>
T FromItem(TListItem&& item) {
  if constexpr (std::is_same_v<T, int64_t>)
    return std::get<int64_t>(item);
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<T>(std::get<double>(item));
  else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::u16string>)
    return std::move(std::get<T>(item));
  else
    return FromOrd<T>(std::get<int32_t>(item));
}

// Descriptor of a property of class Owner with value type V, read through Getter (a
// field or const method) and written through Setter (a field or a method).
template <class Owner, class V, class Getter, class Setter>
class TPropInfoOf final : public TPropInfo {
  static constexpr TTypeKind kKind = KindOf<V>();
  // The element type of a list, else V itself: what the type details describe.
  using E = std::conditional_t<kKind == TTypeKind::tkList, typename ListElement<V>::type, V>;
  static constexpr TTypeKind kDetailKind = KindOf<E>();

 public:
  TPropInfoOf(std::string name, Getter getter, Setter setter)
      : TPropInfo(std::move(name), kKind), getter_(getter), setter_(setter) {}

  TOrdType OrdType() const noexcept override {
    if constexpr (kDetailKind == TTypeKind::tkInteger)
      return OrdTypeOf<E>();
    else
      return TPropInfo::OrdType();
  }
  TFloatType FloatType() const noexcept override {
    if constexpr (kDetailKind == TTypeKind::tkFloat)
      return FloatTypeOf<E>();
    else
      return TPropInfo::FloatType();
  }
  TTypeKind ElementKind() const noexcept override {
    if constexpr (kKind == TTypeKind::tkList)
      return kDetailKind;
    else
      return TPropInfo::ElementKind();
  }
  int MaxLength() const noexcept override {
    if constexpr (kKind == TTypeKind::tkString)
      return V::MaxLength;
    else
      return 0;
  }
  const TEnumInfo* EnumType() const noexcept override {
    if constexpr (std::is_same_v<E, bool>)
      return &BooleanEnumInfo();
    else if constexpr (RegisteredEnum<E>)
      return &EnumInfoOf<E>();
    else if constexpr (IsTSet<E>::value)
      return &ElementInfo(static_cast<E*>(nullptr));
    else
      return nullptr;
  }

  int32_t GetOrd(const TSettingsGroup& g) const override {
    if constexpr (IsOrdinal(kKind))
      return ToOrd<V>(Get(g));
    else
      return TPropInfo::GetOrd(g);
  }
  void SetOrd(TSettingsGroup& g, int32_t value) const override {
    if constexpr (IsOrdinal(kKind))
      Set(g, FromOrd<V>(value));
    else
      TPropInfo::SetOrd(g, value);
  }
  double GetFloat(const TSettingsGroup& g) const override {
    if constexpr (kKind == TTypeKind::tkFloat)
      return static_cast<double>(Get(g));
    else
      return TPropInfo::GetFloat(g);
  }
  void SetFloat(TSettingsGroup& g, double value) const override {
    if constexpr (kKind == TTypeKind::tkFloat)
      Set(g, static_cast<V>(value));
    else
      TPropInfo::SetFloat(g, value);
  }
  std::string GetString(const TSettingsGroup& g) const override {
    if constexpr (kKind == TTypeKind::tkString)
      return Get(g).str();
    else if constexpr (kKind == TTypeKind::tkLString)
      return Get(g);
    else
      return TPropInfo::GetString(g);
  }
  void SetString(TSettingsGroup& g, const std::string& value) const override {
    if constexpr (kKind == TTypeKind::tkString || kKind == TTypeKind::tkLString)
      Set(g, V(value));
    else
      TPropInfo::SetString(g, value);
  }
  std::u16string GetWideString(const TSettingsGroup& g) const override {
    if constexpr (kKind == TTypeKind::tkWString)
      return Get(g);
    else
      return TPropInfo::GetWideString(g);
  }
  void SetWideString(TSettingsGroup& g, const std::u16string& value) const override {
    if constexpr (kKind == TTypeKind::tkWString)
      Set(g, value);
    else
      TPropInfo::SetWideString(g, value);
  }
  int64_t GetInt64(const TSettingsGroup& g) const override {
    if constexpr (kKind == TTypeKind::tkInt64)
      return static_cast<int64_t>(Get(g));
    else
      return TPropInfo::GetInt64(g);
  }
  void SetInt64(TSettingsGroup& g, int64_t value) const override {
    if constexpr (kKind == TTypeKind::tkInt64)
      Set(g, static_cast<V>(value));
    else
      TPropInfo::SetInt64(g, value);
  }
  std::vector<TListItem> GetItems(const TSettingsGroup& g) const override {
    if constexpr (kKind == TTypeKind::tkList) {
      std::vector<TListItem> items;
      const V& list = Get(g);
      items.reserve(list.size());
      for (const auto& element : list) items.push_back(ToItem<E>(element));
      return items;
    } else {
      return TPropInfo::GetItems(g);
    }
  }
  void SetItems(TSettingsGroup& g, std::vector<TListItem> items) const override {
    if constexpr (kKind == TTypeKind::tkList) {
      V list;
      list.reserve(items.size());
      for (TListItem& item : items) list.push_back(FromItem<E>(std::move(item)));
      Set(g, std::move(list));
    } else {
      TPropInfo::SetItems(g, std::move(items));
    }
  }

 private:
  template <class E>
  static const TEnumInfo& ElementInfo(TSet<E>*) {
    return EnumInfoOf<E>();
  }
  V Get(const TSettingsGroup& g) const {
    return std::invoke(getter_, static_cast<const Owner&>(g));
  }
  void Set(TSettingsGroup& g, V value) const {
    Owner& owner = static_cast<Owner&>(g);
    if constexpr (std::is_member_object_pointer_v<Setter>)
      owner.*setter_ = std::move(value);
    else
      std::invoke(setter_, owner, std::move(value));
  }

  Getter getter_;
  Setter setter_;
};

// A value of a C++ type as Set takes it: whole numbers (bool, enumerations, sets) as
// int64_t, floating numbers as double, texts, wide texts, a list's elements.
template <class V>
TPropValue SetInput(const V& value) {
  if constexpr (std::is_same_v<V, bool>)
    return int64_t(value ? 1 : 0);
  else if constexpr (std::is_enum_v<V>)
    return int64_t(static_cast<std::underlying_type_t<V>>(value));
  else if constexpr (IsTSet<V>::value)
    return int64_t(value.Mask());
  else if constexpr (std::is_same_v<V, char>)
    return std::string(1, value);
  else if constexpr (std::is_integral_v<V>)
    return static_cast<int64_t>(value);
  else if constexpr (std::is_floating_point_v<V>)
    return static_cast<double>(value);
  else if constexpr (IsShortString<V>::value)
    return value.str();
  else if constexpr (std::is_convertible_v<const V&, std::string_view>)
    return std::string(std::string_view(value));
  else if constexpr (std::is_convertible_v<const V&, std::u16string_view>)
    return std::u16string(std::u16string_view(value));
  else if constexpr (IsList<V>) {
    using T = typename ListElement<V>::type;
    std::vector<TListItem> items;
    items.reserve(value.size());
    for (const auto& element : value) items.push_back(ToItem<T>(T(element)));
    return items;
  } else {
    static_assert(!sizeof(V*),
                  "Set takes a number, bool, enumeration, nw::TSet, text or "
                  "a std::vector of list elements");
  }
}

}  // namespace detail

// Set with a value of a C++ type: Set(window, "Width", 800), Set(window, "Theme", "dark").
template <class V>
requires(!std::is_same_v<V, TPropValue>) void Set(TSettingsGroup& AGroup, std::string_view AName,
                                                  const V& AValue) {
  Set(AGroup, AName, detail::SetInput(AValue));
}

// Collects the published properties of the group class Owner, starting from a copy of
// its base class's list. Used only inside Owner::Publish (see the top of this header).
template <class Owner>
class TPublisher {
 public:
  // Publishes a field, read and written directly.
  template <class V, class C>
  requires std::is_member_object_pointer_v<V C::*> TPublisher& Field(std::string name,
                                                                     V C::*field) {
    return Property(std::move(name), field, field);
  }

  // Publishes a property read through `getter` (a field or a const method without
  // arguments) and written through `setter` (a field or a method taking the value).
  template <class Getter, class Setter>
  TPublisher& Property(std::string name, Getter getter, Setter setter) {
    static_assert(std::is_invocable_v<Getter, const Owner&>,
                  "a getter is a field or a const method without arguments");
    using V = std::remove_cvref_t<std::invoke_result_t<Getter, const Owner&>>;
    static_assert(std::is_member_object_pointer_v<Setter> || std::is_invocable_v<Setter, Owner&, V>,
                  "a setter is a field or a method taking the property's value");
    static_assert(std::is_same_v<typename Owner::NwSettingsGroupSelf, Owner>,
                  "a settings group class that publishes properties must begin with "
                  "NW_SETTINGS_GROUP(ThisClass, BaseClass); without it no storage sees them");
    detail::CheckPublishable<V>();
    auto info = std::make_shared<detail::TPropInfoOf<Owner, V, Getter, Setter>>(std::move(name),
                                                                                getter, setter);
    last_ = info;
    list_.Publish(std::move(info));
    return *this;
  }

  // Declares the range that the property published last (a number, or a list of numbers)
  // must lie in, both bounds included: .Field("Width", &T::Width).Range(100, 10000).
  // A loaded value outside it keeps the property's value and is reported; the group's
  // Validate names settings outside it. Raises ESettings for another kind of property.
  template <class Min, class Max>
  requires std::is_arithmetic_v<Min> && std::is_arithmetic_v<Max> TPublisher& Range(Min AMin,
                                                                                    Max AMax) {
    using N = std::common_type_t<Min, Max>;
    const N low = static_cast<N>(AMin), high = static_cast<N>(AMax);
    TValueRule rule = LastRule();
    rule.HasRange = true;
    rule.FloatMin = static_cast<double>(low);
    rule.FloatMax = static_cast<double>(high);
    if constexpr (std::is_integral_v<N>) {
      rule.IntMin = static_cast<int64_t>(low);
      rule.IntMax = static_cast<int64_t>(high);
    } else {
      rule.IntMin = detail::CeilToInt64(static_cast<double>(low));
      rule.IntMax = detail::FloorToInt64(static_cast<double>(high));
    }
    last_->SetRule(std::move(rule));
    return *this;
  }
  // Declares the texts that the property published last (a string, or a list of strings)
  // may hold, letter case counting: .Field("Theme", &T::Theme).Allowed({"light", "dark"}).
  TPublisher& Allowed(std::initializer_list<std::string_view> AValues) {
    TValueRule rule = LastRule();
    rule.Allowed.assign(AValues.begin(), AValues.end());
    last_->SetRule(std::move(rule));
    return *this;
  }

  // The texts of the property published last, for a user interface (see TPropInfo's
  // Label and the others): .Field("Width", &T::Width).Label("Width").Unit("px")
  //   .Description("The window's width at start-up."). Translators find them as the texts
  // of the class (the translation context) given to Label, Description, Unit and Captions.
  TPublisher& Label(std::string_view AText) {
    return ChangeTexts([&](TPropTexts& texts) { texts.Label = AText; });
  }
  TPublisher& Description(std::string_view AText) {
    return ChangeTexts([&](TPropTexts& texts) { texts.Description = AText; });
  }
  TPublisher& Unit(std::string_view AText) {
    return ChangeTexts([&](TPropTexts& texts) { texts.Unit = AText; });
  }
  // Captions of the choices, in their order: the identifiers of an enumeration or a set's
  // elements, or the texts given to Allowed before. Raises ESettings for more captions
  // than choices.
  TPublisher& Captions(std::initializer_list<std::string_view> ACaptions) {
    return ChangeTexts(
        [&](TPropTexts& texts) { texts.Captions.assign(ACaptions.begin(), ACaptions.end()); });
  }

  // The list of Owner: its base's descriptors, then what Owner::Publish adds.
  static TPropList Build(const TPropList& inherited) {
    TPublisher publisher(inherited);
    if constexpr (requires { Owner::Publish(publisher); }) Owner::Publish(publisher);
    return std::move(publisher.list_);
  }

 private:
  explicit TPublisher(const TPropList& inherited) : list_(inherited) {}
  // The rule of the property published last, to add to; ESettings when there is none.
  TValueRule LastRule() const {
    if (!last_) throw ESettings("Range and Allowed must follow the property they apply to");
    return last_->Rule() ? *last_->Rule() : TValueRule{};
  }
  // Changes the texts of the property published last; ESettings when there is none.
  template <class Change>
  TPublisher& ChangeTexts(Change&& change) {
    if (!last_)
      throw ESettings(
          "Label, Description, Unit and Captions must follow the property they apply to");
    TPropTexts texts;
    if (last_->Texts())
      texts = *last_->Texts();
    else
      texts.Context = Owner::ClassInfo()->Name;
    change(texts);
    last_->SetTexts(std::move(texts));
    return *this;
  }
  TPropList list_;
  std::shared_ptr<TPropInfo> last_;
};

// Declares a settings group class: its metaclass (NW_CLASS) and its descriptor list,
// built once from Base's list and Self::Publish. Place it first in the class body; what
// follows is public.
#define NW_SETTINGS_GROUP(Self, Base)                                                         \
  NW_CLASS(Self, Base)                                                                        \
  template <class>                                                                            \
  friend class ::nw::TPublisher;                                                              \
  static const ::nw::TPropList& ClassPropList() {                                             \
    static const ::nw::TPropList list = ::nw::TPublisher<Self>::Build(Base::ClassPropList()); \
    return list;                                                                              \
  }                                                                                           \
  const ::nw::TPropList& GetPropList() const override { return Self::ClassPropList(); }       \
  using NwSettingsGroupSelf = Self;                                                           \
                                                                                              \
 protected:                                                                                   \
  ::std::size_t InstanceSize() const noexcept override { return sizeof(Self); }               \
                                                                                              \
 public:

// ---------------------------------------------------------------------------------------
// Storage interfaces
// ---------------------------------------------------------------------------------------

// Loads, saves and deletes whole groups and trees. A group argument may be null.
class NW_API ISettingsStorage : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{63B0EFFF-B322-40B7-B0E2-8CF092E1486F}");
  virtual void Load(TSettingsGroup* AGroup) = 0;
  virtual void Save(TSettingsGroup* AGroup) = 0;
  virtual void LoadAll(TSettingsGroup* AGroup) = 0;
  virtual void SaveAll(TSettingsGroup* AGroup) = 0;
  virtual void DeleteAll(TSettingsGroup* AGroup) = 0;

 protected:
  ~ISettingsStorage() override = default;
};

// Typed reads of one setting of the group the storage is positioned on.
class NW_API ISettingsStorageRead : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{68E29FC6-4DEB-4A17-9D63-4039F389B6D6}");
  virtual int32_t ReadInt(const std::string& AName) = 0;
  virtual std::string ReadString(const std::string& AName) = 0;
  virtual std::u16string ReadWideString(const std::string& AName) = 0;
  virtual double ReadFloat(const std::string& AName) = 0;
  virtual int64_t ReadInt64(const std::string& AName) = 0;
  // The same reads for callers who read by hand: AFallback when the medium holds no such
  // value, or holds text that is no value of the type (such a value is reported as a load
  // problem, see TSettingsStorage::GetLoadProblems). Floats accept "." and "," alike.
  virtual int32_t ReadInt(const std::string& AName, int32_t AFallback) = 0;
  virtual std::string ReadString(const std::string& AName, const std::string& AFallback) = 0;
  virtual std::u16string ReadWideString(const std::string& AName,
                                        const std::u16string& AFallback) = 0;
  virtual double ReadFloat(const std::string& AName, double AFallback) = 0;
  virtual int64_t ReadInt64(const std::string& AName, int64_t AFallback) = 0;

 protected:
  ~ISettingsStorageRead() override = default;
};

// Typed writes of one setting of the group the storage is positioned on.
class NW_API ISettingsStorageWrite : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{00501459-987E-4696-AB97-A5A32DF2AF98}");
  virtual void WriteInt(const std::string& AName, int32_t AValue) = 0;
  virtual void WriteString(const std::string& AName, const std::string& AValue) = 0;
  virtual void WriteWideString(const std::string& AName, const std::u16string& AValue) = 0;
  virtual void WriteFloat(const std::string& AName, double AValue) = 0;
  virtual void WriteInt64(const std::string& AName, int64_t AValue) = 0;

 protected:
  ~ISettingsStorageWrite() override = default;
};

// Deletes one setting of the group the storage is positioned on.
class NW_API ISettingsStorageDelete : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{6E4023B8-5415-438F-9CA4-08E32A33029D}");
  virtual void DeleteSetting(const std::string& AName) = 0;

 protected:
  ~ISettingsStorageDelete() override = default;
};

// Lists the setting names and sub-group names stored for the group the storage is
// positioned on. The caller owns the list; the storage fills it.
class NW_API ISettingsStorageQuery : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{F953A984-1C22-431A-A216-AF2BD3D762AA}");
  virtual void GetSettingNames(TStrings& AList) = 0;
  virtual void GetGroupNames(TStrings& AList) = 0;

 protected:
  ~ISettingsStorageQuery() override = default;
};

// ---------------------------------------------------------------------------------------
// Settings groups
// ---------------------------------------------------------------------------------------

// One setting of a group in a tree.
struct TSettingRef {
  TSettingsGroup* Group = nullptr;
  std::string Name;
  friend bool operator==(const TSettingRef&, const TSettingRef&) = default;
};

// Receives a group's change event: the group and the names of the settings that changed,
// as the group publishes them, in descriptor order.
using TSettingsChangedHandler =
    std::function<void(TSettingsGroup& AGroup, const std::vector<std::string>& ANames)>;

// One node of a settings tree: a name, a parent (none for a top group) and an ordered
// list of sub-groups; its settings are the properties its class publishes.
//
// Ownership: a group does not own its sub-groups; destroying it destroys none of them
// (ClearSubGroups is the one operation that does) and detaches every group that names it
// as Parent, so no group ever refers to a destroyed one. Destroying a group takes it out
// of its parent's list. Groups are neither copied nor moved.
class NW_API TSettingsGroup : public TObject {
  NW_EXPORTED_CLASS(TSettingsGroup)
  // Stores AName, then SetParent(AParent): the group becomes the last sub-group of AParent.
  TSettingsGroup(std::string AName, TSettingsGroup* AParent);
  ~TSettingsGroup() override;
  TSettingsGroup(const TSettingsGroup&) = delete;
  TSettingsGroup& operator=(const TSettingsGroup&) = delete;

  TSettingsGroup* GetParent() const noexcept { return parent_; }
  const std::string& GetName() const noexcept { return name_; }

  // Creates the (empty) sub-group list if there is none yet.
  void EnsureSubGroups();
  // Appends AGroup (unless it is already in the list) and makes this group its parent,
  // which takes it out of its previous parent's list. A null group changes nothing.
  // Raises ESettings, changing nothing, when AGroup is this group or one of its ancestors.
  void AddSubGroup(TSettingsGroup* AGroup);
  // Takes AGroup out of the list; it is not destroyed and keeps this group as Parent.
  void RemoveSubGroup(TSettingsGroup* AGroup);
  // Destroys every direct sub-group, first to last, until the list is empty. A sub-group
  // that is a member of this object is only taken out of the list: its owner's destruction
  // ends it.
  void ClearSubGroups();
  int GetSubGroupCount() const noexcept;
  // The sub-group at AIndex (0-based, in the order of adding); EListError outside.
  TSettingsGroup* GetSubGroups(int AIndex) const;
  // Moves this group to the end of AParent's list (none: to no parent). The current
  // parent changes nothing. Raises ESettings, changing nothing, when AParent is this group
  // or lies below it.
  void SetParent(TSettingsGroup* AParent);
  // The first sub-group whose name equals AName by SameText, or null.
  TSettingsGroup* SubGroupByName(std::string_view AName) const;
  // The names from the top group down to this one, joined by "\".
  std::string GetGroupPath() const;

  // Hooks a storage calls around reading (Loading, Loaded) and writing (Saving, Saved)
  // this group's settings; the storage is positioned on this group meanwhile. They do
  // nothing here.
  virtual void Loading(const IPtr<ISettingsStorage>& AStorage);
  virtual void Loaded(const IPtr<ISettingsStorage>& AStorage);
  virtual void Saving(const IPtr<ISettingsStorage>& AStorage);
  virtual void Saved(const IPtr<ISettingsStorage>& AStorage);

  // The descriptor list of this class (none for TSettingsGroup itself).
  static const TPropList& ClassPropList();
  // The descriptor list of the object's run-time class.
  virtual const TPropList& GetPropList() const { return ClassPropList(); }
  using NwSettingsGroupSelf = TSettingsGroup;

  // Defaults: the values the group's settings hold when they are captured, once: by
  // CaptureDefaults, or else by the first Load or Save of the group through a storage, or
  // by the first call below. Normally that is what the group's constructor gave them; an
  // application that changes settings before it loads them calls CaptureDefaults first.
  void CaptureDefaults();
  // Whether the named setting (ASCII case ignored) holds its default value. Raises
  // ESettings "Property ... does not exist in class ..." for an unknown name.
  bool IsDefault(std::string_view AName);
  // The names of the settings whose values differ from their defaults, in property order.
  std::vector<std::string> GetChangedSettings();
  // Whether an administrator locked the named setting (ASCII case ignored): set by the
  // TSettingsCascade that loaded the group, false otherwise. A locked setting keeps the
  // administrator's value at every load of the cascade, and its saves never write it.
  // Raises ESettings "Property ... does not exist in class ..." for an unknown name.
  bool IsLocked(std::string_view AName) const;
  // Gives the named setting, or every setting of this group, its default value again; the
  // change event fires once with the names of those whose value changed.
  void RestoreDefault(std::string_view AName);
  void RestoreDefaults();
  // RestoreDefaults of this group and of every group below it.
  void RestoreTreeDefaults();

  // The change event. It fires after a Load or LoadAll that changed any of this group's
  // settings (once the whole walk has ended), after a TSettingsWatcher reload, when a value
  // set through the descriptors changed (SetPropValue, Set, RestoreDefault, RestoreDefaults,
  // a TSettingsTransaction's Revert), and when the application calls NotifyChanged. A plain
  // assignment to a member or a call of the class's own setter fires nothing. Subscribe
  // returns a ticket for Unsubscribe; a handler may subscribe and unsubscribe handlers
  // while it runs.
  int SubscribeChanged(TSettingsChangedHandler AHandler);
  void UnsubscribeChanged(int ATicket);
  bool HasChangedHandlers() const noexcept { return !changedHandlers_.empty(); }
  // Calls every handler subscribed now with ANames; nothing for an empty list. An
  // exception from a handler ends the call and passes to the caller.
  void NotifyChanged(const std::vector<std::string>& ANames);

  // Validation against the rules the settings were published with (Range, Allowed). The
  // settings of this group that break their rules, one text each in publishing order:
  // "Width: -5 is outside 100 .. 10000", "Sizes: element 2 (500) is outside 1 .. 100".
  std::vector<std::string> InvalidSettings() const;
  // Raises ESettings "Settings out of range: " followed by every setting that breaks its
  // rule, each as group path, "\", name and what is wrong, joined by "; "; of this group,
  // or with ValidateTree of every group of the tree below it too. Nothing when all keep
  // to their rules. Call it before a save to refuse values the application should not keep.
  void Validate() const;
  void ValidateTree() const;

 protected:
  // The size of the object's run-time class; ClearSubGroups leaves a sub-group alone that
  // lies inside this object (a member), since the object's own destruction ends it.
  virtual size_t InstanceSize() const noexcept { return sizeof(TSettingsGroup); }

 private:
  class TDefaults;
  friend class TSettingsStorage;  // gives settings their defaults when a medium lacks them
  friend class TSettingsCascade;  // locks settings
  TDefaults& Defaults();
  // Whether AGroup is a member of this object rather than an object of its own.
  bool Embeds(const TSettingsGroup* AGroup) const noexcept;

  // Raises ESettings when making AParent the parent of AChild would close a cycle.
  static void CheckNoCycle(const TSettingsGroup* AChild, const TSettingsGroup* AParent);

  TSettingsGroup* parent_ = nullptr;
  std::string name_;
  std::unique_ptr<TObjectList> subGroups_;
  // Every group whose Parent is this one, in its list or taken out by RemoveSubGroup.
  std::vector<TSettingsGroup*> children_;
  // The captured defaults; none until they are captured.
  std::unique_ptr<TDefaults> defaults_;
  std::vector<std::pair<int, TSettingsChangedHandler>> changedHandlers_;
  int nextChangedTicket_ = 0;
  // Per descriptor index, whether the setting is locked; empty when none is.
  std::vector<bool> locked_;
};

// The names a settings group class has from TSettingsGroup, its base TObject and
// NW_SETTINGS_GROUP (their public and protected members and the two class names), and
// Publish, which a group class declares to publish its settings. A member of a group class
// by one of these names would clash with it or hide it from the class's users, so
// generated classes give such a setting another member name. A new public or protected
// member of these classes joins the list.
inline constexpr std::string_view kSettingsGroupMemberNames[] = {
    // TObject and NW_CLASS
    "TObject", "ClassInfo", "ClassType", "ClassName", "InheritsFrom", "ClassInheritsFrom",
    // TSettingsGroup and NW_SETTINGS_GROUP
    "TSettingsGroup", "GetParent", "GetName", "EnsureSubGroups", "AddSubGroup", "RemoveSubGroup",
    "ClearSubGroups", "GetSubGroupCount", "GetSubGroups", "SetParent", "SubGroupByName",
    "GetGroupPath", "Loading", "Loaded", "Saving", "Saved", "ClassPropList", "GetPropList",
    "NwSettingsGroupSelf", "Publish", "CaptureDefaults", "IsDefault", "IsLocked",
    "GetChangedSettings", "RestoreDefault", "RestoreDefaults", "RestoreTreeDefaults",
    "SubscribeChanged", "UnsubscribeChanged", "HasChangedHandlers", "NotifyChanged",
    "InvalidSettings", "Validate", "ValidateTree", "InstanceSize"};

// Calls `visit` with the group and then with every group below it, depth first, each
// group before its sub-groups, in the order of the storages' walk.
template <class Visit>
void ForEachGroup(TSettingsGroup& AGroup, Visit&& visit) {
  visit(AGroup);
  for (int i = 0; i < AGroup.GetSubGroupCount(); ++i) ForEachGroup(*AGroup.GetSubGroups(i), visit);
}

// ---------------------------------------------------------------------------------------
// Base storage
// ---------------------------------------------------------------------------------------

// One stored value that a load could not use: text that is no value of the setting's type,
// a number outside the property's range, an ordinal or identifier that the enumeration
// does not have, set elements beyond the set. The property got its reference value (its
// default). A problem without a setting is a whole medium that could not be used (a
// system-wide file of a TSettingsCascade that does not parse): Reason is the error.
struct NW_API TLoadProblem {
  std::string Medium;      // where: "file 'app.ini'", "registry key 'HKEY_...\Settings'"...
  std::string GroupPath;   // the group, as GetGroupPath gives it
  std::string Setting;     // the setting's name
  std::string StoredText;  // the stored value as text
  std::string Reason;      // what is wrong with it: "is no integer", ...
  // One line for a log or a message box: "Setting Width of group Settings\Window in file
  // 'app.ini' was not loaded: the stored text 'abc' is no integer", or for a whole medium
  // "The settings in file '/etc/xdg/App/app.ini' were not loaded: " and the error. A text
  // that names no setting (an override that does not parse, a lock mark that counts for
  // nothing) has Setting empty and StoredText set: "the command line: 'x' is no ...".
  std::string Message() const;
};

// One value of the positioned group as a storage's medium holds it, as FindValue gives it:
// its form and a view of its data, valid until the next call on the storage.
struct TMediumValue {
  enum class TForm : uint8_t {
    mfMissing,  // the medium holds no value of that name
    mfUnknown,  // the medium cannot tell: a storage without a medium of its own, whose
                // typed reads answer (then every setting is read and every one written)
    mfText,     // 8-bit text: Data
    mfInt32,    // a 32-bit number: Number (a registry DWORD, in either byte order)
    mfInt64,    // a 64-bit number: Number (a registry QWORD)
    mfBinary,   // binary data: Data (eight bytes hold a double, or an Int64 least
                // significant byte first)
    mfOther,    // data of a type that no property kind reads: Data
    mfVariant,  // a value a document holds as other than 8-bit text: *Variant
  };
  TForm Form = TForm::mfMissing;
  std::string_view Data;
  int64_t Number = 0;
  const TVariant* Variant = nullptr;

  bool Found() const noexcept { return Form != TForm::mfMissing; }
};

// A value that a typed write hands to the medium, by the write's type: WriteInt, WriteString,
// WriteWideString, WriteFloat, WriteInt64. The views are valid for the call only.
using TTypedValue = std::variant<int32_t, std::string_view, std::u16string_view, double, int64_t>;

// Base of every settings storage: reads and writes a group's published properties by
// kind, and walks group trees. A concrete storage supplies its medium through a narrow
// interface (protected, below): find one value of the positioned group, put one, delete
// some, list the names of values and of sub-groups. The typed operations act on the group
// the storage is positioned on and are implemented here once over that medium; a load
// looks each value up once and converts it from the form the medium holds it in. Without
// a medium (a storage that supplies none) they raise "... is not supported in " + class
// name, and such a storage may replace the typed operations themselves instead.
//
// Loading: a setting that the medium does not hold gets its reference value (the group's
// default, see SetReferenceValues), and so does one whose stored value is unusable for the
// property (see TLoadProblem), which is reported too: appended to GetLoadProblems and
// passed to the OnLoadProblem handler. Loading goes on either way.
//
// Saving merges, so that several processes on one medium never undo each other. Per
// setting the storage remembers two facts from its last load or save (64-bit
// fingerprints: numbers exactly, texts by a hash): what the medium held (nothing, or a
// value) and what the setting held afterwards. A save, on the medium as it is at that
// moment, writes a setting that this storage's tree changed since; leaves one that it did
// not change alone when the medium changed since (another process wrote or removed it);
// writes an unchanged one only when the medium lacks it and lacked it before; and
// otherwise writes nothing. So the later save of a changed setting wins, and an unusable
// stored value stays as stored until the application changes that setting. A group that
// this storage neither loaded nor saved is written whole; DeleteAll forgets everything.
// A storage whose medium cannot tell what it holds (FindValue answers mfUnknown) keeps no
// memory and writes every setting.
// A setting that is written keeps the form the medium holds it in where its type can be
// written in that form: an enumeration, Boolean or set stored as identifier text stays
// text (True, Red,Blue), one stored as a number stays a number, and a storage keeps the
// data types of its medium as its typed writes say. An unsigned 32-bit value is written
// as its signed value (4294967295 as -1) and read in both forms.
//
// Reference counted: hold it through IPtr / interface references; it is destroyed with
// the last one. It implements all five interfaces but answers only ISettingsStorage; a
// concrete storage answers the others too, with
//   NW_INTERFACES(TSettingsStorage, ISettingsStorageQuery, ISettingsStorageDelete,
//                 ISettingsStorageWrite, ISettingsStorageRead)
// The caller of Load, Save, LoadAll and SaveAll must hold a reference to the storage for
// the whole call: the hooks get a reference of their own and may drop it, which would
// otherwise destroy the storage under the caller. Load and Save of a storage that no
// reference holds raise ESettings instead.
class NW_API TSettingsStorage : public TInterfacedObject,
                                public ISettingsStorage,
                                public ISettingsStorageRead,
                                public ISettingsStorageWrite,
                                public ISettingsStorageDelete,
                                public ISettingsStorageQuery {
  NW_EXPORTED_CLASS(TSettingsStorage)
  NW_INTERFACES(TInterfacedObject, ISettingsStorage)
  TSettingsStorage();
  ~TSettingsStorage() override;

  // Typed operations of the positioned group.
  int32_t ReadInt(const std::string& AName) override;
  std::string ReadString(const std::string& AName) override;
  std::u16string ReadWideString(const std::string& AName) override;
  double ReadFloat(const std::string& AName) override;
  int64_t ReadInt64(const std::string& AName) override;
  int32_t ReadInt(const std::string& AName, int32_t AFallback) final;
  std::string ReadString(const std::string& AName, const std::string& AFallback) final;
  std::u16string ReadWideString(const std::string& AName, const std::u16string& AFallback) final;
  double ReadFloat(const std::string& AName, double AFallback) final;
  int64_t ReadInt64(const std::string& AName, int64_t AFallback) final;
  void WriteInt(const std::string& AName, int32_t AValue) override;
  void WriteString(const std::string& AName, const std::string& AValue) override;
  void WriteWideString(const std::string& AName, const std::u16string& AValue) override;
  void WriteFloat(const std::string& AName, double AValue) override;
  void WriteInt64(const std::string& AName, int64_t AValue) override;
  void DeleteSetting(const std::string& AName) override;
  void GetSettingNames(TStrings& AList) override;
  void GetGroupNames(TStrings& AList) override;

  // Reads one group: Loading, every published property in descriptor order, Loaded. A
  // setting the medium lacks gets its reference value; an unusable one too, and is reported.
  // Another exception ends it at once (Loaded is not called; values already read stay).
  // A concrete storage positions itself on the group and then calls this.
  void Load(TSettingsGroup* AGroup) override;
  // Writes one group: Saving, every published property that the merge rule (above) says
  // to write, Saved.
  void Save(TSettingsGroup* AGroup) override;
  // Load (virtual) of the group, then LoadAll (virtual) of each of its sub-groups in list
  // order: depth first, each group before its sub-groups. The first exception ends it.
  void LoadAll(TSettingsGroup* AGroup) override;
  // The mirror of LoadAll with Save.
  void SaveAll(TSettingsGroup* AGroup) override;
  // Raises ESettings class name + " cannot delete a null settings group object" for a
  // null group; otherwise forgets what was loaded and saved of the group and below it.
  void DeleteAll(TSettingsGroup* AGroup) override;

  // Empties AList and appends the names of the group's published properties in order.
  void GetPropNames(TSettingsGroup* AGroup, TStrings& AList);
  // Reads the named setting from the medium into the group's property, as Load does.
  // Raises ESettings "Property " + name + " does not exist in class " + class name for an
  // unknown name (letter case is ignored) and "Unrecognised type" for a kind no storage
  // handles. Class-kind properties are neither read nor written: an object reference is
  // no value a medium can hold.
  void ReadValue(TSettingsGroup* AGroup, const std::string& AName);
  // Writes the group's named property to the medium, changed or not; errors as ReadValue.
  void WriteValue(TSettingsGroup* AGroup, const std::string& AName);

  // Whether enumerations and sets are written as identifier text (true) or as integers
  // (false, the default). Reading takes either form, and a save keeps the form of a value
  // the medium holds already: this decides for values it does not hold in either form.
  bool GetUseEnumNames() const noexcept { return useEnumNames_; }
  void SetUseEnumNames(bool AValue) noexcept { useEnumNames_ = AValue; }

  // The problems of the latest Load or LoadAll (emptied when the next one starts), and of
  // the fallback reads since then, in the order they were found.
  const std::vector<TLoadProblem>& GetLoadProblems() const noexcept { return loadProblems_; }
  // Called with each problem as it is found, after it was added to the list. An exception
  // from the handler ends the load, like any failure of the medium. Empty: none is called.
  using TLoadProblemHandler = std::function<void(const TLoadProblem&)>;
  void SetOnLoadProblem(TLoadProblemHandler AHandler) { onLoadProblem_ = std::move(AHandler); }

  // The reference value of a setting: what it gets when the medium lacks it or holds an
  // unusable value for it, and, with SetOmitReferenceValues, what a save leaves out of the
  // medium. The function answers for the group and the setting's descriptor index; no
  // value means that the setting keeps the value it has (a layer above others, which keeps
  // what the layers below gave). Empty, the default: the group's captured defaults.
  using TReferenceValues =
      std::function<std::optional<TPropValue>(const TSettingsGroup& AGroup, int AIndex)>;
  void SetReferenceValues(TReferenceValues AValues) { referenceValues_ = std::move(AValues); }
  // With true, a save does not store a setting that holds its reference value, and removes
  // a stored one unless another process changed it since this storage's last load or save:
  // the medium holds only what differs from the reference, so a changed default (or layer
  // below) reaches every setting nobody changed. False by default.
  void SetOmitReferenceValues(bool AValue) noexcept { omitReferenceValues_ = AValue; }
  bool GetOmitReferenceValues() const noexcept { return omitReferenceValues_; }

  // Decides, per setting, whether Save and SaveAll store it: a setting for which the filter
  // answers false is not written, and what the medium holds for it is deleted (all its
  // numbered values, for a list). Empty, the default: every setting is stored.
  using TSaveFilter = std::function<bool(const TSettingsGroup& AGroup, const TPropInfo& AProp)>;
  void SetSaveFilter(TSaveFilter AFilter) { saveFilter_ = std::move(AFilter); }
  // The settings a layer above this medium holds (an administrator's lock, an override for
  // one run), by group and descriptor index: a load leaves such a setting as it is, and a
  // save leaves what the medium holds for it, neither writing nor removing it. Asked once
  // per setting of every Load and Save. Empty, the default: none.
  using THeldSettings = std::function<bool(const TSettingsGroup& AGroup, int AIndex)>;
  void SetHeldSettings(THeldSettings AHeld) { heldSettings_ = std::move(AHeld); }
  // Makes the next Save or SaveAll write the setting ASetting of the group at AGroupPath (as
  // a TLoadProblem names them; an element of a list names its list) whatever the medium
  // holds, as if the tree had changed it: how an application writes its values over
  // unusable stored ones, which saves otherwise leave as they are. Unknown names change
  // nothing.
  void RewriteAtNextSave(const std::string& AGroupPath, std::string_view ASetting);
  // Reports the stored value of ASetting of the positioned group as unusable (for checks of
  // one's own, such as a validation in a Loaded hook): fills in the medium and the group
  // path, appends it to the list and calls the handler.
  void ReportLoadProblem(const std::string& ASetting, std::string AStoredText, std::string AReason);

  // Where this storage keeps the group of AGroupPath, for messages: "file 'app.ini'",
  // "registry key 'HKEY_CURRENT_USER\Software\MyApp\Settings'". Empty for the base.
  virtual std::string MediumName(const std::string& AGroupPath) const;

 protected:
  // --- the medium ---------------------------------------------------------------------
  // The value named AName of the positioned group, looked up once. The base has no medium
  // and answers mfUnknown; every storage of this library finds its values.
  virtual TMediumValue FindValue(const std::string& AName);
  // Stores a value under AName in the positioned group, replacing what is stored there:
  // what the typed writes do. The base raises "Writing <type> is not supported in " +
  // class name. A medium that keeps data types of its own chooses the stored form here.
  virtual void PutValue(const std::string& AName, const TTypedValue& AValue);
  // Deletes every named setting of the positioned group (a list's items). The base calls
  // DeleteSetting for each; a storage whose single delete costs the whole group's size
  // deletes them in one pass, so that a list shrinks in time linear in its length.
  // DeleteSetting, GetSettingNames and GetGroupNames are the medium's single delete and
  // its lists of names.
  virtual void DeleteSettings(const std::vector<std::string>& ANames);
  // Whether the medium holds 64-bit integers; without, ReadInt64, WriteInt64 and every
  // Int64 setting that the medium holds raise "... Int64 is not supported in " + class
  // name. True for the base.
  virtual bool SupportsInt64() const noexcept;
  // The typed reads that ReadFailed hears of.
  enum class TTypedRead : uint8_t { trInt, trString, trWideString, trFloat, trInt64 };
  // Called by a typed read (ReadInt ... ReadInt64 without fallback) whose value is missing
  // (AValue not Found) or is no value of the type; the read then gives 0 or empty. The
  // base does nothing, as text media read; a storage raises its medium's error here.
  virtual void ReadFailed(const std::string& AName, TTypedRead ARead, const TMediumValue& AValue);

  // Makes the storage positioned on AGroup for messages and reports (Load and Save do it).
  void PositionOn(const TSettingsGroup& AGroup);
  // " (in <medium>, group <path>, setting <name>)" for the positioned group, to follow a
  // message; empty before any group was positioned on in a storage without medium name.
  std::string PlaceOf(const std::string& AName) const;
  // Forgets every remembered value: the medium is new or was deleted.
  void ForgetValues() noexcept;
  // Forgets what is remembered of AGroup and every group below it (of everything for a
  // top group or none): their places in the medium were deleted, so the next save writes
  // them whole.
  void ForgetValues(const TSettingsGroup* AGroup);
  // Loads a group whose place the medium lacks (a missing element or key): every setting
  // gets its reference value and is remembered as not held; no hook runs.
  void LoadAbsent(TSettingsGroup* AGroup);
  // Marks the start and the end of a Load or LoadAll; the outermost start empties the
  // problem list. The change events that the loads inside it queue fire when the outermost
  // run finishes; a run left by an exception drops them. Storages that replace Load or
  // LoadAll without calling the base's use it, and call Finish at the end.
  class NW_API TLoadRun {
   public:
    explicit TLoadRun(TSettingsStorage& AStorage);
    ~TLoadRun();
    TLoadRun(const TLoadRun&) = delete;
    TLoadRun& operator=(const TLoadRun&) = delete;
    // Ends the run normally: the outermost one fires the queued change events.
    void Finish();

   private:
    TSettingsStorage& storage_;
    bool finished_ = false;
  };

  // What the storage remembers of its medium (see the class comment).
  class TMemory;
  // Keeps a copy of what the storage remembers of its medium while a save runs that the
  // medium undoes as a whole when it fails (a transaction rolled back), and puts it back
  // when the guard goes without Commit: the merge then still knows that the tree's changes
  // are not in the medium, and the next save writes them.
  class NW_API TMemoryGuard {
   public:
    explicit TMemoryGuard(TSettingsStorage& AStorage);
    ~TMemoryGuard();
    TMemoryGuard(const TMemoryGuard&) = delete;
    TMemoryGuard& operator=(const TMemoryGuard&) = delete;
    // The save is in the medium: what it remembered stays.
    void Commit() noexcept;

   private:
    TSettingsStorage& storage_;
    std::unique_ptr<TMemory> saved_;
  };

  // The unsupported-operation error: what + " is not supported in " + class name, and the
  // place of the setting when one is given.
  [[noreturn]] void RaiseNotSupported(const std::string& what, const std::string& AName = {}) const;
  // Raises ESettings class name + " cannot <action> a null settings group object".
  void CheckGroup(const TSettingsGroup* AGroup, const char* action) const;
  // Raises ESettings when no reference holds this storage.
  void CheckReferenced() const;

  // Takes the values of a group's settings before its load, when any handler listens to
  // its change event, and queues the event with the names of those that changed when
  // Finish is called after the load. REQUIRES: a TLoadRun of this storage is running.
  class NW_API TChangeRecorder {
   public:
    TChangeRecorder(TSettingsStorage& AStorage, TSettingsGroup& AGroup);
    void Finish();

   private:
    TSettingsStorage& storage_;
    TSettingsGroup& group_;
    std::vector<TPropValue> before_;  // empty when nobody listens
  };

 private:
  struct TGroupMemory;
  friend class TSettingsWatcher;
  friend class TSettingsCascade;      // tells where values came from by what each medium held
  friend class TSettingsTransaction;  // tells a load or save from a change of the tree
  const TPropInfo& FindProp(const TSettingsGroup& AGroup, const std::string& AName) const;
  // Reads one property as Load does and remembers what the medium held and what the
  // property holds after it.
  void LoadProperty(TSettingsGroup& AGroup, const TPropInfo& AProp, const std::string& AName,
                    TGroupMemory* AMemory, int AIndex);
  // The fingerprint of what the medium holds now for a property, as LoadProperty would
  // remember it; none when the medium lacks it.
  std::optional<uint64_t> StoredPrint(const TPropInfo& AProp, const std::string& AName);
  // What reading a stored value gave: its fingerprint (of the value, or of the text of an
  // unusable one; none when nothing was read) and whether the value was usable.
  struct TStoredRead {
    std::optional<uint64_t> Print;
    bool Usable = false;
  };
  // Reads the stored value AValue of a property, which the medium holds. With a group,
  // sets it (or the reference value for an unusable one, which is reported); without, only
  // reads.
  TStoredRead ReadStored(TSettingsGroup* AGroup, const TPropInfo& AProp, const std::string& AName,
                         const TMediumValue& AValue, int AIndex);
  // The reference value of the group's setting (see SetReferenceValues); none: keep.
  std::optional<TPropValue> ReferenceOf(const TSettingsGroup& AGroup, int AIndex);
  // Writes one property when the merge rule says so (always, with AForce), and remembers it.
  void SaveProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp, const std::string& AName,
                    TGroupMemory* AMemory, int AIndex, bool AForce);
  // The merge rule for a property whose value has the fingerprint APrint; AStore writes it.
  template <class Store>
  void SaveMerged(const TSettingsGroup& AGroup, const TPropInfo& AProp, const std::string& AName,
                  TGroupMemory* AMemory, int AIndex, bool AForce, uint64_t APrint, Store&& AStore);
  // Gives the property its reference value (see SetReferenceValues).
  void ApplyReference(TSettingsGroup& AGroup, const TPropInfo& AProp, int AIndex);
  // Whether the property holds its reference value and references are omitted.
  bool OmitsValue(const TSettingsGroup& AGroup, const TPropInfo& AProp, int AIndex);
  // Removes what the medium holds for the property (all its numbered values, for a list).
  void EraseProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                     const std::string& AName);
  // Whether the medium holds anything for the property now.
  bool PropertyStored(const TPropInfo& AProp, const std::string& AName);
  // For the watcher: whether the setting changed since the last load or save, and what the
  // medium held then (none: nothing); false and none for a setting not remembered.
  bool ChangedSinceSync(const TSettingsGroup& AGroup, int AIndex);
  std::optional<uint64_t> MediumAtSync(const TSettingsGroup& AGroup, int AIndex);
  // For a transaction: the fingerprint of the value the setting held after the last load or
  // save; none for a setting not remembered.
  std::optional<uint64_t> ValueAtSync(const TSettingsGroup& AGroup, int AIndex);
  // The memory of the positioned group for AGroup's class; null when none is kept.
  TGroupMemory* MemoryOf(const TSettingsGroup& AGroup);
  void Report(const std::string& AName, std::string AStoredText, std::string AReason);
  [[noreturn]] void RaiseUnrecognised(const TSettingsGroup& AGroup, const TPropInfo& AProp) const;
  // A list property, as LoadProperty: the values Name1, Name2 ... up to the first missing
  // number; without Name1, an empty list when the medium holds the empty-list mark (the
  // value Name alone), else the list gets its reference value. An element that is no value
  // of the element type, or breaks the list's rule, is reported and the list gets its
  // reference value. With AApply false nothing is set or reported: only the fingerprint of
  // what is stored is given (none when the medium holds neither).
  std::optional<uint64_t> LoadList(TSettingsGroup* AGroup, const TPropInfo& AProp,
                                   TGroupMemory* AMemory, int AIndex, bool AApply);
  // Writes the items of a list property as Name1 .. NameN and deletes every higher number
  // the group holds; an empty list writes the empty-list mark, Name with an empty value,
  // instead, so that it is told from a list the medium does not hold.
  void StoreList(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                 const std::vector<TListItem>& AItems);
  // Leaves a setting out of the save (see SetSaveFilter): deletes what the medium holds for
  // it and forgets it.
  void OmitProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp, TGroupMemory* AMemory,
                    int AIndex);
  // Reads the stored ordinal AStored of kind AKind (the property's own kind, or a list's
  // element kind; AProp gives the enumeration and width) in either form it may be stored
  // in: a number, or for an enumeration or set its identifier text, whatever UseEnumNames
  // says. Empty when AValue was read; else why the stored value is unusable.
  std::string ReadOrdinal(const std::string& AName, const TMediumValue& AStored,
                          const TPropInfo& AProp, TTypeKind AKind, int32_t& AValue);
  // Writes an ordinal as ReadOrdinal reads it: an enumeration or set as identifier text when
  // the medium holds it as such now, as a number when it holds a number, and as UseEnumNames
  // says otherwise; every other ordinal as a number.
  void WriteOrdinal(const std::string& AName, const TPropInfo& AProp, TTypeKind AKind,
                    int32_t AValue);
  // One element of a list read by its element kind; none when it is unusable (reported
  // with AReport).
  std::optional<TListItem> ReadItem(const std::string& AName, const TPropInfo& AList, bool AReport);
  void WriteItem(const std::string& AName, const TPropInfo& AList, const TListItem& AItem);
  // A typed read without fallback over the medium (see ReadFailed); AWhat names it in the
  // unsupported-operation error.
  template <class T>
  T ReadTyped(const std::string& AName, const char* AWhat, TTypedRead ARead);
  // Converts the stored value AValue of AName into AResult's type: false when it is no
  // value of that type. A medium that cannot tell is asked through the typed reads.
  bool Convert(const std::string& AName, const TMediumValue& AValue, int32_t& AResult);
  bool Convert(const std::string& AName, const TMediumValue& AValue, std::string& AResult);
  bool Convert(const std::string& AName, const TMediumValue& AValue, std::u16string& AResult);
  bool Convert(const std::string& AName, const TMediumValue& AValue, double& AResult);
  bool Convert(const std::string& AName, const TMediumValue& AValue, int64_t& AResult);
  // An unsigned 32-bit value, which is stored as its signed value (4294967295 as -1) but may
  // be stored as itself too: gives its bits. A number from -2147483648 to 4294967295.
  bool ConvertCardinal(const std::string& AName, const TMediumValue& AValue, int32_t& AResult);
  // The stored value as text, for a report: a text as it is, a number in decimal, other
  // data as "hex:" and its bytes; for a medium that cannot tell, ReadString (or "" when
  // that fails).
  std::string StoredText(const std::string& AName, const TMediumValue& AValue);
  std::string StoredText(const std::string& AName) { return StoredText(AName, FindValue(AName)); }

  bool useEnumNames_ = false;
  int loadDepth_ = 0;
  std::string groupPath_;
  bool positioned_ = false;
  std::vector<TLoadProblem> loadProblems_;
  TLoadProblemHandler onLoadProblem_;
  TSaveFilter saveFilter_;
  THeldSettings heldSettings_;
  TReferenceValues referenceValues_;
  bool omitReferenceValues_ = false;
  std::unique_ptr<TMemory> memory_;
  // Set by a watcher while it reloads: it fires the change events itself.
  bool changeEventsMuted_ = false;
  // The change events queued by the loads of the running load walk.
  std::vector<std::pair<TSettingsGroup*, std::vector<std::string>>> pendingChanges_;
};

// Has AStorage leave out of its medium every setting that holds its default (see
// SetOmitReferenceValues) and returns it, for a file that keeps only what a user changed:
//   nw::IPtr<nw::ISettingsStorage> storage = nw::OmitDefaults(new nw::TIniSettingsStorage(file));
inline TSettingsStorage* OmitDefaults(TSettingsStorage* AStorage) noexcept {
  AStorage->SetOmitReferenceValues(true);
  return AStorage;
}

// Where a failure goes that cannot be thrown: a settings guard's destructor never throws, and
// a guard that cannot load keeps the defaults. The handler gets one line naming what failed
// and why; by default (and after SetSettingsFailureHandler({})) that line goes to standard
// error. The handler is called on the thread of the failure and must not throw.
using TSettingsFailureHandler = std::function<void(const std::string& AMessage)>;
NW_API void SetSettingsFailureHandler(TSettingsFailureHandler AHandler);
// Hands AMessage to the handler; never throws.
NW_API void ReportSettingsFailure(const std::string& AMessage) noexcept;

}  // namespace nw
