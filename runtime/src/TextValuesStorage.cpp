#include "TextValuesStorage.h"

#include "nw/NwSettingsIni.h"
#include "nw/platform/SysUtils.h"

namespace nw::detail {

void TTextValuesStorage::Add(std::string ASection, std::string AName, std::string AText,
                             std::string AOrigin) {
  fEntries.push_back({std::move(ASection), std::move(AName), std::move(AText), std::move(AOrigin)});
}

void TTextValuesStorage::Load(TSettingsGroup* AGroup) {
  if (AGroup != nullptr) fSection = TIniSettingsStorage::LooseDivider(AGroup->GetGroupPath());
  TSettingsStorage::Load(AGroup);
}

std::string TTextValuesStorage::MediumName(const std::string&) const { return fMedium; }

// The last entry of the current section named AName wins; finding it marks it used.
TMediumValue TTextValuesStorage::FindValue(const std::string& AName) {
  for (auto entry = fEntries.rbegin(); entry != fEntries.rend(); ++entry)
    if (SameText(entry->Section, fSection) && SameText(entry->Name, AName)) {
      entry->Used = true;
      return {TMediumValue::TForm::mfText, entry->Text};
    }
  return {};
}

void TTextValuesStorage::GetSettingNames(TStrings& AList) {
  AList.Clear();
  for (const TEntry& entry : fEntries)
    if (SameText(entry.Section, fSection)) AList.Add(entry.Name);
}

}  // namespace nw::detail
