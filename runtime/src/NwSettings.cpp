// Settings groups, property descriptors and the base storage.
#include "nw/NwSettings.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <unordered_set>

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
std::vector<TListItem> TPropInfo::GetItems(const TSettingsGroup&) const {
  RaiseUnrecognisedType();
}
void TPropInfo::SetItems(TSettingsGroup&, std::vector<TListItem>) const {
  RaiseUnrecognisedType();
}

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
  return kind == TTypeKind::tkString || kind == TTypeKind::tkLString || kind == TTypeKind::tkWString;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// What is wrong with one value (of a setting, or an element of a list) of the value kind
// `kind`; empty when it keeps to the rule.
std::string CheckOne(const TValueRule& rule, TTypeKind kind, TOrdType ordType,
                     const TPropValue& value) {
  if (rule.HasRange) {
    if (const double* number = std::get_if<double>(&value)) {
      if (!(*number >= rule.FloatMin && *number <= rule.FloatMax))
        return FloatToStr(*number) + " is outside " + FloatToStr(rule.FloatMin) + " .. " +
               FloatToStr(rule.FloatMax);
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
      return IntToStr(whole) + " is outside " + IntToStr(rule.IntMin) + " .. " + IntToStr(rule.IntMax);
    return {};
  }
  if (rule.Allowed.empty() || !IsTextKind(kind)) return {};
  std::string text;
  if (const std::string* narrow = std::get_if<std::string>(&value)) text = *narrow;
  else if (const std::u16string* wide = std::get_if<std::u16string>(&value)) text = Utf16ToUtf8(*wide);
  else return {};
  for (const std::string& allowed : rule.Allowed)
    if (allowed == text) return {};
  std::string list;
  for (const std::string& allowed : rule.Allowed) list += (list.empty() ? "" : ", ") + Quoted(allowed);
  return Quoted(text) + " is none of " + list;
}

// A list element as a property value of its own.
TPropValue ItemValue(const TListItem& item) {
  return std::visit([](const auto& v) { return TPropValue(v); }, item);
}

}  // namespace

std::string TPropInfo::CheckValue(const TPropValue& AValue) const {
  if (!rule_) return {};
  if (const auto* items = std::get_if<std::vector<TListItem>>(&AValue)) {
    for (size_t i = 0; i < items->size(); ++i) {
      std::string wrong = CheckOne(*rule_, ElementKind(), OrdType(), ItemValue((*items)[i]));
      if (!wrong.empty()) {
        // "element 2, 500, is outside ...": the value and the rest of the text apart.
        size_t is = wrong.find(" is ");
        return "element " + std::to_string(i + 1) + ", " + wrong.substr(0, is) + "," +
               wrong.substr(is);
      }
    }
    return {};
  }
  return CheckOne(*rule_, Kind(), OrdType(), AValue);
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
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int32_t>) AProp.SetOrd(AGroup, value);
        else if constexpr (std::is_same_v<T, double>) AProp.SetFloat(AGroup, value);
        else if constexpr (std::is_same_v<T, std::string>) AProp.SetString(AGroup, value);
        else if constexpr (std::is_same_v<T, std::u16string>) AProp.SetWideString(AGroup, value);
        else if constexpr (std::is_same_v<T, int64_t>) AProp.SetInt64(AGroup, value);
        else if constexpr (std::is_same_v<T, std::vector<TListItem>>) AProp.SetItems(AGroup, value);
      },
      AValue);
}

const TPropInfo* TPropList::Find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : items_[static_cast<size_t>(it->second)].get();
}

void TPropList::Publish(std::shared_ptr<const TPropInfo> info) {
  auto it = index_.find(info->Name());
  if (it == index_.end()) {
    index_.emplace(info->Name(), Count());
    items_.push_back(std::move(info));
    return;
  }
  // The key views the old descriptor's name: re-key it on the new one before the old
  // descriptor may go.
  int place = it->second;
  index_.erase(it);
  index_.emplace(info->Name(), place);
  items_[static_cast<size_t>(place)] = std::move(info);
}

