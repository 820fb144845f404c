// The base storage: reads and writes a group's published properties by kind, remembers
// what its medium held for the merge of a save, reports load problems and walks trees.
#include "nw/NwSettings.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "GroupDefaults.h"
#include "PropValues.h"
#include "nw/platform/Hash.h"
#include "nw/platform/LittleEndian.h"

namespace nw {

// --- load problems ----------------------------------------------------------------------

std::string TLoadProblem::Message() const {
  if (Setting.empty() && !StoredText.empty()) return Medium + ": '" + StoredText + "' " + Reason;
  if (Setting.empty()) return "The settings in " + Medium + " were not loaded: " + Reason;
  std::string text = "Setting " + Setting + " of group " + GroupPath;
  if (!Medium.empty()) text += " in " + Medium;
  return text + " was not loaded: the stored text '" + StoredText + "' " + Reason;
}

// --- remembered values ------------------------------------------------------------------

namespace {

// The fingerprint of a stored text is its byte hash.
uint64_t Fingerprint(const std::string& text) { return HashBytes(text.data(), text.size()); }
uint64_t Fingerprint(const std::u16string& text) {
  return HashBytes(text.data(), text.size() * sizeof(char16_t));
}
uint64_t Fingerprint(double value) { return std::bit_cast<uint64_t>(value); }
uint64_t Fingerprint(int32_t value) { return static_cast<uint32_t>(value); }
uint64_t Fingerprint(int64_t value) { return static_cast<uint64_t>(value); }

}  // namespace

// What this storage knows of the settings of one group since its last load or save, per
// descriptor index: whether the setting is remembered at all ("synced"), the fingerprint
// of the value it held then, whether the medium held it then ("held") and, when it did,
// the fingerprint of what it held; that one is most often the setting's own ("same") and
// is kept apart only otherwise (an unusable stored value, one that broke its rule). Bound
// to the descriptor list of the class it was made for. Compact, since every group of a
// tree keeps one: a single block of words holding the bits synced, held, same and narrow
// per setting, per 64 settings the count of narrow ones before them, then the value
// fingerprints: four bytes for a setting of an ordinal kind (whose fingerprint is its
// 32-bit value) and eight for any other.
struct TSettingsStorage::TGroupMemory {
  const TPropList* Props = nullptr;
  uint32_t Count = 0;
  uint32_t Size = 0;  // the words of the block
  std::unique_ptr<uint64_t[]> Words;
  // The medium's fingerprints that are not the setting's own, by descriptor index.
  std::unique_ptr<std::unordered_map<uint32_t, uint64_t>> Other;

  TGroupMemory() = default;
  TGroupMemory(TGroupMemory&&) = default;
  TGroupMemory& operator=(TGroupMemory&&) = default;
  // A copy of everything remembered, for a save that may be undone as a whole.
  TGroupMemory(const TGroupMemory& other)
      : Props(other.Props),
        Count(other.Count),
        Size(other.Size),
        Words(other.Words ? std::make_unique<uint64_t[]>(other.Size) : nullptr),
        Other(other.Other ? std::make_unique<std::unordered_map<uint32_t, uint64_t>>(*other.Other)
                          : nullptr) {
    if (Words) std::copy(&other.Words[0], &other.Words[0] + Size, &Words[0]);
  }

  // Binds the memory to the descriptor list, forgetting what it held for another one.
  // `like`, a memory already bound (or null), lends its layout when it is bound to the same
  // list, so that sibling groups of one class do not work it out again.
  void Bind(const TPropList& props, const TGroupMemory* like) {
    if (Props == &props) return;
    Props = &props;
    Count = static_cast<uint32_t>(props.Count());
    LastIndex = UINT32_MAX;
    Other.reset();
    if (like && like->Props == &props) {
      Size = like->Size;
      Words = std::make_unique<uint64_t[]>(Size);
      // The narrow bits and the counts before them; nothing is remembered yet.
      std::copy(&like->Words[kNarrow * BitWords()], &like->Words[DataWord()],
                &Words[kNarrow * BitWords()]);
      return;
    }
    size_t narrow = 0;
    for (size_t i = 0; i < Count; ++i) narrow += IsNarrow(props[int(i)].Kind());
    const size_t bytes = 8 * size_t(Count) - 4 * narrow;
    Size = static_cast<uint32_t>(DataWord() + (bytes + 7) / 8);
    Words = std::make_unique<uint64_t[]>(Size);
    for (size_t i = 0; i < Count; ++i)
      if (IsNarrow(props[int(i)].Kind())) Words[kNarrow * BitWords() + i / 64] |= Bit(i);
    uint32_t before = 0;
    for (size_t w = 0; w < BitWords(); ++w) {
      std::memcpy(Counts() + 4 * w, &before, 4);
      before += uint32_t(std::popcount(Words[kNarrow * BitWords() + w]));
    }
  }
  bool Synced(int index) const { return Has(kSynced, size_t(index)); }
  bool Held(int index) const { return Has(kHeld, size_t(index)); }
  // The fingerprint of the value the setting held. REQUIRES: Synced.
  uint64_t Value(int index) const { return Stored(size_t(index)); }
  // The fingerprint of what the medium held. REQUIRES: Held.
  uint64_t Medium(int index) const {
    const auto i = size_t(index);
    if (Has(kSame, i)) return Stored(i);
    return Other->at(uint32_t(i));
  }
  // Remembers the setting's value and what the medium held: nothing, or `medium`.
  void Remember(int index, uint64_t value, std::optional<uint64_t> medium) {
    const auto i = static_cast<size_t>(index);
    Set(kSynced, i, true);
    value = StoreValue(i, value);
    Set(kHeld, i, medium.has_value());
    const bool same = medium && *medium == value;
    Set(kSame, i, same);
    if (medium && !same) {
      if (!Other) Other = std::make_unique<std::unordered_map<uint32_t, uint64_t>>();
      (*Other)[uint32_t(i)] = *medium;
    } else if (Other) {
      Other->erase(uint32_t(i));
    }
  }
  // Remembers a value that the medium holds just as the setting does (written, or loaded).
  void RememberStored(int index, uint64_t value) {
    const auto i = static_cast<size_t>(index);
    StoreValue(i, value);
    const size_t word = i / 64, words = BitWords();
    const uint64_t bit = Bit(i);
    Words[kSynced * words + word] |= bit;
    Words[kHeld * words + word] |= bit;
    Words[kSame * words + word] |= bit;
    if (Other) Other->erase(uint32_t(i));
  }
  void Forget(int index) { Set(kSynced, size_t(index), false); }

