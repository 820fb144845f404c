#include "NwSettingsCli.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>

#include "CliArgs.h"
#include "CliCommands.h"
#include "DescribeCommand.h"
#include "NwSettingsStructure.h"
#include "NwSettingsStructureGenerators.h"
#include "RegistryListing.h"
#include "SettingsCommand.h"
#include "StandardInput.h"
#include "StructureTree.h"
#include "UnitText.h"
#include "nw/MyXML.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/RegText.h"
#include "nw/platform/Registry.h"
#include "nw/platform/SysUtils.h"

namespace nw::cli {

namespace {

constexpr std::string_view kProgramUsage =
    "usage: nwsettings <command> [options] | help [<command>] | --help | --version";
constexpr std::string_view kProgramIntro =
    "Reads an existing settings source (an INI file, an XML file or text, a registry key),\n"
    "infers its structure of groups and settings, and writes a settings unit for it.\n";
constexpr std::string_view kProgramOutro =
    "Run \"nwsettings help <command>\" or \"nwsettings <command> --help\" for the options of\n"
    "a command, \"nwsettings --version\" (or -V) for the program's version.\n";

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

constexpr std::string_view kGenerateUsage =
    "usage: nwsettings generate SOURCE [--lang pascal|cpp] [--unit FILE] [-o OUT] "
    "[--storage-path PATH | --cascade] [--defaults] [--type PATH=TYPE]... [--lists]";
constexpr std::string_view kGenerateHelp =
    "Builds the structure of SOURCE and writes the settings unit for it: an Object Pascal\n"
    "unit (CR LF line ends) or a C++ header for the runtime (LF line ends).\n"
    "\n";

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

constexpr std::string_view kStructureUsage = "usage: nwsettings structure SOURCE [--lists]";
constexpr std::string_view kStructureHelp =
    "Builds the structure of SOURCE and prints it as an indented tree: each group with its\n"
    "group type and its path in the source, its sub-groups, then its settings with their\n"
    "value types.\n"
    "\n"
    "Options:\n"
    "  --lists       make each run of numbered settings of one type (File1, File2, ...)\n"
    "                one list setting\n";

constexpr std::string_view kRegUsage =
    "usage: nwsettings reg import FILE.reg | reg export KEY [FILE.reg] | reg list KEY";
constexpr std::string_view kRegHelp =
    "The registry store: on Windows the system registry, elsewhere a database file\n"
    "($NWSETTINGS_REGISTRY, else $XDG_CONFIG_HOME/nwsettings/registry.db, else\n"
    "~/.config/nwsettings/registry.db).\n"
    "\n"
    "  reg import FILE.reg        apply a registry file (REGEDIT4 or version 5.00); - reads\n"
    "                             it from standard input\n"
    "  reg export KEY [FILE.reg]  write the key and everything below it as a registry file,\n"
    "                             to FILE.reg (UTF-16, as the Windows registry editor writes\n"
    "                             it) or, without FILE.reg or with -, to standard output\n"
    "                             (UTF-8)\n"
    "  reg list KEY               print the key's values and sub-keys as a tree\n"
    "\n"
    "KEY is a root key name and a path, such as HKEY_CURRENT_USER\\Software\\Demo; the\n"
    "root keys HKCR, HKCU, HKLM, HKU and HKCC may be abbreviated so.\n";

// A failed command: the message and the usage line that goes with it.
struct TUsageFailure {
  std::string Message;
  std::string_view Usage;
};

}  // namespace

std::string_view SourceHelp() { return kSourceHelp; }

std::string_view UnitOptionsHelp() { return kUnitOptionsHelp; }

const std::vector<TOptionDef> kSourceOptions = {
    {"--ini", true}, {"--xml", true}, {"--xml-text", true}, {"--registry", true}};

const std::vector<TOptionDef> kUnitOptions = {
    {"--ini", true},       {"--xml", true},        {"--xml-text", true}, {"--registry", true},
    {"--unit", true},      {"-o", true},           {"--lang", true},     {"--storage-path", true},
    {"--defaults", false}, {"--type", true, true}, {"--lists", false},   {"--cascade", false}};

const std::vector<TOptionDef> kStructureOptions = {{"--ini", true},
                                                   {"--xml", true},
                                                   {"--xml-text", true},
                                                   {"--registry", true},
                                                   {"--lists", false}};

void ApplyStructureOptions(const TParsedArgs& args, TStructureGenerator& reader) {
  ApplyTypeOptions(args, reader);
  if (args.Has("--lists")) MakeListSettings(reader);
}

void WarnOfNotices(const TStructureGenerator& reader, std::ostream& err) {
  for (const std::string& notice : reader.Notices())
    err << "nwsettings: warning: " << Printable(notice) << "\n";
}

int SourceCount(const TParsedArgs& args) {
  int given = 0;
  for (const TOptionDef& option : kSourceOptions) given += args.Has(option.Name) ? 1 : 0;
  return given;
}

namespace {

// Raises unless `fileName` names something to read a source from: the readers take a
// missing INI file for an empty one, which would make a mistyped name look like success.
void RequireSourceFile(const std::string& fileName) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0)
    throw EInOutError::FromErrno("Cannot open", fileName, errno);
  if (S_ISDIR(info.st_mode)) throw EInOutError::FromErrno("Cannot open", fileName, EISDIR);
}

