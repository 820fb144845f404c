// Settings groups, property descriptors and the base storage.
#include "nw/NwSettings.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "PropValues.h"
#include "nw/platform/LittleEndian.h"

namespace nw {

bool SameText(std::string_view A, std::string_view B) noexcept { return SameTextAscii(A, B); }

// --- enumerations and sets --------------------------------------------------------------

TEnumInfo TEnumInfo::FromList(std::string_view identifiers) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= identifiers.size()) {
    size_t comma = identifiers.find(',', start);
    if (comma == std::string_view::npos) comma = identifiers.size();
    names.push_back(Trim(identifiers.substr(start, comma - start)));
    start = comma + 1;
  }
  return TEnumInfo(std::move(names));
}

std::string TEnumInfo::GetEnumName(int32_t ordinal) const {
  if (ordinal < 0 || ordinal >= Count()) return {};
  return names_[static_cast<size_t>(ordinal)];
}

int32_t TEnumInfo::GetEnumValue(std::string_view name) const {
  if (name.empty()) return -1;
  for (size_t i = 0; i < names_.size(); ++i)
    if (SameText(names_[i], name)) return static_cast<int32_t>(i);
  return -1;
}

const TEnumInfo& BooleanEnumInfo() {
  static const TEnumInfo info({"False", "True"});
  return info;
}

std::string SetToString(const TEnumInfo& elements, int32_t mask) {
  std::string text;
  const auto bits = static_cast<uint32_t>(mask);
  for (int32_t i = 0; i < 32 && i < elements.Count(); ++i) {
    if ((bits & (uint32_t{1} << i)) == 0) continue;
    if (!text.empty()) text += ',';
    text += elements.GetEnumName(i);
  }
  return text;
}

int32_t StringToSet(const TEnumInfo& elements, std::string_view text) {
  uint32_t mask = 0;
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '[')) ++pos;
  auto isEnd = [](char c) { return c == ' ' || c == ',' || c == ']'; };
  for (;;) {
    size_t start = pos;
    while (pos < text.size() && !isEnd(text[pos])) ++pos;
    std::string_view name = text.substr(start, pos - start);
    while (pos < text.size() && isEnd(text[pos])) ++pos;
    if (name.empty()) break;
    int32_t ordinal = elements.GetEnumValue(name);
    if (ordinal < 0) throw ESettings("Invalid property element " + std::string(text));
    if (ordinal <= 31) mask |= uint32_t{1} << ordinal;
  }
  return static_cast<int32_t>(mask);
}

// --- property descriptors ---------------------------------------------------------------

namespace {
[[noreturn]] void RaiseUnrecognisedType() { throw ESettings("Unrecognised type"); }
}  // namespace

