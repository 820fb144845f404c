// The nwsettings command line: the headless commands (generate, structure, reg; describe
// and settings in their own sources), the program's help and the dispatch that turns every
// failure into a message and an exit status.
#include "NwSettingsCli.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>

#include "CliArgs.h"
#include "CliCommands.h"
#include "DescribeCommand.h"
#include "NwSettingsStructure.h"
#include "RegistryListing.h"
#include "SettingsCommand.h"
#include "StandardInput.h"
#include "StructureTree.h"
#include "UnitText.h"
#include "nw/MyXML.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/RegText.h"
#include "nw/platform/SysUtils.h"

namespace nw::cli {

namespace {

// Stands at the head of the program's help and also serves as the usage line of failures that
// belong to no single command.
constexpr std::string_view kProgramUsage =
    "usage: nwsettings <command> [options] | help [<command>] | --help | --version";
constexpr std::string_view kProgramIntro =
    "Reads an existing settings source (an INI file, an XML file or text, a registry key),\n"
    "infers its structure of groups and settings, and writes a settings unit for it.\n";
constexpr std::string_view kProgramOutro =
    "Run \"nwsettings help <command>\" or \"nwsettings <command> --help\" for the options of\n"
    "a command, \"nwsettings --version\" (or -V) for the program's version.\n";

constexpr std::string_view kGenerateUsage =
    "usage: nwsettings generate SOURCE [--lang pascal|cpp] [--unit FILE] [-o OUT] "
    "[--storage-path PATH | --cascade] [--defaults] [--type PATH=TYPE]... [--lists]";
// Ends with an empty line because Generate prints UnitOptionsHelp() directly after it.
constexpr std::string_view kGenerateHelp =
    "Builds the structure of SOURCE and writes the settings unit for it: an Object Pascal\n"
    "unit (CR LF line ends) or a C++ header for the runtime (LF line ends).\n"
    "\n";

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
  // A view, printed only after unwinding has destroyed RunCommandLine's command vector, so it must
  // refer to text that outlives that vector, as the constants above do.
  std::string_view Usage;
};

// The options of the structure command: a source and --lists.
const std::vector<TOptionDef> kStructureOptions = {{"--ini", true},
                                                   {"--xml", true},
                                                   {"--xml-text", true},
                                                   {"--registry", true},
                                                   {"--lists", false}};

// Checks all arguments before it reads the source, so a usage mistake costs no reading and writes
// nothing. An EUsage raised on the way gets its usage line in Dispatch.
int Generate(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  TParsedArgs args(argv, kUnitOptions);
  if (args.Help()) {
    out << kGenerateUsage << "\n\n" << SourceHelp() << "\n" << kGenerateHelp << UnitOptionsHelp();
    return kExitOk;
  }
  RequireNoPositional(args);
  const TUnitLanguage language = ParseUnitLanguage(args.Value("--lang").value_or("pascal"));
  const TUnitChoices choices = UnitChoices(args, language);
  const std::string unitFile = UnitFileOf(args, language);
  // Runs before the reader exists, so a refused target is reported without reading the source.
  // Without -o, with an empty name or with a standard stream there is no file to protect here.
  if (auto target = args.Value("-o"); target && !target->empty() && !IsStandardStream(*target))
    RefuseOutputOverInputs(*target, &args);
  std::unique_ptr<TStructureGenerator> reader = CreateReader(args, unitFile);
  // The structure must be built first: the notices and the structure options below both work on
  // the reader's result.
  reader->BuildStructure();
  // Notices go to `err`, so that a unit written to `out` can be piped without warnings mixed into
  // it.
  WarnOfNotices(*reader, err);
  ApplyStructureOptions(args, *reader);
  // The unit text is complete before Deliver is entered, so a failure while generating it leaves
  // the target as it was.
  Deliver(GenerateUnitText(*reader, language, unitFile, choices), args.Value("-o"), out);
  return kExitOk;
}

// Takes the same path as Generate up to the structure options, but accepts no unit options and
// prints the tree straight to `out`.
int Structure(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  TParsedArgs args(argv, kStructureOptions);
  if (args.Help()) {
    out << kStructureUsage << "\n\n" << SourceHelp() << "\n" << kStructureHelp;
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

// Declares no options of its own: the verb and its operands all arrive as positional words, and
// each verb checks their number before it touches the registry.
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
      // Raised anew with a name for the input, because RunCommandLine prints the file and line in
      // front of the message only when the error has a file name.
      throw ERegTextError(e.Line(), e.Detail(), std::string(kStandardInputName));
    }
    return kExitOk;
  }
  if (verb == "export") {
    if (words.size() != 2 && words.size() != 3) throw EUsage("reg export takes KEY [FILE.reg]");
    // Parsed before the output is looked at, so a mistyped key creates or changes no file.
    const TRegKeyText key = ParseRegKeyText(words[1]);
    if (words.size() == 3 && !IsStandardStream(words[2])) {
      // There are no parsed source arguments to compare with here, hence the null pointer.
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
  // Built once, at the first call. The order here is the order of the lines in the program's help.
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
    // Pads the name to a column of 11 and keeps at least one blank: "reg" gets eight blanks, while
    // a name of 12 characters becomes 13 wide and pushes its summary to the right.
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
  // Must come first, since the lines below read args[0].
  if (args.empty()) throw TUsageFailure{"missing command", kProgramUsage};
  const std::string& name = args[0];
  // The program's own words are tested before the command list, so a command with one of these
  // names would not be reached. Further arguments after them are ignored.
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
    // The recursion ends after a few steps: "help reg" becomes "reg --help", and "help help"
    // becomes "help --help", then "--help --help", which prints the program's help.
    return Dispatch({args[1], "--help"}, commands, out, err);
  }
  // The first match wins, so a headless command takes precedence over a host command of the same
  // name, which RunCommandLine appends later.
  for (const TCommand& command : commands) {
    if (command.Name != name) continue;
    try {
      return command.Run(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
    } catch (const EUsage& e) {
      // Only here is it known which command's usage line belongs to the problem. Other exceptions
      // pass through to RunCommandLine.
      throw TUsageFailure{e.what(), command.Usage};
    }
  }
  throw TUsageFailure{"unknown command " + name, kProgramUsage};
}

// Lowers the read limit of every source to NWSETTINGS_READ_LIMIT bytes, where that is set:
// a whole number from 1 on; values above the limit keep it.
void TakeReadLimitFromEnvironment() {
  const char* text = std::getenv("NWSETTINGS_READ_LIMIT");
  // An empty variable counts as unset and leaves the limit alone.
  if (!text || !*text) return;
  int64_t bytes = 0;
  // Text that is no number, 0 and negative numbers all raise a plain Exception, so they end with
  // kExitFailure and not with the usage status.
  if (!TryStrToInt64(text, bytes) || bytes < 1)
    throw Exception("NWSETTINGS_READ_LIMIT must be a number of bytes from 1 on, not '" +
                    std::string(text) + "'");
  SetReadLimit(uint64_t(bytes));
}

}  // namespace

// The first handler that matches is taken, so the handlers go from the particular types to the
// general ones; a new one for a derived type belongs above its base.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::vector<TCommand>& hostCommands) {
  try {
    // Inside the try block so that a bad value is reported like any other failure, and before
    // Dispatch so that the limit holds for whatever a command reads. A bad value therefore stops
    // even --help.
    TakeReadLimitFromEnvironment();
    // A copy, because the host's commands are appended and the shared static list must stay
    // unchanged.
    std::vector<TCommand> commands = HeadlessCommands();
    commands.insert(commands.end(), hostCommands.begin(), hostCommands.end());
    int status = Dispatch(args, commands, out, err);
    // Buffered output may fail only when it is written out. Without the flush and the test after
    // it, a full disk could still end with the command's success status.
    out.flush();
    if (!out) throw EInOutError("Cannot write to standard output", 0);
    return status;
  } catch (const TUsageFailure& failure) {
    // The message can contain words from the command line, so it goes through Printable; the usage
    // line is the program's own text.
    err << "nwsettings: " << Printable(failure.Message) << "\n" << failure.Usage << "\n";
    return kExitUsage;
  } catch (const EXMLParseError& e) {
    // Input without a file name has no place that an editor could open, so the error's own full
    // description is printed instead of the FILE:LINE:COLUMN form.
    if (e.FileName().empty())
      err << "nwsettings: " << Printable(e.Described()) << "\n";
    else
      err << "nwsettings: " << PlaceInFile(e.FileName(), e.Line(), e.Column())
          << Printable(e.Message()) << "\n";
    return kExitFailure;
  } catch (const ERegTextError& e) {
    // Same choice as for XML errors: with a file name the place is printed first and only the
    // detail follows it.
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
    // Reached by exceptions of the standard library, such as std::bad_alloc.
    err << "nwsettings: " << Printable(e.what()) << "\n";
    return kExitFailure;
  } catch (...) {
    // Keeps anything not derived from std::exception from leaving the function.
    err << "nwsettings: unexpected failure\n";
    return kExitFailure;
  }
}

}  // namespace nw::cli
