// TRegSettingsStorage: a settings tree in registry keys.
#include "nw/NwSettingsReg.h"

#include <bit>

#include "nw/platform/LittleEndian.h"

namespace nw {

TRegSettingsStorage::TRegSettingsStorage(TRootKey ARootKey, const std::string& ARootPath)
    : registry_(std::make_unique<TRegistry>()) {
  registry_->SetRootKey(ARootKey);
  SetRootPath(ARootPath);
}

TRegSettingsStorage::~TRegSettingsStorage() = default;

void TRegSettingsStorage::SetRootPath(const std::string& AValue) {
  rootPath_ = AValue;
  ValidatePath();
  ForgetValues();
}

void TRegSettingsStorage::ValidatePath() {
  if (rootPath_.empty()) {
    rootPath_ = "\\";
    return;
  }
  if (rootPath_.back() != '\\') rootPath_ += '\\';
  if (rootPath_.front() != '\\') rootPath_.insert(0, "\\");
}

// RootPath followed by the group path. A top group without a name (the root group made for
// a key text that ends in "\") is the key RootPath itself: its sub-groups lie directly
// below RootPath, not below a key with an empty name.
std::string TRegSettingsStorage::KeyPath(const TSettingsGroup& AGroup) const {
  std::string groupPath = AGroup.GetGroupPath();
  if (groupPath.starts_with('\\')) groupPath.erase(0, 1);
  return rootPath_ + groupPath;
}

TRegistry& TRegSettingsStorage::CurrentKey(const char* operation) {
  if (!registry_->HasCurrentKey())
    throw ESettings(std::string(operation) +
                    " needs a settings group that is being loaded or saved in " + ClassName());
  return *registry_;
}

template <class Body>
void TRegSettingsStorage::InOpenKey(Body body) {
  try {
    body();
  } catch (...) {
    try {
      registry_->CloseKey();
    } catch (const ERegistryException&) {
      // The first failure is the one to report.
    }
    throw;
  }
  registry_->CloseKey();
}

void TRegSettingsStorage::Load(TSettingsGroup* AGroup) {
  if (!AGroup) return TSettingsStorage::Load(AGroup);  // the base's null-group error
  if (!registry_->OpenKeyReadOnly(KeyPath(*AGroup))) return LoadAbsent(AGroup);
  InOpenKey([&] { TSettingsStorage::Load(AGroup); });
}

bool TRegSettingsStorage::OpenForSave(const TSettingsGroup& AGroup, std::string& AFailure) {
  const std::string path = KeyPath(AGroup);
  AFailure = "Could not open registry key '" + KeyName(path) + "' for writing";
  try {
    return registry_->OpenKey(path, true);
  } catch (const ERegistryException& e) {
    AFailure += ": " + e.Message();
    return false;
  }
}

void TRegSettingsStorage::Save(TSettingsGroup* AGroup) {
  if (!AGroup) return TSettingsStorage::Save(AGroup);
  std::string failure;
  if (!OpenForSave(*AGroup, failure)) throw ESettings(failure);
  InOpenKey([&] { TSettingsStorage::Save(AGroup); });
}

void TRegSettingsStorage::LoadAll(TSettingsGroup* AGroup) {
  if (loadAllDepth_ == 0) registry_->FollowReplacedStore();
  ++loadAllDepth_;
  struct TLeave {
    int& depth;
    ~TLeave() { --depth; }
  } leave{loadAllDepth_};
  TSettingsStorage::LoadAll(AGroup);
}

void TRegSettingsStorage::SaveAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "save");
  registry_->FollowReplacedStore();
  std::vector<std::string> failed;
  // One transaction of the embedded store for the whole tree: a process that dies on the
  // way leaves every group as it was.
  TMemoryGuard memory(*this);
  registry_->InOneTransaction([&] { SaveSubtree(AGroup, failed); });
  memory.Commit();
  if (failed.empty()) return;
  std::string message = "Could not save the settings groups";
  for (size_t i = 0; i < failed.size(); ++i) message += (i ? "; " : ": ") + failed[i];
  throw ESettings(message);
}

void TRegSettingsStorage::SaveSubtree(TSettingsGroup* AGroup, std::vector<std::string>& AFailed) {
  std::string failure;
  if (OpenForSave(*AGroup, failure))
    InOpenKey([&] { TSettingsStorage::Save(AGroup); });
  else
    AFailed.push_back(AGroup->GetGroupPath() + " (" + failure + ")");
  const int count = AGroup->GetSubGroupCount();
  for (int i = 0; i < count; ++i) SaveSubtree(AGroup->GetSubGroups(i), AFailed);
}

void TRegSettingsStorage::DeleteAll(TSettingsGroup* AGroup) {
  TSettingsStorage::DeleteAll(AGroup);
  registry_->FollowReplacedStore();
  std::string path = KeyPath(*AGroup);
  if (!registry_->KeyExists(path)) return;
  if (!registry_->DeleteKey(path)) throw ESettings("Failed to delete registry key '" + path + "'.");
}

std::string TRegSettingsStorage::KeyName(const std::string& APath) const {
  return RootKeyName(registry_->GetRootKey()) + APath;
}

std::string TRegSettingsStorage::MediumName(const std::string& AGroupPath) const {
  std::string groupPath = AGroupPath;
  if (groupPath.starts_with('\\')) groupPath.erase(0, 1);
  return "registry key '" + KeyName(rootPath_ + groupPath) + "'";
}