int32_t TPropInfo::GetOrd(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetOrd(TSettingsGroup&, int32_t) const { RaiseUnrecognisedType(); }
double TPropInfo::GetFloat(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetFloat(TSettingsGroup&, double) const { RaiseUnrecognisedType(); }
std::string TPropInfo::GetString(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetString(TSettingsGroup&, const std::string&) const { RaiseUnrecognisedType(); }
std::u16string TPropInfo::GetWideString(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetWideString(TSettingsGroup&, const std::u16string&) const {
  RaiseUnrecognisedType();
}
int64_t TPropInfo::GetInt64(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetInt64(TSettingsGroup&, int64_t) const { RaiseUnrecognisedType(); }
std::vector<TListItem> TPropInfo::GetItems(const TSettingsGroup&) const { RaiseUnrecognisedType(); }
void TPropInfo::SetItems(TSettingsGroup&, std::vector<TListItem>) const { RaiseUnrecognisedType(); }

// --- validation rules -------------------------------------------------------------------

int64_t detail::CeilToInt64(double bound) noexcept {
  if (!(bound > -9.2233720368547758e18)) return INT64_MIN;
  if (bound >= 9.2233720368547758e18) return INT64_MAX;
  return static_cast<int64_t>(std::ceil(bound));
}

int64_t detail::FloorToInt64(double bound) noexcept {
  if (!(bound < 9.2233720368547758e18)) return INT64_MAX;
  if (bound <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(std::floor(bound));
}

namespace {

bool IsNumberKind(TTypeKind kind) {
  return kind == TTypeKind::tkInteger || kind == TTypeKind::tkInt64 || kind == TTypeKind::tkFloat;
}
bool IsTextKind(TTypeKind kind) {
  return kind == TTypeKind::tkString || kind == TTypeKind::tkLString ||
         kind == TTypeKind::tkWString;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A value as a message shows it: numbers in decimal (an unsigned 32-bit integer as such),
// texts between apostrophes.
std::string ValueText(const TPropValue& value, TOrdType ordType) {
  if (const int32_t* ordinal = std::get_if<int32_t>(&value))
    return ordType == TOrdType::otULong ? IntToStr(int64_t(uint32_t(*ordinal)))
                                        : IntToStr(*ordinal);
  if (const int64_t* big = std::get_if<int64_t>(&value)) return IntToStr(*big);
  if (const double* number = std::get_if<double>(&value)) return FloatToStr(*number);
  if (const std::string* narrow = std::get_if<std::string>(&value)) return Quoted(*narrow);
  if (const std::u16string* wide = std::get_if<std::u16string>(&value))
    return Quoted(Utf16ToUtf8(*wide));
  return {};
}

// What is wrong with one value (of a setting, or an element of a list) of the value kind
// `kind`: "is outside 1 .. 100", "is none of 'a', 'b'"; empty when it keeps to the rule.
std::string CheckOne(const TValueRule& rule, TTypeKind kind, TOrdType ordType,
                     const TPropValue& value) {
  if (rule.HasRange) {
    if (const double* number = std::get_if<double>(&value)) {
      if (!(*number >= rule.FloatMin && *number <= rule.FloatMax))
        return "is outside " + FloatToStr(rule.FloatMin) + " .. " + FloatToStr(rule.FloatMax);
      return {};
    }
    int64_t whole = 0;
    if (const int32_t* ordinal = std::get_if<int32_t>(&value))
      whole = ordType == TOrdType::otULong ? int64_t(uint32_t(*ordinal)) : *ordinal;
    else if (const int64_t* big = std::get_if<int64_t>(&value))
      whole = *big;
    else
      return {};
    if (whole < rule.IntMin || whole > rule.IntMax)
      return "is outside " + IntToStr(rule.IntMin) + " .. " + IntToStr(rule.IntMax);
    return {};
  }
  if (rule.Allowed.empty() || !IsTextKind(kind)) return {};
  std::string text;
  if (const std::string* narrow = std::get_if<std::string>(&value))
    text = *narrow;
  else if (const std::u16string* wide = std::get_if<std::u16string>(&value))
    text = Utf16ToUtf8(*wide);
  else
    return {};
  for (const std::string& allowed : rule.Allowed)
    if (allowed == text) return {};
  std::string list;
  for (const std::string& allowed : rule.Allowed)
    list += (list.empty() ? "" : ", ") + Quoted(allowed);
  return "is none of " + list;
}

// A list element as a property value of its own.
TPropValue ItemValue(const TListItem& item) {
  return std::visit([](const auto& v) { return TPropValue(v); }, item);
}

}  // namespace

std::string TPropInfo::CheckValue(const TPropValue& AValue) const {
  if (!rule_) return {};
  const TTypeKind kind = Kind() == TTypeKind::tkList ? ElementKind() : Kind();
  if (const auto* items = std::get_if<std::vector<TListItem>>(&AValue)) {
    for (size_t i = 0; i < items->size(); ++i) {
      const TPropValue element = ItemValue((*items)[i]);
      std::string wrong = CheckOne(*rule_, kind, OrdType(), element);
      if (!wrong.empty())
        return "element " + std::to_string(i + 1) + " (" + ValueText(element, OrdType()) + ") " +
               wrong;
    }
    return {};
  }
  return CheckOne(*rule_, kind, OrdType(), AValue);
}

void TPropInfo::SetRule(TValueRule ARule) {
  const TTypeKind kind = Kind() == TTypeKind::tkList ? ElementKind() : Kind();
  if (ARule.HasRange && !IsNumberKind(kind))
    throw ESettings("Property " + Name() + " is no number and takes no range");
  if (!ARule.Allowed.empty() && !IsTextKind(kind))
    throw ESettings("Property " + Name() + " is no string and takes no allowed texts");
  if (ARule.HasRange && !(ARule.FloatMin <= ARule.FloatMax && ARule.IntMin <= ARule.IntMax))
    throw ESettings("The range of property " + Name() + " holds no value");
  rule_ = std::make_shared<const TValueRule>(std::move(ARule));
}

// --- texts for the user interface -------------------------------------------------------

namespace {
TSettingsTranslator& Translator() {
  static TSettingsTranslator translator;
  return translator;
}
}  // namespace

void SetSettingsTranslator(TSettingsTranslator ATranslator) {
  Translator() = std::move(ATranslator);
}

std::string TranslateSettingsText(std::string_view AContext, std::string_view AText) {
  if (AText.empty() || !Translator()) return std::string(AText);
  return Translator()(AContext, AText);
}

std::string TPropInfo::Label() const {
  return texts_ ? TranslateSettingsText(texts_->Context, texts_->Label) : std::string();
}

std::string TPropInfo::Description() const {
  return texts_ ? TranslateSettingsText(texts_->Context, texts_->Description) : std::string();
}

std::string TPropInfo::Unit() const {
  return texts_ ? TranslateSettingsText(texts_->Context, texts_->Unit) : std::string();
}

int TPropInfo::ChoiceCount() const noexcept {
  if (const TEnumInfo* names = EnumType()) return names->Count();
  if (rule_ && IsTextKind(Kind() == TTypeKind::tkList ? ElementKind() : Kind()))
    return static_cast<int>(rule_->Allowed.size());
  return 0;
}

std::string TPropInfo::Caption(int AIndex) const {
  if (AIndex < 0 || AIndex >= ChoiceCount()) return {};
  const auto index = static_cast<size_t>(AIndex);
  if (texts_ && index < texts_->Captions.size() && !texts_->Captions[index].empty())
    return TranslateSettingsText(texts_->Context, texts_->Captions[index]);
  if (const TEnumInfo* names = EnumType()) return names->GetEnumName(AIndex);
  return rule_->Allowed[index];
}

void TPropInfo::SetTexts(TPropTexts ATexts) {
  if (ATexts.Captions.size() > static_cast<size_t>(ChoiceCount()))
    throw ESettings("Property " + Name() + " has " + std::to_string(ChoiceCount()) +
                    " choices and takes no more captions than that");
  texts_ = std::make_shared<const TPropTexts>(std::move(ATexts));
}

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

int TPropList::PlaceOf(std::string_view name, uint32_t hash) const {
  return int(
      index_.Any(hash, [&](uint32_t place) { return SameTextAscii(items_[place]->Name(), name); }));
}

const TPropInfo* TPropList::Find(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

int TPropList::IndexOf(std::string_view name) const {
  return PlaceOf(name, uint32_t(HashTextAscii(name)));
}

void TPropList::Publish(std::shared_ptr<const TPropInfo> info) {
  const auto hash = uint32_t(HashTextAscii(info->Name()));
  if (const int place = PlaceOf(info->Name(), hash); place >= 0) {
    items_[static_cast<size_t>(place)] = std::move(info);
    return;
  }
  index_.Add(hash, static_cast<uint32_t>(items_.size()));
  items_.push_back(std::move(info));
}

// --- defaults ---------------------------------------------------------------------------

namespace {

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

}  // namespace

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
    list.emplace_back(std::move(value));
    Keep(i, kind, list.size());
  }

  const TPropList* props_;
  std::vector<uint8_t> kinds_;  // TPropValue::index() of each default
  std::vector<uint64_t> slots_;
  std::vector<std::string> texts_;
  std::vector<TPropValue> others_;  // wide texts and lists
};

// --- settings groups --------------------------------------------------------------------

TSettingsGroup::TSettingsGroup(std::string AName, TSettingsGroup* AParent)
    : name_(std::move(AName)) {
  SetParent(AParent);
}

TSettingsGroup::~TSettingsGroup() {
  for (TSettingsGroup* child : children_) child->parent_ = nullptr;
  children_.clear();
  subGroups_.reset();
  SetParent(nullptr);
}

void TSettingsGroup::EnsureSubGroups() {
  if (!subGroups_) subGroups_ = std::make_unique<TObjectList>();
}

void TSettingsGroup::AddSubGroup(TSettingsGroup* AGroup) {
  if (AGroup == nullptr) return;
  CheckNoCycle(AGroup, this);
  EnsureSubGroups();
  if (subGroups_->IndexOf(AGroup) >= 0) return;
  subGroups_->Add(AGroup);
  AGroup->SetParent(this);
}

void TSettingsGroup::RemoveSubGroup(TSettingsGroup* AGroup) {
  if (subGroups_) subGroups_->Remove(AGroup);
}

void TSettingsGroup::ClearSubGroups() {
  // Each destructor takes its group out of the list; taking it out first as well makes
  // the loop end whatever a destructor does.
  while (GetSubGroupCount() > 0) {
    TSettingsGroup* group = GetSubGroups(0);
    subGroups_->Remove(group);
    if (!Embeds(group)) delete group;
  }
}

bool TSettingsGroup::Embeds(const TSettingsGroup* AGroup) const noexcept {
  const auto* start = static_cast<const char*>(dynamic_cast<const void*>(this));
  const auto* address = static_cast<const char*>(dynamic_cast<const void*>(AGroup));
  return address >= start && address < start + InstanceSize();
}

int TSettingsGroup::GetSubGroupCount() const noexcept {
  return subGroups_ ? subGroups_->GetCount() : 0;
}

TSettingsGroup* TSettingsGroup::GetSubGroups(int AIndex) const {
  if (!subGroups_) RaiseListIndexError(AIndex);
  return static_cast<TSettingsGroup*>(subGroups_->GetItem(AIndex));
}

void TSettingsGroup::SetParent(TSettingsGroup* AParent) {
  if (AParent == parent_) return;
  if (AParent != nullptr) CheckNoCycle(this, AParent);
  if (parent_ != nullptr) {
    parent_->RemoveSubGroup(this);
    auto& siblings = parent_->children_;
    auto self = std::find(siblings.begin(), siblings.end(), this);
    if (self != siblings.end()) siblings.erase(self);
  }
  parent_ = AParent;
  if (AParent != nullptr) {
    AParent->children_.push_back(this);
    AParent->AddSubGroup(this);
  }
}

void TSettingsGroup::CheckNoCycle(const TSettingsGroup* AChild, const TSettingsGroup* AParent) {
  for (const TSettingsGroup* g = AParent; g != nullptr; g = g->parent_) {
    if (g == AChild)
      throw ESettings("Settings group " + AChild->GetGroupPath() +
                      " cannot become a sub-group of " + AParent->GetGroupPath() +
                      ", which is the group itself or lies below it");
  }
}

TSettingsGroup* TSettingsGroup::SubGroupByName(std::string_view AName) const {
  for (int i = 0; i < GetSubGroupCount(); ++i) {
    TSettingsGroup* group = GetSubGroups(i);
    if (SameText(group->name_, AName)) return group;
  }
  return nullptr;
}

std::string TSettingsGroup::GetGroupPath() const {
  // Sized once from the names, then filled from this group's name back to the top's.
  size_t size = name_.size();
  for (const TSettingsGroup* g = parent_; g != nullptr; g = g->parent_) size += g->name_.size() + 1;
  std::string path(size, '\\');
  size_t end = size;
  for (const TSettingsGroup* g = this; g != nullptr; g = g->parent_) {
    end -= g->name_.size();
    std::copy(g->name_.begin(), g->name_.end(), path.begin() + std::ptrdiff_t(end));
    if (end > 0) --end;  // past the separator before the name
  }
  return path;
}

int TSettingsGroup::SubscribeChanged(TSettingsChangedHandler AHandler) {
  changedHandlers_.emplace_back(nextChangedTicket_, std::move(AHandler));
  return nextChangedTicket_++;
}

void TSettingsGroup::UnsubscribeChanged(int ATicket) {
  std::erase_if(changedHandlers_, [&](const auto& entry) { return entry.first == ATicket; });
}

void TSettingsGroup::NotifyChanged(const std::vector<std::string>& ANames) {
  if (ANames.empty()) return;
  // The handlers subscribed now, so that handlers may change the list while they run.
  auto handlers = changedHandlers_;
  for (auto& [ticket, handler] : handlers) handler(*this, ANames);
}

std::vector<std::string> TSettingsGroup::InvalidSettings() const {
  std::vector<std::string> invalid;
  const TPropList& props = GetPropList();
  for (int i = 0; i < props.Count(); ++i) {
    if (!props[i].Rule()) continue;
    const TPropValue value = GetPropValue(props[i], *this);
    std::string wrong = props[i].CheckValue(value);
    if (wrong.empty()) continue;
    if (props[i].Kind() == TTypeKind::tkList)
      invalid.push_back(props[i].Name() + ": " + wrong);
    else
      invalid.push_back(props[i].Name() + ": " + ValueText(value, props[i].OrdType()) + " " +
                        wrong);
  }
  return invalid;
}

namespace {
// Appends the invalid settings of the group (and, with `tree`, of the groups below it) to
// `message`, each after the group path.
void CollectInvalid(const TSettingsGroup& group, bool tree, std::string& message) {
  for (const std::string& wrong : group.InvalidSettings()) {
    if (!message.empty()) message += "; ";
    message += group.GetGroupPath() + "\\" + wrong;
  }
  if (!tree) return;
  for (int i = 0; i < group.GetSubGroupCount(); ++i)
    CollectInvalid(*group.GetSubGroups(i), true, message);
}

void RaiseInvalid(const TSettingsGroup& group, bool tree) {
  std::string message;
  CollectInvalid(group, tree, message);
  if (!message.empty()) throw ESettings("Settings out of range: " + message);
}
}  // namespace

void TSettingsGroup::Validate() const { RaiseInvalid(*this, false); }
void TSettingsGroup::ValidateTree() const { RaiseInvalid(*this, true); }

void TSettingsGroup::Loading(const IPtr<ISettingsStorage>&) {}
void TSettingsGroup::Loaded(const IPtr<ISettingsStorage>&) {}
void TSettingsGroup::Saving(const IPtr<ISettingsStorage>&) {}
void TSettingsGroup::Saved(const IPtr<ISettingsStorage>&) {}

const TPropList& TSettingsGroup::ClassPropList() {
  static const TPropList none;
  return none;
}

void TSettingsGroup::CaptureDefaults() {
  if (!defaults_) defaults_ = std::make_unique<TDefaults>(*this);
}

TSettingsGroup::TDefaults& TSettingsGroup::Defaults() {
  CaptureDefaults();
  return *defaults_;
}

namespace {
int RequirePropIndex(const TSettingsGroup& group, std::string_view name) {
  int index = group.GetPropList().IndexOf(name);
  if (index < 0)
    throw ESettings("Property " + std::string(name) + " does not exist in class " +
                    group.ClassName());
  return index;
}
}  // namespace

bool TSettingsGroup::IsDefault(std::string_view AName) {
  const TDefaults& defaults = Defaults();
  int index = RequirePropIndex(*this, AName);
  return SamePropValue(GetPropValue(defaults.Props()[index], *this), defaults.Value(index));
}

bool TSettingsGroup::IsLocked(std::string_view AName) const {
  const auto index = size_t(RequirePropIndex(*this, AName));
  return index < locked_.size() && locked_[index];
}

std::vector<std::string> TSettingsGroup::GetChangedSettings() {
  const TDefaults& defaults = Defaults();
  std::vector<std::string> names;
  for (int i = 0; i < defaults.Props().Count(); ++i) {
    const TPropInfo& prop = defaults.Props()[i];
    if (!SamePropValue(GetPropValue(prop, *this), defaults.Value(i))) names.push_back(prop.Name());
  }
  return names;
}

void TSettingsGroup::RestoreDefault(std::string_view AName) {
  const TDefaults& defaults = Defaults();
  int index = RequirePropIndex(*this, AName);
  SetPropValue(defaults.Props()[index], *this, defaults.Value(index));
}

void TSettingsGroup::RestoreDefaults() {
  const TDefaults& defaults = Defaults();
  std::vector<std::string> changed;
  for (int i = 0; i < defaults.Props().Count(); ++i) {
    const TPropInfo& prop = defaults.Props()[i];
    const TPropValue& value = defaults.Value(i);
    if (SamePropValue(GetPropValue(prop, *this), value)) continue;
    detail::AssignPropValue(prop, *this, value);
    changed.push_back(prop.Name());
  }
  NotifyChanged(changed);
}

void TSettingsGroup::RestoreTreeDefaults() {
  RestoreDefaults();
  for (int i = 0; i < GetSubGroupCount(); ++i) GetSubGroups(i)->RestoreTreeDefaults();
}

// --- load problems ----------------------------------------------------------------------

std::string TLoadProblem::Message() const {
  if (Setting.empty() && !StoredText.empty()) return Medium + ": '" + StoredText + "' " + Reason;
  if (Setting.empty()) return "The settings in " + Medium + " were not loaded: " + Reason;
  std::string text = "Setting " + Setting + " of group " + GroupPath;
  if (!Medium.empty()) text += " in " + Medium;
  return text + " was not loaded: the stored text '" + StoredText + "' " + Reason;
}

// --- remembered values ------------------------------------------------------------------

namespace {

// The fingerprint of a stored text: eight bytes at a time, each block mixed in by a
// multiplication, the length mixed in first (so that the blocks of the last few bytes,
// which may overlap or repeat bytes, are told apart by it), then a final mix.
uint64_t HashBytes(const void* data, size_t size) {
  uint64_t h = 14695981039346656037ull ^ size;
  const auto* p = static_cast<const unsigned char*>(data);
  auto mix = [&h](uint64_t block) {
    h = (h ^ block) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  };
  for (; size >= 8; p += 8, size -= 8) {
    uint64_t block;
    std::memcpy(&block, p, 8);
    mix(block);
  }
  if (size >= 4) {  // the first and the last four bytes
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + size - 4, 4);
    mix(low | uint64_t(high) << 32);
  } else if (size > 0) {  // the first, the middle and the last byte
    mix(p[0] | uint64_t(p[size / 2]) << 8 | uint64_t(p[size - 1]) << 16);
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}
uint64_t Fingerprint(const std::string& text) { return HashBytes(text.data(), text.size()); }
uint64_t Fingerprint(const std::u16string& text) {
  return HashBytes(text.data(), text.size() * sizeof(char16_t));
}
uint64_t Fingerprint(double value) { return std::bit_cast<uint64_t>(value); }
uint64_t Fingerprint(int32_t value) { return static_cast<uint32_t>(value); }
uint64_t Fingerprint(int64_t value) { return static_cast<uint64_t>(value); }

}  // namespace

// What this storage knows of the settings of one group since its last load or save, per
// descriptor index: whether the setting is remembered at all ("synced"), the fingerprint
// of the value it held then, whether the medium held it then ("held") and, when it did,
// the fingerprint of what it held; that one is most often the setting's own ("same") and
// is kept apart only otherwise (an unusable stored value, one that broke its rule). Bound
// to the descriptor list of the class it was made for. Compact, since every group of a
// tree keeps one: a single block of words holding the bits synced, held, same and narrow
// per setting, per 64 settings the count of narrow ones before them, then the value
// fingerprints: four bytes for a setting of an ordinal kind (whose fingerprint is its
// 32-bit value) and eight for any other.
struct TSettingsStorage::TGroupMemory {
  const TPropList* Props = nullptr;
  uint32_t Count = 0;
  uint32_t Size = 0;  // the words of the block
  std::unique_ptr<uint64_t[]> Words;
  // The medium's fingerprints that are not the setting's own, by descriptor index.
  std::unique_ptr<std::unordered_map<uint32_t, uint64_t>> Other;

  TGroupMemory() = default;
  TGroupMemory(TGroupMemory&&) = default;
  TGroupMemory& operator=(TGroupMemory&&) = default;
  // A copy of everything remembered, for a save that may be undone as a whole.
  TGroupMemory(const TGroupMemory& other)
      : Props(other.Props),
        Count(other.Count),
        Size(other.Size),
        Words(other.Words ? std::make_unique<uint64_t[]>(other.Size) : nullptr),
        Other(other.Other ? std::make_unique<std::unordered_map<uint32_t, uint64_t>>(*other.Other)
                          : nullptr) {
    if (Words) std::copy(&other.Words[0], &other.Words[0] + Size, &Words[0]);
  }

  // Binds the memory to the descriptor list, forgetting what it held for another one.
  // `like`, a memory already bound (or null), lends its layout when it is bound to the same
  // list, so that sibling groups of one class do not work it out again.
  void Bind(const TPropList& props, const TGroupMemory* like) {
    if (Props == &props) return;
    Props = &props;
    Count = static_cast<uint32_t>(props.Count());
    LastIndex = UINT32_MAX;
    Other.reset();
    if (like && like->Props == &props) {
      Size = like->Size;
      Words = std::make_unique<uint64_t[]>(Size);
      // The narrow bits and the counts before them; nothing is remembered yet.
      std::copy(&like->Words[kNarrow * BitWords()], &like->Words[DataWord()],
                &Words[kNarrow * BitWords()]);
      return;
    }
    size_t narrow = 0;
    for (size_t i = 0; i < Count; ++i) narrow += IsNarrow(props[int(i)].Kind());
    const size_t bytes = 8 * size_t(Count) - 4 * narrow;
    Size = static_cast<uint32_t>(DataWord() + (bytes + 7) / 8);
    Words = std::make_unique<uint64_t[]>(Size);
    for (size_t i = 0; i < Count; ++i)
      if (IsNarrow(props[int(i)].Kind())) Words[kNarrow * BitWords() + i / 64] |= Bit(i);
    uint32_t before = 0;
    for (size_t w = 0; w < BitWords(); ++w) {
      std::memcpy(Counts() + 4 * w, &before, 4);
      before += uint32_t(std::popcount(Words[kNarrow * BitWords() + w]));
    }
  }
  bool Synced(int index) const { return Has(kSynced, size_t(index)); }
  bool Held(int index) const { return Has(kHeld, size_t(index)); }
  // The fingerprint of the value the setting held. REQUIRES: Synced.
  uint64_t Value(int index) const { return Stored(size_t(index)); }
  // The fingerprint of what the medium held. REQUIRES: Held.
  uint64_t Medium(int index) const {
    const auto i = size_t(index);
    if (Has(kSame, i)) return Stored(i);
    return Other->at(uint32_t(i));
  }
  // Remembers the setting's value and what the medium held: nothing, or `medium`.
  void Remember(int index, uint64_t value, std::optional<uint64_t> medium) {
    const auto i = static_cast<size_t>(index);
    Set(kSynced, i, true);
    value = StoreValue(i, value);
    Set(kHeld, i, medium.has_value());
    const bool same = medium && *medium == value;
    Set(kSame, i, same);
    if (medium && !same) {
      if (!Other) Other = std::make_unique<std::unordered_map<uint32_t, uint64_t>>();
      (*Other)[uint32_t(i)] = *medium;
    } else if (Other) {
      Other->erase(uint32_t(i));
    }
  }
  // Remembers a value that the medium holds just as the setting does (written, or loaded).
  void RememberStored(int index, uint64_t value) {
    const auto i = static_cast<size_t>(index);
    StoreValue(i, value);
    const size_t word = i / 64, words = BitWords();
    const uint64_t bit = Bit(i);
    Words[kSynced * words + word] |= bit;
    Words[kHeld * words + word] |= bit;
    Words[kSame * words + word] |= bit;
    if (Other) Other->erase(uint32_t(i));
  }
  void Forget(int index) { Set(kSynced, size_t(index), false); }

 private:
  // The bit arrays of the block, in this order.
  enum : size_t { kSynced, kHeld, kSame, kNarrow, kBitArrays };
  static bool IsNarrow(TTypeKind kind) {
    return kind == TTypeKind::tkInteger || kind == TTypeKind::tkChar ||
           kind == TTypeKind::tkWChar || kind == TTypeKind::tkEnumeration ||
           kind == TTypeKind::tkSet;
  }
  static uint64_t Bit(size_t i) { return uint64_t(1) << (i % 64); }
  size_t BitWords() const { return (size_t(Count) + 63) / 64; }
  bool Has(size_t array, size_t i) const {
    return (Words[array * BitWords() + i / 64] & Bit(i)) != 0;
  }
  void Set(size_t array, size_t i, bool on) {
    uint64_t& word = Words[array * BitWords() + i / 64];
    word = on ? word | Bit(i) : word & ~Bit(i);
  }
  bool Narrow(size_t i) const { return Has(kNarrow, i); }
  // Keeps the value's fingerprint (32 bits of it for an ordinal setting) and returns what
  // was kept.
  uint64_t StoreValue(size_t i, uint64_t value) {
    if (Narrow(i)) {
      const auto narrow = static_cast<uint32_t>(value);
      std::memcpy(Data() + Offset(i), &narrow, 4);
      return narrow;
    }
    std::memcpy(Data() + Offset(i), &value, 8);
    return value;
  }
  unsigned char* Counts() const {
    return reinterpret_cast<unsigned char*>(&Words[kBitArrays * BitWords()]);
  }
  size_t DataWord() const { return kBitArrays * BitWords() + (BitWords() + 1) / 2; }
  unsigned char* Data() const { return reinterpret_cast<unsigned char*>(&Words[DataWord()]); }
  // Where the fingerprint of setting i starts: eight bytes for each setting before it, less
  // four for each narrow one. Settings are mostly visited in their order, so the offset
  // found last is kept, and the next setting's follows from it without counting bits.
  size_t Offset(size_t i) const {
    if (i == LastIndex) return LastOffset;
    size_t offset;
    if (i == size_t(LastIndex) + 1) {
      offset = LastOffset + (Narrow(LastIndex) ? 4 : 8);
    } else {
      uint32_t before;
      std::memcpy(&before, Counts() + 4 * (i / 64), 4);
      before += uint32_t(std::popcount(Words[kNarrow * BitWords() + i / 64] & (Bit(i) - 1)));
      offset = 8 * i - 4 * size_t(before);
    }
    LastIndex = static_cast<uint32_t>(i);
    LastOffset = static_cast<uint32_t>(offset);
    return offset;
  }
  uint64_t Stored(size_t i) const {
    if (Narrow(i)) {
      uint32_t narrow;
      std::memcpy(&narrow, Data() + Offset(i), 4);
      return narrow;
    }
    uint64_t wide;
    std::memcpy(&wide, Data() + Offset(i), 8);
    return wide;
  }

  // The setting whose offset was found last (UINT32_MAX for none), and that offset.
  mutable uint32_t LastIndex = UINT32_MAX;
  mutable uint32_t LastOffset = 0;
};

// The memories of all groups, by the group's path.
class TSettingsStorage::TMemory {
 public:
  TMemory() = default;
  // A copy of everything remembered; the layout to share is found again.
  TMemory(const TMemory& other) : groups_(other.groups_) {}
  // The memory of the group at `path`, bound to the group's descriptor list.
  TGroupMemory& Of(const std::string& path, const TPropList& props) {
    TGroupMemory& memory = groups_[path];
    memory.Bind(props, last_);
    last_ = &memory;
    return memory;
  }
  // The memory of the group at `path`, bound to whatever list, or null.
  TGroupMemory* Find(const std::string& path) {
    auto found = groups_.find(path);
    return found != groups_.end() && found->second.Props ? &found->second : nullptr;
  }
  // The memory of the group at `path` when there is one bound to `props`, else null.
  TGroupMemory* Find(const std::string& path, const TPropList& props) {
    TGroupMemory* memory = Find(path);
    return memory && memory->Props == &props ? memory : nullptr;
  }
  void Clear() noexcept {
    groups_.clear();
    last_ = nullptr;
  }
  // Forgets the group at `path` and every group below it.
  void ForgetBelow(const std::string& path) {
    last_ = nullptr;
    std::erase_if(groups_, [&](const auto& entry) {
      const std::string& key = entry.first;
      return key.starts_with(path) && (key.size() == path.size() || key[path.size()] == '\\');
    });
  }

 private:
  std::unordered_map<std::string, TGroupMemory> groups_;
  TGroupMemory* last_ = nullptr;  // the memory bound last, whose layout the next may share
};

// --- base storage -----------------------------------------------------------------------

TSettingsStorage::TSettingsStorage() : memory_(std::make_unique<TMemory>()) {}
TSettingsStorage::~TSettingsStorage() = default;

void TSettingsStorage::RaiseNotSupported(const std::string& what, const std::string& AName) const {
  throw ESettings(what + " is not supported in " + ClassName() +
                  (AName.empty() ? "" : PlaceOf(AName)));
}

// --- the medium -------------------------------------------------------------------------

TMediumValue TSettingsStorage::FindValue(const std::string&) {
  return {TMediumValue::TForm::mfUnknown};
}

void TSettingsStorage::PutValue(const std::string& AName, const TTypedValue& AValue) {
  static const char* const kWrites[] = {"Writing Integer", "Writing String", "Writing Wide String",
                                        "Writing Float", "Writing Int64"};
  RaiseNotSupported(kWrites[AValue.index()], AName);
}

void TSettingsStorage::DeleteSetting(const std::string&) { RaiseNotSupported("Deleting settings"); }
void TSettingsStorage::DeleteSettings(const std::vector<std::string>& ANames) {
  for (const std::string& name : ANames) DeleteSetting(name);
}
void TSettingsStorage::GetSettingNames(TStrings&) { RaiseNotSupported("Querying settings names"); }
void TSettingsStorage::GetGroupNames(TStrings&) { RaiseNotSupported("Querying group names"); }

bool TSettingsStorage::SupportsInt64() const noexcept { return true; }

void TSettingsStorage::ReadFailed(const std::string&, TTypedRead, const TMediumValue&) {}

std::string TSettingsStorage::MediumName(const std::string&) const { return {}; }

// --- typed operations over the medium ---------------------------------------------------

namespace {

using TForm = TMediumValue::TForm;

// The whole number that a stored value holds as text or as a number; false for other data.
bool WholeNumberOf(const TMediumValue& value, int64_t& number) {
  switch (value.Form) {
    case TForm::mfText:
      return TryStrToInt64(value.Data, number);
    case TForm::mfInt32:
    case TForm::mfInt64:
      number = value.Number;
      return true;
    default:
      return false;
  }
}

// Eight bytes of binary data as the number they hold, least significant byte first.
bool EightBytes(const TMediumValue& value, uint64_t& bits) {
  if (value.Form != TForm::mfBinary || value.Data.size() != 8) return false;
  bits = FromLittleEndian(value.Data);
  return true;
}

}  // namespace

template <class T>
T TSettingsStorage::ReadTyped(const std::string& AName, const char* AWhat, TTypedRead ARead) {
  const TMediumValue value = FindValue(AName);
  if (value.Form == TForm::mfUnknown) RaiseNotSupported(AWhat, AName);
  T result{};
  if (value.Found() && Convert(AName, value, result)) return result;
  ReadFailed(AName, ARead, value);
  return T{};
}

int32_t TSettingsStorage::ReadInt(const std::string& AName) {
  return ReadTyped<int32_t>(AName, "Reading Integer", TTypedRead::trInt);
}
std::string TSettingsStorage::ReadString(const std::string& AName) {
  return ReadTyped<std::string>(AName, "Reading String", TTypedRead::trString);
}
std::u16string TSettingsStorage::ReadWideString(const std::string& AName) {
  return ReadTyped<std::u16string>(AName, "Reading Wide String", TTypedRead::trWideString);
}
double TSettingsStorage::ReadFloat(const std::string& AName) {
  return ReadTyped<double>(AName, "Reading Float", TTypedRead::trFloat);
}
int64_t TSettingsStorage::ReadInt64(const std::string& AName) {
  if (!SupportsInt64()) RaiseNotSupported("Reading Int64", AName);
  return ReadTyped<int64_t>(AName, "Reading Int64", TTypedRead::trInt64);
}
void TSettingsStorage::WriteInt(const std::string& AName, int32_t AValue) {
  PutValue(AName, TTypedValue(std::in_place_index<0>, AValue));
}
void TSettingsStorage::WriteString(const std::string& AName, const std::string& AValue) {
  PutValue(AName, TTypedValue(std::in_place_index<1>, AValue));
}
void TSettingsStorage::WriteWideString(const std::string& AName, const std::u16string& AValue) {
  PutValue(AName, TTypedValue(std::in_place_index<2>, AValue));
}
void TSettingsStorage::WriteFloat(const std::string& AName, double AValue) {
  PutValue(AName, TTypedValue(std::in_place_index<3>, AValue));
}
void TSettingsStorage::WriteInt64(const std::string& AName, int64_t AValue) {
  if (!SupportsInt64()) RaiseNotSupported("Writing Int64", AName);
  PutValue(AName, TTypedValue(std::in_place_index<4>, AValue));
}

bool TSettingsStorage::Convert(const std::string& AName, const TMediumValue& AValue,
                               int32_t& AResult) {
  switch (AValue.Form) {
    case TForm::mfUnknown:
      AResult = ReadInt(AName);
      return true;
    case TForm::mfText:
      return TryStrToInt(AValue.Data, AResult);
    case TForm::mfVariant:
      try {
        AResult = AValue.Variant->AsInteger();
        return true;
      } catch (const EVariantError&) {
        return false;
      }
    default: {
      int64_t number;
      if (!WholeNumberOf(AValue, number) || number < INT32_MIN || number > INT32_MAX) return false;
      AResult = int32_t(number);
      return true;
    }
  }
}

bool TSettingsStorage::ConvertCardinal(const std::string& AName, const TMediumValue& AValue,
                                       int32_t& AResult) {
  int64_t number;
  switch (AValue.Form) {
    case TForm::mfUnknown:
    case TForm::mfVariant: {
      // The integer, else a text of a number up to 4294967295.
      if (Convert(AName, AValue, AResult)) return true;
      std::string text;
      if (!Convert(AName, AValue, text) || !TryStrToInt64(text, number) || number < 0) return false;
      break;
    }
    default:
      if (!WholeNumberOf(AValue, number) || number < INT32_MIN) return false;
  }
  if (number > int64_t(UINT32_MAX)) return false;
  AResult = int32_t(uint32_t(uint64_t(number)));
  return true;
}

bool TSettingsStorage::Convert(const std::string& AName, const TMediumValue& AValue,
                               std::string& AResult) {
  switch (AValue.Form) {
    case TForm::mfUnknown:
      AResult = ReadString(AName);
      return true;
    case TForm::mfText:
      AResult.assign(AValue.Data);
      return true;
    case TForm::mfVariant:
      AResult = AValue.Variant->AsString();
      return true;
    default:
      return false;
  }
}

bool TSettingsStorage::Convert(const std::string& AName, const TMediumValue& AValue,
                               std::u16string& AResult) {
  switch (AValue.Form) {
    case TForm::mfUnknown:
      AResult = ReadWideString(AName);
      return true;
    case TForm::mfText:
      AResult = Utf8ToUtf16(AValue.Data);
      return true;
    case TForm::mfVariant:
      AResult = AValue.Variant->AsWideString();
      return true;
    default:
      return false;
  }
}

bool TSettingsStorage::Convert(const std::string& AName, const TMediumValue& AValue,
                               double& AResult) {
  uint64_t bits;
  switch (AValue.Form) {
    case TForm::mfUnknown:
      AResult = ReadFloat(AName);
      return true;
    case TForm::mfText:
      return TryStrToFloatAnySeparator(AValue.Data, AResult);
    case TForm::mfVariant:
      // A wide text takes either separator, as an 8-bit one does.
      if (AValue.Variant->VarType() == TVarType::varOleStr)
        return TryStrToFloatAnySeparator(AValue.Variant->AsString(), AResult);
      try {
        AResult = AValue.Variant->AsFloat();
        return true;
      } catch (const EVariantError&) {
        return false;
      }
    default:
      if (!EightBytes(AValue, bits)) return false;
      AResult = std::bit_cast<double>(bits);
      return true;
  }
}

bool TSettingsStorage::Convert(const std::string& AName, const TMediumValue& AValue,
                               int64_t& AResult) {
  if (!SupportsInt64()) RaiseNotSupported("Reading Int64", AName);
  uint64_t bits;
  switch (AValue.Form) {
    case TForm::mfUnknown:
      AResult = ReadInt64(AName);
      return true;
    case TForm::mfText:
      return TryStrToInt64(AValue.Data, AResult);
    case TForm::mfInt64:
      AResult = AValue.Number;
      return true;
    default:
      if (!EightBytes(AValue, bits)) return false;
      AResult = int64_t(bits);
      return true;
  }
}

std::string TSettingsStorage::StoredText(const std::string& AName, const TMediumValue& AValue) {
  switch (AValue.Form) {
    case TForm::mfMissing:
      return {};
    case TForm::mfUnknown:
      try {
        return ReadString(AName);
      } catch (const Exception&) {
        return {};
      }
    case TForm::mfText:
      return std::string(AValue.Data);
    case TForm::mfVariant:
      return AValue.Variant->AsString();
    case TForm::mfInt32:
    case TForm::mfInt64:
      return IntToStr(AValue.Number);
    default: {
      static const char kDigits[] = "0123456789abcdef";
      std::string hex;
      for (unsigned char c : AValue.Data) {
        if (!hex.empty()) hex += ',';
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
      }
      return "hex:" + hex;
    }
  }
}

// --- fallback reads ---------------------------------------------------------------------

namespace {
constexpr const char* kNoInteger = "is no integer";
constexpr const char* kNoText = "is no text";
constexpr const char* kNoNumber = "is no number";
constexpr const char* kNoInt64 = "is no 64-bit integer";
}  // namespace

namespace {
// A fallback read: `fallback` for a value that the medium lacks, and for one that `convert`
// cannot use, which `report` reports.
template <class T, class Convert, class Report>
T ReadWithFallback(const TMediumValue& stored, const T& fallback, Convert&& convert,
                   Report&& report) {
  if (!stored.Found()) return fallback;
  T value;
  if (convert(value)) return value;
  report();
  return fallback;
}
}  // namespace

int32_t TSettingsStorage::ReadInt(const std::string& AName, int32_t AFallback) {
  const TMediumValue stored = FindValue(AName);
  return ReadWithFallback(
      stored, AFallback, [&](int32_t& value) { return Convert(AName, stored, value); },
      [&] { Report(AName, StoredText(AName, stored), kNoInteger); });
}

std::string TSettingsStorage::ReadString(const std::string& AName, const std::string& AFallback) {
  const TMediumValue stored = FindValue(AName);
  return ReadWithFallback(
      stored, AFallback, [&](std::string& value) { return Convert(AName, stored, value); },
      [&] { Report(AName, StoredText(AName, stored), kNoText); });
}

std::u16string TSettingsStorage::ReadWideString(const std::string& AName,
                                                const std::u16string& AFallback) {
  const TMediumValue stored = FindValue(AName);
  return ReadWithFallback(
      stored, AFallback, [&](std::u16string& value) { return Convert(AName, stored, value); },
      [&] { Report(AName, StoredText(AName, stored), kNoText); });
}

double TSettingsStorage::ReadFloat(const std::string& AName, double AFallback) {
  const TMediumValue stored = FindValue(AName);
  return ReadWithFallback(
      stored, AFallback, [&](double& value) { return Convert(AName, stored, value); },
      [&] { Report(AName, StoredText(AName, stored), kNoNumber); });
}

int64_t TSettingsStorage::ReadInt64(const std::string& AName, int64_t AFallback) {
  const TMediumValue stored = FindValue(AName);
  return ReadWithFallback(
      stored, AFallback, [&](int64_t& value) { return Convert(AName, stored, value); },
      [&] { Report(AName, StoredText(AName, stored), kNoInt64); });
}

// --- places and reports -----------------------------------------------------------------

void TSettingsStorage::PositionOn(const TSettingsGroup& AGroup) {
  groupPath_ = AGroup.GetGroupPath();
  positioned_ = true;
}

std::string TSettingsStorage::PlaceOf(const std::string& AName) const {
  std::string medium = MediumName(groupPath_);
  if (medium.empty() && !positioned_) return {};
  std::string place = " (";
  if (!medium.empty()) place += "in " + medium + ", ";
  if (positioned_) place += "group " + groupPath_ + ", ";
  return place + "setting " + AName + ")";
}

void TSettingsStorage::Report(const std::string& AName, std::string AStoredText,
                              std::string AReason) {
  loadProblems_.push_back(TLoadProblem{MediumName(groupPath_), groupPath_, AName,
                                       std::move(AStoredText), std::move(AReason)});
  if (onLoadProblem_) onLoadProblem_(loadProblems_.back());
}

void TSettingsStorage::ReportLoadProblem(const std::string& ASetting, std::string AStoredText,
                                         std::string AReason) {
  Report(ASetting, std::move(AStoredText), std::move(AReason));
}

TSettingsStorage::TLoadRun::TLoadRun(TSettingsStorage& AStorage) : storage_(AStorage) {
  if (storage_.loadDepth_++ == 0) storage_.loadProblems_.clear();
}

TSettingsStorage::TLoadRun::~TLoadRun() {
  if (finished_) return;
  if (--storage_.loadDepth_ == 0) storage_.pendingChanges_.clear();
}

void TSettingsStorage::TLoadRun::Finish() {
  finished_ = true;
  if (--storage_.loadDepth_ > 0) return;
  auto pending = std::move(storage_.pendingChanges_);
  storage_.pendingChanges_.clear();
  for (auto& [group, names] : pending) group->NotifyChanged(names);
}

TSettingsStorage::TMemoryGuard::TMemoryGuard(TSettingsStorage& AStorage)
    : storage_(AStorage), saved_(std::make_unique<TMemory>(*AStorage.memory_)) {}

TSettingsStorage::TMemoryGuard::~TMemoryGuard() {
  if (saved_) storage_.memory_ = std::move(saved_);
}

void TSettingsStorage::TMemoryGuard::Commit() noexcept { saved_.reset(); }

void TSettingsStorage::ForgetValues() noexcept { memory_->Clear(); }

void TSettingsStorage::ForgetValues(const TSettingsGroup* AGroup) {
  if (!AGroup || !AGroup->GetParent()) return ForgetValues();
  memory_->ForgetBelow(AGroup->GetGroupPath());
}

TSettingsStorage::TGroupMemory* TSettingsStorage::MemoryOf(const TSettingsGroup& AGroup) {
  return &memory_->Of(groupPath_, AGroup.GetPropList());
}

void TSettingsStorage::RaiseUnrecognised(const TSettingsGroup& AGroup,
                                         const TPropInfo& AProp) const {
  throw ESettings("Unrecognised type: property " + AProp.Name() + " of class " +
                  AGroup.ClassName() + PlaceOf(AProp.Name()));
}

// --- loading and saving -----------------------------------------------------------------

void TSettingsStorage::CheckGroup(const TSettingsGroup* AGroup, const char* action) const {
  if (AGroup == nullptr)
    throw ESettings(ClassName() + " cannot " + action + " a null settings group object");
}

void TSettingsStorage::CheckReferenced() const {
  if (RefCount() == 0)
    throw ESettings(ClassName() +
                    " must be held through an interface reference while it "
                    "loads or saves");
}

TSettingsStorage::TChangeRecorder::TChangeRecorder(TSettingsStorage& AStorage,
                                                   TSettingsGroup& AGroup)
    : storage_(AStorage), group_(AGroup) {
  if (!AGroup.HasChangedHandlers() || AStorage.changeEventsMuted_) return;
  const TPropList& props = AGroup.GetPropList();
  before_.reserve(size_t(props.Count()));
  for (int i = 0; i < props.Count(); ++i) before_.push_back(GetPropValue(props[i], AGroup));
}

void TSettingsStorage::TChangeRecorder::Finish() {
  if (before_.empty()) return;
  const TPropList& props = group_.GetPropList();
  std::vector<std::string> changed;
  for (int i = 0; i < props.Count(); ++i)
    if (!SamePropValue(before_[size_t(i)], GetPropValue(props[i], group_)))
      changed.push_back(props[i].Name());
  if (!changed.empty()) storage_.pendingChanges_.emplace_back(&group_, std::move(changed));
}

void TSettingsStorage::Load(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  CheckReferenced();
  TLoadRun run(*this);
  PositionOn(*AGroup);
  AGroup->CaptureDefaults();
  IPtr<ISettingsStorage> self(this);
  TChangeRecorder changes(*this, *AGroup);
  AGroup->Loading(self);
  const TPropList& props = AGroup->GetPropList();
  TGroupMemory* memory = MemoryOf(*AGroup);
  for (int i = 0; i < props.Count(); ++i)
    if (!heldSettings_ || !heldSettings_(*AGroup, i))
      LoadProperty(*AGroup, props[i], props[i].Name(), memory, i);
  AGroup->Loaded(self);
  changes.Finish();
  run.Finish();
}

void TSettingsStorage::Save(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "save");
  CheckReferenced();
  PositionOn(*AGroup);
  AGroup->CaptureDefaults();
  IPtr<ISettingsStorage> self(this);
  AGroup->Saving(self);
  const TPropList& props = AGroup->GetPropList();
  TGroupMemory* memory = MemoryOf(*AGroup);
  for (int i = 0; i < props.Count(); ++i) {
    if (heldSettings_ && heldSettings_(*AGroup, i)) continue;
    if (saveFilter_ && !saveFilter_(*AGroup, props[i]))
      OmitProperty(*AGroup, props[i], memory, i);
    else
      SaveProperty(*AGroup, props[i], props[i].Name(), memory, i, false);
  }
  AGroup->Saved(self);
}

void TSettingsStorage::LoadAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  TLoadRun run(*this);
  Load(AGroup);
  const int count = AGroup->GetSubGroupCount();
  for (int i = 0; i < count; ++i) LoadAll(AGroup->GetSubGroups(i));
  run.Finish();
}

void TSettingsStorage::SaveAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "save");
  Save(AGroup);
  const int count = AGroup->GetSubGroupCount();
  for (int i = 0; i < count; ++i) SaveAll(AGroup->GetSubGroups(i));
}

void TSettingsStorage::DeleteAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "delete");
  ForgetValues(AGroup);
}

