#include "nw/NwSettingsIni.h"

namespace nw {

TIniSettingsStorage::TIniSettingsStorage(const std::string& AFileName,
                                         std::shared_ptr<TFileSystem> AFileSystem)
    : iniFile_(std::make_unique<TIniFile>(AFileName, std::move(AFileSystem))) {}

TIniSettingsStorage::~TIniSettingsStorage() = default;

const std::string& TIniSettingsStorage::GetFileName() const noexcept {
  return iniFile_->FileName();
}

std::string TIniSettingsStorage::LooseDivider(std::string_view APath) {
  if (!APath.empty() && APath.front() == '\\') APath.remove_prefix(1);
  size_t divider = APath.find('\\');
  if (divider == APath.npos) return "\\";
  return std::string(APath.substr(divider + 1));
}

void TIniSettingsStorage::Load(TSettingsGroup* AGroup) {
  if (AGroup == nullptr) return TSettingsStorage::Load(AGroup);  // raises
  iniFile_->Update([&] {
    section_ = LooseDivider(AGroup->GetGroupPath());
    TSettingsStorage::Load(AGroup);
  });
}

template <class Body>
void TIniSettingsStorage::SaveUpdate(Body body) {
  struct TSaving {
    TIniSettingsStorage& storage;
    explicit TSaving(TIniSettingsStorage& s) : storage(s) { storage.saving_ = true; }
    ~TSaving() {
      storage.saving_ = false;
      storage.deletedFrom_.clear();
    }
  } saving(*this);
  iniFile_->Update([&] {
    iniFile_->LockForUpdate();
    body();
    // Only at the end: a section emptied on the way may get keys again in the same save.
    for (const std::string& section : deletedFrom_) iniFile_->EraseSectionIfEmpty(section);
  });
}

void TIniSettingsStorage::Save(TSettingsGroup* AGroup) {
  if (AGroup == nullptr) return TSettingsStorage::Save(AGroup);  // raises
  SaveUpdate([&] {
    section_ = LooseDivider(AGroup->GetGroupPath());
    TSettingsStorage::Save(AGroup);
  });
}

void TIniSettingsStorage::LoadAll(TSettingsGroup* AGroup) {
  iniFile_->Update([&] { TSettingsStorage::LoadAll(AGroup); });
}

void TIniSettingsStorage::SaveAll(TSettingsGroup* AGroup) {
  SaveUpdate([&] { TSettingsStorage::SaveAll(AGroup); });
}

void TIniSettingsStorage::Delete(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "delete");
  iniFile_->EraseSection(LooseDivider(AGroup->GetGroupPath()));
}

void TIniSettingsStorage::DeleteAll(TSettingsGroup* AGroup) {
  ForgetValues(AGroup);
  if (AGroup == nullptr) return iniFile_->EraseFile();
  iniFile_->Update([&] {
    const int count = AGroup->GetSubGroupCount();
    for (int i = 0; i < count; ++i) DeleteAll(AGroup->GetSubGroups(i));
    Delete(AGroup);
  });
}

int32_t TIniSettingsStorage::ReadInt(const std::string& AName) {
  return iniFile_->ReadInteger(section_, AName, 0);
}

std::string TIniSettingsStorage::ReadString(const std::string& AName) {
  return iniFile_->ReadString(section_, AName, "");
}

std::u16string TIniSettingsStorage::ReadWideString(const std::string& AName) {
  return Utf8ToUtf16(iniFile_->ReadString(section_, AName, ""));
}

double TIniSettingsStorage::ReadFloat(const std::string& AName) {
  double value;
  return TryReadFloat(AName, value) ? value : 0;
}

int64_t TIniSettingsStorage::ReadInt64(const std::string& AName) {
  try {
    return StrToInt64(iniFile_->ReadString(section_, AName, "0"));
  } catch (const EConvertError& e) {
    throw EConvertError(e.Message() + PlaceOf(AName));
  }
}

std::string TIniSettingsStorage::MediumName(const std::string&) const {
  return "file '" + GetFileName() + "'";
}

TStoredState TIniSettingsStorage::ValueStored(const std::string& AName) {
  return iniFile_->FindValue(section_, AName) ? TStoredState::ssStored : TStoredState::ssMissing;
}

// The try-reads convert the stored text in place; a missing key reads as the empty text.
std::string_view TIniSettingsStorage::StoredView(const std::string& AName) {
  return iniFile_->FindValue(section_, AName).value_or(std::string_view());
}

bool TIniSettingsStorage::TryReadInt(const std::string& AName, int32_t& AValue) {
  return TryStrToInt(StoredView(AName), AValue);
}

bool TIniSettingsStorage::TryReadString(const std::string& AName, std::string& AValue) {
  AValue = StoredView(AName);
  return true;
}

bool TIniSettingsStorage::TryReadWideString(const std::string& AName, std::u16string& AValue) {
  AValue = Utf8ToUtf16(StoredView(AName));
  return true;
}

bool TIniSettingsStorage::TryReadFloat(const std::string& AName, double& AValue) {
  return TryStrToFloatAnySeparator(StoredView(AName), AValue);
}

bool TIniSettingsStorage::TryReadInt64(const std::string& AName, int64_t& AValue) {
  return TryStrToInt64(StoredView(AName), AValue);
}

std::string TIniSettingsStorage::StoredText(const std::string& AName) {
  return std::string(StoredView(AName));
}

void TIniSettingsStorage::WriteInt(const std::string& AName, int32_t AValue) {
  iniFile_->WriteInteger(section_, AName, AValue);
}

void TIniSettingsStorage::WriteString(const std::string& AName, const std::string& AValue) {
  iniFile_->WriteString(section_, AName, AValue);
}

void TIniSettingsStorage::WriteWideString(const std::string& AName, const std::u16string& AValue) {
  iniFile_->WriteString(section_, AName, Utf16ToUtf8(AValue));
}

void TIniSettingsStorage::WriteFloat(const std::string& AName, double AValue) {
  iniFile_->WriteFloat(section_, AName, AValue);
}

void TIniSettingsStorage::WriteInt64(const std::string& AName, int64_t AValue) {
  iniFile_->WriteString(section_, AName, IntToStr(AValue));
}

void TIniSettingsStorage::DeleteSetting(const std::string& AName) {
  iniFile_->DeleteKey(section_, AName);
  if (saving_ && (deletedFrom_.empty() || deletedFrom_.back() != section_))
    deletedFrom_.push_back(section_);
}

void TIniSettingsStorage::DeleteSettings(const std::vector<std::string>& ANames) {
  iniFile_->DeleteKeys(section_, ANames);
}

void TIniSettingsStorage::GetSettingNames(TStrings& AList) {
  iniFile_->ReadSection(section_, AList);
}

void TIniSettingsStorage::GetGroupNames(TStrings& AList) {
  iniFile_->ReadSections(AList);
  const bool top = section_.empty() || section_ == "\\";
  const size_t n = section_.size();
  for (int i = AList.Count() - 1; i >= 0; --i) {
    const std::string& name = AList[i];
    if (top) {
      if (SameText(name, section_)) AList.Delete(i);
    } else if (name.size() > n && name[n] == '\\' &&
               SameText(std::string_view(name).substr(0, n), section_)) {
      AList.SetString(i, name.substr(n + 1));
    } else {
      AList.Delete(i);
    }
  }
}

}  // namespace nw
