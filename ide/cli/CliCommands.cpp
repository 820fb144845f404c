// The helpers that the nwsettings commands share (CliCommands.h): the settings source
// options and the reader for them, the options of the commands that write a unit, and the
// delivery of a generated unit.
#include "CliCommands.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>

#include "CliArgs.h"
#include "NwSettingsStructure.h"
#include "NwSettingsStructureGenerators.h"
#include "StandardInput.h"
#include "StructureTree.h"
#include "UnitText.h"
#include "nw/MyXML.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/Registry.h"
#include "nw/platform/SysUtils.h"

namespace nw::cli {

namespace {

// Ends with its own line break, so the "\n" that a command's help adds after it makes a blank line
// before the next section.
constexpr std::string_view kSourceHelp =
    "SOURCE is exactly one of:\n"
    "  --ini FILE         an INI settings file\n"
    "  --xml FILE         an XML settings file\n"
    "  --xml-text TEXT    XML text, all on one line\n"
    "  --registry KEY     a registry key: a root key name and a path, such as\n"
    "                     HKEY_CURRENT_USER\\Software\\Demo\\Settings; the root keys\n"
    "                     HKCR, HKCU, HKLM, HKU and HKCC may be abbreviated so\n"
    "Sources are only read, never changed. A FILE of - is standard input, read as a file\n"
    "named after the unit (DemoSettings.ini for --unit DemoSettings.pas; Unit1.ini by\n"
    "default).\n";

constexpr std::string_view kUnitOptionsHelp =
    "Options:\n"
    "  --lang LANG   pascal (the default) or cpp\n"
    "  --unit FILE   the unit's file name, which gives the Object Pascal unit name or the\n"
    "                C++ namespace (default the name of OUT, else Unit1.pas, or Unit1.h\n"
    "                with --lang cpp)\n"
    "  -o OUT        write the unit to the file OUT instead of standard output (- is\n"
    "                standard output)\n"
    "  --storage-path PATH\n"
    "                C++, INI and XML files: the header's storage keeps the file PATH\n"
    "                (default: the user's configuration file, named after the\n"
    "                namespace and the source file, such as\n"
    "                ~/.config/DemoSettings/Demo.ini)\n"
    "  --cascade     C++, INI and XML files: the header loads and saves through a\n"
    "                TSettingsCascade of that user's file, so that the system-wide\n"
    "                files' values and locks and the overrides of the run apply (not\n"
    "                with --storage-path)\n"
    "  --defaults    Object Pascal: the constructors assign the source's values (C++\n"
    "                headers always start with them)\n"
    "  --type PATH=TYPE\n"
    "                give the setting at PATH (its groups and its name in the source,\n"
    "                joined by \\, as in Window\\Zoom) the value type TYPE: Byte, Word,\n"
    "                Integer, Cardinal, Int64, Double, Char, PChar, String, WideString,\n"
    "                Boolean, Enum or Unknown; may be given more than once\n"
    "  --lists       make each run of numbered settings of one type (File1, File2, ...)\n"
    "                one list setting (C++ headers only: Object Pascal has no lists)\n";

}  // namespace

std::string_view SourceHelp() { return kSourceHelp; }

std::string_view UnitOptionsHelp() { return kUnitOptionsHelp; }

// SourceCount counts by this table and CreateReader has one branch per entry, its last one taking
// --registry without a test. A new source therefore needs an entry here, a branch there ahead of
// the last one, and a place in the option table of each command that should accept it.
const std::vector<TOptionDef> kSourceOptions = {
    {"--ini", true}, {"--xml", true}, {"--xml-text", true}, {"--registry", true}};

// Repeats the source options because the parser knows a command's options from a single table and
// refuses a name that is not in it.
const std::vector<TOptionDef> kUnitOptions = {
    {"--ini", true},       {"--xml", true},        {"--xml-text", true}, {"--registry", true},
    {"--unit", true},      {"-o", true},           {"--lang", true},     {"--storage-path", true},
    {"--defaults", false}, {"--type", true, true}, {"--lists", false},   {"--cascade", false}};

void ApplyStructureOptions(const TParsedArgs& args, TStructureGenerator& reader) {
  ApplyTypeOptions(args, reader);
  if (args.Has("--lists")) MakeListSettings(reader);
}

void WarnOfNotices(const TStructureGenerator& reader, std::ostream& err) {
  for (const std::string& notice : reader.Notices())
    err << "nwsettings: warning: " << Printable(notice) << "\n";
}

// Counts which of the source options are present, so "--ini a.ini --xml b.xml" gives 2. An option
// missing from the command's own table can never have been stored and simply counts as 0.
int SourceCount(const TParsedArgs& args) {
  int given = 0;
  for (const TOptionDef& option : kSourceOptions) given += args.Has(option.Name) ? 1 : 0;
  return given;
}

namespace {

// Raises unless `fileName` names something to read a source from: the readers take a
// missing INI file for an empty one, which would make a mistyped name look like success.
void RequireSourceFile(const std::string& fileName) {
  // stat follows links, so a link counts as what it leads to, and a dangling one fails here. Pipes
  // and devices pass, since only directories are refused below.
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0)
    throw EInOutError::FromErrno("Cannot open", fileName, errno);
  // stat succeeded, so errno says nothing about this case; EISDIR is passed by hand to get the
  // usual system message.
  if (S_ISDIR(info.st_mode)) throw EInOutError::FromErrno("Cannot open", fileName, EISDIR);
}

// Whether both names lead to one existing file (same device and inode, links followed).
bool SameFile(const std::string& a, const std::string& b) {
  // A name that leads to no file matches nothing, so an output that is still to be created is not
  // taken for an input. Comparing device and inode also catches hard links and different spellings
  // of one path, which comparing names would miss.
  const TFileStamp first = GetFileStamp(a), second = GetFileStamp(b);
  return first.Exists && second.Exists && first.Device == second.Device &&
         first.Inode == second.Inode;
}

}  // namespace

