#include "NwSettingsCppWriter.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "NwSettingsDefaults.h"
#include "nw/NwSettings.h"

namespace nw {

namespace {

// The parameter names of a generated group class's constructor.
constexpr std::string_view kConstructorParameters[] = {"AName", "AParent"};

bool IsIdentifierChar(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsAsciiUpper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
bool IsAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// True for a name that the C, POSIX or MinGW headers define as a macro, or keep for one:
// the preprocessor would replace a member of that name. Names in capitals holding a "_"
// (SIZE_MAX, SEEK_SET, FD_SET), E followed by a digit or capital in capitals (errno
// values), SIG followed by a capital or "_" (signals), a few prefixes, and the macros of
// the GNU and MinGW C libraries outside those patterns.
bool IsLibraryMacroName(std::string_view text) {
  // clang-format off
  static const std::set<std::string_view> kMacros = {
      "BUFSIZ", "CSIGNAL", "NFDBITS", "NOMINMAX", "NSIG", "NZERO", "STRUNCATE", "UNALIGNED",
      "WCONTINUED", "WEOF", "WEXITED", "WNOHANG", "WNOWAIT", "WSTOPPED", "WUNTRACED",
      "WEXITSTATUS", "WIFCONTINUED", "WIFEXITED", "WIFSIGNALED", "WIFSTOPPED", "WSTOPSIG",
      "WTERMSIG", "sched_priority",
      "L_ctermid", "L_cuserid", "L_tmpnam", "L_tmpnam_s", "P_tmpdir",
      "alloca", "be16toh", "be32toh", "be64toh", "htobe16", "htobe32", "htobe64",
      "htole16", "htole32", "htole64", "le16toh", "le32toh", "le64toh",
      "environ", "finitef", "fstat64", "isascii", "iscsym", "iscsymf", "isnanf", "onexit_t",
      "pclose", "popen", "stat64", "sys_errlist", "sys_nerr", "timerclear", "timercmp",
      "timerisset", "toascii", "wcswcs", "wpopen"};
  // clang-format on
  const bool capitals =
      std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (capitals && text.find('_') != std::string_view::npos) return true;
  if (capitals && text.size() > 1 && text[0] == 'E' &&
      (IsAsciiUpper(text[1]) || IsAsciiDigit(text[1])))
    return true;
  if (text.size() > 3 && text.starts_with("SIG") && (IsAsciiUpper(text[3]) || text[3] == '_'))
    return true;
  for (std::string_view prefix : {"SYS_", "pthread_", "DUMMYSTRUCTNAME", "DUMMYUNIONNAME"})
    if (text.starts_with(prefix)) return true;
  return kMacros.count(text) > 0;
}

bool IsReservedWord(std::string_view text) {
  // The keywords and alternative tokens of C++20, and names that the standard headers,
  // the GNU dialect or the runtime's headers define as macros.
  // clang-format off
  static const std::set<std::string_view> kWords = {
      "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool",
      "break", "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl",
      "concept", "const", "consteval", "constexpr", "constinit", "const_cast", "continue",
      "co_await", "co_return", "co_yield", "decltype", "default", "delete", "do", "double",
      "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float",
      "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new",
      "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private",
      "protected", "public", "register", "reinterpret_cast", "requires", "return", "short",
      "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
      "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid",
      "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t",
      "while", "xor", "xor_eq",
      "NULL", "EOF", "errno", "stdin", "stdout", "stderr", "assert", "offsetof",
      "linux", "unix", "i386"};
  // clang-format on
  return kWords.count(text) > 0 || text.starts_with("NW_") || IsLibraryMacroName(text);
}

// The names no member of a generated group class may take: those it has from
// TSettingsGroup and NW_SETTINGS_GROUP, which a member would hide or clash with, and the
// constructor's parameters, which a member would shadow.
const std::unordered_set<std::string>& GroupMemberNames() {
  static const std::unordered_set<std::string> kNames = [] {
    std::unordered_set<std::string> names;
    for (std::string_view name : kSettingsGroupMemberNames) names.emplace(name);
    for (std::string_view name : kConstructorParameters) names.emplace(name);
    return names;
  }();
  return kNames;
}

// The namespace-scope names the header declares besides its classes and root variable.
constexpr std::string_view kFixedNames[] = {
    "Storage",      "StoragePath",      "DefaultStoragePath", "InitializeSettings",
    "SaveSettings", "FinalizeSettings", "TSettingsGuard"};

// The name of the header's cascade, which only a header with a cascade declares.
constexpr std::string_view kCascadeName = "Cascade";

// An identifier made from `text`: its identifier characters with each word raised
// (SystemNameFrom), runs of "_" cut to one and a leading "_" dropped; `prefix` goes in
// front when that leaves nothing, a leading digit or a reserved word.
std::string IdentifierFrom(std::string_view text, std::string_view prefix) {
  std::string result;
  for (char c : SystemNameFrom(text)) {
    if (c == '_' && (result.empty() || result.back() == '_')) continue;
    result += c;
  }
  if (!IsCppIdentifier(result)) result.insert(0, prefix);
  return result;
}

// The member names of one generated class. Reserved holds the names no member may take
// (those of the base class and every type of the header), shared by all classes and not
// owned; Taken the names this class has given out.
class TMemberNames {
 public:
  explicit TMemberNames(const std::unordered_set<std::string>& reserved) : reserved_(reserved) {}

  // An identifier for `name` that is neither reserved nor taken (name itself when it is
  // one, else one made from it with IdentifierFrom), with the lowest free number 1, 2, ...
  // appended when needed; it is taken from then on.
  std::string Take(std::string_view name, std::string_view prefix) {
    std::string base = IsCppIdentifier(name) ? std::string(name) : IdentifierFrom(name, prefix);
    std::string candidate = base;
    // Numbers below the last one given for this base are all taken already.
    int& number = nextNumber_[base];
    while (reserved_.count(candidate) || taken_.count(candidate))
      candidate = base + std::to_string(++number);
    taken_.insert(candidate);
    return candidate;
  }

 private:
  const std::unordered_set<std::string>& reserved_;
  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string, int> nextNumber_;
};

std::string CppTypeName(TPropType type) {
  switch (type) {
    case TPropType::ptByte:
      return "::std::uint8_t";
    case TPropType::ptWord:
      return "::std::uint16_t";
    case TPropType::ptInteger:
    case TPropType::ptEnum:
      return "::std::int32_t";
    case TPropType::ptCardinal:
      return "::std::uint32_t";
    case TPropType::ptInt64:
      return "::std::int64_t";
    case TPropType::ptDouble:
      return "double";
    case TPropType::ptChar:
      return "char";
    case TPropType::ptPChar:
    case TPropType::ptString:
      return "::std::string";
    case TPropType::ptWideString:
      return "::std::u16string";
    case TPropType::ptBoolean:
      return "bool";
    case TPropType::ptUnknown:
      break;
  }
  throw ESettingsCodeWriter("A setting of type " + GetTypeName(type) + " has no C++ type");
}

// The list setting of `settings` whose numbered values include the name of `setting`
// (File3 for the list File), or null.
const TSetting* ListHolding(const TSettings& settings, const TSetting& setting) {
  for (int i = 0; i < settings.Count(); ++i) {
    const TSetting* list = settings.GetElems(i);
    if (!list->IsList() || list == &setting) continue;
    std::string_view name = setting.Name();
    if (name.size() <= list->Name().size() ||
        !SameTextAscii(name.substr(0, list->Name().size()), list->Name()))
      continue;
    const std::string_view digits = name.substr(list->Name().size());
    if (digits.front() != '0' && std::all_of(digits.begin(), digits.end(), IsAsciiDigit))
      return list;
  }
  return nullptr;
}

// The C++ type of a setting's member: the value type's, in a vector for a list setting.
std::string MemberType(const TSetting& setting) {
  const std::string type = CppTypeName(setting.PropType());
  return setting.IsList() ? "::std::vector<" + type + ">" : type;
}

// The member line of a setting: its type, its member name and, as its initialiser, the
// source's value (for a list its values in order, each "{}" when the source had none or
// it reads as no value of the element type).
std::string MemberLine(const TSetting& setting, const std::string& member) {
  if (setting.IsList()) {
    std::string init = "{";
    for (const std::optional<std::string>& value : setting.ListValues()) {
      if (init.size() > 1) init += ", ";
      init += value ? CppDefaultLiteral(setting.PropType(), *value).Literal.value_or("{}") : "{}";
    }
    return MemberType(setting) + " " + member + init + "};";
  }
  const TDefaultLiteral value = CppDefaultOf(setting);
  std::string line =
      CppTypeName(setting.PropType()) + " " + member + "{" + value.Literal.value_or("") + "};";
  if (!value.Reason.empty())
    line += "  // the source's value " + CppStringLiteral(*setting.SourceValue()) + " " +
            value.Reason + ": it starts empty";
  return line;
}

// The start of every header, up to the group classes: @include@ is the storage's runtime
// header, @configInclude@ the include line of the configuration folders for a storage on
// a file (else empty), @namespace@ the header's namespace.
constexpr std::string_view kHeaderBegin =
    R"(// Settings classes generated by the NwSettings expert: one settings group class per
// group type, the root group, its storage, and the functions that load and save the
// whole tree. An application keeps a TSettingsGuard in main.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

@configInclude@#include "nw/NwSettings.h"
@cascadeInclude@#include "@include@"

namespace @namespace@ {

)";

// The root group, its storage, InitializeSettings, SaveSettings, FinalizeSettings and
// TSettingsGuard: @root@ is the root variable, @rootType@ its class, @rootPath@ its
// storage name as a literal and @construction@ the expression that creates the storage.
// @pathDecls@, @pathParameter@, @takePath@, @dropPath@ and @makeFolder@ are the lines of
// a storage on a file (kFilePath...) and empty for the others. @loader@ is what loads and
// saves: Storage, or in a header with a cascade the Cascade, which @dropCascade@ and
// @dropCascadeOuter@ let go and to which @pathParameter@, @initializeNote@,
// @guardConstructor@ and @guardArguments@ pass main's arguments.
constexpr std::string_view kRootAndStorage =
    R"(// The root group of the settings tree: made by InitializeSettings, destroyed by
// FinalizeSettings, empty before and after.
inline ::std::unique_ptr<@rootType@> @root@;
// The storage that loads and saves the tree, held while the tree exists.
inline ::nw::IPtr<::nw::ISettingsStorage> Storage;
@pathDecls@
// Creates the settings tree and its storage and loads every setting; a setting that the
// medium lacks keeps its default. Does nothing when the tree exists already; a failure
// leaves neither the tree nor the storage.@initializeNote@
inline void InitializeSettings(@pathParameter@) {
  if (@root@) return;
  @root@ = ::std::make_unique<@rootType@>(@rootPath@);
  try {
@takePath@    Storage = @construction@;
    @loader@->LoadAll(@root@.get());
  } catch (...) {
    Storage = nullptr;
    @root@.reset();
@dropPath@    throw;
  }
}

// Saves every setting. Does nothing without a tree, or for the defaults a guard holds
// when loading failed (no storage).@makeFolderNote@
inline void SaveSettings() {
  if (!@root@ || !Storage) return;
@makeFolder@  @loader@->SaveAll(@root@.get());
}

// Saves every setting, then destroys the tree and lets the storage go; both go also
// when saving fails, and that failure passes on. Does nothing without a tree.
inline void FinalizeSettings() {
  if (!@root@) return;
  try {
    SaveSettings();
  } catch (...) {
    @root@.reset();
    Storage = nullptr;
@dropCascade@    throw;
  }
  @root@.reset();
  Storage = nullptr;
@dropCascadeOuter@}

// Keeps the settings loaded for its own lifetime: the constructor calls
// InitializeSettings, the destructor FinalizeSettings, and neither throws. When the
// settings cannot be loaded (no configuration folder can be named, a file cannot be
// read) the tree holds the defaults and nothing is saved at the end, so the medium stays
// as it was; a save that fails at the end is reported and the program goes on. Both
// reports go to ::nw::ReportSettingsFailure: one line on standard error, unless the
// application sets its own handler with ::nw::SetSettingsFailureHandler.
class TSettingsGuard {
 public:
  @guardConstructor@ noexcept {
    try {
      InitializeSettings(@guardArguments@);
    } catch (const ::std::exception& e) {
      ::nw::ReportSettingsFailure(
          ::std::string("The settings were not loaded, the defaults are used: ") + e.what());
      @root@ = ::std::make_unique<@rootType@>(@rootPath@);
    }
  }
  ~TSettingsGuard() {
    try {
      FinalizeSettings();
    } catch (const ::std::exception& e) {
      ::nw::ReportSettingsFailure(::std::string("The settings were not saved: ") + e.what());
    }
  }
  TSettingsGuard(const TSettingsGuard&) = delete;
  TSettingsGuard& operator=(const TSettingsGuard&) = delete;
};

)";

// The declarations of a header with a cascade: @defaultPath@ is the expression of the
// user's file.
constexpr std::string_view kCascadeDecls = R"(
// The cascade that loads the tree from the system-wide files (with their locks), the
// user's file and the overrides of the run, and saves it to the user's file; held while
// the tree exists.
inline ::std::unique_ptr<::nw::TSettingsCascade> Cascade;
// The user's settings file: the user's configuration file of the application.
inline ::std::string DefaultStoragePath() { return @defaultPath@; }
// The user's file of the cascade, while the tree exists.
inline ::std::string StoragePath;
)";

// The declarations of a storage on a file: @defaultPath@ is the expression of the file
// used when InitializeSettings is given none.
constexpr std::string_view kFilePathDecls = R"(
// The settings file when InitializeSettings is given none:
// @defaultPathNote@.
inline ::std::string DefaultStoragePath() { return @defaultPath@; }
// The file of the storage, as InitializeSettings was given it.
inline ::std::string StoragePath;
)";

}  // namespace