void TSettingsStorage::GetPropNames(TSettingsGroup* AGroup, TStrings& AList) {
  CheckGroup(AGroup, "list the properties of");
  AList.Clear();
  const TPropList& props = AGroup->GetPropList();
  for (int i = 0; i < props.Count(); ++i) AList.Add(props[i].Name());
}

const TPropInfo& TSettingsStorage::FindProp(const TSettingsGroup& AGroup,
                                            const std::string& AName) const {
  const TPropInfo* prop = AGroup.GetPropList().Find(AName);
  if (prop == nullptr)
    throw ESettings("Property " + AName + " does not exist in class " + AGroup.ClassName());
  return *prop;
}

namespace {

// The range an ordinal of kind `kind` (a char, or an integer of the property's width) holds,
// as the 32-bit values a storage reads (an unsigned 32-bit value travels as its bit pattern,
// so every 32-bit value fits it).
bool OrdinalFits(const TPropInfo& prop, TTypeKind kind, int32_t value, std::string& reason) {
  int64_t low = INT32_MIN, high = INT32_MAX;
  switch (kind) {
    case TTypeKind::tkChar:
      low = 0, high = 255;
      break;
    case TTypeKind::tkWChar:
      low = 0, high = 65535;
      break;
    default:
      switch (prop.OrdType()) {
        case TOrdType::otSByte:
          low = -128, high = 127;
          break;
        case TOrdType::otUByte:
          low = 0, high = 255;
          break;
        case TOrdType::otSWord:
          low = -32768, high = 32767;
          break;
        case TOrdType::otUWord:
          low = 0, high = 65535;
          break;
        default:
          break;
      }
  }
  if (value >= low && value <= high) return true;
  reason = "is outside the range " + IntToStr(low) + " to " + IntToStr(high);
  return false;
}

std::string IdentifierList(const TEnumInfo& info) {
  std::string list;
  for (int i = 0; i < info.Count(); ++i) list += (i ? ", " : "") + info.GetEnumName(i);
  return list;
}

bool IsNamedKind(TTypeKind kind) {
  return kind == TTypeKind::tkEnumeration || kind == TTypeKind::tkSet;
}

// The value of an enumeration's or set's identifier text; false, with what is wrong with the
// text in `reason`, when it names no identifier.
bool ReadIdentifiers(const TEnumInfo& info, TTypeKind kind, const std::string& text, int32_t& value,
                     std::string& reason) {
  if (kind == TTypeKind::tkEnumeration) {
    value = info.GetEnumValue(text);
    if (value >= 0) return true;
    reason = "is neither an ordinal nor an identifier of " + IdentifierList(info);
    return false;
  }
  try {
    value = StringToSet(info, text);
    return true;
  } catch (const ESettings& e) {
    reason = "is neither a number nor a list of elements of " + IdentifierList(info) + " (" +
             e.Message() + ")";
    return false;
  }
}

}  // namespace

