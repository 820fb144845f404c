/*
 * Builds the structure of one settings source and prints a block of lines for each setting.
 * Describe drives it: it parses the options, builds and adjusts the structure, and only then walks
 * it with WriteGroup and WriteSetting. With --cascade, TCascadeView first mirrors the structure as
 * a tree of text groups and loads that tree through the application's cascade. WriteSetting then
 * asks the view for each setting's source and lock. The two walks meet only through the path text,
 * so both must build paths alike, starting from an empty one and ending each group with a
 * backslash.
 */
#include "DescribeCommand.h"

#include <map>
#include <memory>
#include <ostream>

#include "NwSettingsCli.h"
#include "StandardInput.h"
#include "StructureTree.h"
#include "nw/NwSettingsCascade.h"
#include "nw/platform/SysUtils.h"

namespace nw::cli {

namespace {

constexpr std::string_view kDescribeUsage =
    "usage: nwsettings describe SOURCE [--type PATH=TYPE]... [--lists] [--cascade APP "
    "[--cascade-file NAME]]";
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
    "                one list setting\n"
    "  --cascade APP\n"
    "                load the settings as the application APP does through its cascade\n"
    "                (the system-wide files, then the user's file, in the configuration\n"
    "                folders of APP) and print for each where its value comes from and\n"
    "                whether an administrator locked it\n"
    "  --cascade-file NAME\n"
    "                the cascade's file name in those folders (default: the name of the\n"
    "                --ini or --xml file; INI files unless NAME ends in .xml)\n";

// CascadeFileName and Describe ask for these options by name; an option missing here is refused by
// the parser before they see it.
const std::vector<TOptionDef> kDescribeOptions = {
    {"--ini", true},        {"--xml", true},    {"--xml-text", true}, {"--registry", true},
    {"--type", true, true}, {"--lists", false}, {"--cascade", true},  {"--cascade-file", true}};

// A settings group over the inferred structure, every setting held as its text: what a
// cascade loads into it tells each setting's source and lock, whatever its type.
class TTextGroup : public TSettingsGroup {
  NW_CLASS(TTextGroup, TSettingsGroup)
  TTextGroup(const std::string& AName, TSettingsGroup* AParent, const TGroupType& AType)
      : TSettingsGroup(AName, AParent) {
    for (int i = 0; i < AType.Settings().Count(); ++i) {
      const std::string& name = AType.Settings().GetElems(i)->Name();
      if (props_.Find(name) != nullptr) continue;  // alike but for case: one stored value
      // The index is the list's size before its new entry is added on the next line, so the first
      // setting gets 0, the second 1. Swapping the two lines would make each property point one
      // entry too far.
      props_.Publish(std::make_shared<TTextProp>(name, values_.size()));
      values_.emplace_back();
    }
  }
  const TPropList& GetPropList() const override { return props_; }

 private:
  // One setting as text, kept in its group's list of values.
  class TTextProp final : public TPropInfo {
   public:
    // Every property is a string to the cascade, so any stored text can be held without a
    // conversion to the setting's real type.
    TTextProp(const std::string& AName, size_t AIndex)
        : TPropInfo(AName, TTypeKind::tkLString), index_(AIndex) {}
    std::string GetString(const TSettingsGroup& AGroup) const override {
      // The cast is unchecked: a property may only be used with a TTextGroup, and with the one
      // that published it, since its index refers to that group's list.
      return static_cast<const TTextGroup&>(AGroup).values_[index_];
    }
    void SetString(TSettingsGroup& AGroup, const std::string& AValue) const override {
      static_cast<TTextGroup&>(AGroup).values_[index_] = AValue;
    }

   private:
    // A position rather than a pointer, because the list may move its strings as it grows.
    size_t index_;
  };

