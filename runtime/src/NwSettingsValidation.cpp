// Validation of settings against the rules they were published with (Range, Allowed):
// the rules of a descriptor, the check of one value, and the invalid settings of a group
// or a tree.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "PropValues.h"
#include "nw/NwSettingsGroup.h"

namespace nw {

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

// --- invalid settings of a group --------------------------------------------------------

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

}  // namespace nw