// --- settings groups --------------------------------------------------------------------

TSettingsGroup::TSettingsGroup(std::string AName, TSettingsGroup* AParent)
    : fName(std::move(AName)) {
  SetParent(AParent);
}

TSettingsGroup::~TSettingsGroup() {
  for (TSettingsGroup* child : fChildren) child->fParent = nullptr;
  fChildren.clear();
  fSubGroups.reset();
  SetParent(nullptr);
}

void TSettingsGroup::EnsureSubGroups() {
  if (!fSubGroups) fSubGroups = std::make_unique<TObjectList>();
}

void TSettingsGroup::AddSubGroup(TSettingsGroup* AGroup) {
  if (AGroup == nullptr) return;
  CheckNoCycle(AGroup, this);
  EnsureSubGroups();
  if (fSubGroups->IndexOf(AGroup) >= 0) return;
  fSubGroups->Add(AGroup);
  AGroup->SetParent(this);
}

void TSettingsGroup::RemoveSubGroup(TSettingsGroup* AGroup) {
  if (fSubGroups) fSubGroups->Remove(AGroup);
}

void TSettingsGroup::ClearSubGroups() {
  // Each destructor takes its group out of the list; taking it out first as well makes
  // the loop end whatever a destructor does.
  while (GetSubGroupCount() > 0) {
    TSettingsGroup* group = GetSubGroups(0);
    fSubGroups->Remove(group);
    delete group;
  }
}

int TSettingsGroup::GetSubGroupCount() const noexcept {
  return fSubGroups ? fSubGroups->GetCount() : 0;
}

TSettingsGroup* TSettingsGroup::GetSubGroups(int AIndex) const {
  if (!fSubGroups) RaiseListIndexError(AIndex);
  return static_cast<TSettingsGroup*>(fSubGroups->GetItem(AIndex));
}

void TSettingsGroup::SetParent(TSettingsGroup* AParent) {
  if (AParent == fParent) return;
  if (AParent != nullptr) CheckNoCycle(this, AParent);
  if (fParent != nullptr) {
    fParent->RemoveSubGroup(this);
    auto& siblings = fParent->fChildren;
    auto self = std::find(siblings.begin(), siblings.end(), this);
    if (self != siblings.end()) siblings.erase(self);
  }
  fParent = AParent;
  if (AParent != nullptr) {
    AParent->fChildren.push_back(this);
    AParent->AddSubGroup(this);
  }
}

void TSettingsGroup::CheckNoCycle(const TSettingsGroup* AChild, const TSettingsGroup* AParent) {
  for (const TSettingsGroup* g = AParent; g != nullptr; g = g->fParent) {
    if (g == AChild)
      throw ESettings("Settings group " + AChild->GetGroupPath() +
                      " cannot become a sub-group of " + AParent->GetGroupPath() +
                      ", which is the group itself or lies below it");
  }
}

TSettingsGroup* TSettingsGroup::SubGroupByName(std::string_view AName) const {
  for (int i = 0; i < GetSubGroupCount(); ++i) {
    TSettingsGroup* group = GetSubGroups(i);
    if (SameText(group->fName, AName)) return group;
  }
  return nullptr;
}

std::string TSettingsGroup::GetGroupPath() const {
  std::vector<const std::string*> names;
  for (const TSettingsGroup* g = this; g != nullptr; g = g->fParent) names.push_back(&g->fName);
  std::string path = *names.back();
  for (auto it = names.rbegin() + 1; it != names.rend(); ++it) {
    path += '\\';
    path += **it;
  }
  return path;
}

int TSettingsGroup::SubscribeChanged(TSettingsChangedHandler AHandler) {
  fChangedHandlers.emplace_back(fNextChangedTicket, std::move(AHandler));
  return fNextChangedTicket++;
}

void TSettingsGroup::UnsubscribeChanged(int ATicket) {
  std::erase_if(fChangedHandlers, [&](const auto& entry) { return entry.first == ATicket; });
}

