// TRegSettingsStorage: a settings tree in registry keys.
#include "nw/NwSettingsReg.h"

#include "nw/platform/LittleEndian.h"

namespace nw {

TRegSettingsStorage::TRegSettingsStorage(TRootKey ARootKey, const std::string& ARootPath)
    : fRegistry(std::make_unique<TRegistry>()) {
  fRegistry->SetRootKey(ARootKey);
  SetRootPath(ARootPath);
}

TRegSettingsStorage::~TRegSettingsStorage() = default;

void TRegSettingsStorage::SetRootPath(const std::string& AValue) {
  fRootPath = AValue;
  ValidatePath();
}

void TRegSettingsStorage::ValidatePath() {
  if (fRootPath.empty()) {
    fRootPath = "\\";
    return;
  }
  if (fRootPath.back() != '\\') fRootPath += '\\';
  if (fRootPath.front() != '\\') fRootPath.insert(0, "\\");
}

// RootPath followed by the group path. A top group without a name (the root group made for
// a key text that ends in "\") is the key RootPath itself: its sub-groups lie directly
// below RootPath, not below a key with an empty name.
std::string TRegSettingsStorage::KeyPath(const TSettingsGroup& AGroup) const {
  std::string groupPath = AGroup.GetGroupPath();
  if (groupPath.starts_with('\\')) groupPath.erase(0, 1);
  return fRootPath + groupPath;
}

TRegistry& TRegSettingsStorage::CurrentKey(const char* operation) {
  if (!fRegistry->HasCurrentKey())
    throw ESettings(std::string(operation) + " needs a settings group that is being loaded or saved in " +
                    ClassName());
  return *fRegistry;
}

template <class Body>
void TRegSettingsStorage::InOpenKey(Body body) {
  try {
    body();
  } catch (...) {
    try {
      fRegistry->CloseKey();
    } catch (const ERegistryException&) {
      // The first failure is the one to report.
    }
    throw;
  }
  fRegistry->CloseKey();
}

void TRegSettingsStorage::Load(TSettingsGroup* AGroup) {
  if (!AGroup) return TSettingsStorage::Load(AGroup);  // the base's null-group error
  if (!fRegistry->OpenKeyReadOnly(KeyPath(*AGroup))) return;
  InOpenKey([&] { TSettingsStorage::Load(AGroup); });
}

void TRegSettingsStorage::Save(TSettingsGroup* AGroup) {
  if (!AGroup) return TSettingsStorage::Save(AGroup);
  if (!fRegistry->OpenKey(KeyPath(*AGroup), true)) return;
  InOpenKey([&] { TSettingsStorage::Save(AGroup); });
}

void TRegSettingsStorage::DeleteAll(TSettingsGroup* AGroup) {
  TSettingsStorage::DeleteAll(AGroup);
  std::string path = KeyPath(*AGroup);
  if (!fRegistry->KeyExists(path)) return;
  if (!fRegistry->DeleteKey(path)) throw ESettings("Failed to delete registry key '" + path + "'.");
}

int32_t TRegSettingsStorage::ReadInt(const std::string& AName) {
  TRegistry& key = CurrentKey("ReadInt");
  return key.ValueExists(AName) ? key.ReadInteger(AName) : 0;
}

std::string TRegSettingsStorage::ReadString(const std::string& AName) {
  TRegistry& key = CurrentKey("ReadString");
  return key.ValueExists(AName) ? key.ReadString(AName) : std::string();
}

std::u16string TRegSettingsStorage::ReadWideString(const std::string& AName) {
  TRegistry& key = CurrentKey("ReadWideString");
  return key.ValueExists(AName) ? Utf8ToUtf16(key.ReadString(AName)) : std::u16string();
}

double TRegSettingsStorage::ReadFloat(const std::string& AName) {
  TRegistry& key = CurrentKey("ReadFloat");
  return key.ValueExists(AName) ? key.ReadFloat(AName) : 0.0;
}

int64_t TRegSettingsStorage::ReadInt64(const std::string& AName) {
  TRegistry& key = CurrentKey("ReadInt64");
  char bytes[8] = {};
  if (key.ValueExists(AName) && key.ReadBinaryData(AName, bytes, sizeof bytes) < 8)
    throw ESettings("Binary data is too short");
  return int64_t(FromLittleEndian(std::string_view(bytes, sizeof bytes)));
}

void TRegSettingsStorage::WriteInt(const std::string& AName, int32_t AValue) {
  CurrentKey("WriteInt").WriteInteger(AName, AValue);
}

void TRegSettingsStorage::WriteString(const std::string& AName, const std::string& AValue) {
  CurrentKey("WriteString").WriteString(AName, AValue);
}

void TRegSettingsStorage::WriteWideString(const std::string& AName, const std::u16string& AValue) {
  CurrentKey("WriteWideString").WriteString(AName, Utf16ToUtf8(AValue));
}

void TRegSettingsStorage::WriteFloat(const std::string& AName, double AValue) {
  CurrentKey("WriteFloat").WriteFloat(AName, AValue);
}

void TRegSettingsStorage::WriteInt64(const std::string& AName, int64_t AValue) {
  const std::string bytes = LittleEndianBytes(uint64_t(AValue), 8);
  CurrentKey("WriteInt64").WriteBinaryData(AName, bytes.data(), int(bytes.size()));
}

void TRegSettingsStorage::DeleteSetting(const std::string& AName) {
  CurrentKey("DeleteSetting").DeleteValue(AName);
}

void TRegSettingsStorage::GetSettingNames(TStrings& AList) {
  CurrentKey("GetSettingNames").GetValueNames(AList);
}

void TRegSettingsStorage::GetGroupNames(TStrings& AList) {
  CurrentKey("GetGroupNames").GetKeyNames(AList);
}

}  // namespace nw