namespace {
bool IsText(TRegValueType type) {
  return type == TRegValueType::rtSz || type == TRegValueType::rtExpandSz;
}

uint32_t SwapBytes(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// The number a value of one of the registry's number types holds: a DWORD's signed 32 bits
// (little- or big-endian), a QWORD's signed 64; none for any other data.
std::optional<int64_t> NumberOf(const TRegistry::TValueView& value) {
  const size_t size = value.Data.size();
  switch (value.Type) {
    case TRegValueType::rtDword:
      if (size == 4) return int32_t(uint32_t(FromLittleEndian(value.Data)));
      break;
    case TRegValueType::rtDwordBigEndian:
      if (size == 4) return int32_t(SwapBytes(uint32_t(FromLittleEndian(value.Data))));
      break;
    case TRegValueType::rtQword:
      if (size == 8) return int64_t(FromLittleEndian(value.Data));
      break;
    default:
      break;
  }
  return std::nullopt;
}

// The data type of the named value in the current key; rtNone when it has no such value.
TRegValueType StoredType(TRegistry& key, const std::string& name) {
  TRegistry::TValueView value;
  return key.PeekValue(name, value) ? value.Type : TRegValueType::rtNone;
}

// The typed writes first write the kind's own data type, in one step that changes nothing
// when the value is stored in another type; only then do they look at that type.
void WriteIntValue(TRegistry& key, const std::string& name, int32_t number) {
  const auto bits = uint32_t(number);
  if (key.WriteValueOfType(name, {TRegValueType::rtDword, LittleEndianBytes(bits, 4)})) return;
  switch (const TRegValueType type = StoredType(key, name)) {
    case TRegValueType::rtSz:
    case TRegValueType::rtExpandSz:
      return key.WriteValue(name, {type, IntToStr(number)});
    case TRegValueType::rtQword:
      return key.WriteValue(name, {type, LittleEndianBytes(uint64_t(int64_t(number)), 8)});
    case TRegValueType::rtDwordBigEndian:
      return key.WriteValue(name, {type, LittleEndianBytes(SwapBytes(bits), 4)});
    default:
      return key.WriteInteger(name, number);
  }
}

// A string value: a REG_EXPAND_SZ stays one, anything else becomes a REG_SZ.
void WriteTextValue(TRegistry& key, const std::string& name, std::string text) {
  TRegValue value{TRegValueType::rtSz, std::move(text)};
  if (key.WriteValueOfType(name, value)) return;
  if (StoredType(key, name) == TRegValueType::rtExpandSz) value.Type = TRegValueType::rtExpandSz;
  key.WriteValue(name, value);
}

void WriteFloatValue(TRegistry& key, const std::string& name, double number) {
  const auto bits = std::bit_cast<uint64_t>(number);
  if (key.WriteValueOfType(name, {TRegValueType::rtBinary, LittleEndianBytes(bits, 8)})) return;
  const TRegValueType type = StoredType(key, name);
  if (IsText(type)) return key.WriteValue(name, {type, FloatToStr(number)});
  key.WriteFloat(name, number);
}

void WriteInt64Value(TRegistry& key, const std::string& name, int64_t number) {
  TRegValue value{TRegValueType::rtBinary, LittleEndianBytes(uint64_t(number), 8)};
  if (key.WriteValueOfType(name, value)) return;
  const TRegValueType type = StoredType(key, name);
  if (IsText(type))
    value = {type, IntToStr(number)};
  else if (type == TRegValueType::rtQword)
    value.Type = type;
  key.WriteValue(name, value);
}
}  // namespace

// Texts and binary data in place, DWORDs (either byte order) and QWORDs as their numbers;
// a number type of the wrong size and every other type as data no kind reads.
TMediumValue TRegSettingsStorage::FindValue(const std::string& AName) {
  TRegistry::TValueView value;
  if (!CurrentKey("FindValue").PeekValue(AName, value)) return {};
  using TForm = TMediumValue::TForm;
  if (IsText(value.Type)) return {TForm::mfText, value.Data};
  if (value.Type == TRegValueType::rtBinary) return {TForm::mfBinary, value.Data};
  TMediumValue found{TForm::mfOther, value.Data};
  if (const std::optional<int64_t> number = NumberOf(value)) {
    found.Form = value.Type == TRegValueType::rtQword ? TForm::mfInt64 : TForm::mfInt32;
    found.Number = *number;
  }
  return found;
}

void TRegSettingsStorage::PutValue(const std::string& AName, const TTypedValue& AValue) {
  static const char* const kWrites[] = {"WriteInt", "WriteString", "WriteWideString", "WriteFloat",
                                        "WriteInt64"};
  TRegistry& key = CurrentKey(kWrites[AValue.index()]);
  switch (AValue.index()) {
    case 0:
      return WriteIntValue(key, AName, std::get<0>(AValue));
    case 1:
      return WriteTextValue(key, AName, std::string(std::get<1>(AValue)));
    case 2:
      return WriteTextValue(key, AName, Utf16ToUtf8(std::get<2>(AValue)));
    case 3:
      return WriteFloatValue(key, AName, std::get<3>(AValue));
    default:
      return WriteInt64Value(key, AName, std::get<4>(AValue));
  }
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
    throw ESettings("Binary data is too short" + PlaceOf(AName));
  return int64_t(FromLittleEndian(std::string_view(bytes, sizeof bytes)));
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