std::string CppStringLiteral(std::string_view text) {
  std::string result = "\"";
  for (char c : text) {
    unsigned char code = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        result += "\\\"";
        continue;
      case '\\':
        result += "\\\\";
        continue;
      case '\n':
        result += "\\n";
        continue;
      case '\r':
        result += "\\r";
        continue;
      case '\t':
        result += "\\t";
        continue;
      case '?':
        // "??" would begin a trigraph, which compilers warn about or replace.
        result += result.back() == '?' ? "\\?" : "?";
        continue;
    }
    if (code >= 32 && code < 127) {
      result += c;
      continue;
    }
    result += '\\';
    result += static_cast<char>('0' + (code >> 6));
    result += static_cast<char>('0' + ((code >> 3) & 7));
    result += static_cast<char>('0' + (code & 7));
  }
  return result + "\"";
}

bool IsCppIdentifier(std::string_view text) {
  if (text.empty() || (text.front() >= '0' && text.front() <= '9')) return false;
  if (!std::all_of(text.begin(), text.end(), IsIdentifierChar)) return false;
  // A leading "_" is reserved at namespace scope, and the MinGW headers define many such
  // names (_stat, _inline) as macros.
  if (text.front() == '_' || text.find("__") != std::string_view::npos) return false;
  return !IsReservedWord(text);
}