// --- stored forms: numbers and identifiers ---------------------------------------------

std::string TSettingsStorage::ReadOrdinal(const std::string& AName, const TMediumValue& AStored,
                                          const TPropInfo& AProp, TTypeKind AKind,
                                          int32_t& AValue) {
  if (!IsNamedKind(AKind)) {
    const bool cardinal = AKind == TTypeKind::tkInteger && AProp.OrdType() == TOrdType::otULong;
    if (!(cardinal ? ConvertCardinal(AName, AStored, AValue) : Convert(AName, AStored, AValue)))
      return kNoInteger;
    std::string reason;
    OrdinalFits(AProp, AKind, AValue, reason);
    return reason;
  }
  const TEnumInfo& info = *AProp.EnumType();
  std::string text, wrongText;
  bool number;
  if (useEnumNames_) {
    // The text first; a medium with number types of its own may hold a number instead.
    if (!Convert(AName, AStored, text))
      number = Convert(AName, AStored, AValue);
    else if (ReadIdentifiers(info, AKind, text, AValue, wrongText))
      return {};
    else
      number = TryStrToInt(text, AValue);
    if (!number) return wrongText.empty() ? kNoText : wrongText;
  } else if (!Convert(AName, AStored, AValue)) {
    if (!Convert(AName, AStored, text)) return kNoInteger;
    if (ReadIdentifiers(info, AKind, text, AValue, wrongText)) return {};
    return wrongText;
  }
  const int count = info.Count();
  if (AKind == TTypeKind::tkEnumeration && (AValue < 0 || AValue >= count))
    return "is no ordinal of " + IdentifierList(info) + " (0 to " + IntToStr(count - 1) + ")";
  if (AKind == TTypeKind::tkSet && count < 32 && (static_cast<uint32_t>(AValue) >> count) != 0)
    return "holds elements beyond the " + IntToStr(count) + " of the set (" + IdentifierList(info) +
           ")";
  return {};
}