 private:
  // The bit arrays of the block, in this order.
  enum : size_t { kSynced, kHeld, kSame, kNarrow, kBitArrays };
  static bool IsNarrow(TTypeKind kind) {
    return kind == TTypeKind::tkInteger || kind == TTypeKind::tkChar ||
           kind == TTypeKind::tkWChar || kind == TTypeKind::tkEnumeration ||
           kind == TTypeKind::tkSet;
  }
  static uint64_t Bit(size_t i) { return uint64_t(1) << (i % 64); }
  size_t BitWords() const { return (size_t(Count) + 63) / 64; }
  bool Has(size_t array, size_t i) const {
    return (Words[array * BitWords() + i / 64] & Bit(i)) != 0;
  }
  void Set(size_t array, size_t i, bool on) {
    uint64_t& word = Words[array * BitWords() + i / 64];
    word = on ? word | Bit(i) : word & ~Bit(i);
  }
  bool Narrow(size_t i) const { return Has(kNarrow, i); }
  // Keeps the value's fingerprint (32 bits of it for an ordinal setting) and returns what
  // was kept.
  uint64_t StoreValue(size_t i, uint64_t value) {
    if (Narrow(i)) {
      const auto narrow = static_cast<uint32_t>(value);
      std::memcpy(Data() + Offset(i), &narrow, 4);
      return narrow;
    }
    std::memcpy(Data() + Offset(i), &value, 8);
    return value;
  }
  unsigned char* Counts() const {
    return reinterpret_cast<unsigned char*>(&Words[kBitArrays * BitWords()]);
  }
  size_t DataWord() const { return kBitArrays * BitWords() + (BitWords() + 1) / 2; }
  unsigned char* Data() const { return reinterpret_cast<unsigned char*>(&Words[DataWord()]); }
  // Where the fingerprint of setting i starts: eight bytes for each setting before it, less
  // four for each narrow one. Settings are mostly visited in their order, so the offset
  // found last is kept, and the next setting's follows from it without counting bits.
  size_t Offset(size_t i) const {
    if (i == LastIndex) return LastOffset;
    size_t offset;
    if (i == size_t(LastIndex) + 1) {
      offset = LastOffset + (Narrow(LastIndex) ? 4 : 8);
    } else {
      uint32_t before;
      std::memcpy(&before, Counts() + 4 * (i / 64), 4);
      before += uint32_t(std::popcount(Words[kNarrow * BitWords() + i / 64] & (Bit(i) - 1)));
      offset = 8 * i - 4 * size_t(before);
    }
    LastIndex = static_cast<uint32_t>(i);
    LastOffset = static_cast<uint32_t>(offset);
    return offset;
  }
  uint64_t Stored(size_t i) const {
    if (Narrow(i)) {
      uint32_t narrow;
      std::memcpy(&narrow, Data() + Offset(i), 4);
      return narrow;
    }
    uint64_t wide;
    std::memcpy(&wide, Data() + Offset(i), 8);
    return wide;
  }

  // The setting whose offset was found last (UINT32_MAX for none), and that offset.
  mutable uint32_t LastIndex = UINT32_MAX;
  mutable uint32_t LastOffset = 0;
};

// The memories of all groups, by the group's path.
class TSettingsStorage::TMemory {
 public:
  TMemory() = default;
  // A copy of everything remembered; the layout to share is found again.
  TMemory(const TMemory& other) : groups_(other.groups_) {}
  // The memory of the group at `path`, bound to the group's descriptor list.
  TGroupMemory& Of(const std::string& path, const TPropList& props) {
    TGroupMemory& memory = groups_[path];
    memory.Bind(props, last_);
    last_ = &memory;
    return memory;
  }
  // The memory of the group at `path`, bound to whatever list, or null.
  TGroupMemory* Find(const std::string& path) {
    auto found = groups_.find(path);
    return found != groups_.end() && found->second.Props ? &found->second : nullptr;
  }
  // The memory of the group at `path` when there is one bound to `props`, else null.
  TGroupMemory* Find(const std::string& path, const TPropList& props) {
    TGroupMemory* memory = Find(path);
    return memory && memory->Props == &props ? memory : nullptr;
  }
  void Clear() noexcept {
    groups_.clear();
    last_ = nullptr;
  }
  // Forgets the group at `path` and every group below it.
  void ForgetBelow(const std::string& path) {
    last_ = nullptr;
    std::erase_if(groups_, [&](const auto& entry) {
      const std::string& key = entry.first;
      return key.starts_with(path) && (key.size() == path.size() || key[path.size()] == '\\');
    });
  }

