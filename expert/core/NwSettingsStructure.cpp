#include "NwSettingsStructure.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace nw {

// ---- free functions ---------------------------------------------------------------------

std::string GetTypeName(TPropType type) {
  switch (type) {
    case TPropType::ptUnknown:
      return "Unknown";
    case TPropType::ptByte:
      return "Byte";
    case TPropType::ptWord:
      return "Word";
    case TPropType::ptInteger:
      return "Integer";
    case TPropType::ptCardinal:
      return "Cardinal";
    case TPropType::ptInt64:
      return "Int64";
    case TPropType::ptDouble:
      return "Double";
    case TPropType::ptChar:
      return "Char";
    case TPropType::ptPChar:
      return "PChar";
    case TPropType::ptString:
      return "String";
    case TPropType::ptWideString:
      return "WideString";
    case TPropType::ptBoolean:
      return "Boolean";
    case TPropType::ptEnum:
      return "Enum";
  }
  return "Unknown";  // only for a value cast from outside the enumeration
}

namespace {

bool IsAsciiLetter(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }
bool IsIdentifierChar(unsigned char c) noexcept {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_';
}

}  // namespace

namespace {

// Appends SystemNameFrom(text) to `out`.
void AppendSystemName(std::string& out, std::string_view text) {
  bool raiseNext = true;
  for (unsigned char c : text) {
    if (!IsIdentifierChar(c)) {
      raiseNext = true;
      continue;
    }
    if (raiseNext && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    out += static_cast<char>(c);
    raiseNext = false;
  }
}

}  // namespace

std::string SystemNameFrom(std::string_view text) {
  std::string result;
  AppendSystemName(result, text);
  return result;
}

bool IsPascalIdentifier(std::string_view text) {
  if (text.empty()) return false;
  unsigned char first = static_cast<unsigned char>(text.front());
  if (!IsAsciiLetter(first) && first != '_') return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return IsIdentifierChar(static_cast<unsigned char>(c)); });
}

bool IsPascalReservedWord(std::string_view text) {
  // The language's reserved words, and the visibility words that are reserved inside a
  // class declaration, where generated properties stand.
  // clang-format off
  static constexpr std::string_view kWords[] = {
      "and",        "array",          "as",             "asm",           "automated",
      "begin",      "case",           "class",          "const",         "constructor",
      "destructor", "dispinterface",  "div",            "do",            "downto",
      "else",       "end",            "except",         "exports",       "file",
      "finalization", "finally",      "for",            "function",      "goto",
      "if",         "implementation", "in",             "inherited",     "initialization",
      "inline",     "interface",      "is",             "label",         "library",
      "mod",        "nil",            "not",            "object",        "of",
      "or",         "out",            "packed",         "private",       "procedure",
      "program",    "property",       "protected",      "public",        "published",
      "raise",      "record",         "repeat",         "resourcestring", "set",
      "shl",        "shr",            "strict",         "string",        "then",
      "threadvar",  "to",             "try",            "type",          "unit",
      "until",      "uses",           "var",            "while",         "with",
      "xor"};
  // clang-format on
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](std::string_view word) { return SameTextAscii(word, text); });
}

std::string PascalIdentifier(std::string_view name) {
  std::string result = IsPascalReservedWord(name) ? "&" : "";
  result += name;
  return result;
}