void TSettingsGroup::NotifyChanged(const std::vector<std::string>& ANames) {
  if (ANames.empty()) return;
  // The handlers subscribed now, so that handlers may change the list while they run.
  auto handlers = fChangedHandlers;
  for (auto& [ticket, handler] : handlers) handler(*this, ANames);
}

std::vector<std::string> TSettingsGroup::InvalidSettings() const {
  std::vector<std::string> invalid;
  const TPropList& props = GetPropList();
  for (int i = 0; i < props.Count(); ++i) {
    if (!props[i].Rule()) continue;
    std::string wrong = props[i].CheckValue(GetPropValue(props[i], *this));
    if (!wrong.empty()) invalid.push_back(props[i].Name() + ": " + wrong);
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

// --- base storage -----------------------------------------------------------------------

void TSettingsStorage::RaiseNotSupported(const std::string& what) const {
  throw ESettings(what + " is not supported in " + ClassName());
}

int32_t TSettingsStorage::ReadInt(const std::string&) { RaiseNotSupported("Reading Integer"); }
std::string TSettingsStorage::ReadString(const std::string&) {
  RaiseNotSupported("Reading String");
}
std::u16string TSettingsStorage::ReadWideString(const std::string&) {
  RaiseNotSupported("Reading Wide String");
}
double TSettingsStorage::ReadFloat(const std::string&) { RaiseNotSupported("Reading Float"); }
int64_t TSettingsStorage::ReadInt64(const std::string&) { RaiseNotSupported("Reading Int64"); }
void TSettingsStorage::WriteInt(const std::string&, int32_t) {
  RaiseNotSupported("Writing Integer");
}
void TSettingsStorage::WriteString(const std::string&, const std::string&) {
  RaiseNotSupported("Writing String");
}
void TSettingsStorage::WriteWideString(const std::string&, const std::u16string&) {
  RaiseNotSupported("Writing Wide String");
}
void TSettingsStorage::WriteFloat(const std::string&, double) {
  RaiseNotSupported("Writing Float");
}
void TSettingsStorage::WriteInt64(const std::string&, int64_t) {
  RaiseNotSupported("Writing Int64");
}
void TSettingsStorage::DeleteSetting(const std::string&) {
  RaiseNotSupported("Deleting settings");
}
void TSettingsStorage::GetSettingNames(TStrings&) {
  RaiseNotSupported("Querying settings names");
}
void TSettingsStorage::GetGroupNames(TStrings&) { RaiseNotSupported("Querying group names"); }

void TSettingsStorage::CheckGroup(const TSettingsGroup* AGroup, const char* action) const {
  if (AGroup == nullptr)
    throw ESettings(ClassName() + " cannot " + action + " a null settings group object");
}

void TSettingsStorage::CheckReferenced() const {
  if (RefCount() == 0)
    throw ESettings(ClassName() + " must be held through an interface reference while it "
                    "loads or saves");
}

bool TSettingsStorage::GroupStored() { return true; }

TSettingsStorage::TLoadWalk::~TLoadWalk() {
  if (fFinished) return;
  if (--fStorage.fLoadDepth == 0) fStorage.fPendingChanges.clear();
}

void TSettingsStorage::TLoadWalk::Finish() {
  fFinished = true;
  if (--fStorage.fLoadDepth > 0) return;
  auto pending = std::move(fStorage.fPendingChanges);
  fStorage.fPendingChanges.clear();
  for (auto& [group, names] : pending) group->NotifyChanged(names);
}

TSettingsStorage::TChangeRecorder::TChangeRecorder(TSettingsStorage& AStorage,
                                                   TSettingsGroup& AGroup)
    : fStorage(AStorage), fGroup(AGroup) {
  if (!AGroup.HasChangedHandlers() || AStorage.fChangeEventsMuted) return;
  const TPropList& props = AGroup.GetPropList();
  fBefore.reserve(size_t(props.Count()));
  for (int i = 0; i < props.Count(); ++i) fBefore.push_back(GetPropValue(props[i], AGroup));
}

void TSettingsStorage::TChangeRecorder::Finish() {
  if (fBefore.empty()) return;
  const TPropList& props = fGroup.GetPropList();
  std::vector<std::string> changed;
  for (int i = 0; i < props.Count(); ++i)
    if (!SamePropValue(fBefore[size_t(i)], GetPropValue(props[i], fGroup)))
      changed.push_back(props[i].Name());
  if (!changed.empty()) fStorage.fPendingChanges.emplace_back(&fGroup, std::move(changed));
}

void TSettingsStorage::Load(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  CheckReferenced();
  IPtr<ISettingsStorage> self(this);
  TLoadWalk walk(*this);
  TChangeRecorder changes(*this, *AGroup);
  AGroup->Loading(self);
  TStringList names;
  GetPropNames(AGroup, names);
  for (int i = 0; i < names.Count(); ++i) ReadValue(AGroup, names[i]);
  AGroup->Loaded(self);
  changes.Finish();
  walk.Finish();
}

void TSettingsStorage::Save(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "save");
  CheckReferenced();
  IPtr<ISettingsStorage> self(this);
  AGroup->Saving(self);
  TStringList names;
  GetPropNames(AGroup, names);
  for (int i = 0; i < names.Count(); ++i) WriteValue(AGroup, names[i]);
  AGroup->Saved(self);
}

void TSettingsStorage::LoadAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  TLoadWalk walk(*this);
  Load(AGroup);
  const int count = AGroup->GetSubGroupCount();
  for (int i = 0; i < count; ++i) LoadAll(AGroup->GetSubGroups(i));
  walk.Finish();
}