void TSettingsStorage::WriteOrdinal(const std::string& AName, const TPropInfo& AProp,
                                    TTypeKind AKind, int32_t AValue) {
  if (!IsNamedKind(AKind)) return WriteInt(AName, AValue);
  const TEnumInfo& info = *AProp.EnumType();
  // The form of what the medium holds now: identifiers, a number, or neither (unusable).
  bool asText = useEnumNames_;
  if (const TMediumValue found = FindValue(AName);
      found.Found() && found.Form != TMediumValue::TForm::mfUnknown) {
    std::string text, wrong;
    int32_t stored;
    if (!Convert(AName, found, text) || TryStrToInt(text, stored))
      asText = false;
    else if (ReadIdentifiers(info, AKind, text, stored, wrong))
      asText = true;
  }
  if (!asText) return WriteInt(AName, AValue);
  WriteString(AName, AKind == TTypeKind::tkEnumeration ? info.GetEnumName(AValue)
                                                       : SetToString(info, AValue));
}

// --- merging: what a save writes -----------------------------------------------------

namespace {

std::string FoldAscii(std::string_view name) {
  std::string fold(name);
  for (char& c : fold)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return fold;
}

// The number N of a stored name that is the list's name followed by N (decimal digits
// without leading zeros), or 0 for any other name.
int64_t ListNumber(std::string_view stored, std::string_view listName) {
  if (stored.size() <= listName.size() || !SameText(stored.substr(0, listName.size()), listName))
    return 0;
  std::string_view digits = stored.substr(listName.size());
  if (digits.front() == '0') return 0;
  int64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  return number;
}

std::string ItemName(const std::string& listName, size_t number) {
  return listName + std::to_string(number);
}

// The fingerprint of a whole list: its length and each element's, mixed in order.
uint64_t ListFingerprint(const std::vector<TListItem>& items) {
  uint64_t mixed = items.size();
  for (const TListItem& item : items) {
    const uint64_t one = std::visit([](const auto& v) { return Fingerprint(v); }, item);
    mixed = HashBytes(&one, sizeof one) ^ (mixed * 1099511628211ull);
  }
  return mixed;
}

// The fingerprint of a stored value that is unusable for its setting, taken from its text;
// told apart from the fingerprints of usable values of the same text.
uint64_t UnusablePrint(const std::string& text) {
  return HashBytes(text.data(), text.size()) ^ 0x5bd1e9955bd1e995ull;
}

// The fingerprint of the value the property holds in the group, as the memory keeps it.
uint64_t PrintOf(const TPropInfo& prop, const TSettingsGroup& group) {
  return std::visit(
      [](const auto& value) -> uint64_t {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::vector<TListItem>>)
          return ListFingerprint(value);
        else if constexpr (std::is_same_v<T, std::monostate>)
          return 0;
        else
          return Fingerprint(value);
      },
      GetPropValue(prop, group));
}

