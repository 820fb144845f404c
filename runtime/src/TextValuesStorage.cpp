#include "TextValuesStorage.h"

#include "nw/NwSettingsIni.h"
#include "nw/platform/SysUtils.h"

namespace nw::detail {

void TTextValuesStorage::Add(std::string ASection, std::string AName, std::string AText,
                             std::string AOrigin) {
  entries_.push_back({std::move(ASection), std::move(AName), std::move(AText), std::move(AOrigin)});
}

void TTextValuesStorage::Load(TSettingsGroup* AGroup) {
  if (AGroup != nullptr) section_ = TIniSettingsStorage::LooseDivider(AGroup->GetGroupPath());
  TSettingsStorage::Load(AGroup);
}

std::string TTextValuesStorage::MediumName(const std::string&) const { return medium_; }

TTextValuesStorage::TEntry* TTextValuesStorage::Find(const std::string& AName) {
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
    if (SameText(entry->Section, section_) && SameText(entry->Name, AName)) {
      entry->Used = true;
      return &*entry;
    }
  return nullptr;
}

TStoredState TTextValuesStorage::ValueStored(const std::string& AName) {
  return Find(AName) ? TStoredState::ssStored : TStoredState::ssMissing;
}

std::string TTextValuesStorage::StoredText(const std::string& AName) {
  const TEntry* entry = Find(AName);
  return entry ? entry->Text : std::string();
}

int32_t TTextValuesStorage::ReadInt(const std::string& AName) {
  int32_t value = 0;
  return TryReadInt(AName, value) ? value : 0;
}
std::string TTextValuesStorage::ReadString(const std::string& AName) { return StoredText(AName); }
std::u16string TTextValuesStorage::ReadWideString(const std::string& AName) {
  return Utf8ToUtf16(StoredText(AName));
}
double TTextValuesStorage::ReadFloat(const std::string& AName) {
  double value = 0;
  return TryReadFloat(AName, value) ? value : 0;
}
int64_t TTextValuesStorage::ReadInt64(const std::string& AName) {
  int64_t value = 0;
  return TryReadInt64(AName, value) ? value : 0;
}

bool TTextValuesStorage::TryReadInt(const std::string& AName, int32_t& AValue) {
  return TryStrToInt(StoredText(AName), AValue);
}
bool TTextValuesStorage::TryReadString(const std::string& AName, std::string& AValue) {
  AValue = StoredText(AName);
  return true;
}
bool TTextValuesStorage::TryReadWideString(const std::string& AName, std::u16string& AValue) {
  AValue = Utf8ToUtf16(StoredText(AName));
  return true;
}
bool TTextValuesStorage::TryReadFloat(const std::string& AName, double& AValue) {
  return TryStrToFloatAnySeparator(StoredText(AName), AValue);
}
bool TTextValuesStorage::TryReadInt64(const std::string& AName, int64_t& AValue) {
  return TryStrToInt64(StoredText(AName), AValue);
}

void TTextValuesStorage::GetSettingNames(TStrings& AList) {
  AList.Clear();
  for (const TEntry& entry : entries_)
    if (SameText(entry.Section, section_)) AList.Add(entry.Name);
}

}  // namespace nw::detail