TCppStorageCode CppStorageCode(const TStorageSource& storage, const std::string& readerClass) {
  switch (storage.Kind) {
    case TStorageKind::skIni:
      return {"nw/NwSettingsIni.h", "new ::nw::TIniSettingsStorage(StoragePath)", true};
    case TStorageKind::skXml:
      if (storage.XmlText.empty())
        return {"nw/NwSettingsMyXML.h",
                "new ::nw::TXMLSettingsStorage(::nw::NewXMLDocument(), StoragePath)", true};
      return {"nw/NwSettingsMyXML.h",
              "[] { ::nw::IPtr<::nw::IMyXMLDocument> document = ::nw::NewXMLDocument(); "
              "document->SetAsString(" +
                  CppStringLiteral(storage.XmlText) +
                  "); "
                  "return new ::nw::TXMLSettingsStorage(document, \"\"); }()"};
    case TStorageKind::skRegistry:
      // The root key's name is one of the predefined key names, which the runtime declares
      // as constants of the same names.
      return {"nw/NwSettingsReg.h", "new ::nw::TRegSettingsStorage(::nw::" + storage.RootKeyName +
                                        ", " + CppStringLiteral(storage.Path) + ")"};
    case TStorageKind::skNone:
      break;
  }
  throw ESettingsCodeWriter(readerClass + " cannot write the storage of a C++ settings header");
}

