// What the nwsettings commands share: the command table entry, the settings sources given
// on the command line and the delivery of a generated unit. The commands that run the
// dialogs and the expert's wizard (host/HostCommands.h) live apart from the headless ones.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CliArgs.h"
#include "NwSettingsStructure.h"
#include "UnitText.h"

namespace nw::cli {

// One command: its name, its line in the program's help, its usage line, and what runs it
// (arguments after the name, normal output, warnings). Usage problems are thrown as
// EUsage, failures as exceptions.
struct TCommand {
  std::string_view Name;
  std::string_view Summary;
  std::string_view Usage;
  std::function<int(const std::vector<std::string>&, std::ostream& out, std::ostream& err)> Run;
};

// The options that name a settings source, and their help text.
extern const std::vector<TOptionDef> kSourceOptions;
// The options of the commands that write a unit: a source, --unit, -o, --lang,
// --storage-path, --cascade, --defaults, --type and --lists.
extern const std::vector<TOptionDef> kUnitOptions;
// Changes a built structure as the options ask: --lists makes list settings of the runs
// of numbered settings, then each --type gives a setting its type.
void ApplyStructureOptions(const TParsedArgs& args, TStructureGenerator& reader);
// Writes each notice of the reader's last build (what it left out of the source) to `err`
// as a warning line: "nwsettings: warning: " and the notice.
void WarnOfNotices(const TStructureGenerator& reader, std::ostream& err);
// How many of the source options the arguments give.
int SourceCount(const TParsedArgs& args);
std::string_view SourceHelp();
// The help of the unit options, which every command that writes a unit has.
std::string_view UnitOptionsHelp();
// Creates the reader for the one source the arguments name. The caller owns it. Raises
// EUsage unless exactly one source is given. A file source "-" is standard input, read as
// a file named after `unitFile` (its name without extension, Unit1 when empty).
std::unique_ptr<TStructureGenerator> CreateReader(const TParsedArgs& args,
                                                  const std::string& unitFile = {});
// Raises (nothing written yet) when `output` is the same file, by device and inode, as a
// file the command reads: the source file that `args` names (when given) or the registry
// store.
void RefuseOutputOverInputs(const std::string& output, const TParsedArgs* args);
// The unit's file name: --unit, else -o's file, else Unit1.pas / Unit1.h. Raises EUsage
// for an Object Pascal unit name that is no identifier, naming the option it came from.
std::string UnitFileOf(const TParsedArgs& args, TUnitLanguage language);
// --storage-path, --cascade and --defaults; raises EUsage where the language or the source
// has no use for them, and for --cascade with --storage-path.
TUnitChoices UnitChoices(const TParsedArgs& args, TUnitLanguage language);
// Writes `text` to the file `fileName`, or to `out` when no name or "-" is given.
void Deliver(const std::string& text, const std::optional<std::string>& fileName,
             std::ostream& out);
// Sets the type of each setting that a --type PATH=TYPE names: PATH is the setting's place
// in the source, its groups' storage names and its own name joined by "\" (letter case
// counts only where it tells two settings apart), TYPE a value type's name (any case).
// Raises EUsage naming an unknown path or type.
void ApplyTypeOptions(const TParsedArgs& args, TStructureGenerator& reader);
// Raises EUsage naming the first positional argument, if there is one.
void RequireNoPositional(const TParsedArgs& args);

}  // namespace nw::cli