 private:
  std::unordered_map<std::string, TGroupMemory> groups_;
  TGroupMemory* last_ = nullptr;  // the memory bound last, whose layout the next may share
};

// --- base storage -----------------------------------------------------------------------

TSettingsStorage::TSettingsStorage() : memory_(std::make_unique<TMemory>()) {}
TSettingsStorage::~TSettingsStorage() = default;

void TSettingsStorage::RaiseNotSupported(const std::string& what, const std::string& AName) const {
  throw ESettings(what + " is not supported in " + ClassName() +
                  (AName.empty() ? "" : PlaceOf(AName)));
}

// --- the medium -------------------------------------------------------------------------

TMediumValue TSettingsStorage::FindValue(const std::string&) {
  return {TMediumValue::TForm::mfUnknown, {}};
}

void TSettingsStorage::PutValue(const std::string& AName, const TTypedValue& AValue) {
  static const char* const kWrites[] = {"Writing Integer", "Writing String", "Writing Wide String",
                                        "Writing Float", "Writing Int64"};
  RaiseNotSupported(kWrites[AValue.index()], AName);
}

void TSettingsStorage::DeleteSetting(const std::string&) { RaiseNotSupported("Deleting settings"); }
void TSettingsStorage::DeleteSettings(const std::vector<std::string>& ANames) {
  for (const std::string& name : ANames) DeleteSetting(name);
}
void TSettingsStorage::GetSettingNames(TStrings&) { RaiseNotSupported("Querying settings names"); }
void TSettingsStorage::GetGroupNames(TStrings&) { RaiseNotSupported("Querying group names"); }

bool TSettingsStorage::SupportsInt64() const noexcept { return true; }

void TSettingsStorage::ReadFailed(const std::string&, TTypedRead, const TMediumValue&) {}

std::string TSettingsStorage::MediumName(const std::string&) const { return {}; }

// --- typed operations over the medium ---------------------------------------------------

namespace {

using TForm = TMediumValue::TForm;

// The whole number that a stored value holds as text or as a number; false for other data.
bool WholeNumberOf(const TMediumValue& value, int64_t& number) {
  switch (value.Form) {
    case TForm::mfText:
      return TryStrToInt64(value.Data, number);
    case TForm::mfInt32:
    case TForm::mfInt64:
      number = value.Number;
      return true;
    default:
      return false;
  }
}

// Eight bytes of binary data as the number they hold, least significant byte first.
bool EightBytes(const TMediumValue& value, uint64_t& bits) {
  if (value.Form != TForm::mfBinary || value.Data.size() != 8) return false;
  bits = FromLittleEndian(value.Data);
  return true;
}

}  // namespace

template <class T>
T TSettingsStorage::ReadTyped(const std::string& AName, const char* AWhat, TTypedRead ARead) {
  const TMediumValue value = FindValue(AName);
  if (value.Form == TForm::mfUnknown) RaiseNotSupported(AWhat, AName);
  T result{};
  if (value.Found() && Convert(AName, value, result)) return result;
  ReadFailed(AName, ARead, value);
  return T{};
}

int32_t TSettingsStorage::ReadInt(const std::string& AName) {
  return ReadTyped<int32_t>(AName, "Reading Integer", TTypedRead::trInt);
}
std::string TSettingsStorage::ReadString(const std::string& AName) {
  return ReadTyped<std::string>(AName, "Reading String", TTypedRead::trString);
}
std::u16string TSettingsStorage::ReadWideString(const std::string& AName) {
  return ReadTyped<std::u16string>(AName, "Reading Wide String", TTypedRead::trWideString);
}
double TSettingsStorage::ReadFloat(const std::string& AName) {
  return ReadTyped<double>(AName, "Reading Float", TTypedRead::trFloat);
}
int64_t TSettingsStorage::ReadInt64(const std::string& AName) {
  if (!SupportsInt64()) RaiseNotSupported("Reading Int64", AName);
  return ReadTyped<int64_t>(AName, "Reading Int64", TTypedRead::trInt64);
}
void TSettingsStorage::WriteInt(const std::string& AName, int32_t AValue) {
  PutValue(AName, TTypedValue(std::in_place_index<0>, AValue));
}
void TSettingsStorage::WriteString(const std::string& AName, const std::string& AValue) {
  PutValue(AName, TTypedValue(std::in_place_index<1>, AValue));
}
void TSettingsStorage::WriteWideString(const std::string& AName, const std::u16string& AValue) {
  PutValue(AName, TTypedValue(std::in_place_index<2>, AValue));
}
void TSettingsStorage::WriteFloat(const std::string& AName, double AValue) {
  PutValue(AName, TTypedValue(std::in_place_index<3>, AValue));
}
void TSettingsStorage::WriteInt64(const std::string& AName, int64_t AValue) {
  if (!SupportsInt64()) RaiseNotSupported("Writing Int64", AName);
  PutValue(AName, TTypedValue(std::in_place_index<4>, AValue));
}

bool TSettingsStorage::Convert(const std::string& AName, const TMediumValue& AValue,
                               int32_t& AResult) {
  switch (AValue.Form) {
    case TForm::mfUnknown:
      AResult = ReadInt(AName);
      return true;
    case TForm::mfText:
      return TryStrToInt(AValue.Data, AResult);
    case TForm::mfVariant:
      try {
        AResult = AValue.Variant->AsInteger();
        return true;
      } catch (const EVariantError&) {
        return false;
      }
    default: {
      int64_t number;
      if (!WholeNumberOf(AValue, number) || number < INT32_MIN || number > INT32_MAX) return false;
      AResult = int32_t(number);
      return true;
    }
  }
}

bool TSettingsStorage::ConvertCardinal(const std::string& AName, const TMediumValue& AValue,
                                       int32_t& AResult) {
  int64_t number;
  switch (AValue.Form) {
    case TForm::mfUnknown:
    case TForm::mfVariant: {
      // The integer, else a text of a number up to 4294967295.
      if (Convert(AName, AValue, AResult)) return true;
      std::string text;
      if (!Convert(AName, AValue, text) || !TryStrToInt64(text, number) || number < 0) return false;
      break;
    }
    default:
      if (!WholeNumberOf(AValue, number) || number < INT32_MIN) return false;
  }
  if (number > int64_t(UINT32_MAX)) return false;
  AResult = int32_t(uint32_t(uint64_t(number)));
  return true;
}

bool TSettingsStorage::Convert(const std::string& AName, const TMediumValue& AValue,
                               std::string& AResult) {
  switch (AValue.Form) {
    case TForm::mfUnknown:
      AResult = ReadString(AName);
      return true;
    case TForm::mfText:
      AResult.assign(AValue.Data);
      return true;
    case TForm::mfVariant:
      AResult = AValue.Variant->AsString();
      return true;
    default:
      return false;
  }
}

bool TSettingsStorage::Convert(const std::string& AName, const TMediumValue& AValue,
                               std::u16string& AResult) {
  switch (AValue.Form) {
    case TForm::mfUnknown:
      AResult = ReadWideString(AName);
      return true;
    case TForm::mfText:
      AResult = Utf8ToUtf16(AValue.Data);
      return true;
    case TForm::mfVariant:
      AResult = AValue.Variant->AsWideString();
      return true;
    default:
      return false;
  }
}

bool TSettingsStorage::Convert(const std::string& AName, const TMediumValue& AValue,
                               double& AResult) {
  uint64_t bits;
  switch (AValue.Form) {
    case TForm::mfUnknown:
      AResult = ReadFloat(AName);
      return true;
    case TForm::mfText:
      return TryStrToFloatAnySeparator(AValue.Data, AResult);
    case TForm::mfVariant:
      // A wide text takes either separator, as an 8-bit one does.
      if (AValue.Variant->VarType() == TVarType::varOleStr)
        return TryStrToFloatAnySeparator(AValue.Variant->AsString(), AResult);
      try {
        AResult = AValue.Variant->AsFloat();
        return true;
      } catch (const EVariantError&) {
        return false;
      }
    default:
      if (!EightBytes(AValue, bits)) return false;
      AResult = std::bit_cast<double>(bits);
      return true;
  }
}

bool TSettingsStorage::Convert(const std::string& AName, const TMediumValue& AValue,
                               int64_t& AResult) {
  if (!SupportsInt64()) RaiseNotSupported("Reading Int64", AName);
  uint64_t bits;
  switch (AValue.Form) {
    case TForm::mfUnknown:
      AResult = ReadInt64(AName);
      return true;
    case TForm::mfText:
      return TryStrToInt64(AValue.Data, AResult);
    case TForm::mfInt64:
      AResult = AValue.Number;
      return true;
    default:
      if (!EightBytes(AValue, bits)) return false;
      AResult = int64_t(bits);
      return true;
  }
}

std::string TSettingsStorage::StoredText(const std::string& AName, const TMediumValue& AValue) {
  switch (AValue.Form) {
    case TForm::mfMissing:
      return {};
    case TForm::mfUnknown:
      try {
        return ReadString(AName);
      } catch (const Exception&) {
        return {};
      }
    case TForm::mfText:
      return std::string(AValue.Data);
    case TForm::mfVariant:
      return AValue.Variant->AsString();
    case TForm::mfInt32:
    case TForm::mfInt64:
      return IntToStr(AValue.Number);
    default: {
      static const char kDigits[] = "0123456789abcdef";
      std::string hex;
      for (unsigned char c : AValue.Data) {
        if (!hex.empty()) hex += ',';
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
      }
      return "hex:" + hex;
    }
  }
}

// --- fallback reads ---------------------------------------------------------------------

namespace {
constexpr const char* kNoInteger = "is no integer";
constexpr const char* kNoText = "is no text";
constexpr const char* kNoNumber = "is no number";
constexpr const char* kNoInt64 = "is no 64-bit integer";
}  // namespace

namespace {
// A fallback read: `fallback` for a value that the medium lacks, and for one that `convert`
// cannot use, which `report` reports.
template <class T, class Convert, class Report>
T ReadWithFallback(const TMediumValue& stored, const T& fallback, Convert&& convert,
                   Report&& report) {
  if (!stored.Found()) return fallback;
  T value;
  if (convert(value)) return value;
  report();
  return fallback;
}
}  // namespace

int32_t TSettingsStorage::ReadInt(const std::string& AName, int32_t AFallback) {
  const TMediumValue stored = FindValue(AName);
  return ReadWithFallback(
      stored, AFallback, [&](int32_t& value) { return Convert(AName, stored, value); },
      [&] { Report(AName, StoredText(AName, stored), kNoInteger); });
}

std::string TSettingsStorage::ReadString(const std::string& AName, const std::string& AFallback) {
  const TMediumValue stored = FindValue(AName);
  return ReadWithFallback(
      stored, AFallback, [&](std::string& value) { return Convert(AName, stored, value); },
      [&] { Report(AName, StoredText(AName, stored), kNoText); });
}

std::u16string TSettingsStorage::ReadWideString(const std::string& AName,
                                                const std::u16string& AFallback) {
  const TMediumValue stored = FindValue(AName);
  return ReadWithFallback(
      stored, AFallback, [&](std::u16string& value) { return Convert(AName, stored, value); },
      [&] { Report(AName, StoredText(AName, stored), kNoText); });
}

double TSettingsStorage::ReadFloat(const std::string& AName, double AFallback) {
  const TMediumValue stored = FindValue(AName);
  return ReadWithFallback(
      stored, AFallback, [&](double& value) { return Convert(AName, stored, value); },
      [&] { Report(AName, StoredText(AName, stored), kNoNumber); });
}

int64_t TSettingsStorage::ReadInt64(const std::string& AName, int64_t AFallback) {
  const TMediumValue stored = FindValue(AName);
  return ReadWithFallback(
      stored, AFallback, [&](int64_t& value) { return Convert(AName, stored, value); },
      [&] { Report(AName, StoredText(AName, stored), kNoInt64); });
}

// --- places and reports -----------------------------------------------------------------

void TSettingsStorage::PositionOn(const TSettingsGroup& AGroup) {
  groupPath_ = AGroup.GetGroupPath();
  positioned_ = true;
}

std::string TSettingsStorage::PlaceOf(const std::string& AName) const {
  std::string medium = MediumName(groupPath_);
  if (medium.empty() && !positioned_) return {};
  std::string place = " (";
  if (!medium.empty()) place += "in " + medium + ", ";
  if (positioned_) place += "group " + groupPath_ + ", ";
  return place + "setting " + AName + ")";
}

void TSettingsStorage::Report(const std::string& AName, std::string AStoredText,
                              std::string AReason) {
  loadProblems_.push_back(TLoadProblem{MediumName(groupPath_), groupPath_, AName,
                                       std::move(AStoredText), std::move(AReason)});
  if (onLoadProblem_) onLoadProblem_(loadProblems_.back());
}

void TSettingsStorage::ReportLoadProblem(const std::string& ASetting, std::string AStoredText,
                                         std::string AReason) {
  Report(ASetting, std::move(AStoredText), std::move(AReason));
}

TSettingsStorage::TLoadRun::TLoadRun(TSettingsStorage& AStorage) : storage_(AStorage) {
  if (storage_.loadDepth_++ == 0) storage_.loadProblems_.clear();
}

TSettingsStorage::TLoadRun::~TLoadRun() {
  if (finished_) return;
  if (--storage_.loadDepth_ == 0) storage_.pendingChanges_.clear();
}

void TSettingsStorage::TLoadRun::Finish() {
  finished_ = true;
  if (--storage_.loadDepth_ > 0) return;
  auto pending = std::move(storage_.pendingChanges_);
  storage_.pendingChanges_.clear();
  for (auto& [group, names] : pending) group->NotifyChanged(names);
}

TSettingsStorage::TMemoryGuard::TMemoryGuard(TSettingsStorage& AStorage)
    : storage_(AStorage), saved_(std::make_unique<TMemory>(*AStorage.memory_)) {}

TSettingsStorage::TMemoryGuard::~TMemoryGuard() {
  if (saved_) storage_.memory_ = std::move(saved_);
}

void TSettingsStorage::TMemoryGuard::Commit() noexcept { saved_.reset(); }

void TSettingsStorage::ForgetValues() noexcept { memory_->Clear(); }

void TSettingsStorage::ForgetValues(const TSettingsGroup* AGroup) {
  if (!AGroup || !AGroup->GetParent()) return ForgetValues();
  memory_->ForgetBelow(AGroup->GetGroupPath());
}

TSettingsStorage::TGroupMemory* TSettingsStorage::MemoryOf(const TSettingsGroup& AGroup) {
  return &memory_->Of(groupPath_, AGroup.GetPropList());
}

void TSettingsStorage::RaiseUnrecognised(const TSettingsGroup& AGroup,
                                         const TPropInfo& AProp) const {
  throw ESettings("Unrecognised type: property " + AProp.Name() + " of class " +
                  AGroup.ClassName() + PlaceOf(AProp.Name()));
}

// --- loading and saving -----------------------------------------------------------------

void TSettingsStorage::CheckGroup(const TSettingsGroup* AGroup, const char* action) const {
  if (AGroup == nullptr)
    throw ESettings(ClassName() + " cannot " + action + " a null settings group object");
}

void TSettingsStorage::CheckReferenced() const {
  if (RefCount() == 0)
    throw ESettings(ClassName() +
                    " must be held through an interface reference while it "
                    "loads or saves");
}

TSettingsStorage::TChangeRecorder::TChangeRecorder(TSettingsStorage& AStorage,
                                                   TSettingsGroup& AGroup)
    : storage_(AStorage), group_(AGroup) {
  if (!AGroup.HasChangedHandlers() || AStorage.changeEventsMuted_) return;
  const TPropList& props = AGroup.GetPropList();
  before_.reserve(size_t(props.Count()));
  for (int i = 0; i < props.Count(); ++i) before_.push_back(GetPropValue(props[i], AGroup));
}

void TSettingsStorage::TChangeRecorder::Finish() {
  if (before_.empty()) return;
  const TPropList& props = group_.GetPropList();
  std::vector<std::string> changed;
  for (int i = 0; i < props.Count(); ++i)
    if (!SamePropValue(before_[size_t(i)], GetPropValue(props[i], group_)))
      changed.push_back(props[i].Name());
  if (!changed.empty()) storage_.pendingChanges_.emplace_back(&group_, std::move(changed));
}

void TSettingsStorage::Load(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  CheckReferenced();
  TLoadRun run(*this);
  PositionOn(*AGroup);
  AGroup->CaptureDefaults();
  IPtr<ISettingsStorage> self(this);
  TChangeRecorder changes(*this, *AGroup);
  AGroup->Loading(self);
  const TPropList& props = AGroup->GetPropList();
  TGroupMemory* memory = MemoryOf(*AGroup);
  for (int i = 0; i < props.Count(); ++i)
    if (!heldSettings_ || !heldSettings_(*AGroup, i))
      LoadProperty(*AGroup, props[i], props[i].Name(), memory, i);
  AGroup->Loaded(self);
  changes.Finish();
  run.Finish();
}

void TSettingsStorage::Save(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "save");
  CheckReferenced();
  PositionOn(*AGroup);
  AGroup->CaptureDefaults();
  IPtr<ISettingsStorage> self(this);
  AGroup->Saving(self);
  const TPropList& props = AGroup->GetPropList();
  TGroupMemory* memory = MemoryOf(*AGroup);
  for (int i = 0; i < props.Count(); ++i) {
    if (heldSettings_ && heldSettings_(*AGroup, i)) continue;
    if (saveFilter_ && !saveFilter_(*AGroup, props[i]))
      OmitProperty(*AGroup, props[i], memory, i);
    else
      SaveProperty(*AGroup, props[i], props[i].Name(), memory, i, false);
  }
  AGroup->Saved(self);
}