void TSettingsCppWriter::Write(std::string_view text, int indent) {
  WriteIndented(text, "  ", indent);
}

std::vector<TGroupType*> TSettingsCppWriter::DeclarationOrder() const {
  // Depth-first post-order with an explicit stack; a type met again while it is still
  // open is part of its own contents, which no constructor could ever finish making.
  enum class TVisit { Open, Done };
  std::unordered_map<const TGroupType*, TVisit> visits;
  std::vector<TGroupType*> order;
  struct TLevel {
    TGroupType* type;
    int nextLink;
  };
  std::vector<TLevel> open{{Root().GroupType(), 0}};
  visits[Root().GroupType()] = TVisit::Open;
  while (!open.empty()) {
    TLevel& top = open.back();
    const TGroupLinks& links = top.type->GroupLinks();
    if (top.nextLink == links.Count()) {
      visits[top.type] = TVisit::Done;
      order.push_back(top.type);
      open.pop_back();
      continue;
    }
    const TGroupLink& link = *links.GetElems(top.nextLink++);
    TGroupType* used = link.GroupType();
    if (used == nullptr)
      throw ESettingsCodeWriter("The settings header cannot be generated: the group '" +
                                link.Name() + "' in " + top.type->Name() + " has no group type");
    auto visit = visits.find(used);
    if (visit == visits.end()) {
      visits[used] = TVisit::Open;
      open.push_back({used, 0});
    } else if (visit->second == TVisit::Open) {
      throw ESettingsCodeWriter("The settings header cannot be generated: the group type " +
                                used->Name() + " contains itself through the group '" +
                                link.Name() + "' in " + top.type->Name());
    }
  }
  return order;
}