std::string PascalStringLiteral(std::string_view text) {
  // The literal's pieces: quoted runs of at most kMaxRun characters of text, and #nn codes.
  constexpr size_t kMaxLiteral = 255;
  constexpr size_t kMaxRun = 120;  // doubled apostrophes and quotes keep it under 255
  std::vector<std::string> pieces;
  bool quoted = false;  // the last piece is an open '...' run
  size_t runLength = 0;
  for (char c : text) {
    unsigned char code = static_cast<unsigned char>(c);
    if (code < 32) {
      if (quoted) pieces.back() += '\'';
      quoted = false;
      pieces.push_back('#' + std::to_string(code));
      continue;
    }
    if (quoted && runLength == kMaxRun) {
      pieces.back() += '\'';
      quoted = false;
    }
    if (!quoted) {
      pieces.emplace_back("'");
      runLength = 0;
    }
    quoted = true;
    pieces.back() += c;
    if (c == '\'') pieces.back() += '\'';
    ++runLength;
  }
  if (quoted) pieces.back() += '\'';
  if (pieces.empty()) return "''";
  // Pieces side by side make one literal; Delphi takes at most 255 characters in one, so
  // longer texts are literals of at most that length joined with "+". Two quoted runs
  // never stand side by side, where '' would read as an apostrophe.
  std::string result;
  size_t literalLength = 0;
  for (const std::string& piece : pieces) {
    const bool runAfterRun = !result.empty() && result.back() == '\'' && piece.front() == '\'';
    if (runAfterRun || (literalLength > 0 && literalLength + piece.size() > kMaxLiteral)) {
      result += " + ";
      literalLength = 0;
    }
    result += piece;
    literalLength += piece.size();
  }
  return result;
}

// ---- structure model --------------------------------------------------------------------

void TSettNode::SetName(std::string_view name) { name_ = name; }

TSettNodes::~TSettNodes() { nodes_.Clear(); }

TSettNode* TSettNodes::GetElems(int index) const {
  return static_cast<TSettNode*>(nodes_.GetItem(index));
}

int TSettNodes::IndexOf(std::string_view name) const {
  for (int i = nodes_.GetCount() - 1; i >= 0; --i)
    if (GetElems(i)->Name() == name) return i;
  return -1;
}

int TSettNodes::Remove(TSettNode* node) { return nodes_.Remove(node); }

TSettNode* TSettNodes::Append(std::unique_ptr<TSettNode> node) {
  nodes_.Add(node.get());
  return node.release();
}

TSettNode* TSettNodes::InsertAt(int index, std::unique_ptr<TSettNode> node) {
  nodes_.Insert(index, node.get());
  return node.release();
}

TSetting* TSettings::New(std::string_view name) { return Insert(Count(), name); }

TSetting* TSettings::Insert(int index, std::string_view name) {
  auto setting = std::make_unique<TSetting>(this);
  setting->SetName(name);
  setting->SetPropType(TPropType::ptString);
  return static_cast<TSetting*>(InsertAt(index, std::move(setting)));
}

// ---- list settings --------------------------------------------------------------------

namespace {

// The prefix and number of a numbered name ("File12": "File", 12); number 0 for a name
// that does not end in a number without leading zero, or is nothing but a number.
std::pair<std::string_view, int> SplitNumber(std::string_view name) {
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  if (digits == 0 || digits == name.size() || name[digits] == '0' || name.size() - digits > 9)
    return {name, 0};
  int number = 0;
  for (char c : name.substr(digits)) number = number * 10 + (c - '0');
  return {name.substr(0, digits), number};
}

// The place of `setting` in `settings`, or -1.
int PositionOf(const TSettings& settings, const TSetting* setting) {
  for (int i = 0; i < settings.Count(); ++i)
    if (settings.GetElems(i) == setting) return i;
  return -1;
}

}  // namespace

std::vector<TSetting*> NumberedRun(const TSettings& settings, const TSetting& setting) {
  if (setting.IsList()) return {};
  const auto [prefix, number] = SplitNumber(setting.Name());
  if (number == 0) return {};
  // Number -> setting, for the settings with this prefix; a prefix that names a setting
  // of its own makes no run.
  std::vector<TSetting*> byNumber;
  for (int i = 0; i < settings.Count(); ++i) {
    TSetting* candidate = settings.GetElems(i);
    if (SameTextAscii(candidate->Name(), prefix)) return {};
    const auto [otherPrefix, otherNumber] = SplitNumber(candidate->Name());
    if (otherNumber == 0 || candidate->IsList() || !SameTextAscii(otherPrefix, prefix)) continue;
    if (byNumber.size() < size_t(otherNumber)) byNumber.resize(size_t(otherNumber), nullptr);
    if (byNumber[size_t(otherNumber) - 1] != nullptr) return {};  // File1 and file1
    byNumber[size_t(otherNumber) - 1] = candidate;
  }
  // Every number from 1 up must be there, all of one type: a number beyond a gap or of
  // another type would clash with the list's own values.
  for (TSetting* member : byNumber)
    if (member == nullptr || member->PropType() != byNumber[0]->PropType()) return {};
  if (byNumber.size() < 2) return {};
  return byNumber;
}