  TPropList props_;
  std::vector<std::string> values_;
};

// The tree of text groups of a structure, loaded through a cascade: where each setting's
// value comes from and whether it is locked.
class TCascadeView {
 public:
  // Does all the loading at once, so that Lines only looks things up later. The file kind follows
  // from the name: "Demo.XML" selects XML files, other endings INI files. Problems met while
  // loading become warnings on `AErr` and do not stop the command.
  TCascadeView(const TStructureGenerator& AGenerator, const std::string& AApplication,
               const std::string& AFileName, std::ostream& AErr)
      : cascade_(
            AApplication, AFileName,
            EndsWithXml(AFileName) ? TSettingsCascade::XmlFiles() : TSettingsCascade::IniFiles()) {
    const TGroupLink& root = *AGenerator.Structure();
    // Without a root type there is nothing to load; the view stays empty and Lines finds no path
    // in it.
    if (root.GroupType() == nullptr) return;
    // The root keeps its own name for the cascade, but its path is empty, since WriteGroup also
    // starts from "".
    Build(root, root.Path(), nullptr, "");
    // Build adds a group before its sub-groups, so the front one is the root.
    cascade_.LoadAll(groups_.front().get());
    for (const TLoadProblem& problem : cascade_.GetLoadProblems())
      AErr << "nwsettings: warning: " << Printable(problem.Message()) << "\n";
  }
  // The lines of the setting `name` at the source path `path`; empty when the view has none.
  std::string Lines(const std::string& path, const std::string& name) const {
    auto found = byPath_.find(path);
    // Settings that the view does not hold add no lines to the listing, instead of a misleading
    // "default".
    if (found == byPath_.end() || found->second->GetPropList().Find(name) == nullptr) return {};
    const TSettingsGroup& group = *found->second;
    const TSettingSource source = cascade_.SourceOf(group, name);
    // Indexed by the ordinal of Kind, so the texts must stay in the order of that enumeration,
    // with one for each of its values.
    static const char* const kKinds[] = {"default", "system-wide file", "user's file", "policy",
                                         "override"};
    std::string lines = "  source       " + std::string(kKinds[source.Kind]);
    if (!source.Where.empty()) lines += " " + Printable(source.Where);
    lines += "\n  locked       ";
    lines += group.IsLocked(name) ? "yes\n" : "no\n";
    return lines;
  }

 private:
  static bool EndsWithXml(const std::string& name) {
    // The length test comes first because size() - 4 would wrap around for a shorter name.
    return name.size() >= 4 && SameText(std::string_view(name).substr(name.size() - 4), ".xml");
  }
  // Adds the group for `link`, then recurses into its sub-groups. `link` must have a group type,
  // as it is dereferenced unchecked; both callers test that. `name` is what the cascade knows the
  // group by, `path` the key for Lines.
  void Build(const TGroupLink& link, const std::string& name, TSettingsGroup* parent,
             const std::string& path) {
    groups_.push_back(std::make_unique<TTextGroup>(name, parent, *link.GroupType()));
    byPath_.emplace(path, groups_.back().get());
    TSettingsGroup* group = groups_.back().get();
    const TGroupLinks& links = link.GroupType()->GroupLinks();
    for (int i = 0; i < links.Count(); ++i) {
      const TGroupLink& sub = *links.GetElems(i);
      // When two links have the same name, the first one gets the group and later ones are
      // skipped, along with what lies below them.
      if (sub.GroupType() == nullptr || group->SubGroupByName(sub.Path()) != nullptr) continue;
      Build(sub, sub.Path(), group, path + sub.Path() + "\\");
    }
  }

