#include "DescribeCommand.h"

#include <ostream>

#include "NwSettingsCli.h"
#include "StructureTree.h"

namespace nw::cli {

namespace {

constexpr std::string_view kDescribeUsage =
    "usage: nwsettings describe SOURCE [--type PATH=TYPE]... [--lists]";
constexpr std::string_view kDescribeHelp =
    "Builds the structure of SOURCE and prints each of its settings: its path in the\n"
    "source (its groups and its name, joined by \\), its type, its default (the source's\n"
    "value), the range its type holds and its description (the comment lines above an\n"
    "INI key).\n"
    "\n"
    "Options:\n"
    "  --type PATH=TYPE\n"
    "                give the setting at PATH the value type TYPE, as generate does; may\n"
    "                be given more than once\n"
    "  --lists       make each run of numbered settings of one type (File1, File2, ...)\n"
    "                one list setting\n";

const std::vector<TOptionDef> kDescribeOptions = {
    {"--ini", true},  {"--xml", true},         {"--xml-text", true},
    {"--registry", true}, {"--type", true, true}, {"--lists", false}};

// The values a setting of `type` can hold, as a person reads them; empty where the type
// sets no bound of its own (texts, Double, Unknown).
std::string RangeOf(TPropType type) {
  switch (type) {
    case TPropType::ptByte: return "0 .. 255";
    case TPropType::ptWord: return "0 .. 65535";
    case TPropType::ptInteger: return "-2147483648 .. 2147483647";
    case TPropType::ptCardinal: return "0 .. 4294967295";
    case TPropType::ptInt64: return "-9223372036854775808 .. 9223372036854775807";
    case TPropType::ptChar: return "one byte, 0 .. 255";
    case TPropType::ptBoolean: return "False, True";
    case TPropType::ptEnum: return "an ordinal from 0";
    default: return {};
  }
}

// The source's value as it stands in the source, quoted; "(none)" where it held none.
std::string ValueText(const std::optional<std::string>& value) {
  return value ? "'" + Printable(*value) + "'" : "(none)";
}

void WriteSetting(const TSetting& setting, const std::string& path, std::ostream& out) {
  out << Printable(path + setting.Name()) << "\n";
  out << "  type         " << SettingTypeText(setting) << "\n";
  std::string defaults;
  if (setting.IsList()) {
    for (const std::optional<std::string>& value : setting.ListValues())
      defaults += (defaults.empty() ? "" : ", ") + ValueText(value);
    if (defaults.empty()) defaults = "(empty list)";
  } else {
    defaults = ValueText(setting.SourceValue());
  }
  out << "  default      " << defaults << "\n";
  if (std::string range = RangeOf(setting.PropType()); !range.empty())
    out << "  range        " << range << "\n";
  const std::string& description = setting.Description();
  for (size_t start = 0, line = 0; start < description.size(); ++line) {
    size_t end = description.find('\n', start);
    if (end == std::string::npos) end = description.size();
    out << (line == 0 ? "  description  " : "               ")
        << Printable(std::string_view(description).substr(start, end - start)) << "\n";
    start = end + 1;
  }
}

void WriteGroup(const TGroupLink& link, const std::string& path, std::ostream& out) {
  const TGroupType* type = link.GroupType();
  if (type == nullptr) return;
  for (int i = 0; i < type->Settings().Count(); ++i) WriteSetting(*type->Settings().GetElems(i), path, out);
  for (int i = 0; i < type->GroupLinks().Count(); ++i) {
    const TGroupLink& sub = *type->GroupLinks().GetElems(i);
    WriteGroup(sub, path + sub.Path() + "\\", out);
  }
}

int Describe(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  TParsedArgs args(argv, kDescribeOptions);
  if (args.Help()) {
    out << kDescribeUsage << "\n\n" << SourceHelp() << "\n" << kDescribeHelp;
    return kExitOk;
  }
  RequireNoPositional(args);
  std::unique_ptr<TStructureGenerator> reader = CreateReader(args);
  reader->BuildStructure();
  WarnOfNotices(*reader, err);
  ApplyStructureOptions(args, *reader);
  WriteSettingDescriptions(*reader, out);
  return kExitOk;
}

}  // namespace

void WriteSettingDescriptions(TStructureGenerator& generator, std::ostream& out) {
  WriteGroup(*generator.Structure(), "", out);
}

TCommand DescribeCommand() {
  return {"describe", "print the settings of a source with type, default and description",
          kDescribeUsage, Describe};
}

}  // namespace nw::cli