TSetting* MakeListSetting(TSettings& settings, TSetting& setting) {
  std::vector<TSetting*> run = NumberedRun(settings, setting);
  if (run.empty()) return nullptr;
  // The run's first setting in list order takes the list's place.
  TSetting* first = *std::min_element(run.begin(), run.end(), [&](TSetting* a, TSetting* b) {
    return PositionOf(settings, a) < PositionOf(settings, b);
  });
  std::vector<std::optional<std::string>> values;
  for (TSetting* member : run) values.push_back(member->SourceValue());
  // The list says what its first element said (File1's comment), else what any said.
  std::string description = first->Description();
  for (TSetting* member : run)
    if (description.empty()) description = member->Description();
  first->SetDescription(std::move(description));
  const std::string prefix(SplitNumber(run[0]->Name()).first);
  for (TSetting* member : run) {
    if (member == first) continue;
    settings.Remove(member);
    delete member;
  }
  first->SetName(prefix);
  first->SetSourceValue(std::nullopt);
  first->SetList(std::move(values));
  return first;
}

TSetting* SplitListSetting(TSettings& settings, TSetting& list) {
  std::vector<std::optional<std::string>> values = list.ListValues();
  if (values.empty()) values.emplace_back();
  const std::string name = list.Name();
  const int at = PositionOf(settings, &list);
  list.SetSingle();
  list.SetName(name + "1");
  list.SetSourceValue(values[0]);
  for (size_t i = 1; i < values.size(); ++i) {
    TSetting* element = settings.Insert(at + int(i), name + std::to_string(i + 1));
    element->SetPropType(list.PropType());
    element->SetSourceValue(values[i]);
  }
  return &list;
}

int MakeListSettings(TStructureGenerator& generator) {
  int made = 0;
  for (int t = 0; t < generator.GroupTypeCount(); ++t) {
    TSettings& settings = generator.GetGroupTypes(t)->Settings();
    for (int i = 0; i < settings.Count(); ++i)
      if (MakeListSetting(settings, *settings.GetElems(i))) ++made;
  }
  return made;
}

std::string SettingTypeText(const TSetting& setting) {
  return GetTypeName(setting.PropType()) + (setting.IsList() ? " list" : "");
}

TGroupLink* TGroupLinks::New(std::string_view name, std::string_view path, TGroupType* groupType) {
  auto link = std::make_unique<TGroupLink>(this);
  link->SetName(name);
  link->SetPath(path);
  link->SetGroupType(groupType);
  return static_cast<TGroupLink*>(Append(std::move(link)));
}

void TGroupType::SetName(std::string_view name) {
  const std::string oldName = std::exchange(name_, std::string(name));
  if (generator_ != nullptr) generator_->GroupTypeRenamed(*this, oldName);
}

// ---- structure generator ----------------------------------------------------------------

TStructureGenerator::TStructureGenerator() : root_(std::make_unique<TGroupLink>(nullptr)) {}

TStructureGenerator::~TStructureGenerator() {
  root_.reset();
  ClearGroupTypes();
}

void TStructureGenerator::ClearGroupTypes() {
  groupTypes_.Clear();
  typeNames_.Clear();
  firstFreeNumber_.clear();
}

void TStructureGenerator::GroupTypeRenamed(const TGroupType& type, const std::string& oldName) {
  typeNames_.Remove(TNameIndex::HashOf(oldName), type.position_);
  typeNames_.Add(TNameIndex::HashOf(type.Name()), type.position_);
  firstFreeNumber_.clear();
}

bool TStructureGenerator::TypeNameTaken(std::string_view name) const {
  return typeNames_.Any(TNameIndex::HashOf(name), [&](uint32_t position) {
    return GetGroupTypes(int(position))->Name() == name;
  }) >= 0;
}