std::vector<TStructureProblem> TSettingsCppWriter::StructureProblems() const {
  RequireStructure();
  std::vector<TGroupType*> types = DeclarationOrder();
  std::vector<TStructureProblem> problems;
  const TGroupLink& root = Root();
  const std::vector<std::string_view> fixed = FixedNames();
  if (!IsCppIdentifier(root.Name()) ||
      std::find(fixed.begin(), fixed.end(), root.Name()) != fixed.end())
    problems.push_back({&root, "the root name '" + root.Name() + "' is no identifier of its own"});
  for (const TGroupType* type : types) {
    // Each setting's name with ASCII letters in lower case, to the first that had it.
    std::unordered_map<std::string, const TSetting*> folded;
    const TSettings& settings = type->Settings();
    for (int i = 0; i < settings.Count(); ++i) {
      const TSetting& setting = *settings.GetElems(i);
      if (setting.PropType() == TPropType::ptUnknown)
        problems.push_back({&setting, "the setting '" + setting.Name() + "' in " + type->Name() +
                                          " has the type Unknown: choose a type for it"});
      if (const TSetting* list = ListHolding(settings, setting))
        problems.push_back({&setting, "the setting '" + setting.Name() + "' in " + type->Name() +
                                          " is a numbered value of the list '" + list->Name() +
                                          "': rename or remove one"});
      auto [first, added] = folded.emplace(LowerCaseAscii(setting.Name()), &setting);
      if (!added)
        problems.push_back({&setting, "the settings '" + first->second->Name() + "' and '" +
                                          setting.Name() + "' in " + type->Name() +
                                          " are one setting to a storage: rename or remove one"});
    }
  }
  std::vector<TStructureProblem> shared =
      SharedPathProblems(types, [](const TGroupType& type) { return type.Name(); });
  problems.insert(problems.end(), shared.begin(), shared.end());
  return problems;
}

std::unordered_map<const TGroupType*, std::string> TSettingsCppWriter::ClassNames(
    const std::vector<TGroupType*>& types) const {
  std::unordered_set<std::string> taken = GroupMemberNames();
  for (std::string_view fixed : FixedNames()) taken.emplace(fixed);
  taken.insert(Root().Name());
  std::unordered_map<const TGroupType*, std::string> names;
  // The root type is named first, so that a plain TSettings stays TSettings.
  std::vector<TGroupType*> order(types.rbegin(), types.rend());
  for (const TGroupType* type : order) {
    const std::string base =
        IsCppIdentifier(type->Name()) ? type->Name() : IdentifierFrom(type->Name(), "T");
    std::string candidate = base;
    for (int number = 1; taken.count(candidate); ++number)
      candidate = base + std::to_string(number);
    taken.insert(candidate);
    names[type] = candidate;
  }
  return names;
}

std::string TSettingsCppWriter::NamespaceName() const {
  std::string base = BaseName();
  // IdentifierFrom drops a leading "_" (_app gives app) and raises a first letter that
  // follows nothing (nw and std give Nw and Std).
  bool usable = IsCppIdentifier(base) && base != "nw" && base != "std" && base != "posix";
  return usable ? base : IdentifierFrom(base, "Settings");
}