void TSettingsStorage::LoadAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  TLoadRun run(*this);
  Load(AGroup);
  const int count = AGroup->GetSubGroupCount();
  for (int i = 0; i < count; ++i) LoadAll(AGroup->GetSubGroups(i));
  run.Finish();
}

void TSettingsStorage::SaveAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "save");
  Save(AGroup);
  const int count = AGroup->GetSubGroupCount();
  for (int i = 0; i < count; ++i) SaveAll(AGroup->GetSubGroups(i));
}

void TSettingsStorage::DeleteAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "delete");
  ForgetValues(AGroup);
}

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

namespace {

// The range an ordinal of kind `kind` (a char, or an integer of the property's width) holds,
// as the 32-bit values a storage reads (an unsigned 32-bit value travels as its bit pattern,
// so every 32-bit value fits it).
bool OrdinalFits(const TPropInfo& prop, TTypeKind kind, int32_t value, std::string& reason) {
  int64_t low = INT32_MIN, high = INT32_MAX;
  switch (kind) {
    case TTypeKind::tkChar:
      low = 0, high = 255;
      break;
    case TTypeKind::tkWChar:
      low = 0, high = 65535;
      break;
    default:
      switch (prop.OrdType()) {
        case TOrdType::otSByte:
          low = -128, high = 127;
          break;
        case TOrdType::otUByte:
          low = 0, high = 255;
          break;
        case TOrdType::otSWord:
          low = -32768, high = 32767;
          break;
        case TOrdType::otUWord:
          low = 0, high = 65535;
          break;
        default:
          break;
      }
  }
  if (value >= low && value <= high) return true;
  reason = "is outside the range " + IntToStr(low) + " to " + IntToStr(high);
  return false;
}

std::string IdentifierList(const TEnumInfo& info) {
  std::string list;
  for (int i = 0; i < info.Count(); ++i) list += (i ? ", " : "") + info.GetEnumName(i);
  return list;
}

bool IsNamedKind(TTypeKind kind) {
  return kind == TTypeKind::tkEnumeration || kind == TTypeKind::tkSet;
}

// The value of an enumeration's or set's identifier text; false, with what is wrong with the
// text in `reason`, when it names no identifier.
bool ReadIdentifiers(const TEnumInfo& info, TTypeKind kind, const std::string& text, int32_t& value,
                     std::string& reason) {
  if (kind == TTypeKind::tkEnumeration) {
    value = info.GetEnumValue(text);
    if (value >= 0) return true;
    reason = "is neither an ordinal nor an identifier of " + IdentifierList(info);
    return false;
  }
  try {
    value = StringToSet(info, text);
    return true;
  } catch (const ESettings& e) {
    reason = "is neither a number nor a list of elements of " + IdentifierList(info) + " (" +
             e.Message() + ")";
    return false;
  }
}

}  // namespace