// Whether setting a read value and getting it back may give another value: short strings
// are cut, floats of another width rounded.
bool MayChangeOnSet(const TPropInfo& prop) {
  return prop.Kind() == TTypeKind::tkString ||
         (prop.Kind() == TTypeKind::tkFloat && prop.FloatType() != TFloatType::ftDouble);
}

}  // namespace

std::optional<TPropValue> TSettingsStorage::ReferenceOf(const TSettingsGroup& AGroup, int AIndex) {
  if (referenceValues_) return referenceValues_(AGroup, AIndex);
  // Load and Save capture the defaults before any setting is read or written.
  TSettingsGroup::TDefaults& defaults = const_cast<TSettingsGroup&>(AGroup).Defaults();
  if (&defaults.Props() != &AGroup.GetPropList() || AIndex >= defaults.Props().Count()) return {};
  return defaults.Value(AIndex);
}

void TSettingsStorage::ApplyReference(TSettingsGroup& AGroup, const TPropInfo& AProp, int AIndex) {
  if (std::optional<TPropValue> reference = ReferenceOf(AGroup, AIndex))
    detail::AssignPropValue(AProp, AGroup, *reference);
}

bool TSettingsStorage::OmitsValue(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                  int AIndex) {
  if (!omitReferenceValues_) return false;
  std::optional<TPropValue> reference = ReferenceOf(AGroup, AIndex);
  return reference && SamePropValue(GetPropValue(AProp, AGroup), *reference);
}

