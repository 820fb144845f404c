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
// (arguments after the name, normal output). Usage problems are thrown as EUsage,
// failures as exceptions.
struct TCommand {
  std::string_view Name;
  std::string_view Summary;
  std::string_view Usage;
  std::function<int(const std::vector<std::string>&, std::ostream&)> Run;
};

// The options that name a settings source, and their help text.
extern const std::vector<TOptionDef> kSourceOptions;
// The options of the commands that write a unit: a source, --unit, -o, --lang,
// --storage-path and --defaults.
extern const std::vector<TOptionDef> kUnitOptions;
// How many of the source options the arguments give.
int SourceCount(const TParsedArgs& args);
std::string_view SourceHelp();
// The help of the unit options, which every command that writes a unit has.
std::string_view UnitOptionsHelp();
// Creates the reader for the one source the arguments name. The caller owns it. Raises
// EUsage unless exactly one source is given.
std::unique_ptr<TStructureGenerator> CreateReader(const TParsedArgs& args);
// The unit's file name: --unit, else -o's file, else Unit1.pas / Unit1.h. Raises EUsage
// for an Object Pascal unit name that is no identifier, naming the option it came from.
std::string UnitFileOf(const TParsedArgs& args, TUnitLanguage language);
// --storage-path and --defaults; raises EUsage where the language has no use for them.
TUnitChoices UnitChoices(const TParsedArgs& args, TUnitLanguage language);
// Writes `text` to the file `fileName`, or to `out` when no name is given.
void Deliver(const std::string& text, const std::optional<std::string>& fileName,
             std::ostream& out);
// Raises EUsage naming the first positional argument, if there is one.
void RequireNoPositional(const TParsedArgs& args);

}  // namespace nw::cli
