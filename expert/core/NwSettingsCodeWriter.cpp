#include "NwSettingsCodeWriter.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "NwSettingsDefaults.h"
#include "nw/platform/SysUtils.h"

namespace nw {

void TSettingsCodeWriter::Write(std::string_view text, int indent) {
  WriteIndented(text, indentUnit_, indent == -1 ? level_ : indent);
}

// The identifiers of one unit, chosen before anything is written: each group type's class
// name, each link's property and field, each setting's field; and every reason why the
// unit cannot be written. Identifiers are compared in lower case, as Object Pascal does.
struct TPascalNames {
  std::unordered_map<const TGroupType*, std::string> typeNames;
  std::unordered_map<const TSettNode*, std::string> fields;
  std::unordered_map<const TGroupLink*, std::string> properties;
  std::vector<TStructureProblem> problems;
};

namespace {

// `base` if no identifier in `taken` is it (letter case aside) and, unless `escaped` (it
// is written with "&" where it stands alone), it is no reserved word; else base followed
// by the lowest number 1, 2, ... that makes it so; cut to kMaxMadeIdentifier. The result
// is taken from then on.
std::string TakeFree(const std::string& base, std::unordered_set<std::string>& taken,
                     bool escaped = false) {
  auto usable = [&](const std::string& candidate) {
    return (escaped || !IsPascalReservedWord(candidate)) && !taken.count(LowerCaseAscii(candidate));
  };
  std::string candidate = base.substr(0, std::min(base.size(), kMaxMadeIdentifier));
  for (int number = 1; !usable(candidate); ++number) {
    const std::string suffix = std::to_string(number);
    candidate = base.substr(0, std::min(base.size(), kMaxMadeIdentifier - suffix.size())) + suffix;
  }
  taken.insert(LowerCaseAscii(candidate));
  return candidate;
}

// An identifier made from a node's name: the name itself when it is one, else its
// identifier characters (SystemNameFrom) with `prefix` in front when that leaves nothing
// or a leading digit.
std::string IdentifierFrom(std::string_view name, std::string_view prefix) {
  if (IsPascalIdentifier(name)) return std::string(name);
  std::string result = SystemNameFrom(name);
  if (!IsPascalIdentifier(result)) result.insert(0, prefix);
  return result;
}

// NwSettings and the units that `uses` names, split at its commas, blanks trimmed.
std::vector<std::string> UsedUnits(const std::string& uses) {
  std::vector<std::string> units{"NwSettings"};
  size_t start = 0;
  while (start < uses.size()) {
    size_t comma = uses.find(',', start);
    if (comma == std::string::npos) comma = uses.size();
    std::string unit = Trim(uses.substr(start, comma - start));
    if (!unit.empty()) units.push_back(unit);
    start = comma + 1;
  }
  return units;
}

// Types a published property cannot have: Unknown and Enum are no types of the language,
// and a PChar property cannot be published.
bool IsPublishable(TPropType type) {
  return type != TPropType::ptUnknown && type != TPropType::ptEnum && type != TPropType::ptPChar;
}

}  // namespace

TSettingsCodeWriter::TSettingsCodeWriter() : TSettingsWriter("\r\n") {}
TSettingsCodeWriter::~TSettingsCodeWriter() = default;

std::vector<TStructureProblem> TSettingsCodeWriter::StructureProblems() const {
  RequireStructure();
  names_.reset();  // the structure may have changed since the last look
  return Names().problems;
}

// The unit-scope checks: the unit's name against the units it uses, the root name.
// Fills `unitScope` with the identifiers of the unit's own scope.
void TSettingsCodeWriter::CheckUnitScope(std::unordered_set<std::string>& unitScope,
                                         std::vector<TStructureProblem>& problems) const {
  for (const char* fixed :
       {"Storage", "InitializeSettings", "FinalizeSettings", "TSettingsGroup", "ISettingsStorage"})
    unitScope.insert(LowerCaseAscii(fixed));
  unitScope.insert(LowerCaseAscii(Generator()->StorageClass()));
  const std::string unitName = BaseName();
  for (const std::string& unit : UsedUnits(Generator()->StorageUses())) {
    unitScope.insert(LowerCaseAscii(unit));
    if (SameTextAscii(unit, unitName))
      problems.push_back({nullptr, "the unit name '" + unitName + "' is the name of the unit " +
                                       unit + ", which the unit uses"});
  }
  unitScope.insert(LowerCaseAscii(unitName));
  const TGroupLink& root = Root();
  if (!IsPascalIdentifier(root.Name()))
    problems.push_back(
        {&root, "'" + root.Name() + "' (the root group) is no Object Pascal identifier"});
  else if (root.Name().size() > kMaxPascalIdentifier)
    problems.push_back({&root, "the root name is longer than 255 characters"});
  else if (unitScope.count(LowerCaseAscii(root.Name())))
    problems.push_back(
        {&root, "'" + root.Name() + "' (the root group) is a name the unit has already"});
  unitScope.insert(LowerCaseAscii(root.Name()));
}

const TPascalNames& TSettingsCodeWriter::Names() const {
  if (names_) return *names_;
  auto names = std::make_unique<TPascalNames>();
  std::vector<TStructureProblem>& problems = names->problems;
  std::unordered_set<std::string> unitScope;
  CheckUnitScope(unitScope, problems);
  std::vector<TGroupType*> types;
  GetEachTypeOnce(types);
  for (const TGroupType* type : types) {
    // The published names first: they are the storage keys and cannot change. Each
    // identifier of the class, lower-cased, with who declares it. Every group is created
    // through Create and the root group freed through Free: no member may hide those.
    std::unordered_map<std::string, std::string> declared{{"create", "the constructor Create"}};
    if (type == Root().GroupType()) declared.emplace("free", "the method Free");
    const TSettings& settings = type->Settings();
    for (int i = 0; i < settings.Count(); ++i) {
      const TSetting& setting = *settings.GetElems(i);
      const std::string entry = "'" + setting.Name() + "' (setting in " + type->Name() + ")";
      if (setting.IsList())
        problems.push_back({&setting, entry + " is a list setting, which the Object Pascal "
                                              "runtime has not: split it into its numbered "
                                              "settings, or generate a C++ header"});
      else if (!IsPublishable(setting.PropType()))
        problems.push_back({&setting, entry + " has the type " + GetTypeName(setting.PropType()) +
                                          ", which a published property cannot have: choose "
                                          "another type for it"});
      if (!IsPascalIdentifier(setting.Name())) {
        problems.push_back({&setting, entry + " is no Object Pascal identifier"});
      } else if (setting.Name().size() > kMaxPascalIdentifier) {
        problems.push_back({&setting, entry + " is longer than 255 characters"});
      } else {
        auto [found, added] =
            declared.emplace(LowerCaseAscii(setting.Name()), "the setting " + setting.Name());
        if (!added)
          problems.push_back({&setting, found->second.starts_with("the setting ")
                                            ? entry + " is the same identifier as " +
                                                  found->second + " (letter case does not count)"
                                            : entry + " would hide " + found->second});
      }
    }
    // Then the writer's own names: link properties, then fields, each the first free
    // form of its name.
    std::unordered_set<std::string> taken;
    for (const auto& entry : declared) taken.insert(entry.first);
    const TGroupLinks& links = type->GroupLinks();
    for (int i = 0; i < links.Count(); ++i)
      names->properties[links.GetElems(i)] =
          TakeFree(IdentifierFrom(links.GetElems(i)->Name(), "Group"), taken, true);
    for (int i = 0; i < links.Count(); ++i)
      names->fields[links.GetElems(i)] =
          TakeFree("f" + names->properties[links.GetElems(i)], taken);
    for (int i = 0; i < settings.Count(); ++i)
      names->fields[settings.GetElems(i)] =
          TakeFree("f" + IdentifierFrom(settings.GetElems(i)->Name(), "Setting"), taken);
    unitScope.insert(taken.begin(), taken.end());
  }
  // Class names last: none may be a member of any class (it would hide the class inside
  // the constructors) or another name of the unit, and no two may be alike but for case.
  for (const TGroupType* type : types)
    names->typeNames[type] = TakeFree(IdentifierFrom(type->Name(), "T"), unitScope);
  std::vector<TStructureProblem> shared =
      SharedPathProblems(types, [](const TGroupType& type) { return type.Name(); });
  problems.insert(problems.end(), shared.begin(), shared.end());
  names_ = std::move(names);
  return *names_;
}

const std::string& TSettingsCodeWriter::TypeName(const TGroupType& groupType) const {
  return Names().typeNames.at(&groupType);
}

const std::string& TSettingsCodeWriter::FieldName(const TSettNode& node) const {
  return Names().fields.at(&node);
}

const std::string& TSettingsCodeWriter::PropertyName(const TGroupLink& link) const {
  return Names().properties.at(&link);
}

void TSettingsCodeWriter::Generate() {
  names_.reset();
  CheckStructure();
  Write("unit " + BaseName() + ";", 0);
  Write("");
  Write("interface", 0);
  Write("");
  Write("uses", 0);
  Write("NwSettings;", 1);
  Write("");
  Write("type", 0);
  WriteGroupTypeDecls();
  Write("var", 0);
  Write(PascalIdentifier(Root().Name()) + ": " + TypeName(*Root().GroupType()) + ";", 1);
  Write("Storage: ISettingsStorage;", 1);
  Write("");
  WriteInitDecls();
  Write("implementation", 0);
  Write("");
  WriteUses();
  WriteInitialize();
  WriteFinalize();
  WriteGroupTypeImpls();
  WriteInitialization();
  WriteFinalization();
  Write("end.", 0);
}

void TSettingsCodeWriter::GetEachTypeOnce(std::vector<TGroupType*>& list) const {
  list.clear();
  std::unordered_set<const TGroupType*> seen;
  // Explicit stack of types still to visit; links are pushed last-first so that the first
  // link is visited first.
  std::vector<TGroupType*> pending{Root().GroupType()};
  while (!pending.empty()) {
    TGroupType* type = pending.back();
    pending.pop_back();
    if (!seen.insert(type).second) continue;
    list.push_back(type);
    const TGroupLinks& links = type->GroupLinks();
    for (int i = links.Count() - 1; i >= 0; --i) pending.push_back(links.GetElems(i)->GroupType());
  }
}

void TSettingsCodeWriter::WriteGroupTypeDecls() {
  std::vector<TGroupType*> types;
  GetEachTypeOnce(types);
  std::reverse(types.begin(), types.end());
  WriteForwardDecls(types);
  for (const TGroupType* type : types) WriteGroupTypeDecl(*type);
}

void TSettingsCodeWriter::WriteForwardDecls(const std::vector<TGroupType*>& declarationOrder) {
  std::unordered_set<const TGroupType*> declared;
  std::vector<const TGroupType*> forward;
  for (const TGroupType* type : declarationOrder) {
    const TGroupLinks& links = type->GroupLinks();
    for (int i = 0; i < links.Count(); ++i) {
      const TGroupType* used = links.GetElems(i)->GroupType();
      if (used != type && !declared.count(used) &&
          std::find(forward.begin(), forward.end(), used) == forward.end())
        forward.push_back(used);
    }
    declared.insert(type);
  }
  if (forward.empty()) return;
  for (const TGroupType* type : forward) Write(TypeName(*type) + " = class;", 1);
  Write("");
}

void TSettingsCodeWriter::WriteGroupTypeDecl(const TGroupType& groupType) {
  level_ = 2;
  const TGroupLinks& links = groupType.GroupLinks();
  const TSettings& settings = groupType.Settings();
  Write(TypeName(groupType) + " = class(TSettingsGroup)", 1);
  if (links.Count() > 0 || settings.Count() > 0) Write("private", 1);
  for (int i = 0; i < links.Count(); ++i) {
    const TGroupLink& link = *links.GetElems(i);
    Write(FieldName(link) + ": " + TypeName(*link.GroupType()) + ";");
  }
  for (int i = 0; i < settings.Count(); ++i) {
    const TSetting& setting = *settings.GetElems(i);
    Write(FieldName(setting) + ": " + GetTypeName(setting.PropType()) + ";");
  }
  if (HasConstructor(groupType)) {
    Write("public", 1);
    Write("constructor Create(const AName: string; const AParent: TSettingsGroup = nil);");
  }
  if (links.Count() > 0) {
    for (int i = 0; i < links.Count(); ++i) {
      const TGroupLink& link = *links.GetElems(i);
      Write("property" + indentUnit_ + PascalIdentifier(PropertyName(link)) + ": " +
            TypeName(*link.GroupType()) + " read " + FieldName(link) + ";");
    }
  }
  if (settings.Count() > 0) {
    Write("published", 1);
    for (int i = 0; i < settings.Count(); ++i) {
      const TSetting& setting = *settings.GetElems(i);
      const std::string& field = FieldName(setting);
      Write("property" + indentUnit_ + PascalIdentifier(setting.Name()) + ": " +
            GetTypeName(setting.PropType()) + " read " + field + " write " + field + ";");
    }
  }
  Write("end;", 1);
  Write("");
}

void TSettingsCodeWriter::WriteInitDecls() {
  if (Generator()->IsAutoInitialized()) return;
  Write("procedure InitializeSettings;", 0);
  Write("procedure FinalizeSettings;", 0);
  Write("");
}

void TSettingsCodeWriter::WriteUses() {
  std::string uses = Generator()->StorageUses();
  if (uses.empty()) return;
  Write("uses", 0);
  Write(uses + ";", 1);
  Write("");
}

void TSettingsCodeWriter::WriteInitialize() {
  level_ = 1;
  const std::string root = PascalIdentifier(Root().Name());
  Write("procedure InitializeSettings;", 0);
  Write("begin", 0);
  Write(root + " := " + TypeName(*Root().GroupType()) + ".Create(" +
        PascalStringLiteral(Root().Path()) + ", nil);");
  Write("Storage := " + Generator()->StorageConstructionCode() + ";");
  Write("Storage.LoadAll( " + root + " );");
  Write("end;", 0);
  Write("");
}

void TSettingsCodeWriter::WriteFinalize() {
  level_ = 1;
  const std::string root = PascalIdentifier(Root().Name());
  Write("procedure FinalizeSettings;", 0);
  Write("begin", 0);
  Write("Storage.SaveAll( " + root + " );");
  Write(root + ".Free;");
  Write("//Storage.Free;   The Storage variable is an interface");
  Write("end;", 0);
  Write("");
}

void TSettingsCodeWriter::WriteGroupTypeImpls() {
  std::vector<TGroupType*> types;
  GetEachTypeOnce(types);
  std::for_each(types.rbegin(), types.rend(),
                [this](const TGroupType* type) { WriteGroupTypeImpl(*type); });
}

bool TSettingsCodeWriter::HasConstructor(const TGroupType& groupType) const {
  if (groupType.GroupLinks().Count() > 0) return true;
  if (!assignDefaults_) return false;
  const TSettings& settings = groupType.Settings();
  for (int i = 0; i < settings.Count(); ++i)
    if (settings.GetElems(i)->SourceValue()) return true;
  return false;
}

void TSettingsCodeWriter::WriteDefaultAssignments(const TGroupType& groupType) {
  if (!assignDefaults_) return;
  const TSettings& settings = groupType.Settings();
  for (int i = 0; i < settings.Count(); ++i) {
    const TSetting& setting = *settings.GetElems(i);
    const TDefaultLiteral value = PascalDefaultOf(setting);
    if (value.Literal)
      Write(FieldName(setting) + " := " + *value.Literal + ";", 1);
    else if (!value.Reason.empty())
      Write("// the source's value " + PascalStringLiteral(*setting.SourceValue()) + " of " +
                setting.Name() + " " + value.Reason + ": it starts empty",
            1);
  }
}

void TSettingsCodeWriter::WriteGroupTypeImpl(const TGroupType& groupType) {
  const TGroupLinks& links = groupType.GroupLinks();
  if (!HasConstructor(groupType)) return;
  level_ = 0;
  Write("{ " + TypeName(groupType) + " }");
  Write("");
  Write("constructor " + TypeName(groupType) +
        ".Create(const AName: string; const AParent: TSettingsGroup);");
  Write("begin");
  Write("inherited;", 1);
  for (int i = 0; i < links.Count(); ++i) {
    const TGroupLink& link = *links.GetElems(i);
    Write(FieldName(link) + " := " + TypeName(*link.GroupType()) + ".Create(" +
              PascalStringLiteral(link.Path()) + ", Self);",
          1);
  }
  WriteDefaultAssignments(groupType);
  Write("end;");
  Write("");
}

void TSettingsCodeWriter::WriteInitialization() {
  if (!Generator()->IsAutoInitialized()) return;
  Write("initialization", 0);
  Write("InitializeSettings;", 1);
  Write("");
}

void TSettingsCodeWriter::WriteFinalization() {
  if (!Generator()->IsAutoInitialized()) return;
  Write("finalization", 0);
  Write("FinalizeSettings;", 1);
  Write("");
}

}  // namespace nw
