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
  ForgetPeeked();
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
  ForgetPeeked();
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
    ForgetPeeked();
    try {
      registry_->CloseKey();
    } catch (const ERegistryException&) {
      // The first failure is the one to report.
    }
    throw;
  }
  ForgetPeeked();
  registry_->CloseKey();
}

void TRegSettingsStorage::Load(TSettingsGroup* AGroup) {
  if (!AGroup) return TSettingsStorage::Load(AGroup);  // the base's null-group error
  ForgetPeeked();
  if (!registry_->OpenKeyReadOnly(KeyPath(*AGroup))) return LoadAbsent(AGroup);
  InOpenKey([&] { TSettingsStorage::Load(AGroup); });
}

bool TRegSettingsStorage::OpenForSave(const TSettingsGroup& AGroup, std::string& AFailure) {
  ForgetPeeked();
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
  ForgetPeeked();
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

// A found value is kept for the typed read that the base makes next with the same name.
TStoredState TRegSettingsStorage::ValueStored(const std::string& AName) {
  if (!CurrentKey("ValueStored").PeekValue(AName, peeked_)) return TStoredState::ssMissing;
  peekedName_.assign(AName);
  hasPeeked_ = true;
  return TStoredState::ssStored;
}

bool TRegSettingsStorage::PeekValue(const std::string& AName, const char* operation,
                                    TRegistry::TValueView& AValue) {
  if (hasPeeked_ && peekedName_ == AName) {
    AValue = peeked_;
    ForgetPeeked();
    return true;
  }
  return CurrentKey(operation).PeekValue(AName, AValue);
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

// A whole number from a number type or a number text; false for other data.
bool WholeNumberOf(const TRegistry::TValueView& value, int64_t& number) {
  if (IsText(value.Type)) return TryStrToInt64(value.Data, number);
  std::optional<int64_t> stored = NumberOf(value);
  if (stored) number = *stored;
  return stored.has_value();
}

// Eight bytes of binary data, or of a QWORD.
bool IsEightBytes(const TRegistry::TValueView& value) {
  return value.Data.size() == 8 &&
         (value.Type == TRegValueType::rtBinary || value.Type == TRegValueType::rtQword);
}
}  // namespace

bool TRegSettingsStorage::TryReadInt(const std::string& AName, int32_t& AValue) {
  TRegistry::TValueView value;
  int64_t number;
  if (!PeekValue(AName, "ReadInt", value) || !WholeNumberOf(value, number) || number < INT32_MIN ||
      number > INT32_MAX)
    return false;
  AValue = int32_t(number);
  return true;
}

bool TRegSettingsStorage::TryReadCardinal(const std::string& AName, int32_t& AValue) {
  TRegistry::TValueView value;
  int64_t number;
  if (!PeekValue(AName, "ReadInt", value) || !WholeNumberOf(value, number) || number < INT32_MIN ||
      number > int64_t(UINT32_MAX))
    return false;
  AValue = int32_t(uint32_t(uint64_t(number)));
  return true;
}

bool TRegSettingsStorage::TryReadString(const std::string& AName, std::string& AValue) {
  TRegistry::TValueView value;
  if (!PeekValue(AName, "ReadString", value) || !IsText(value.Type)) return false;
  AValue.assign(value.Data);
  return true;
}

bool TRegSettingsStorage::TryReadWideString(const std::string& AName, std::u16string& AValue) {
  TRegistry::TValueView value;
  if (!PeekValue(AName, "ReadWideString", value) || !IsText(value.Type)) return false;
  AValue = Utf8ToUtf16(value.Data);
  return true;
}

bool TRegSettingsStorage::TryReadFloat(const std::string& AName, double& AValue) {
  TRegistry::TValueView value;
  if (!PeekValue(AName, "ReadFloat", value)) return false;
  if (IsText(value.Type)) return TryStrToFloatAnySeparator(value.Data, AValue);
  if (value.Type != TRegValueType::rtBinary || value.Data.size() != 8) return false;
  AValue = std::bit_cast<double>(FromLittleEndian(value.Data));
  return true;
}

bool TRegSettingsStorage::TryReadInt64(const std::string& AName, int64_t& AValue) {
  TRegistry::TValueView value;
  if (!PeekValue(AName, "ReadInt64", value)) return false;
  if (IsText(value.Type)) return TryStrToInt64(value.Data, AValue);
  if (!IsEightBytes(value)) return false;
  AValue = int64_t(FromLittleEndian(value.Data));
  return true;
}

std::string TRegSettingsStorage::StoredText(const std::string& AName) {
  std::optional<TRegValue> value = CurrentKey("StoredText").ReadValue(AName);
  if (!value) return {};
  if (IsText(value->Type)) return value->Data;
  if (std::optional<int64_t> number = NumberOf({value->Type, value->Data}))
    return IntToStr(*number);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : value->Data) {
    if (!hex.empty()) hex += ',';
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return "hex:" + hex;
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

TRegValueType TRegSettingsStorage::StoredType(TRegistry& AKey, const std::string& AName) {
  TRegistry::TValueView value;
  return AKey.PeekValue(AName, value) ? value.Type : TRegValueType::rtNone;
}

// The typed writes first write the kind's own data type, in one step that changes nothing
// when the value is stored in another type; only then do they look at that type.
void TRegSettingsStorage::WriteInt(const std::string& AName, int32_t AValue) {
  TRegistry& key = CurrentKey("WriteInt");
  const auto bits = uint32_t(AValue);
  if (key.WriteValueOfType(AName, {TRegValueType::rtDword, LittleEndianBytes(bits, 4)})) return;
  switch (const TRegValueType type = StoredType(key, AName)) {
    case TRegValueType::rtSz:
    case TRegValueType::rtExpandSz:
      return key.WriteValue(AName, {type, IntToStr(AValue)});
    case TRegValueType::rtQword:
      return key.WriteValue(AName, {type, LittleEndianBytes(uint64_t(int64_t(AValue)), 8)});
    case TRegValueType::rtDwordBigEndian:
      return key.WriteValue(AName, {type, LittleEndianBytes(SwapBytes(bits), 4)});
    default:
      return key.WriteInteger(AName, AValue);
  }
}

void TRegSettingsStorage::WriteText(TRegistry& AKey, const std::string& AName, std::string AText) {
  TRegValue value{TRegValueType::rtSz, std::move(AText)};
  if (AKey.WriteValueOfType(AName, value)) return;
  if (StoredType(AKey, AName) == TRegValueType::rtExpandSz) value.Type = TRegValueType::rtExpandSz;
  AKey.WriteValue(AName, value);
}

void TRegSettingsStorage::WriteString(const std::string& AName, const std::string& AValue) {
  WriteText(CurrentKey("WriteString"), AName, AValue);
}

void TRegSettingsStorage::WriteWideString(const std::string& AName, const std::u16string& AValue) {
  WriteText(CurrentKey("WriteWideString"), AName, Utf16ToUtf8(AValue));
}

void TRegSettingsStorage::WriteFloat(const std::string& AName, double AValue) {
  TRegistry& key = CurrentKey("WriteFloat");
  const auto bits = std::bit_cast<uint64_t>(AValue);
  if (key.WriteValueOfType(AName, {TRegValueType::rtBinary, LittleEndianBytes(bits, 8)})) return;
  const TRegValueType type = StoredType(key, AName);
  if (IsText(type)) return key.WriteValue(AName, {type, FloatToStr(AValue)});
  key.WriteFloat(AName, AValue);
}

void TRegSettingsStorage::WriteInt64(const std::string& AName, int64_t AValue) {
  TRegistry& key = CurrentKey("WriteInt64");
  TRegValue value{TRegValueType::rtBinary, LittleEndianBytes(uint64_t(AValue), 8)};
  if (key.WriteValueOfType(AName, value)) return;
  const TRegValueType type = StoredType(key, AName);
  if (IsText(type))
    value = {type, IntToStr(AValue)};
  else if (type == TRegValueType::rtQword)
    value.Type = type;
  key.WriteValue(AName, value);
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
