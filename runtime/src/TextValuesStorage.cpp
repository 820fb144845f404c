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

// The last entry of the current section named AName wins; finding it marks it used.
TMediumValue TTextValuesStorage::FindValue(const std::string& AName) {
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
    if (SameText(entry->Section, section_) && SameText(entry->Name, AName)) {
      entry->Used = true;
      return {TMediumValue::TForm::mfText, entry->Text};
    }
  return {};
}

void TTextValuesStorage::GetSettingNames(TStrings& AList) {
  AList.Clear();
  for (const TEntry& entry : entries_)
    if (SameText(entry.Section, section_)) AList.Add(entry.Name);
}

}  // namespace nw::detail
