#include "NwSettingsStructure.h"

#include <algorithm>
#include <charconv>
#include <iterator>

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

std::string SystemNameFrom(std::string_view text) {
  std::string result;
  bool raiseNext = true;
  for (unsigned char c : text) {
    if (!IsIdentifierChar(c)) {
      raiseNext = true;
      continue;
    }
    if (raiseNext && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    result += static_cast<char>(c);
    raiseNext = false;
  }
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
  std::string result;
  bool quoted = false;  // inside an open '...' run
  for (char c : text) {
    unsigned char code = static_cast<unsigned char>(c);
    if (code < 32) {
      if (quoted) result += '\'';
      quoted = false;
      result += '#' + std::to_string(code);
      continue;
    }
    if (!quoted) result += '\'';
    quoted = true;
    result += c;
    if (c == '\'') result += '\'';
  }
  if (quoted) result += '\'';
  return result.empty() ? "''" : result;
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

TSetting* TSettings::New(std::string_view name) {
  auto setting = std::make_unique<TSetting>(this);
  setting->SetName(name);
  setting->SetPropType(TPropType::ptString);
  return static_cast<TSetting*>(Append(std::move(setting)));
}

TGroupLink* TGroupLinks::New(std::string_view name, std::string_view path, TGroupType* groupType) {
  auto link = std::make_unique<TGroupLink>(this);
  link->SetName(name);
  link->SetPath(path);
  link->SetGroupType(groupType);
  return static_cast<TGroupLink*>(Append(std::move(link)));
}

// ---- structure generator ----------------------------------------------------------------

TStructureGenerator::TStructureGenerator() : root_(std::make_unique<TGroupLink>(nullptr)) {}

TStructureGenerator::~TStructureGenerator() {
  root_.reset();
  groupTypes_.Clear();
}

void TStructureGenerator::BuildStructure() {
  root_->SetGroupType(nullptr);  // its type is about to go with the others
  groupTypes_.Clear();
  root_->SetName("Settings");
  TGroupType* rootType = MakeGroupType(TypeNameFrom(""));
  root_->SetGroupType(rootType);
  PopGroupType(*rootType);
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
  for (int i = 0; i < groupTypes_.GetCount(); ++i)
    if (GetGroupTypes(i)->Name() == name) return GetGroupTypes(i);
  return nullptr;
}

TGroupType* TStructureGenerator::MakeGroupType(std::string_view name) {
  auto groupType = std::make_unique<TGroupType>(name);
  groupTypes_.Add(groupType.get());
  return groupType.release();
}

TGroupLink* TStructureGenerator::MakeGroupLink(std::string_view sourceName, TGroupLinks& links) {
  std::string linkName = SystemNameFrom(sourceName);
  TGroupType* groupType = MakeGroupType(TypeNameFrom(linkName));
  return links.New(linkName, sourceName, groupType);
}

std::string TStructureGenerator::TypeNameFrom(std::string_view name) const {
  // One pass over the types finds whether base is taken and which numbered forms base + n
  // are; the lowest free n is then at most the number of types.
  std::string base = "T" + SystemNameFrom(name) + "Settings";
  bool baseTaken = false;
  std::vector<bool> numberTaken;
  for (int i = 0; i < groupTypes_.GetCount(); ++i) {
    std::string_view typeName = GetGroupTypes(i)->Name();
    if (!typeName.starts_with(base)) continue;
    std::string_view digits = typeName.substr(base.size());
    if (digits.empty()) {
      baseTaken = true;
      continue;
    }
    // Only the decimal text of a number, as base + n writes it: no sign, no leading zero.
    size_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    bool canonical = error == std::errc() && end == digits.data() + digits.size() &&
                     (digits.size() == 1 || digits.front() != '0');
    if (!canonical || number > static_cast<size_t>(groupTypes_.GetCount())) continue;
    if (numberTaken.empty()) numberTaken.resize(static_cast<size_t>(groupTypes_.GetCount()) + 1);
    numberTaken[number] = true;
  }
  if (!baseTaken) return base;
  size_t free = 0;
  while (free < numberTaken.size() && numberTaken[free]) ++free;
  return base + std::to_string(free);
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