// Collects the files the command depends on, each with a phrase for the message, then compares the
// output with each of them. It has to run before the output is written, as its message promises
// that nothing was. With a null `args` only the registry store is checked. Standard input is left
// out because "-" names no file.
void RefuseOutputOverInputs(const std::string& output, const TParsedArgs* args) {
  std::vector<std::pair<std::string, std::string>> inputs;  // what it is, file name
  if (args != nullptr)
    for (std::string_view option : {"--ini", "--xml"})
      if (auto file = args->Value(option); file && !IsStandardStream(*file))
        inputs.emplace_back("the source", *file);
  std::string store;
  try {
    // The store is looked up even when the source is a file, so no kind of source allows a unit to
    // be written over it.
    store = RegistryStoreFileName();
  } catch (const ERegistryException&) {
    // No home folder, so no store there to overwrite.
  }
  // The store's companion files, which have its name plus a suffix, are protected like the store
  // itself; the empty suffix stands for the store. Those that do not exist drop out in SameFile.
  if (!store.empty())
    for (const char* suffix : {"", "-wal", "-shm"})
      inputs.emplace_back("the registry store", store + suffix);
  for (const auto& [what, file] : inputs)
    if (SameFile(output, file))
      throw Exception("The output " + Printable(output) + " is the same file as " + what + " " +
                      Printable(file) + "; nothing was written");
}

namespace {

// A file reader of kind `Reader` on standard input: it reads a copy of the input named
// after the unit, and its unit names that name, not the copy's, for the storage's file.
// Messages about a place in the input name it "<stdin>".
template <class Reader>
class TStandardInputReader : private TStandardInputCopy, public Reader {
 public:
  // The copy is the first base, so it exists before Path() is passed to Reader, and it outlives
  // the Reader base on destruction; swapping the bases would break both. The try covers the base
  // constructors. A handler here cannot swallow the error, so it throws a new one with the same
  // line, column and offset, but with the standard input's name in place of the copy's.
  template <class... Args>
  explicit TStandardInputReader(const std::string& name, Args... args) try
      : TStandardInputCopy(name), Reader(Path(), args...) {
  } catch (const EXMLParseError& e) {
    throw EXMLParseError(e.Line(), e.Column(), e.Offset(), std::string(kStandardInputName));
  }

  // Reader writes the path of the copy into the code as a Pascal literal. The search uses that
  // same quoted form, so the path is matched as a whole literal, and its first occurrence is
  // replaced. Code that does not contain it is returned unchanged.
  std::string StorageConstructionCode() override {
    std::string code = Reader::StorageConstructionCode();
    const std::string copy = PascalStringLiteral(Path());
    if (size_t at = code.find(copy); at != std::string::npos)
      code.replace(at, copy.size(), PascalStringLiteral(Name()));
    return code;
  }
  // The same substitution for callers that take the storage as data: only the file name changes,
  // the other fields stay as Reader set them.
  TStorageSource StorageSource() override {
    TStorageSource source = Reader::StorageSource();
    source.FileName = Name();
    return source;
  }
};

}  // namespace