// Whether both names lead to one existing file (same device and inode, links followed).
bool SameFile(const std::string& a, const std::string& b) {
  const TFileStamp first = GetFileStamp(a), second = GetFileStamp(b);
  return first.Exists && second.Exists && first.Device == second.Device &&
         first.Inode == second.Inode;
}

}  // namespace

void RefuseOutputOverInputs(const std::string& output, const TParsedArgs* args) {
  std::vector<std::pair<std::string, std::string>> inputs;  // what it is, file name
  if (args != nullptr)
    for (std::string_view option : {"--ini", "--xml"})
      if (auto file = args->Value(option); file && !IsStandardStream(*file))
        inputs.emplace_back("the source", *file);
  std::string store;
  try {
    store = RegistryStoreFileName();
  } catch (const ERegistryException&) {
    // No home folder, so no store there to overwrite.
  }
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
  template <class... Args>
  explicit TStandardInputReader(const std::string& name, Args... args) try
      : TStandardInputCopy(name), Reader(Path(), args...) {
  } catch (const EXMLParseError& e) {
    throw EXMLParseError(e.Line(), e.Column(), e.Offset(), std::string(kStandardInputName));
  }

  std::string StorageConstructionCode() override {
    std::string code = Reader::StorageConstructionCode();
    const std::string copy = PascalStringLiteral(Path());
    if (size_t at = code.find(copy); at != std::string::npos)
      code.replace(at, copy.size(), PascalStringLiteral(Name()));
    return code;
  }
  TStorageSource StorageSource() override {
    TStorageSource source = Reader::StorageSource();
    source.FileName = Name();
    return source;
  }
};

}  // namespace