std::vector<std::string_view> TSettingsCppWriter::FixedNames() const {
  std::vector<std::string_view> names(std::begin(kFixedNames), std::end(kFixedNames));
  if (cascade_) names.push_back(kCascadeName);
  return names;
}

void TSettingsCppWriter::Generate() {
  CheckStructure();
  const TCppStorageCode storage =
      CppStorageCode(Generator()->StorageSource(), Generator()->ClassName());
  if (cascade_ && !storage.OnFile)
    throw ESettingsCodeWriter(
        "The settings header cannot be generated: only an INI or XML file "
        "can be the source of a header with a cascade");
  if (cascade_ && StoragePath())
    throw ESettingsCodeWriter(
        "The settings header cannot be generated: a header with a cascade "
        "keeps the user's configuration file, not a storage path");
  std::vector<TGroupType*> types = DeclarationOrder();
  const std::unordered_map<const TGroupType*, std::string> classNames = ClassNames(types);
  const std::string ns = NamespaceName();
  WriteBlock(kHeaderBegin,
             {{"configInclude", storage.OnFile ? "#include \"nw/NwConfigFiles.h\"\n" : ""},
              {"cascadeInclude", cascade_ ? "#include \"nw/NwSettingsCascade.h\"\n" : ""},
              {"include", storage.Include},
              {"namespace", ns}});
  std::unordered_set<std::string> reserved = GroupMemberNames();
  for (const auto& entry : classNames) reserved.insert(entry.second);
  for (const TGroupType* type : types) WriteGroupType(*type, reserved, classNames);
  WriteRootAndStorage(storage, classNames.at(Root().GroupType()));
  Write("}  // namespace " + ns);
}

void TSettingsCppWriter::WriteGroupType(
    const TGroupType& groupType, const std::unordered_set<std::string>& reserved,
    const std::unordered_map<const TGroupType*, std::string>& classNames) {
  const std::string& name = classNames.at(&groupType);
  TMemberNames members(reserved);
  Write("// The settings group " + name + ": its settings are the published fields, its");
  Write("// sub-groups members made with it and destroyed with it.");
  Write("class " + name + " : public ::nw::TSettingsGroup {");
  Write("NW_SETTINGS_GROUP(" + name + ", ::nw::TSettingsGroup)", 1);
  Write("explicit " + name + "(::std::string AName, ::nw::TSettingsGroup* AParent = nullptr)", 1);
  // The defaults are what the members start with: taken once they are all made.
  Write(": ::nw::TSettingsGroup(::std::move(AName), AParent) {", 3);
  Write("::nw::TSettingsGroup::CaptureDefaults();", 2);
  Write("}", 1);
  const TGroupLinks& links = groupType.GroupLinks();
  if (links.Count() > 0) Write("");
  // Members are made in declaration order, so the sub-groups join their parent in link
  // order, which is the order in which storages load and save them.
  for (int i = 0; i < links.Count(); ++i) {
    const TGroupLink& link = *links.GetElems(i);
    Write(classNames.at(link.GroupType()) + " " + members.Take(link.Name(), "Group") + "{" +
              CppStringLiteral(link.Path()) + ", this};",
          1);
  }
  const TSettings& settings = groupType.Settings();
  std::vector<std::string> fields;
  if (settings.Count() > 0) Write("");
  for (int i = 0; i < settings.Count(); ++i) {
    const TSetting& setting = *settings.GetElems(i);
    fields.push_back(members.Take(setting.Name(), "Setting"));
    Write(MemberLine(setting, fields.back()), 1);
  }
  if (settings.Count() > 0) {
    Write("");
    Write("static void Publish(::nw::TPublisher<" + name + ">& p) {", 1);
    for (int i = 0; i < settings.Count(); ++i) {
      const TSetting& setting = *settings.GetElems(i);
      // The source's comment on the setting becomes its description: a string literal,
      // so that no text of the source can end up as code.
      const std::string description =
          setting.Description().empty()
              ? std::string()
              : ".Description(" + CppStringLiteral(setting.Description()) + ")";
      Write("p.Field(" + CppStringLiteral(setting.Name()) + ", &" + name +
                "::" + fields[static_cast<size_t>(i)] + ")" + description + ";",
            2);
    }
    Write("}", 1);
  }
  Write("};");
  Write("");
}