// Checks the number of sources first, then tries the options in a fixed order; with exactly one
// given, the order does not affect the result. The reader is only created here: the caller still
// has to call BuildStructure before it uses the structure.
std::unique_ptr<TStructureGenerator> CreateReader(const TParsedArgs& args,
                                                  const std::string& unitFile) {
  if (SourceCount(args) != 1)
    throw EUsage("give exactly one source: --ini, --xml, --xml-text or --registry");
  // Standard input stands for a file named after the unit.
  const std::string stem =
      std::filesystem::path(unitFile.empty() ? std::string("Unit1") : unitFile).stem().string();
  // For unitFile "src/DemoSettings.pas" the stem is "DemoSettings", so standard input is read as
  // "DemoSettings.ini". The folder of the unit is dropped.
  if (auto file = args.Value("--ini")) {
    if (IsStandardStream(*file))
      return std::make_unique<TStandardInputReader<TIniStructureGenerator>>(stem + ".ini");
    RequireSourceFile(*file);
    return std::make_unique<TIniStructureGenerator>(*file);
  }
  if (auto file = args.Value("--xml")) {
    // The second argument tells the XML reader whether its first is a file name (true) or the XML
    // text itself (false, as for --xml-text below).
    if (IsStandardStream(*file))
      return std::make_unique<TStandardInputReader<TXMLStructureGenerator>>(stem + ".xml", true);
    RequireSourceFile(*file);
    return std::make_unique<TXMLStructureGenerator>(*file, true);
  }
  if (auto text = args.Value("--xml-text"))
    return std::make_unique<TXMLStructureGenerator>(*text, false);
  // Dereferenced without a test: one source was given and the three branches above did not return,
  // so it has to be --registry.
  return std::make_unique<TRegStructureGenerator>(*args.Value("--registry"));
}

namespace {

// Adds every setting below `link` to `settings` under its full path in the source.
void CollectSettingPaths(const TGroupLink& link, const std::string& path,
                         std::multimap<std::string, TSetting*>& settings) {
  // An explicit stack, so that however deep the structure nests, the walk cannot run out
  // of call stack.
  std::vector<std::pair<const TGroupLink*, std::string>> pending{{&link, path}};
  while (!pending.empty()) {
    // Copied, not bound by reference: pop_back destroys the entry, and the emplace_back below may
    // move the others.
    auto [current, prefix] = pending.back();
    pending.pop_back();
    const TGroupType* type = current->GroupType();
    // A link without a group type has no settings or sub-groups to add.
    if (type == nullptr) continue;
    const TSettings& list = type->Settings();
    // The prefix is empty or already ends in a backslash, so the name is simply appended:
    // "Window\" and "Zoom" give "Window\Zoom". Equal paths are all kept, which is why this is a
    // multimap. The pointers still belong to the structure.
    for (int i = 0; i < list.Count(); ++i)
      settings.emplace(prefix + list.GetElems(i)->Name(), list.GetElems(i));
    const TGroupLinks& links = type->GroupLinks();
    for (int i = 0; i < links.Count(); ++i)
      pending.emplace_back(links.GetElems(i), prefix + links.GetElems(i)->Path() + "\\");
  }
}

TPropType ParsePropType(const std::string& text, const std::string& option) {
  // Compares the text with the name of each type, by ordinal and ignoring ASCII case, so "int64"
  // and "Int64" give the same type. The ordinals have to run from 0 to PropTypeCount - 1 without a
  // gap.
  for (int ordinal = 0; ordinal < PropTypeCount; ++ordinal)
    if (SameTextAscii(GetTypeName(static_cast<TPropType>(ordinal)), text))
      return static_cast<TPropType>(ordinal);
  throw EUsage("unknown type " + Printable(text) + " in --type " + Printable(option) +
               ": give Byte, Word, Integer, Cardinal, Int64, Double, Char, PChar, String, "
               "WideString, Boolean, Enum or Unknown");
}

}  // namespace

