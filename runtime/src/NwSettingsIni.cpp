/*
 * Keeps settings groups in an INI file, one section for each group, named by the group's path
 * without the top group's name. Load and Save put that section in section_ before handing over to
 * the base storage, and the methods that find, write, delete and list values work on whatever
 * section_ holds, so it must be set first. Loads and saves run inside an update of the file. A
 * save also takes the file's lock and, at its end, erases the sections its deletions left empty.
 */
#include "nw/NwSettingsIni.h"

namespace nw {

TIniSettingsStorage::TIniSettingsStorage(const std::string& AFileName,
                                         std::shared_ptr<TFileSystem> AFileSystem)
    : iniFile_(std::make_unique<TIniFile>(AFileName, std::move(AFileSystem))) {}

TIniSettingsStorage::~TIniSettingsStorage() = default;

const std::string& TIniSettingsStorage::GetFileName() const noexcept {
  return iniFile_->FileName();
}

// Drops one leading backslash and then the first name: App\Window\Main gives Window\Main. A path
// of a single name, the top group's, gives a lone backslash as its section.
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
  // The destructor resets the state even when the body throws, so a failed save leaves no section
  // names behind for the next save to erase.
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

// Erases the group's own section only; DeleteAll goes through the sub-groups, whose sections have
// names of their own.
void TIniSettingsStorage::Delete(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "delete");
  iniFile_->EraseSection(LooseDivider(AGroup->GetGroupPath()));
}

void TIniSettingsStorage::DeleteAll(TSettingsGroup* AGroup) {
  ForgetValues(AGroup);
  // No group stands for the whole file here, whereas Load and Save raise for null.
  if (AGroup == nullptr) return iniFile_->EraseFile();
  iniFile_->Update([&] {
    const int count = AGroup->GetSubGroupCount();
    // Sub-groups go first, each through this same method, so its call to Update is nested in this
    // one.
    for (int i = 0; i < count; ++i) DeleteAll(AGroup->GetSubGroups(i));
    Delete(AGroup);
  });
}

std::string TIniSettingsStorage::MediumName(const std::string&) const {
  return "file '" + GetFileName() + "'";
}

TMediumValue TIniSettingsStorage::FindValue(const std::string& AName) {
  const std::optional<std::string_view> text = iniFile_->FindValue(section_, AName);
  // A missing key gives an empty TMediumValue, while a key with an empty text is still returned as
  // text. ReadFailed depends on that difference through Found().
  if (!text) return {};
  return {TMediumValue::TForm::mfText, *text};
}

void TIniSettingsStorage::PutValue(const std::string& AName, const TTypedValue& AValue) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // The wide text is converted to UTF-8, and a 64-bit number is written as decimal text
        // rather than through WriteInteger, which serves the 32-bit case. Alternatives not named
        // here must be something WriteString accepts.
        if constexpr (std::is_same_v<T, int32_t>)
          iniFile_->WriteInteger(section_, AName, value);
        else if constexpr (std::is_same_v<T, double>)
          iniFile_->WriteFloat(section_, AName, value);
        else if constexpr (std::is_same_v<T, std::u16string_view>)
          iniFile_->WriteString(section_, AName, Utf16ToUtf8(std::u16string(value)));
        else if constexpr (std::is_same_v<T, int64_t>)
          iniFile_->WriteString(section_, AName, IntToStr(value));
        else
          iniFile_->WriteString(section_, AName, value);
      },
      AValue);
}

// A missing key or an unusable text reads as 0 or empty; only an Int64 text raises.
void TIniSettingsStorage::ReadFailed(const std::string& AName, TTypedRead ARead,
                                     const TMediumValue& AValue) {
  if (ARead != TTypedRead::trInt64 || !AValue.Found()) return;
  try {
    // The conversion is repeated only for its error message, which is raised again with the
    // setting's place added. If it succeeds, nothing is raised.
    StrToInt64(AValue.Data);
  } catch (const EConvertError& e) {
    throw EConvertError(e.Message() + PlaceOf(AName));
  }
}

void TIniSettingsStorage::DeleteSetting(const std::string& AName) {
  iniFile_->DeleteKey(section_, AName);
  // Only a save notes the section for erasing; a deletion outside one leaves an empty section
  // standing. Comparing with the last entry is enough to keep a run of deletions in one group from
  // listing its section repeatedly.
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
  // Runs backwards, so deleting an entry does not shift those still to be visited.
  for (int i = AList.Count() - 1; i >= 0; --i) {
    const std::string& name = AList[i];
    if (top) {
      if (SameText(name, section_)) AList.Delete(i);
    } else if (name.size() > n && name[n] == '\\' &&
               SameText(std::string_view(name).substr(0, n), section_)) {
      // Keeps the path below the section, however deep. For section Window, Window\Main\Left
      // becomes Main\Left, while Window itself and Windows are dropped because no backslash
      // follows the first six characters.
      AList.SetString(i, name.substr(n + 1));
    } else {
      AList.Delete(i);
    }
  }
}

}  // namespace nw