std::unique_ptr<TStructureGenerator> CreateReader(const TParsedArgs& args,
                                                  const std::string& unitFile) {
  if (SourceCount(args) != 1)
    throw EUsage("give exactly one source: --ini, --xml, --xml-text or --registry");
  // Standard input stands for a file named after the unit.
  const std::string stem =
      std::filesystem::path(unitFile.empty() ? std::string("Unit1") : unitFile).stem().string();
  if (auto file = args.Value("--ini")) {
    if (IsStandardStream(*file))
      return std::make_unique<TStandardInputReader<TIniStructureGenerator>>(stem + ".ini");
    RequireSourceFile(*file);
    return std::make_unique<TIniStructureGenerator>(*file);
  }
  if (auto file = args.Value("--xml")) {
    if (IsStandardStream(*file))
      return std::make_unique<TStandardInputReader<TXMLStructureGenerator>>(stem + ".xml", true);
    RequireSourceFile(*file);
    return std::make_unique<TXMLStructureGenerator>(*file, true);
  }
  if (auto text = args.Value("--xml-text"))
    return std::make_unique<TXMLStructureGenerator>(*text, false);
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
    auto [current, prefix] = pending.back();
    pending.pop_back();
    const TGroupType* type = current->GroupType();
    if (type == nullptr) continue;
    const TSettings& list = type->Settings();
    for (int i = 0; i < list.Count(); ++i)
      settings.emplace(prefix + list.GetElems(i)->Name(), list.GetElems(i));
    const TGroupLinks& links = type->GroupLinks();
    for (int i = 0; i < links.Count(); ++i)
      pending.emplace_back(links.GetElems(i), prefix + links.GetElems(i)->Path() + "\\");
  }
}

TPropType ParsePropType(const std::string& text, const std::string& option) {
  for (int ordinal = 0; ordinal < PropTypeCount; ++ordinal)
    if (SameTextAscii(GetTypeName(static_cast<TPropType>(ordinal)), text))
      return static_cast<TPropType>(ordinal);
  throw EUsage("unknown type " + Printable(text) + " in --type " + Printable(option) +
               ": give Byte, Word, Integer, Cardinal, Int64, Double, Char, PChar, String, "
               "WideString, Boolean, Enum or Unknown");
}

}  // namespace

void ApplyTypeOptions(const TParsedArgs& args, TStructureGenerator& reader) {
  const std::vector<std::string> options = args.Values("--type");
  if (options.empty()) return;
  std::multimap<std::string, TSetting*> settings;
  CollectSettingPaths(*reader.Structure(), "", settings);
  for (const std::string& option : options) {
    const size_t equals = option.rfind('=');
    if (equals == std::string::npos || equals == 0)
      throw EUsage("--type " + Printable(option) + " is not PATH=TYPE");
    const std::string path = option.substr(0, equals);
    const TPropType type = ParsePropType(option.substr(equals + 1), option);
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
    for (auto it = first; it != last; ++it) it->second->SetPropType(type);
  }
}

void RequireNoPositional(const TParsedArgs& args) {
  if (!args.Positional().empty()) throw EUsage("unexpected argument " + args.Positional()[0]);
}

void Deliver(const std::string& text, const std::optional<std::string>& fileName,
             std::ostream& out) {
  if (!fileName || IsStandardStream(*fileName)) {
    out << text;
    return;
  }
  if (fileName->empty()) throw EUsage("option -o needs a file name");
  // Links are followed to the file they lead to, and a pipe, device or socket is written
  // into; "reg export KEY FILE" writes through the same routine (ExportRegFile).
  ReplaceFileContents(*fileName, text);
}

std::string UnitFileOf(const TParsedArgs& args, TUnitLanguage language) {
  if (auto unit = args.Value("--unit")) {
    CheckUnitFile(language, *unit);
    return *unit;
  }
  if (auto output = args.Value("-o"); output && !output->empty() && !IsStandardStream(*output)) {
    CheckUnitFile(language, *output, "-o");
    return *output;
  }
  return DefaultUnitFile(language);
}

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
  if (choices.Cascade && (args.Has("--registry") || args.Has("--xml-text")))
    throw EUsage("--cascade is for INI and XML file sources (--ini, --xml)");
  if (choices.PascalDefaults && language != TUnitLanguage::ulPascal)
    throw EUsage(
        "--defaults is for Object Pascal units: C++ headers always start with the "
        "source's values");
  return choices;
}