// Indexes the structure once by full path and then resolves each option against that index. The
// index holds plain pointers into the structure, so the structure must already be built and must
// not be rebuilt while this runs.
void ApplyTypeOptions(const TParsedArgs& args, TStructureGenerator& reader) {
  const std::vector<std::string> options = args.Values("--type");
  if (options.empty()) return;
  std::multimap<std::string, TSetting*> settings;
  CollectSettingPaths(*reader.Structure(), "", settings);
  for (const std::string& option : options) {
    // Splits at the last "=", because a setting's name may contain one while a type name does not:
    // "A=B=Byte" is the path "A=B" with the type Byte. An "=" at position 0 would leave an empty
    // path and is refused.
    const size_t equals = option.rfind('=');
    if (equals == std::string::npos || equals == 0)
      throw EUsage("--type " + Printable(option) + " is not PATH=TYPE");
    const std::string path = option.substr(0, equals);
    const TPropType type = ParsePropType(option.substr(equals + 1), option);
    // An exact spelling wins. With settings "Zoom" and "zoom", the path "zoom" changes only the
    // second, while "ZOOM" matches neither and falls to the search below, which changes both.
    auto [first, last] = settings.equal_range(path);
    if (first == last) {
      // Not spelled as in the source: the storages find it without regard to case.
      std::vector<TSetting*> alike;
      for (const auto& [candidate, setting] : settings)
        if (SameTextAscii(candidate, path)) alike.push_back(setting);
      if (alike.empty())
        throw EUsage("--type names no setting " + Printable(path) + " of the source");
      for (TSetting* setting : alike) setting->SetPropType(type);
      continue;
    }
    // Settings that share one full path cannot be told apart here, so all of them get the type.
    for (auto it = first; it != last; ++it) it->second->SetPropType(type);
  }
}

void RequireNoPositional(const TParsedArgs& args) {
  if (!args.Positional().empty()) throw EUsage("unexpected argument " + args.Positional()[0]);
}

void Deliver(const std::string& text, const std::optional<std::string>& fileName,
             std::ostream& out) {
  // An absent name and "-" both mean the stream. The test comes before the one for an empty name,
  // so a command run without -o does not fail there.
  if (!fileName || IsStandardStream(*fileName)) {
    out << text;
    return;
  }
  if (fileName->empty()) throw EUsage("option -o needs a file name");
  // Links are followed to the file they lead to, and a pipe, device or socket is written
  // into; "reg export KEY FILE" writes through the same routine (ExportRegFile).
  ReplaceFileContents(*fileName, text);
}

// Takes the first of --unit, a real file in -o, and the default for the language. The name is
// checked here, before a unit is written, and "-o" is passed on so that the message can name the
// option at fault.
std::string UnitFileOf(const TParsedArgs& args, TUnitLanguage language) {
  if (auto unit = args.Value("--unit")) {
    CheckUnitFile(language, *unit);
    return *unit;
  }
  // An empty name or "-" gives no unit name, so the default is used; Deliver is what refuses the
  // empty name.
  if (auto output = args.Value("-o"); output && !output->empty() && !IsStandardStream(*output)) {
    CheckUnitFile(language, *output, "-o");
    return *output;
  }
  return DefaultUnitFile(language);
}

// Reads the three options and refuses combinations that have no meaning, so the caller gets a
// consistent set: a storage path or a cascade only for C++, never both, and Pascal defaults only
// for Object Pascal. The checks run in order, and the first conflict is the one reported.
TUnitChoices UnitChoices(const TParsedArgs& args, TUnitLanguage language) {
  TUnitChoices choices;
  choices.StoragePath = args.Value("--storage-path");
  choices.PascalDefaults = args.Has("--defaults");
  if (choices.StoragePath && language != TUnitLanguage::ulCpp)
    throw EUsage("--storage-path is for C++ headers (--lang cpp)");
  if (choices.StoragePath && choices.StoragePath->empty())
    throw EUsage("option --storage-path needs a path");
  choices.Cascade = args.Has("--cascade");
  if (choices.Cascade && language != TUnitLanguage::ulCpp)
    throw EUsage("--cascade is for C++ headers (--lang cpp)");
  if (choices.Cascade && choices.StoragePath)
    throw EUsage(
        "give --cascade or --storage-path, not both: a cascade keeps the user's "
        "configuration file");
  // The table of unit options accepts all the sources, so the ones that are no file have to be
  // turned away here.
  if (choices.Cascade && (args.Has("--registry") || args.Has("--xml-text")))
    throw EUsage("--cascade is for INI and XML file sources (--ini, --xml)");
  if (choices.PascalDefaults && language != TUnitLanguage::ulPascal)
    throw EUsage(
        "--defaults is for Object Pascal units: C++ headers always start with the "
        "source's values");
  return choices;
}

}  // namespace nw::cli