void TSettingsStorage::SaveAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "save");
  Save(AGroup);
  const int count = AGroup->GetSubGroupCount();
  for (int i = 0; i < count; ++i) SaveAll(AGroup->GetSubGroups(i));
}

void TSettingsStorage::DeleteAll(TSettingsGroup* AGroup) { CheckGroup(AGroup, "delete"); }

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

void TSettingsStorage::ReadValue(TSettingsGroup* AGroup, const std::string& AName) {
  CheckGroup(AGroup, "read");
  TSettingsGroup& group = *AGroup;
  const TPropInfo& prop = FindProp(group, AName);
  switch (prop.Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
      prop.SetOrd(group, ReadInt(AName));
      break;
    case TTypeKind::tkEnumeration:
      if (fUseEnumNames) {
        int32_t ordinal = prop.EnumType()->GetEnumValue(ReadString(AName));
        if (ordinal >= 0) prop.SetOrd(group, ordinal);
      } else {
        prop.SetOrd(group, ReadInt(AName));
      }
      break;
    case TTypeKind::tkSet:
      if (fUseEnumNames)
        prop.SetOrd(group, StringToSet(*prop.EnumType(), ReadString(AName)));
      else
        prop.SetOrd(group, ReadInt(AName));
      break;
    case TTypeKind::tkFloat:
      prop.SetFloat(group, ReadFloat(AName));
      break;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
      prop.SetString(group, ReadString(AName));
      break;
    case TTypeKind::tkWString:
      prop.SetWideString(group, ReadWideString(AName));
      break;
    case TTypeKind::tkInt64:
      prop.SetInt64(group, ReadInt64(AName));
      break;
    case TTypeKind::tkList:
      ReadList(group, prop);
      break;
    case TTypeKind::tkClass:
      break;
    default:
      RaiseUnrecognisedType();
  }
}

