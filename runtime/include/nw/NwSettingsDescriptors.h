// Descriptors of published properties: what a setting accepts (TValueRule) and the texts
// it is shown with (TPropTexts), the descriptor of one property (TPropInfo) with its typed
// accessors, the ordered list of a group class (TPropList), and the machinery that builds
// it from a class's Publish function (TPublisher, NW_SETTINGS_GROUP). Taking, putting and
// setting values by descriptor: GetPropValue, SetPropValue, Set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "nw/NwEvents.h"
#include "nw/NwSettingsTypes.h"
#include "nw/platform/Classes.h"
#include "nw/platform/System.h"
#include "nw/platform/Variants.h"

namespace nw {

class TNameIndex;  // the library's name table, behind TPropList's lookups

class TSettingsGroup;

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
  TPropList();
  TPropList(const TPropList& other);
  TPropList(TPropList&& other) noexcept;
  TPropList& operator=(const TPropList& other);
  TPropList& operator=(TPropList&& other) noexcept;
  ~TPropList();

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
  // Publish, and the index makes no allocation per descriptor. Never null.
  std::unique_ptr<TNameIndex> index_;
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
// its base class's list. Used only inside Owner::Publish (see the top of nw/NwSettings.h).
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

}  // namespace nw