// --- stored forms: numbers and identifiers ---------------------------------------------

std::string TSettingsStorage::ReadOrdinal(const std::string& AName, const TMediumValue& AStored,
                                          const TPropInfo& AProp, TTypeKind AKind,
                                          int32_t& AValue) {
  if (!IsNamedKind(AKind)) {
    const bool cardinal = AKind == TTypeKind::tkInteger && AProp.OrdType() == TOrdType::otULong;
    if (!(cardinal ? ConvertCardinal(AName, AStored, AValue) : Convert(AName, AStored, AValue)))
      return kNoInteger;
    std::string reason;
    OrdinalFits(AProp, AKind, AValue, reason);
    return reason;
  }
  const TEnumInfo& info = *AProp.EnumType();
  std::string text, wrongText;
  bool number;
  if (useEnumNames_) {
    // The text first; a medium with number types of its own may hold a number instead.
    if (!Convert(AName, AStored, text))
      number = Convert(AName, AStored, AValue);
    else if (ReadIdentifiers(info, AKind, text, AValue, wrongText))
      return {};
    else
      number = TryStrToInt(text, AValue);
    if (!number) return wrongText.empty() ? kNoText : wrongText;
  } else if (!Convert(AName, AStored, AValue)) {
    if (!Convert(AName, AStored, text)) return kNoInteger;
    if (ReadIdentifiers(info, AKind, text, AValue, wrongText)) return {};
    return wrongText;
  }
  const int count = info.Count();
  if (AKind == TTypeKind::tkEnumeration && (AValue < 0 || AValue >= count))
    return "is no ordinal of " + IdentifierList(info) + " (0 to " + IntToStr(count - 1) + ")";
  if (AKind == TTypeKind::tkSet && count < 32 && (static_cast<uint32_t>(AValue) >> count) != 0)
    return "holds elements beyond the " + IntToStr(count) + " of the set (" + IdentifierList(info) +
           ")";
  return {};
}

void TSettingsStorage::WriteOrdinal(const std::string& AName, const TPropInfo& AProp,
                                    TTypeKind AKind, int32_t AValue) {
  if (!IsNamedKind(AKind)) return WriteInt(AName, AValue);
  const TEnumInfo& info = *AProp.EnumType();
  // The form of what the medium holds now: identifiers, a number, or neither (unusable).
  bool asText = useEnumNames_;
  if (const TMediumValue found = FindValue(AName);
      found.Found() && found.Form != TMediumValue::TForm::mfUnknown) {
    std::string text, wrong;
    int32_t stored;
    if (!Convert(AName, found, text) || TryStrToInt(text, stored))
      asText = false;
    else if (ReadIdentifiers(info, AKind, text, stored, wrong))
      asText = true;
  }
  if (!asText) return WriteInt(AName, AValue);
  WriteString(AName, AKind == TTypeKind::tkEnumeration ? info.GetEnumName(AValue)
                                                       : SetToString(info, AValue));
}