void TSettingsStorage::WriteValue(TSettingsGroup* AGroup, const std::string& AName) {
  CheckGroup(AGroup, "write");
  const TSettingsGroup& group = *AGroup;
  const TPropInfo& prop = FindProp(group, AName);
  switch (prop.Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
      WriteInt(AName, prop.GetOrd(group));
      break;
    case TTypeKind::tkEnumeration:
      if (fUseEnumNames)
        WriteString(AName, prop.EnumType()->GetEnumName(prop.GetOrd(group)));
      else
        WriteInt(AName, prop.GetOrd(group));
      break;
    case TTypeKind::tkSet:
      if (fUseEnumNames)
        WriteString(AName, SetToString(*prop.EnumType(), prop.GetOrd(group)));
      else
        WriteInt(AName, prop.GetOrd(group));
      break;
    case TTypeKind::tkFloat:
      WriteFloat(AName, prop.GetFloat(group));
      break;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
      WriteString(AName, prop.GetString(group));
      break;
    case TTypeKind::tkWString:
      WriteWideString(AName, prop.GetWideString(group));
      break;
    case TTypeKind::tkInt64:
      WriteInt64(AName, prop.GetInt64(group));
      break;
    case TTypeKind::tkList:
      WriteList(group, prop);
      break;
    case TTypeKind::tkClass:
      break;
    default:
      RaiseUnrecognisedType();
  }
}

// --- list properties --------------------------------------------------------------------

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

}  // namespace

std::optional<TListItem> TSettingsStorage::ReadItem(const std::string& AName,
                                                    const TPropInfo& AList) {
  switch (AList.ElementKind()) {
    case TTypeKind::tkEnumeration:
      if (fUseEnumNames) {
        int32_t ordinal = AList.EnumType()->GetEnumValue(ReadString(AName));
        if (ordinal < 0) return std::nullopt;
        return ordinal;
      }
      return ReadInt(AName);
    case TTypeKind::tkFloat:
      return ReadFloat(AName);
    case TTypeKind::tkLString:
      return ReadString(AName);
    case TTypeKind::tkWString:
      return ReadWideString(AName);
    case TTypeKind::tkInt64:
      return ReadInt64(AName);
    default:
      return ReadInt(AName);
  }
}

void TSettingsStorage::WriteItem(const std::string& AName, const TPropInfo& AList,
                                 const TListItem& AItem) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int32_t>) {
          if (fUseEnumNames && AList.ElementKind() == TTypeKind::tkEnumeration)
            WriteString(AName, AList.EnumType()->GetEnumName(value));
          else
            WriteInt(AName, value);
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

void TSettingsStorage::ReadList(TSettingsGroup& AGroup, const TPropInfo& AProp) {
  TStringList stored;
  GetSettingNames(stored);
  std::unordered_set<std::string> names;
  for (int i = 0; i < stored.Count(); ++i) names.insert(FoldAscii(stored[i]));
  std::vector<TListItem> items;
  for (size_t n = 1;; ++n) {
    std::string name = ItemName(AProp.Name(), n);
    if (!names.contains(FoldAscii(name))) break;
    std::optional<TListItem> item = ReadItem(name, AProp);
    if (!item) return;  // an element that names no identifier: the list keeps its value
    items.push_back(std::move(*item));
  }
  if (items.empty() && !GroupStored()) return;
  AProp.SetItems(AGroup, std::move(items));
}

void TSettingsStorage::WriteList(const TSettingsGroup& AGroup, const TPropInfo& AProp) {
  const std::vector<TListItem> items = AProp.GetItems(AGroup);
  for (size_t i = 0; i < items.size(); ++i) WriteItem(ItemName(AProp.Name(), i + 1), AProp, items[i]);
  // Higher numbers left from a longer list go; a setting the group publishes under such a
  // name is not part of the list.
  TStringList stored;
  GetSettingNames(stored);
  const bool placeMissing = items.empty() && !GroupStored();
  for (int i = 0; i < stored.Count(); ++i) {
    const std::string name = stored[i];
    int64_t number = ListNumber(name, AProp.Name());
    if (number > int64_t(items.size()) && AGroup.GetPropList().Find(name) == nullptr)
      DeleteSetting(name);
  }
  if (placeMissing) {
    // The empty list leaves no value, but the group's place shows that it was saved.
    std::string first = ItemName(AProp.Name(), 1);
    WriteString(first, "");
    DeleteSetting(first);
  }
}

}  // namespace nw
