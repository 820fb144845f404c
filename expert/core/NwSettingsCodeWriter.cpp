#include "NwSettingsCodeWriter.h"

#include "NwSettingsDefaults.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "nw/platform/SysUtils.h"

namespace nw {

void TSettingsCodeWriter::Write(std::string_view text, int indent) {
  WriteIndented(text, indentUnit_, indent == -1 ? level_ : indent);
}

void TSettingsCodeWriter::CheckStructure() const {
  RequireStructure();
  std::vector<std::string> invalid;
  std::vector<std::string> clashing;
  if (!IsPascalIdentifier(Root().Name()))
    invalid.push_back("'" + Root().Name() + "' (the root group)");
  std::vector<TGroupType*> types;
  GetEachTypeOnce(types);
  for (const TGroupType* type : types) {
    // The identifiers the class has so far, lower-cased (Object Pascal ignores letter
    // case), each with who declares it. The generated code creates every group through
    // Create and frees the root group through Free, so no member may hide those.
    std::unordered_map<std::string, std::string> declared{{"create", "the constructor Create"}};
    if (type == Root().GroupType()) declared.emplace("free", "the method Free");
    // Each link and setting declares its field "f" + name and its property name.
    auto check = [&](const TSettNode& node, const std::string& kind) {
      const std::string entry = "'" + node.Name() + "' (" + kind + " in " + type->Name();
      if (!IsPascalIdentifier(node.Name())) {
        invalid.push_back(entry + ")");
        return;
      }
      const std::string property = LowerCaseAscii(node.Name());
      for (const std::string& identifier : {property, "f" + property}) {
        auto found = declared.find(identifier);
        if (found != declared.end()) {
          clashing.push_back(entry + ", clashes with " + found->second + ")");
          return;
        }
      }
      declared.emplace(property, kind + " " + node.Name());
      declared.emplace("f" + property, kind + " " + node.Name());
    };
    const TGroupLinks& links = type->GroupLinks();
    for (int i = 0; i < links.Count(); ++i) check(*links.GetElems(i), "group");
    const TSettings& settings = type->Settings();
    for (int i = 0; i < settings.Count(); ++i) check(*settings.GetElems(i), "setting");
  }
  if (invalid.empty() && clashing.empty()) return;
  auto joined = [](const std::vector<std::string>& entries) {
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) text += (i ? ", " : "") + entries[i];
    return text;
  };
  std::string message = "The settings unit cannot be generated: ";
  if (!invalid.empty())
    message += "these names are not Object Pascal identifiers: " + joined(invalid);
  if (!clashing.empty())
    message += std::string(invalid.empty() ? "" : "; ") +
               "these names give an identifier that their class already has (letter case "
               "does not count): " +
               joined(clashing);
  throw ESettingsCodeWriter(message);
}

void TSettingsCodeWriter::Generate() {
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
  Write(PascalIdentifier(Root().Name()) + ": " + Root().GroupType()->Name() + ";", 1);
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
  for (const TGroupType* type : forward) Write(type->Name() + " = class;", 1);
  Write("");
}

void TSettingsCodeWriter::WriteGroupTypeDecl(const TGroupType& groupType) {
  level_ = 2;
  const TGroupLinks& links = groupType.GroupLinks();
  const TSettings& settings = groupType.Settings();
  Write(groupType.Name() + " = class(TSettingsGroup)", 1);
  if (links.Count() > 0 || settings.Count() > 0) Write("private", 1);
  for (int i = 0; i < links.Count(); ++i) {
    const TGroupLink& link = *links.GetElems(i);
    Write("f" + link.Name() + ": " + link.GroupType()->Name() + ";");
  }
  for (int i = 0; i < settings.Count(); ++i) {
    const TSetting& setting = *settings.GetElems(i);
    Write("f" + setting.Name() + ": " + GetTypeName(setting.PropType()) + ";");
  }
  if (HasConstructor(groupType)) {
    Write("public", 1);
    Write("constructor Create(const AName: string; const AParent: TSettingsGroup = nil);");
  }
  if (links.Count() > 0) {
    for (int i = 0; i < links.Count(); ++i) {
      const TGroupLink& link = *links.GetElems(i);
      Write("property" + indentUnit_ + PascalIdentifier(link.Name()) + ": " +
            link.GroupType()->Name() + " read f" + link.Name() + ";");
    }
  }
  if (settings.Count() > 0) {
    Write("published", 1);
    for (int i = 0; i < settings.Count(); ++i) {
      const TSetting& setting = *settings.GetElems(i);
      Write("property" + indentUnit_ + PascalIdentifier(setting.Name()) + ": " +
            GetTypeName(setting.PropType()) + " read f" + setting.Name() + " write f" +
            setting.Name() + ";");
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
  Write(root + " := " + Root().GroupType()->Name() + ".Create(" +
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
      Write("f" + setting.Name() + " := " + *value.Literal + ";", 1);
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
  Write("{ " + groupType.Name() + " }");
  Write("");
  Write("constructor " + groupType.Name() +
        ".Create(const AName: string; const AParent: TSettingsGroup);");
  Write("begin");
  Write("inherited;", 1);
  for (int i = 0; i < links.Count(); ++i) {
    const TGroupLink& link = *links.GetElems(i);
    Write("f" + link.Name() + " := " + link.GroupType()->Name() + ".Create(" +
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