// --- merging: what a save writes -----------------------------------------------------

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

// The fingerprint of a whole list: its length and each element's, mixed in order.
uint64_t ListFingerprint(const std::vector<TListItem>& items) {
  uint64_t mixed = items.size();
  for (const TListItem& item : items) {
    const uint64_t one = std::visit([](const auto& v) { return Fingerprint(v); }, item);
    mixed = HashBytes(&one, sizeof one) ^ (mixed * 1099511628211ull);
  }
  return mixed;
}

// The fingerprint of a stored value that is unusable for its setting, taken from its text;
// told apart from the fingerprints of usable values of the same text.
uint64_t UnusablePrint(const std::string& text) {
  return HashBytes(text.data(), text.size()) ^ 0x5bd1e9955bd1e995ull;
}

// The fingerprint of the value the property holds in the group, as the memory keeps it.
uint64_t PrintOf(const TPropInfo& prop, const TSettingsGroup& group) {
  return std::visit(
      [](const auto& value) -> uint64_t {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::vector<TListItem>>)
          return ListFingerprint(value);
        else if constexpr (std::is_same_v<T, std::monostate>)
          return 0;
        else
          return Fingerprint(value);
      },
      GetPropValue(prop, group));
}

// Whether setting a read value and getting it back may give another value: short strings
// are cut, floats of another width rounded.
bool MayChangeOnSet(const TPropInfo& prop) {
  return prop.Kind() == TTypeKind::tkString ||
         (prop.Kind() == TTypeKind::tkFloat && prop.FloatType() != TFloatType::ftDouble);
}

}  // namespace

std::optional<TPropValue> TSettingsStorage::ReferenceOf(const TSettingsGroup& AGroup, int AIndex) {
  if (referenceValues_) return referenceValues_(AGroup, AIndex);
  // Load and Save capture the defaults before any setting is read or written.
  TSettingsGroup::TDefaults& defaults = const_cast<TSettingsGroup&>(AGroup).Defaults();
  if (&defaults.Props() != &AGroup.GetPropList() || AIndex >= defaults.Props().Count()) return {};
  return defaults.Value(AIndex);
}

void TSettingsStorage::ApplyReference(TSettingsGroup& AGroup, const TPropInfo& AProp, int AIndex) {
  if (std::optional<TPropValue> reference = ReferenceOf(AGroup, AIndex))
    detail::AssignPropValue(AProp, AGroup, *reference);
}

bool TSettingsStorage::OmitsValue(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                  int AIndex) {
  if (!omitReferenceValues_) return false;
  std::optional<TPropValue> reference = ReferenceOf(AGroup, AIndex);
  return reference && SamePropValue(GetPropValue(AProp, AGroup), *reference);
}

void TSettingsStorage::LoadProperty(TSettingsGroup& AGroup, const TPropInfo& AProp,
                                    const std::string& name, TGroupMemory* AMemory, int AIndex) {
  const TTypeKind kind = AProp.Kind();
  if (kind == TTypeKind::tkClass) return;
  if (!IsStorableKind(kind)) RaiseUnrecognised(AGroup, AProp);
  if (kind == TTypeKind::tkList) {
    LoadList(&AGroup, AProp, AMemory, AIndex, true);
    return;
  }
  if (AMemory) AMemory->Forget(AIndex);
  const TMediumValue stored = FindValue(name);
  TStoredRead read;
  if (stored.Found())
    read = ReadStored(&AGroup, AProp, name, stored, AIndex);
  else
    ApplyReference(AGroup, AProp, AIndex);
  // A storage that cannot tell what its medium holds remembers nothing and writes all.
  if (!AMemory || stored.Form == TMediumValue::TForm::mfUnknown) return;
  // Most often the setting holds just what the medium held.
  if (read.Usable && !MayChangeOnSet(AProp)) return AMemory->RememberStored(AIndex, *read.Print);
  AMemory->Remember(AIndex, PrintOf(AProp, AGroup), read.Print);
}

std::optional<uint64_t> TSettingsStorage::StoredPrint(const TPropInfo& AProp,
                                                      const std::string& AName) {
  if (AProp.Kind() == TTypeKind::tkList) return LoadList(nullptr, AProp, nullptr, -1, false);
  const TMediumValue stored = FindValue(AName);
  if (!stored.Found()) return std::nullopt;
  return ReadStored(nullptr, AProp, AName, stored, -1).Print;
}

TSettingsStorage::TStoredRead TSettingsStorage::ReadStored(TSettingsGroup* AGroup,
                                                           const TPropInfo& AProp,
                                                           const std::string& name,
                                                           const TMediumValue& stored, int AIndex) {
  const TTypeKind kind = AProp.Kind();
  // Reports the stored value as unusable and gives the property its reference value.
  auto unusable = [&](std::string reason) {
    std::string text = StoredText(name, stored);
    const uint64_t print = UnusablePrint(text);
    if (AGroup) {
      Report(name, std::move(text), std::move(reason));
      ApplyReference(*AGroup, AProp, AIndex);
    }
    return TStoredRead{print, false};
  };
  uint64_t fingerprint = 0;
  switch (kind) {
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar: {
      int32_t value;
      if (std::string reason = ReadOrdinal(name, stored, AProp, kind, value); !reason.empty())
        return unusable(std::move(reason));
      if (AGroup) AProp.SetOrd(*AGroup, value);
      fingerprint = Fingerprint(value);
      break;
    }
    case TTypeKind::tkFloat: {
      double value;
      if (!Convert(name, stored, value)) return unusable(kNoNumber);
      if (AProp.FloatType() == TFloatType::ftSingle && std::isfinite(value) &&
          (value > FLT_MAX || value < -FLT_MAX))
        return unusable("is outside the range of a single-precision float");
      if (AGroup) AProp.SetFloat(*AGroup, value);
      fingerprint = Fingerprint(value);
      break;
    }
    case TTypeKind::tkString:
    case TTypeKind::tkLString: {
      std::string value;
      if (!Convert(name, stored, value)) return unusable(kNoText);
      fingerprint = Fingerprint(value);
      if (AGroup) AProp.SetString(*AGroup, value);
      break;
    }
    case TTypeKind::tkWString: {
      std::u16string value;
      if (!Convert(name, stored, value)) return unusable(kNoText);
      fingerprint = Fingerprint(value);
      if (AGroup) AProp.SetWideString(*AGroup, value);
      break;
    }
    case TTypeKind::tkInt64: {
      int64_t value;
      if (!Convert(name, stored, value)) return unusable(kNoInt64);
      if (AGroup) AProp.SetInt64(*AGroup, value);
      fingerprint = Fingerprint(value);
      break;
    }
    default:
      RaiseUnrecognised(*AGroup, AProp);
  }
  // A value that breaks the rule the property was published with is unusable too. The
  // property's setter ran since the lookup, so its text is looked up again.
  if (AGroup && AProp.Rule()) {
    if (std::string wrong = AProp.CheckValue(GetPropValue(AProp, *AGroup)); !wrong.empty()) {
      Report(name, StoredText(name), std::move(wrong));
      ApplyReference(*AGroup, AProp, AIndex);
      return TStoredRead{fingerprint, false};
    }
  }
  return TStoredRead{fingerprint, true};
}