void TStructureGenerator::BuildStructure() {
  root_->SetGroupType(nullptr);  // its type is about to go with the others
  ClearGroupTypes();
  notices_.clear();
  root_->SetName("Settings");
  TGroupType* rootType = MakeGroupType(TypeNameFrom(""));
  root_->SetGroupType(rootType);
  source_.Clear();
  sourceLevels_.assign(1, TSourceLevel{});
  ReadSource(source_);
  PopGroupType(*rootType);
}

// ---- the walk's operations, answered from the source tree ---------------------------

void TStructureGenerator::PathEnter(const std::string& name) {
  if (sourceLevels_.size() > size_t(kMaxGroupDepth))
    throw Exception(source_.SourceName() + " nests groups deeper than " + IntToStr(kMaxGroupDepth) +
                    " levels");
  TSourceLevel& level = sourceLevels_.back();
  TSourceLevel entered{.group = TSourceTree::kNone};
  if (level.group != TSourceTree::kNone) {
    // A build enters the sub-groups in link order, so the next one is what it enters.
    uint32_t child = level.nextGroup;
    if (child != TSourceTree::kNone && source_.GroupName(child) == name)
      level.nextGroup = source_.NextGroup(child);
    else
      child = source_.FindGroup(level.group, name);
    if (child != TSourceTree::kNone) entered.group = source_.Contents(child);
  }
  if (entered.group != TSourceTree::kNone) entered.nextGroup = source_.FirstGroup(entered.group);
  sourceLevels_.push_back(entered);
}

void TStructureGenerator::PathExit() {
  if (sourceLevels_.size() > 1) sourceLevels_.pop_back();
}

void TStructureGenerator::PopGroupLinks(TGroupLinks& links) {
  TSourceLevel& level = sourceLevels_.back();
  if (level.group == TSourceTree::kNone) return;
  level.nextGroup = source_.FirstGroup(level.group);
  for (uint32_t group = level.nextGroup; group != TSourceTree::kNone;
       group = source_.NextGroup(group))
    MakeGroupLink(source_.GroupName(group), links);
}

void TStructureGenerator::PopSettings(TSettings& settings) {
  const uint32_t current = sourceLevels_.back().group;
  if (current == TSourceTree::kNone) return;
  for (uint32_t value = source_.FirstValue(current); value != TSourceTree::kNone;
       value = source_.NextValue(value)) {
    TSetting* setting = settings.New(source_.ValueName(value));
    setting->SetPropType(source_.ValueType(value));
    if (const std::optional<std::string_view> text = source_.ValueText(value))
      setting->SetSourceValue(std::string(*text));
    if (const std::string_view description = source_.ValueDescription(value); !description.empty())
      setting->SetDescription(std::string(description));
  }
}

namespace {

// The Object Pascal names of a storage: its class and the units it needs.
struct TPascalStorage {
  const char* className;
  const char* uses;
};

TPascalStorage PascalStorageOf(TStorageKind kind) {
  switch (kind) {
    case TStorageKind::skIni:
      return {"TIniSettingsStorage", "NwSettingsIni"};
    case TStorageKind::skXml:
      return {"TXMLSettingsStorage", "NwSettingsMyXML, MyXML"};
    case TStorageKind::skRegistry:
      return {"TRegSettingsStorage", "NwSettingsReg, Windows"};
    case TStorageKind::skNone:
      break;
  }
  return {"", ""};
}

}  // namespace

std::string TStructureGenerator::StorageClass() {
  return PascalStorageOf(StorageSource().Kind).className;
}

// The root key's name stands bare: it is the identifier of the predefined key's constant.
std::string TStructureGenerator::StorageConstructionCode() {
  const TStorageSource storage = StorageSource();
  switch (storage.Kind) {
    case TStorageKind::skIni:
      return "TIniSettingsStorage.Create(" + PascalStringLiteral(storage.FileName) + ")";
    case TStorageKind::skXml:
      return "TXMLSettingsStorage.Create(NewXMLDocument, " + PascalStringLiteral(storage.FileName) +
             ")";
    case TStorageKind::skRegistry:
      return "TRegSettingsStorage.Create(" + storage.RootKeyName + ", " +
             PascalStringLiteral(storage.Path) + ")";
    case TStorageKind::skNone:
      break;
  }
  return {};
}