  TSettingsCascade cascade_;
  // Sub-groups first when they go: each detaches from its parent.
  std::vector<std::unique_ptr<TTextGroup>> groups_;
  // Plain pointers to the groups owned above. They stay valid while that list grows, because it
  // moves the owning pointers and not the groups.
  std::map<std::string, TSettingsGroup*> byPath_;
};

// The values a setting of `type` can hold, as a person reads them; empty where the type
// sets no bound of its own (texts, Double, Unknown).
std::string RangeOf(TPropType type) {
  switch (type) {
    case TPropType::ptByte:
      return "0 .. 255";
    case TPropType::ptWord:
      return "0 .. 65535";
    case TPropType::ptInteger:
      return "-2147483648 .. 2147483647";
    case TPropType::ptCardinal:
      return "0 .. 4294967295";
    case TPropType::ptInt64:
      return "-9223372036854775808 .. 9223372036854775807";
    case TPropType::ptChar:
      return "one byte, 0 .. 255";
    case TPropType::ptBoolean:
      return "False, True";
    case TPropType::ptEnum:
      return "an ordinal from 0";
    default:
      return {};
  }
}

// The source's value as it stands in the source, quoted; "(none)" where it held none.
std::string ValueText(const std::optional<std::string>& value) {
  // Keeps an empty value apart from a missing one: the first prints as '' and the second as
  // (none).
  return value ? "'" + Printable(*value) + "'" : "(none)";
}

void WriteSetting(const TSetting& setting, const std::string& path, const TCascadeView* cascade,
                  std::ostream& out) {
  out << Printable(path + setting.Name()) << "\n";
  out << "  type         " << SettingTypeText(setting) << "\n";
  std::string defaults;
  if (setting.IsList()) {
    // An entry's text is never empty, so empty `defaults` means that this is the first entry and
    // needs no comma. A list of "a" and a missing value prints as 'a', (none).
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
  // Prints a line of the description per pass, with the label on the first and padding of the same
  // width on the rest. For "a\nb" the starts are 0 and 2, and 4 ends the loop. A line break at the
  // very end adds no blank line.
  for (size_t start = 0, line = 0; start < description.size(); ++line) {
    size_t end = description.find('\n', start);
    if (end == std::string::npos) end = description.size();
    out << (line == 0 ? "  description  " : "               ")
        << Printable(std::string_view(description).substr(start, end - start)) << "\n";
    start = end + 1;
  }
  // `path` is the group's path without the setting's name, as TCascadeView keys its groups that
  // way.
  if (cascade) out << cascade->Lines(path, setting.Name());
}

void WriteGroup(const TGroupLink& link, const std::string& path, const TCascadeView* cascade,
                std::ostream& out) {
  const TGroupType* type = link.GroupType();
  if (type == nullptr) return;
  for (int i = 0; i < type->Settings().Count(); ++i)
    WriteSetting(*type->Settings().GetElems(i), path, cascade, out);
  for (int i = 0; i < type->GroupLinks().Count(); ++i) {
    const TGroupLink& sub = *type->GroupLinks().GetElems(i);
    // The path is extended exactly as in TCascadeView::Build; a difference between the two would
    // make Lines find nothing.
    WriteGroup(sub, path + sub.Path() + "\\", cascade, out);
  }
}

// The cascade's file name: --cascade-file, else the name of the --ini or --xml file.
std::string CascadeFileName(const TParsedArgs& args) {
  if (auto name = args.Value("--cascade-file")) return *name;
  // Drops the folder: "conf/Demo.ini" gives "Demo.ini", to be looked up in the cascade's own
  // folders. Standard input, XML text and registry keys have no file name to offer, so they end in
  // the error below.
  for (const char* option : {"--ini", "--xml"})
    if (auto file = args.Value(option); file && !IsStandardStream(*file))
      return ExtractFileName(*file);
  throw EUsage("--cascade needs --cascade-file NAME for this source");
}

int Describe(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  TParsedArgs args(argv, kDescribeOptions);
  if (args.Help()) {
    out << kDescribeUsage << "\n\n" << SourceHelp() << "\n" << kDescribeHelp;
    return kExitOk;
  }
  RequireNoPositional(args);
  std::unique_ptr<TStructureGenerator> reader = CreateReader(args);
  // The notices belong to this build, so they are reported right after it.
  reader->BuildStructure();
  WarnOfNotices(*reader, err);
  ApplyStructureOptions(args, *reader);
  std::unique_ptr<TCascadeView> cascade;
  // Created after the structure options are applied, so that the view mirrors the same settings
  // that WriteGroup prints. Errors in the cascade options are thrown here, before anything is
  // written to `out`.
  if (auto application = args.Value("--cascade"))
    cascade = std::make_unique<TCascadeView>(*reader, *application, CascadeFileName(args), err);
  else if (args.Has("--cascade-file"))
    throw EUsage("--cascade-file is for --cascade");
  // The view pointer is null without --cascade, and WriteSetting then leaves its lines out.
  WriteGroup(*reader->Structure(), "", cascade.get(), out);
  return kExitOk;
}

}  // namespace

TCommand DescribeCommand() {
  return {"describe", "print the settings of a source with type, default and description",
          kDescribeUsage, Describe};
}

}  // namespace nw::cli