bool TSettingsStorage::PropertyStored(const TPropInfo& AProp, const std::string& AName) {
  if (AProp.Kind() != TTypeKind::tkList) return FindValue(AName).Found();
  return FindValue(ItemName(AProp.Name(), 1)).Found() || FindValue(AProp.Name()).Found();
}

template <class Store>
void TSettingsStorage::SaveMerged(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                  const std::string& name, TGroupMemory* AMemory, int AIndex,
                                  bool AForce, uint64_t print, Store&& store) {
  if (!AForce && AMemory && AMemory->Synced(AIndex) && AMemory->Value(AIndex) == print) {
    // Unchanged since this storage's last load or save: what the medium holds now stays,
    // unless the medium lacks it and lacked it then too.
    if (!PropertyStored(AProp, name)) {
      if (AMemory->Held(AIndex) || OmitsValue(AGroup, AProp, AIndex)) return;
      store();
      AMemory->RememberStored(AIndex, print);
      return;
    }
    // A reference value stored earlier goes, unless another process changed it since.
    if (!omitReferenceValues_ || !AMemory->Held(AIndex) || AMemory->Medium(AIndex) != print ||
        !OmitsValue(AGroup, AProp, AIndex) || StoredPrint(AProp, name) != print)
      return;
    EraseProperty(AGroup, AProp, name);
    AMemory->Remember(AIndex, print, std::nullopt);
    return;
  }
  // Changed by this tree since, or not remembered (a group neither loaded nor saved).
  if (omitReferenceValues_ && OmitsValue(AGroup, AProp, AIndex)) {
    if (PropertyStored(AProp, name)) EraseProperty(AGroup, AProp, name);
    if (AMemory) AMemory->Remember(AIndex, print, std::nullopt);
    return;
  }
  store();
  if (AMemory) AMemory->RememberStored(AIndex, print);
}

void TSettingsStorage::SaveProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                    const std::string& name, TGroupMemory* AMemory, int AIndex,
                                    bool AForce) {
  // Each kind's value is taken once, for its fingerprint and for the write.
  auto merge = [&](uint64_t print, auto&& store) {
    SaveMerged(AGroup, AProp, name, AMemory, AIndex, AForce, print, store);
  };
  switch (const TTypeKind kind = AProp.Kind()) {
    case TTypeKind::tkClass:
      return;
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet: {
      const int32_t value = AProp.GetOrd(AGroup);
      return merge(Fingerprint(value), [&] { WriteOrdinal(name, AProp, kind, value); });
    }
    case TTypeKind::tkFloat: {
      const double value = AProp.GetFloat(AGroup);
      return merge(Fingerprint(value), [&] { WriteFloat(name, value); });
    }
    case TTypeKind::tkString:
    case TTypeKind::tkLString: {
      const std::string value = AProp.GetString(AGroup);
      return merge(Fingerprint(value), [&] { WriteString(name, value); });
    }
    case TTypeKind::tkWString: {
      const std::u16string value = AProp.GetWideString(AGroup);
      return merge(Fingerprint(value), [&] { WriteWideString(name, value); });
    }
    case TTypeKind::tkInt64: {
      const int64_t value = AProp.GetInt64(AGroup);
      return merge(Fingerprint(value), [&] { WriteInt64(name, value); });
    }
    case TTypeKind::tkList: {
      const std::vector<TListItem> items = AProp.GetItems(AGroup);
      return merge(ListFingerprint(items), [&] { StoreList(AGroup, AProp, items); });
    }
    default:
      RaiseUnrecognised(AGroup, AProp);
  }
}

void TSettingsStorage::LoadAbsent(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  TLoadRun run(*this);
  // The storage stays positioned where it was: the group has no place to act on.
  struct TKeepPosition {
    TSettingsStorage& storage;
    std::string path = storage.groupPath_;
    bool positioned = storage.positioned_;
    ~TKeepPosition() {
      storage.groupPath_ = std::move(path);
      storage.positioned_ = positioned;
    }
  } keep{*this};
  PositionOn(*AGroup);
  AGroup->CaptureDefaults();
  TChangeRecorder changes(*this, *AGroup);
  const TPropList& props = AGroup->GetPropList();
  TGroupMemory* memory = MemoryOf(*AGroup);
  for (int i = 0; i < props.Count(); ++i) {
    if (!IsStorableKind(props[i].Kind())) continue;
    ApplyReference(*AGroup, props[i], i);
    memory->Remember(i, PrintOf(props[i], *AGroup), std::nullopt);
  }
  changes.Finish();
  run.Finish();
}

void TSettingsStorage::RewriteAtNextSave(const std::string& AGroupPath, std::string_view ASetting) {
  TGroupMemory* memory = memory_->Find(AGroupPath);
  if (!memory) return;  // not remembered: the next save writes the whole group anyway
  int index = memory->Props->IndexOf(ASetting);
  if (index < 0) {
    // An element Name3 of a list names the list Name.
    const size_t digits = ASetting.find_last_not_of("0123456789") + 1;
    index = memory->Props->IndexOf(ASetting.substr(0, digits));
    if (index < 0 || (*memory->Props)[index].Kind() != TTypeKind::tkList) return;
  }
  memory->Forget(index);
}

bool TSettingsStorage::ChangedSinceSync(const TSettingsGroup& AGroup, int AIndex) {
  const TPropList& props = AGroup.GetPropList();
  TGroupMemory* memory = memory_->Find(AGroup.GetGroupPath(), props);
  return memory && memory->Synced(AIndex) &&
         memory->Value(AIndex) != PrintOf(props[AIndex], AGroup);
}

std::optional<uint64_t> TSettingsStorage::MediumAtSync(const TSettingsGroup& AGroup, int AIndex) {
  TGroupMemory* memory = memory_->Find(AGroup.GetGroupPath(), AGroup.GetPropList());
  if (!memory || !memory->Synced(AIndex) || !memory->Held(AIndex)) return std::nullopt;
  return memory->Medium(AIndex);
}