void TSettingsStorage::LoadProperty(TSettingsGroup& AGroup, const TPropInfo& AProp,
                                    const std::string& name, TGroupMemory* AMemory, int AIndex) {
  const TTypeKind kind = AProp.Kind();
  if (kind == TTypeKind::tkClass) return;
  if (!IsStorableKind(kind)) RaiseUnrecognised(AGroup, AProp);
  if (kind == TTypeKind::tkList) {
    LoadList(&AGroup, AProp, AMemory, AIndex, true);
    return;
  }
  if (AMemory) AMemory->Forget(AIndex);
  const TMediumValue stored = FindValue(name);
  TStoredRead read;
  if (stored.Found())
    read = ReadStored(&AGroup, AProp, name, stored, AIndex);
  else
    ApplyReference(AGroup, AProp, AIndex);
  // A storage that cannot tell what its medium holds remembers nothing and writes all.
  if (!AMemory || stored.Form == TMediumValue::TForm::mfUnknown) return;
  // Most often the setting holds just what the medium held.
  if (read.Usable && !MayChangeOnSet(AProp)) return AMemory->RememberStored(AIndex, *read.Print);
  AMemory->Remember(AIndex, PrintOf(AProp, AGroup), read.Print);
}

std::optional<uint64_t> TSettingsStorage::StoredPrint(const TPropInfo& AProp,
                                                      const std::string& AName) {
  if (AProp.Kind() == TTypeKind::tkList) return LoadList(nullptr, AProp, nullptr, -1, false);
  const TMediumValue stored = FindValue(AName);
  if (!stored.Found()) return std::nullopt;
  return ReadStored(nullptr, AProp, AName, stored, -1).Print;
}

TSettingsStorage::TStoredRead TSettingsStorage::ReadStored(TSettingsGroup* AGroup,
                                                           const TPropInfo& AProp,
                                                           const std::string& name,
                                                           const TMediumValue& stored, int AIndex) {
  const TTypeKind kind = AProp.Kind();
  // Reports the stored value as unusable and gives the property its reference value.
  auto unusable = [&](std::string reason) {
    std::string text = StoredText(name, stored);
    const uint64_t print = UnusablePrint(text);
    if (AGroup) {
      Report(name, std::move(text), std::move(reason));
      ApplyReference(*AGroup, AProp, AIndex);
    }
    return TStoredRead{print, false};
  };
  uint64_t fingerprint = 0;
  switch (kind) {
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar: {
      int32_t value;
      if (std::string reason = ReadOrdinal(name, stored, AProp, kind, value); !reason.empty())
        return unusable(std::move(reason));
      if (AGroup) AProp.SetOrd(*AGroup, value);
      fingerprint = Fingerprint(value);
      break;
    }
    case TTypeKind::tkFloat: {
      double value;
      if (!Convert(name, stored, value)) return unusable(kNoNumber);
      if (AProp.FloatType() == TFloatType::ftSingle && std::isfinite(value) &&
          (value > FLT_MAX || value < -FLT_MAX))
        return unusable("is outside the range of a single-precision float");
      if (AGroup) AProp.SetFloat(*AGroup, value);
      fingerprint = Fingerprint(value);
      break;
    }
    case TTypeKind::tkString:
    case TTypeKind::tkLString: {
      std::string value;
      if (!Convert(name, stored, value)) return unusable(kNoText);
      fingerprint = Fingerprint(value);
      if (AGroup) AProp.SetString(*AGroup, value);
      break;
    }
    case TTypeKind::tkWString: {
      std::u16string value;
      if (!Convert(name, stored, value)) return unusable(kNoText);
      fingerprint = Fingerprint(value);
      if (AGroup) AProp.SetWideString(*AGroup, value);
      break;
    }
    case TTypeKind::tkInt64: {
      int64_t value;
      if (!Convert(name, stored, value)) return unusable(kNoInt64);
      if (AGroup) AProp.SetInt64(*AGroup, value);
      fingerprint = Fingerprint(value);
      break;
    }
    default:
      RaiseUnrecognised(*AGroup, AProp);
  }
  // A value that breaks the rule the property was published with is unusable too. The
  // property's setter ran since the lookup, so its text is looked up again.
  if (AGroup && AProp.Rule()) {
    if (std::string wrong = AProp.CheckValue(GetPropValue(AProp, *AGroup)); !wrong.empty()) {
      Report(name, StoredText(name), std::move(wrong));
      ApplyReference(*AGroup, AProp, AIndex);
      return TStoredRead{fingerprint, false};
    }
  }
  return TStoredRead{fingerprint, true};
}

bool TSettingsStorage::PropertyStored(const TPropInfo& AProp, const std::string& AName) {
  if (AProp.Kind() != TTypeKind::tkList) return FindValue(AName).Found();
  return FindValue(ItemName(AProp.Name(), 1)).Found() || FindValue(AProp.Name()).Found();
}

template <class Store>
void TSettingsStorage::SaveMerged(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                  const std::string& name, TGroupMemory* AMemory, int AIndex,
                                  bool AForce, uint64_t print, Store&& store) {
  if (!AForce && AMemory && AMemory->Synced(AIndex) && AMemory->Value(AIndex) == print) {
    // Unchanged since this storage's last load or save: what the medium holds now stays,
    // unless the medium lacks it and lacked it then too.
    if (!PropertyStored(AProp, name)) {
      if (AMemory->Held(AIndex) || OmitsValue(AGroup, AProp, AIndex)) return;
      store();
      AMemory->RememberStored(AIndex, print);
      return;
    }
    // A reference value stored earlier goes, unless another process changed it since.
    if (!omitReferenceValues_ || !AMemory->Held(AIndex) || AMemory->Medium(AIndex) != print ||
        !OmitsValue(AGroup, AProp, AIndex) || StoredPrint(AProp, name) != print)
      return;
    EraseProperty(AGroup, AProp, name);
    AMemory->Remember(AIndex, print, std::nullopt);
    return;
  }
  // Changed by this tree since, or not remembered (a group neither loaded nor saved).
  if (omitReferenceValues_ && OmitsValue(AGroup, AProp, AIndex)) {
    if (PropertyStored(AProp, name)) EraseProperty(AGroup, AProp, name);
    if (AMemory) AMemory->Remember(AIndex, print, std::nullopt);
    return;
  }
  store();
  if (AMemory) AMemory->RememberStored(AIndex, print);
}

void TSettingsStorage::SaveProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                    const std::string& name, TGroupMemory* AMemory, int AIndex,
                                    bool AForce) {
  // Each kind's value is taken once, for its fingerprint and for the write.
  auto merge = [&](uint64_t print, auto&& store) {
    SaveMerged(AGroup, AProp, name, AMemory, AIndex, AForce, print, store);
  };
  switch (const TTypeKind kind = AProp.Kind()) {
    case TTypeKind::tkClass:
      return;
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet: {
      const int32_t value = AProp.GetOrd(AGroup);
      return merge(Fingerprint(value), [&] { WriteOrdinal(name, AProp, kind, value); });
    }
    case TTypeKind::tkFloat: {
      const double value = AProp.GetFloat(AGroup);
      return merge(Fingerprint(value), [&] { WriteFloat(name, value); });
    }
    case TTypeKind::tkString:
    case TTypeKind::tkLString: {
      const std::string value = AProp.GetString(AGroup);
      return merge(Fingerprint(value), [&] { WriteString(name, value); });
    }
    case TTypeKind::tkWString: {
      const std::u16string value = AProp.GetWideString(AGroup);
      return merge(Fingerprint(value), [&] { WriteWideString(name, value); });
    }
    case TTypeKind::tkInt64: {
      const int64_t value = AProp.GetInt64(AGroup);
      return merge(Fingerprint(value), [&] { WriteInt64(name, value); });
    }
    case TTypeKind::tkList: {
      const std::vector<TListItem> items = AProp.GetItems(AGroup);
      return merge(ListFingerprint(items), [&] { StoreList(AGroup, AProp, items); });
    }
    default:
      RaiseUnrecognised(AGroup, AProp);
  }
}