std::string TStructureGenerator::StorageUses() {
  return PascalStorageOf(StorageSource().Kind).uses;
}

void TStructureGenerator::PopGroupType(TGroupType& groupType) {
  // Depth first with an explicit stack instead of recursion, so that however deep the
  // source nests, the walk cannot run out of call stack. Each entry is a group type whose
  // level has been read, with the index of its next link to descend into.
  struct Level {
    TGroupType* type;
    int nextLink;
    int linkCount;  // taken once the level is read; links added later are not visited
  };
  auto readLevel = [this](TGroupType& type) {
    OpenPath();
    try {
      PopGroupLinks(type.GroupLinks());
      PopSettings(type.Settings());
    } catch (...) {
      ClosePath();
      throw;
    }
    ClosePath();
    return Level{&type, 0, type.GroupLinks().Count()};
  };
  // A failure at any depth leaves the reader there: no PathExit runs for the open levels.
  std::vector<Level> open{readLevel(groupType)};
  while (!open.empty()) {
    Level& top = open.back();
    if (top.nextLink == top.linkCount) {
      open.pop_back();
      if (!open.empty()) PathExit();
      continue;
    }
    TGroupLink* link = top.type->GroupLinks().GetElems(top.nextLink++);
    PathEnter(link->Path());
    open.push_back(readLevel(*link->GroupType()));
  }
}

TGroupType* TStructureGenerator::GetGroupTypes(int index) const {
  return static_cast<TGroupType*>(groupTypes_.GetItem(index));
}

TGroupType* TStructureGenerator::FindType(std::string_view name) const {
  const int64_t position = typeNames_.First(TNameIndex::HashOf(name), [&](uint32_t at) {
    return GetGroupTypes(int(at))->Name() == name;
  });
  return position < 0 ? nullptr : GetGroupTypes(int(position));
}

TGroupType* TStructureGenerator::MakeGroupType(std::string name) {
  auto made = std::make_unique<TGroupType>(std::move(name));
  made->generator_ = this;
  made->position_ = uint32_t(groupTypes_.Add(made.get()));
  TGroupType* groupType = made.release();  // the list owns it now
  typeNames_.Add(TNameIndex::HashOf(groupType->Name()), groupType->position_);
  return groupType;
}

TGroupLink* TStructureGenerator::MakeGroupLink(std::string_view sourceName, TGroupLinks& links) {
  std::string linkName = SystemNameFrom(sourceName);
  TGroupType* groupType = MakeGroupType(TypeNameFrom(linkName));
  return links.New(linkName, sourceName, groupType);
}

std::string TStructureGenerator::TypeNameFrom(std::string_view name) const {
  constexpr std::string_view kSuffix = "Settings";
  std::string result;
  result.reserve(1 + name.size() + kSuffix.size() + 4);  // room for a short number
  result += 'T';
  AppendSystemName(result, name);
  result += kSuffix;
  if (!TypeNameTaken(result)) return result;
  // Types are only added between renames, so the numbers below the first free one found
  // for this base last time are still taken.
  size_t& number = firstFreeNumber_[result];
  const size_t baseLength = result.size();
  for (;; ++number) {
    result.resize(baseLength);
    result += std::to_string(number);
    if (!TypeNameTaken(result)) return result;
  }
}

void TStructureGenerator::GetAllGroupTypes(TStrings& list) const {
  list.Clear();
  for (int i = 0; i < groupTypes_.GetCount(); ++i)
    list.AddObject(GetGroupTypes(i)->Name(), GetGroupTypes(i));
}

std::string TStructureGenerator::MergePath(std::string_view head, std::string_view name) {
  std::string result(head);
  bool joined = name.empty() || name.front() == '\\' || head.empty() || head.back() == '\\';
  if (!joined) result += '\\';
  result += name;
  return result;
}

void TStructureGenerator::SplitPath(std::string path, std::string& head, std::string& tail) {
  size_t separator = path.rfind('\\');
  if (separator == std::string::npos) {
    head.clear();
    tail = std::move(path);
    return;
  }
  head = path.substr(0, separator);
  tail = path.substr(separator + 1);
}

}  // namespace nw