std::optional<uint64_t> TSettingsStorage::ValueAtSync(const TSettingsGroup& AGroup, int AIndex) {
  TGroupMemory* memory = memory_->Find(AGroup.GetGroupPath(), AGroup.GetPropList());
  if (!memory || !memory->Synced(AIndex)) return std::nullopt;
  return memory->Value(AIndex);
}

void TSettingsStorage::ReadValue(TSettingsGroup* AGroup, const std::string& AName) {
  CheckGroup(AGroup, "read");
  const TPropInfo& prop = FindProp(*AGroup, AName);
  const int index = AGroup->GetPropList().IndexOf(AName);
  LoadProperty(*AGroup, prop, AName, positioned_ ? MemoryOf(*AGroup) : nullptr, index);
}

void TSettingsStorage::WriteValue(TSettingsGroup* AGroup, const std::string& AName) {
  CheckGroup(AGroup, "write");
  const TPropInfo& prop = FindProp(*AGroup, AName);
  const int index = AGroup->GetPropList().IndexOf(AName);
  SaveProperty(*AGroup, prop, AName, positioned_ ? MemoryOf(*AGroup) : nullptr, index, true);
}

// --- list properties --------------------------------------------------------------------

std::optional<TListItem> TSettingsStorage::ReadItem(const std::string& AName,
                                                    const TPropInfo& AList, bool AReport) {
  const TMediumValue stored = FindValue(AName);
  auto unusable = [&](std::string reason) -> std::optional<TListItem> {
    if (AReport) Report(AName, StoredText(AName, stored), std::move(reason));
    return std::nullopt;
  };
  // An element is read by the name the medium lists it under.
  auto read = [&](auto value, const char* reason) -> std::optional<TListItem> {
    if (stored.Found() && Convert(AName, stored, value)) return value;
    return unusable(reason);
  };
  switch (AList.ElementKind()) {
    case TTypeKind::tkFloat:
      return read(double(), kNoNumber);
    case TTypeKind::tkLString:
      return read(std::string(), kNoText);
    case TTypeKind::tkWString:
      return read(std::u16string(), kNoText);
    case TTypeKind::tkInt64:
      return read(int64_t(), kNoInt64);
    default: {
      int32_t value;
      std::string reason = stored.Found()
                               ? ReadOrdinal(AName, stored, AList, AList.ElementKind(), value)
                               : kNoInteger;
      if (!reason.empty()) return unusable(std::move(reason));
      return value;
    }
  }
}

void TSettingsStorage::WriteItem(const std::string& AName, const TPropInfo& AList,
                                 const TListItem& AItem) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int32_t>) {
          WriteOrdinal(AName, AList, AList.ElementKind(), value);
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

std::optional<uint64_t> TSettingsStorage::LoadList(TSettingsGroup* AGroup, const TPropInfo& AProp,
                                                   TGroupMemory* AMemory, int AIndex, bool AApply) {
  if (AMemory) AMemory->Forget(AIndex);
  TStringList stored;
  GetSettingNames(stored);
  std::unordered_set<std::string> names;
  for (int i = 0; i < stored.Count(); ++i) names.insert(FoldAscii(stored[i]));
  // What the property holds after the load, and what the medium held.
  auto remember = [&](std::optional<uint64_t> medium) {
    if (AMemory) AMemory->Remember(AIndex, PrintOf(AProp, *AGroup), medium);
    return medium;
  };
  // Without a first value only the empty-list mark makes the list empty: a medium that
  // holds neither never held the list (an older file, another copy's new group).
  if (!names.contains(FoldAscii(ItemName(AProp.Name(), 1))) &&
      !names.contains(FoldAscii(AProp.Name()))) {
    if (!AApply) return std::nullopt;
    ApplyReference(*AGroup, AProp, AIndex);
    return remember(std::nullopt);
  }
  std::vector<TListItem> items;
  // An unusable element makes the whole list unusable: its fingerprint is taken from the
  // stored texts, and the list gets its reference value.
  auto unusable = [&]() -> std::optional<uint64_t> {
    std::string texts = StoredText(AProp.Name());
    for (size_t n = 1; names.contains(FoldAscii(ItemName(AProp.Name(), n))); ++n)
      texts += '\n' + StoredText(ItemName(AProp.Name(), n));
    const uint64_t print = UnusablePrint(texts);
    if (!AApply) return print;
    ApplyReference(*AGroup, AProp, AIndex);
    return remember(print);
  };
  for (size_t n = 1;; ++n) {
    std::string name = ItemName(AProp.Name(), n);
    if (!names.contains(FoldAscii(name))) break;
    std::optional<TListItem> item = ReadItem(name, AProp, AApply);
    if (!item) return unusable();  // reported
    if (std::string wrong = AProp.CheckValue(ItemValue(*item)); !wrong.empty()) {
      if (AApply) Report(name, StoredText(name), std::move(wrong));
      return unusable();
    }
    items.push_back(std::move(*item));
  }
  const uint64_t fingerprint = ListFingerprint(items);
  if (!AApply) return fingerprint;
  AProp.SetItems(*AGroup, std::move(items));
  return remember(fingerprint);
}

void TSettingsStorage::StoreList(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                 const std::vector<TListItem>& items) {
  for (size_t i = 0; i < items.size(); ++i)
    WriteItem(ItemName(AProp.Name(), i + 1), AProp, items[i]);
  if (items.empty()) WriteString(AProp.Name(), "");
  // Higher numbers left from a longer list go, and the mark of an empty one; a setting the
  // group publishes under such a name is not part of the list.
  TStringList stored;
  GetSettingNames(stored);
  std::vector<std::string> gone;
  for (int i = 0; i < stored.Count(); ++i) {
    const std::string& name = stored[i];
    const int64_t number = ListNumber(name, AProp.Name());
    const bool staleMark = !items.empty() && SameText(name, AProp.Name());
    if (staleMark || (number > int64_t(items.size()) && AGroup.GetPropList().Find(name) == nullptr))
      gone.push_back(name);
  }
  if (!gone.empty()) DeleteSettings(gone);
}

void TSettingsStorage::EraseProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                     const std::string& AName) {
  if (AProp.Kind() != TTypeKind::tkList) {
    if (FindValue(AName).Found()) DeleteSetting(AName);
    return;
  }
  TStringList stored;
  GetSettingNames(stored);
  std::vector<std::string> gone;
  for (int i = 0; i < stored.Count(); ++i) {
    const std::string& name = stored[i];
    if (SameText(name, AProp.Name()) ||
        (ListNumber(name, AProp.Name()) > 0 && AGroup.GetPropList().Find(name) == nullptr))
      gone.push_back(name);
  }
  if (!gone.empty()) DeleteSettings(gone);
}

void TSettingsStorage::OmitProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                                    TGroupMemory* AMemory, int AIndex) {
  if (AMemory) AMemory->Forget(AIndex);
  EraseProperty(AGroup, AProp, AProp.Name());
}

}  // namespace nw