void TSettingsStorage::LoadAbsent(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  TLoadRun run(*this);
  // The storage stays positioned where it was: the group has no place to act on.
  struct TKeepPosition {
    TSettingsStorage& storage;
    std::string path = storage.groupPath_;
    bool positioned = storage.positioned_;
    ~TKeepPosition() {
      storage.groupPath_ = std::move(path);
      storage.positioned_ = positioned;
    }
  } keep{*this};
  PositionOn(*AGroup);
  AGroup->CaptureDefaults();
  TChangeRecorder changes(*this, *AGroup);
  const TPropList& props = AGroup->GetPropList();
  TGroupMemory* memory = MemoryOf(*AGroup);
  for (int i = 0; i < props.Count(); ++i) {
    if (!IsStorableKind(props[i].Kind())) continue;
    ApplyReference(*AGroup, props[i], i);
    memory->Remember(i, PrintOf(props[i], *AGroup), std::nullopt);
  }
  changes.Finish();
  run.Finish();
}

void TSettingsStorage::RewriteAtNextSave(const std::string& AGroupPath, std::string_view ASetting) {
  TGroupMemory* memory = memory_->Find(AGroupPath);
  if (!memory) return;  // not remembered: the next save writes the whole group anyway
  int index = memory->Props->IndexOf(ASetting);
  if (index < 0) {
    // An element Name3 of a list names the list Name.
    const size_t digits = ASetting.find_last_not_of("0123456789") + 1;
    index = memory->Props->IndexOf(ASetting.substr(0, digits));
    if (index < 0 || (*memory->Props)[index].Kind() != TTypeKind::tkList) return;
  }
  memory->Forget(index);
}

bool TSettingsStorage::ChangedSinceSync(const TSettingsGroup& AGroup, int AIndex) {
  const TPropList& props = AGroup.GetPropList();
  TGroupMemory* memory = memory_->Find(AGroup.GetGroupPath(), props);
  return memory && memory->Synced(AIndex) &&
         memory->Value(AIndex) != PrintOf(props[AIndex], AGroup);
}

std::optional<uint64_t> TSettingsStorage::MediumAtSync(const TSettingsGroup& AGroup, int AIndex) {
  TGroupMemory* memory = memory_->Find(AGroup.GetGroupPath(), AGroup.GetPropList());
  if (!memory || !memory->Synced(AIndex) || !memory->Held(AIndex)) return std::nullopt;
  return memory->Medium(AIndex);
}

std::optional<uint64_t> TSettingsStorage::ValueAtSync(const TSettingsGroup& AGroup, int AIndex) {
  TGroupMemory* memory = memory_->Find(AGroup.GetGroupPath(), AGroup.GetPropList());
  if (!memory || !memory->Synced(AIndex)) return std::nullopt;
  return memory->Value(AIndex);
}

void TSettingsStorage::ReadValue(TSettingsGroup* AGroup, const std::string& AName) {
  CheckGroup(AGroup, "read");
  const TPropInfo& prop = FindProp(*AGroup, AName);
  const int index = AGroup->GetPropList().IndexOf(AName);
  LoadProperty(*AGroup, prop, AName, positioned_ ? MemoryOf(*AGroup) : nullptr, index);
}

void TSettingsStorage::WriteValue(TSettingsGroup* AGroup, const std::string& AName) {
  CheckGroup(AGroup, "write");
  const TPropInfo& prop = FindProp(*AGroup, AName);
  const int index = AGroup->GetPropList().IndexOf(AName);
  SaveProperty(*AGroup, prop, AName, positioned_ ? MemoryOf(*AGroup) : nullptr, index, true);
}

// --- list properties --------------------------------------------------------------------

std::optional<TListItem> TSettingsStorage::ReadItem(const std::string& AName,
                                                    const TPropInfo& AList, bool AReport) {
  const TMediumValue stored = FindValue(AName);
  auto unusable = [&](std::string reason) -> std::optional<TListItem> {
    if (AReport) Report(AName, StoredText(AName, stored), std::move(reason));
    return std::nullopt;
  };
  // An element is read by the name the medium lists it under.
  auto read = [&](auto value, const char* reason) -> std::optional<TListItem> {
    if (stored.Found() && Convert(AName, stored, value)) return value;
    return unusable(reason);
  };
  switch (AList.ElementKind()) {
    case TTypeKind::tkFloat:
      return read(double(), kNoNumber);
    case TTypeKind::tkLString:
      return read(std::string(), kNoText);
    case TTypeKind::tkWString:
      return read(std::u16string(), kNoText);
    case TTypeKind::tkInt64:
      return read(int64_t(), kNoInt64);
    default: {
      int32_t value;
      std::string reason = stored.Found()
                               ? ReadOrdinal(AName, stored, AList, AList.ElementKind(), value)
                               : kNoInteger;
      if (!reason.empty()) return unusable(std::move(reason));
      return value;
    }
  }
}

void TSettingsStorage::WriteItem(const std::string& AName, const TPropInfo& AList,
                                 const TListItem& AItem) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int32_t>) {
          WriteOrdinal(AName, AList, AList.ElementKind(), value);
        } else if constexpr (std::is_same_v<T, double>) {
          WriteFloat(AName, value);
        } else if constexpr (std::is_same_v<T, std::string>) {
          WriteString(AName, value);
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          WriteWideString(AName, value);
        } else {
          WriteInt64(AName, value);
        }
      },
      AItem);
}

std::optional<uint64_t> TSettingsStorage::LoadList(TSettingsGroup* AGroup, const TPropInfo& AProp,
                                                   TGroupMemory* AMemory, int AIndex, bool AApply) {
  if (AMemory) AMemory->Forget(AIndex);
  TStringList stored;
  GetSettingNames(stored);
  std::unordered_set<std::string> names;
  for (int i = 0; i < stored.Count(); ++i) names.insert(FoldAscii(stored[i]));
  // What the property holds after the load, and what the medium held.
  auto remember = [&](std::optional<uint64_t> medium) {
    if (AMemory) AMemory->Remember(AIndex, PrintOf(AProp, *AGroup), medium);
    return medium;
  };
  // Without a first value only the empty-list mark makes the list empty: a medium that
  // holds neither never held the list (an older file, another copy's new group).
  if (!names.contains(FoldAscii(ItemName(AProp.Name(), 1))) &&
      !names.contains(FoldAscii(AProp.Name()))) {
    if (!AApply) return std::nullopt;
    ApplyReference(*AGroup, AProp, AIndex);
    return remember(std::nullopt);
  }
  std::vector<TListItem> items;
  // An unusable element makes the whole list unusable: its fingerprint is taken from the
  // stored texts, and the list gets its reference value.
  auto unusable = [&]() -> std::optional<uint64_t> {
    std::string texts = StoredText(AProp.Name());
    for (size_t n = 1; names.contains(FoldAscii(ItemName(AProp.Name(), n))); ++n)
      texts += '\n' + StoredText(ItemName(AProp.Name(), n));
    const uint64_t print = UnusablePrint(texts);
    if (!AApply) return print;
    ApplyReference(*AGroup, AProp, AIndex);
    return remember(print);
  };
  for (size_t n = 1;; ++n) {
    std::string name = ItemName(AProp.Name(), n);
    if (!names.contains(FoldAscii(name))) break;
    std::optional<TListItem> item = ReadItem(name, AProp, AApply);
    if (!item) return unusable();  // reported
    if (std::string wrong = AProp.CheckValue(ItemValue(*item)); !wrong.empty()) {
      if (AApply) Report(name, StoredText(name), std::move(wrong));
      return unusable();
    }
    items.push_back(std::move(*item));
  }
  const uint64_t fingerprint = ListFingerprint(items);
  if (!AApply) return fingerprint;
  AProp.SetItems(*AGroup, std::move(items));
  return remember(fingerprint);
}

void TSettingsStorage::StoreList(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                 const std::vector<TListItem>& items) {
  for (size_t i = 0; i < items.size(); ++i)
    WriteItem(ItemName(AProp.Name(), i + 1), AProp, items[i]);
  if (items.empty()) WriteString(AProp.Name(), "");
  // Higher numbers left from a longer list go, and the mark of an empty one; a setting the
  // group publishes under such a name is not part of the list.
  TStringList stored;
  GetSettingNames(stored);
  std::vector<std::string> gone;
  for (int i = 0; i < stored.Count(); ++i) {
    const std::string& name = stored[i];
    const int64_t number = ListNumber(name, AProp.Name());
    const bool staleMark = !items.empty() && SameText(name, AProp.Name());
    if (staleMark || (number > int64_t(items.size()) && AGroup.GetPropList().Find(name) == nullptr))
      gone.push_back(name);
  }
  if (!gone.empty()) DeleteSettings(gone);
}

void TSettingsStorage::EraseProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                     const std::string& AName) {
  if (AProp.Kind() != TTypeKind::tkList) {
    if (FindValue(AName).Found()) DeleteSetting(AName);
    return;
  }
  TStringList stored;
  GetSettingNames(stored);
  std::vector<std::string> gone;
  for (int i = 0; i < stored.Count(); ++i) {
    const std::string& name = stored[i];
    if (SameText(name, AProp.Name()) ||
        (ListNumber(name, AProp.Name()) > 0 && AGroup.GetPropList().Find(name) == nullptr))
      gone.push_back(name);
  }
  if (!gone.empty()) DeleteSettings(gone);
}

void TSettingsStorage::OmitProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                    TGroupMemory* AMemory, int AIndex) {
  if (AMemory) AMemory->Forget(AIndex);
  EraseProperty(AGroup, AProp, AProp.Name());
}

}  // namespace nw