namespace {

int Generate(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  TParsedArgs args(argv, kUnitOptions);
  if (args.Help()) {
    out << kGenerateUsage << "\n\n" << kSourceHelp << "\n" << kGenerateHelp << kUnitOptionsHelp;
    return kExitOk;
  }
  RequireNoPositional(args);
  const TUnitLanguage language = ParseUnitLanguage(args.Value("--lang").value_or("pascal"));
  const TUnitChoices choices = UnitChoices(args, language);
  const std::string unitFile = UnitFileOf(args, language);
  if (auto target = args.Value("-o"); target && !target->empty() && !IsStandardStream(*target))
    RefuseOutputOverInputs(*target, &args);
  std::unique_ptr<TStructureGenerator> reader = CreateReader(args, unitFile);
  reader->BuildStructure();
  WarnOfNotices(*reader, err);
  ApplyStructureOptions(args, *reader);
  Deliver(GenerateUnitText(*reader, language, unitFile, choices), args.Value("-o"), out);
  return kExitOk;
}

int Structure(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  TParsedArgs args(argv, kStructureOptions);
  if (args.Help()) {
    out << kStructureUsage << "\n\n" << kSourceHelp << "\n" << kStructureHelp;
    return kExitOk;
  }
  RequireNoPositional(args);
  std::unique_ptr<TStructureGenerator> reader = CreateReader(args);
  reader->BuildStructure();
  WarnOfNotices(*reader, err);
  ApplyStructureOptions(args, *reader);
  WriteStructureTree(*reader, out);
  return kExitOk;
}

int Reg(const std::vector<std::string>& argv, std::ostream& out, std::ostream&) {
  TParsedArgs args(argv, {});
  if (args.Help()) {
    out << kRegUsage << "\n\n" << kRegHelp;
    return kExitOk;
  }
  const std::vector<std::string>& words = args.Positional();
  if (words.empty()) throw EUsage("missing reg command: import, export or list");
  const std::string& verb = words[0];
  if (verb == "import") {
    if (words.size() != 2) throw EUsage("reg import takes one file name");
    if (!IsStandardStream(words[1])) {
      ImportRegFile(words[1]);
      return kExitOk;
    }
    try {
      ImportRegText(ReadStandardInput());
    } catch (const ERegTextError& e) {
      throw ERegTextError(e.Line(), e.Detail(), std::string(kStandardInputName));
    }
    return kExitOk;
  }
  if (verb == "export") {
    if (words.size() != 2 && words.size() != 3) throw EUsage("reg export takes KEY [FILE.reg]");
    const TRegKeyText key = ParseRegKeyText(words[1]);
    if (words.size() == 3 && !IsStandardStream(words[2])) {
      RefuseOutputOverInputs(words[2], nullptr);
      ExportRegFile(words[2], key.RootKey, key.Path);
    } else {
      out << ExportRegText(key.RootKey, key.Path);
    }
    return kExitOk;
  }
  if (verb == "list") {
    if (words.size() != 2) throw EUsage("reg list takes one key");
    WriteRegistryListing(ParseRegKeyText(words[1]), out);
    return kExitOk;
  }
  throw EUsage("unknown reg command " + verb);
}

// The commands that need no dialogs.
const std::vector<TCommand>& HeadlessCommands() {
  static const std::vector<TCommand> commands = {
      {"generate", "write the settings unit for a source", kGenerateUsage, Generate},
      {"structure", "print the structure built from a source", kStructureUsage, Structure},
      DescribeCommand(),
      {"reg", "import, export and list registry branches", kRegUsage, Reg},
      SettingsCommand(),
  };
  return commands;
}

// The program's help: what it does, one line per command, how to get a command's options.
void WriteProgramHelp(const std::vector<TCommand>& commands, std::ostream& out) {
  out << kProgramUsage << "\n\n"
      << kProgramIntro << "\n"
      << "Commands:\n";
  for (const TCommand& command : commands) {
    std::string name(command.Name);
    name.resize(std::max<size_t>(name.size() + 1, 11), ' ');
    out << "  " << name << command.Summary << "\n";
  }
  out << "\n" << kProgramOutro;
}

// "FILE:LINE:COLUMN: " (without the column where it is 0), the form that editors and
// build tools read a place in a file from.
std::string PlaceInFile(const std::string& fileName, size_t line, size_t column) {
  std::string place = Printable(fileName) + ":" + std::to_string(line) + ":";
  if (column != 0) place += std::to_string(column) + ":";
  return place + " ";
}

// Runs one command; a usage problem is thrown as TUsageFailure with the command's usage.
int Dispatch(const std::vector<std::string>& args, const std::vector<TCommand>& commands,
             std::ostream& out, std::ostream& err) {
  if (args.empty()) throw TUsageFailure{"missing command", kProgramUsage};
  const std::string& name = args[0];
  if (name == "--version" || name == "-V") {
    out << "nwsettings (NwSettings) " << NW_PROJECT_VERSION << "\n";
    return kExitOk;
  }
  if (name == "--help" || name == "-h" || (name == "help" && args.size() == 1)) {
    WriteProgramHelp(commands, out);
    return kExitOk;
  }
  if (name == "help") {
    // "help CMD" is "CMD --help".
    if (args.size() > 2) throw TUsageFailure{"help takes one command", kProgramUsage};
    return Dispatch({args[1], "--help"}, commands, out, err);
  }
  for (const TCommand& command : commands) {
    if (command.Name != name) continue;
    try {
      return command.Run(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
    } catch (const EUsage& e) {
      throw TUsageFailure{e.what(), command.Usage};
    }
  }
  throw TUsageFailure{"unknown command " + name, kProgramUsage};
}

// Lowers the read limit of every source to NWSETTINGS_READ_LIMIT bytes, where that is set:
// a whole number from 1 on; values above the limit keep it.
void TakeReadLimitFromEnvironment() {
  const char* text = std::getenv("NWSETTINGS_READ_LIMIT");
  if (!text || !*text) return;
  int64_t bytes = 0;
  if (!TryStrToInt64(text, bytes) || bytes < 1)
    throw Exception("NWSETTINGS_READ_LIMIT must be a number of bytes from 1 on, not '" +
                    std::string(text) + "'");
  SetReadLimit(uint64_t(bytes));
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::vector<TCommand>& hostCommands) {
  try {
    TakeReadLimitFromEnvironment();
    std::vector<TCommand> commands = HeadlessCommands();
    commands.insert(commands.end(), hostCommands.begin(), hostCommands.end());
    int status = Dispatch(args, commands, out, err);
    out.flush();
    if (!out) throw EInOutError("Cannot write to standard output", 0);
    return status;
  } catch (const TUsageFailure& failure) {
    err << "nwsettings: " << Printable(failure.Message) << "\n" << failure.Usage << "\n";
    return kExitUsage;
  } catch (const EXMLParseError& e) {
    if (e.FileName().empty())
      err << "nwsettings: " << Printable(e.Described()) << "\n";
    else
      err << "nwsettings: " << PlaceInFile(e.FileName(), e.Line(), e.Column())
          << Printable(e.Message()) << "\n";
    return kExitFailure;
  } catch (const ERegTextError& e) {
    if (e.FileName().empty())
      err << "nwsettings: " << Printable(e.Message()) << "\n";
    else
      err << "nwsettings: " << PlaceInFile(e.FileName(), e.Line(), e.Column())
          << Printable(e.Detail()) << "\n";
    return kExitFailure;
  } catch (const Exception& e) {
    // The whole message, also where it holds a NUL (which what() would end at).
    err << "nwsettings: " << Printable(e.Message()) << "\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    err << "nwsettings: " << Printable(e.what()) << "\n";
    return kExitFailure;
  } catch (...) {
    err << "nwsettings: unexpected failure\n";
    return kExitFailure;
  }
}

}  // namespace nw::cli