void TSettingsCppWriter::WriteRootAndStorage(const TCppStorageCode& storage,
                                             const std::string& rootClass) {
  const bool onFile = storage.OnFile;
  const std::string sourceFile =
      onFile ? ExtractFileName(Generator()->StorageSource().FileName) : std::string();
  // The user's configuration file of the application, as code.
  const std::string userFile = "::nw::UserConfigFile(" + CppStringLiteral(NamespaceName()) + ", " +
                               CppStringLiteral(sourceFile) + ")";
  // The lines of kRootAndStorage that differ between a plain storage and a cascade.
  struct TRootCode {
    std::string pathDecls, construction, pathParameter, initializeNote, takePath, loader, dropPath,
        makeFolderNote, makeFolder, dropCascade, dropCascadeOuter, guardConstructor, guardArguments;
  } code;
  if (cascade_) {
    const std::string files = Generator()->StorageSource().Kind == TStorageKind::skXml
                                  ? "::nw::TSettingsCascade::XmlFiles()"
                                  : "::nw::TSettingsCascade::IniFiles()";
    code.pathDecls = FillBlock(kCascadeDecls, {{"defaultPath", userFile}});
    code.construction = "Cascade->UserStorage()";
    code.pathParameter = "int AArgc = 0, const char* const* AArgv = nullptr";
    code.initializeNote =
        "\n// AArgc and AArgv are main's: their --setting Group\\Name=value overrides apply for"
        "\n// this run, as those of the application's environment variable do.";
    code.takePath = "    Cascade = ::std::make_unique<::nw::TSettingsCascade>(" +
                    CppStringLiteral(NamespaceName()) + ", " + CppStringLiteral(sourceFile) + ", " +
                    files +
                    ");\n    Cascade->SetArguments(AArgc, AArgv);\n"
                    "    StoragePath = Cascade->UserFile();\n";
    code.loader = "Cascade";
    code.dropPath = "    StoragePath.clear();\n    Cascade.reset();\n";
    code.makeFolderNote =
        "\n// The cascade makes the folder of the user's file first when it is missing.";
    code.dropCascade = "    Cascade.reset();\n";
    code.dropCascadeOuter = "  Cascade.reset();\n";
    code.guardConstructor =
        "explicit TSettingsGuard(int AArgc = 0, const char* const* AArgv = nullptr)";
    code.guardArguments = "AArgc, AArgv";
  } else {
    if (onFile) {
      const std::string defaultPath = StoragePath() ? CppStringLiteral(*StoragePath()) : userFile;
      const std::string note = StoragePath() ? "the file named when the header was made"
                                             : "the user's configuration file of the application";
      code.pathDecls =
          FillBlock(kFilePathDecls, {{"defaultPath", defaultPath}, {"defaultPathNote", note}});
    }
    // The user's own configuration file keeps only what differs from the header's defaults,
    // so that a default changed in a later version reaches every user who never changed it.
    // A file named when the header was made may be shared, and keeps every value.
    code.construction = onFile && !StoragePath()
                            ? "::nw::OmitDefaults(" + storage.Construction + ")"
                            : storage.Construction;
    code.pathParameter = onFile ? "::std::string APath = DefaultStoragePath()" : "";
    code.takePath = onFile ? "    StoragePath = ::std::move(APath);\n" : "";
    code.loader = "Storage";
    code.dropPath = onFile ? "    StoragePath.clear();\n" : "";
    code.makeFolderNote =
        onFile ? "\n// Makes the folder of the storage's file first when it is missing." : "";
    code.makeFolder = onFile ? "  ::nw::CreateFileFolder(StoragePath);\n" : "";
    code.guardConstructor = "TSettingsGuard()";
  }
  WriteBlock(kRootAndStorage, {{"root", Root().Name()},
                               {"rootType", rootClass},
                               {"rootPath", CppStringLiteral(Root().Path())},
                               {"construction", code.construction},
                               {"pathDecls", code.pathDecls},
                               {"pathParameter", code.pathParameter},
                               {"initializeNote", code.initializeNote},
                               {"takePath", code.takePath},
                               {"loader", code.loader},
                               {"dropPath", code.dropPath},
                               {"makeFolderNote", code.makeFolderNote},
                               {"makeFolder", code.makeFolder},
                               {"dropCascade", code.dropCascade},
                               {"dropCascadeOuter", code.dropCascadeOuter},
                               {"guardConstructor", code.guardConstructor},
                               {"guardArguments", code.guardArguments}});
}

}  // namespace nw
