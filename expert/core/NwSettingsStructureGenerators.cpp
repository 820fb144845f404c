#include "NwSettingsStructureGenerators.h"

#include <algorithm>
#include <string_view>

#include "nw/platform/Classes.h"
#include "nw/platform/SysUtils.h"

namespace nw {

TPropType PropTypeFromText(std::string_view text) {
  if (text.empty()) return TPropType::ptString;
  const char separator = FormatSettings().DecimalSeparator;
  TPropType result = TPropType::ptInteger;
  for (char c : text) {
    if (c >= '0' && c <= '9') continue;
    if (c == separator && result == TPropType::ptInteger) {
      result = TPropType::ptDouble;
      continue;
    }
    return TPropType::ptString;
  }
  return result;
}

TPropType PropTypeFromValue(const TVariant& value) {
  switch (value.VarType()) {
    case TVarType::varShortInt:
    case TVarType::varSmallint:
    case TVarType::varInteger:
      return TPropType::ptInteger;
    case TVarType::varDouble:
      return TPropType::ptDouble;
    case TVarType::varOleStr:
      return TPropType::ptWideString;
    case TVarType::varEmpty:
    case TVarType::varString:
      break;
  }
  return TPropType::ptString;
}

// ---- INI --------------------------------------------------------------------------------

namespace {

// The file name without its directory and without its extension: C:\Data\my.app.ini gives
// my.app.
std::string BaseNameWithoutExtension(const std::string& fileName) {
  return ChangeFileExt(ExtractFileName(fileName), "");
}

// Counts one more level of groups entered; refuses to go deeper than kMaxGroupDepth.
void EnterLevel(int& depth, const std::string& source) {
  if (depth >= kMaxGroupDepth)
    throw Exception(source + " nests groups deeper than " + IntToStr(kMaxGroupDepth) +
                    " levels");
  ++depth;
}

}  // namespace

TIniStructureGenerator::TIniStructureGenerator(const std::string& fileName) {
  Structure()->SetPath(BaseNameWithoutExtension(fileName));
  IniFile = std::make_unique<TIniFile>(fileName);
}

TIniStructureGenerator::~TIniStructureGenerator() = default;

void TIniStructureGenerator::PathEnter(const std::string& name) {
  EnterLevel(Depth, GetFileName());
  if (!CurrentPath.empty() && !name.empty() && name.front() != '\\')
    CurrentPath += '\\';
  CurrentPath += name;
}

void TIniStructureGenerator::PathExit() {
  --Depth;
  std::string tail;
  SplitPath(CurrentPath, CurrentPath, tail);
}

// Reads the section names (at the root level, so once per build) and indexes them by
// exact byte order, so that each level finds the sections below it by binary search.
void TIniStructureGenerator::ReadSectionNames() {
  TStringList list;
  IniFile->ReadSections(list);
  Sections = list.ToVector();
  SectionsByName.resize(Sections.size());
  for (size_t i = 0; i < Sections.size(); ++i) SectionsByName[i] = i;
  std::sort(SectionsByName.begin(), SectionsByName.end(),
            [this](size_t a, size_t b) { return Sections[a] < Sections[b]; });
}

// One link per distinct first path component of the sections below the current path,
// in alphabetical order (letter case ignored; the spelling met first in the file wins).
// Below the root, a section is below the current path when it begins with the current
// path, in the same letter case, followed by "\".
void TIniStructureGenerator::PopGroupLinks(TGroupLinks& links) {
  std::vector<size_t> below;
  size_t prefixLength = 0;
  if (CurrentPath.empty()) {
    ReadSectionNames();
    for (size_t i = 0; i < Sections.size(); ++i) below.push_back(i);
  } else {
    const std::string prefix = CurrentPath + "\\";
    prefixLength = prefix.size();
    auto it = std::lower_bound(SectionsByName.begin(), SectionsByName.end(), prefix,
                               [this](size_t i, const std::string& p) { return Sections[i] < p; });
    for (; it != SectionsByName.end() && Sections[*it].starts_with(prefix); ++it)
      below.push_back(*it);
    std::sort(below.begin(), below.end());  // back to file order
  }
  TStringList names;
  names.SetSorted(true);
  names.SetDuplicates(TDuplicates::dupIgnore);
  for (size_t i : below) {
    std::string_view s = std::string_view(Sections[i]).substr(prefixLength);
    s = s.substr(0, s.find('\\'));
    if (!s.empty()) names.Add(s);
  }
  for (int i = 0; i < names.Count(); ++i) MakeGroupLink(names[i], links);
}

void TIniStructureGenerator::PopSettings(TSettings& settings) {
  const std::string section = CurrentPath.empty() ? std::string("\\") : CurrentPath;
  TStringList keys;
  IniFile->ReadSection(section, keys);
  for (int i = 0; i < keys.Count(); ++i) {
    TSetting* setting = settings.New(keys[i]);
    std::string value = IniFile->ReadString(section, keys[i], "");
    setting->SetPropType(PropTypeFromText(value));
    setting->SetSourceValue(std::move(value));
  }
}

std::string TIniStructureGenerator::StorageClass() { return "TIniSettingsStorage"; }

std::string TIniStructureGenerator::StorageConstructionCode() {
  return "TIniSettingsStorage.Create(" + PascalStringLiteral(GetFileName()) + ")";
}

std::string TIniStructureGenerator::StorageUses() { return "NwSettingsIni"; }

TStorageSource TIniStructureGenerator::StorageSource() {
  return {.Kind = TStorageKind::skIni, .FileName = GetFileName()};
}

// ---- registry ---------------------------------------------------------------------------

namespace {

// How a registry key text is made up, for the messages about one that is not.
std::string KeyTextForm() {
  return "a key begins with a root key (" + TypedRootKeyForms() +
         "), then \\ and the path, such as HKEY_CURRENT_USER\\Software\\Demo";
}

}  // namespace

TRegStructureGenerator::TRegStructureGenerator(const std::string& keyText) {
  if (keyText.empty())
    throw ERegStructureGenerator("No registry key was given: " + KeyTextForm());
  Registry = std::make_unique<TRegistry>();
  PreparePath(keyText);
}

TRegStructureGenerator::~TRegStructureGenerator() = default;

void TRegStructureGenerator::PreparePath(const std::string& keyText) {
  // A text without "\" is a path without a root key, even when it is a root key's name.
  std::optional<TRegKeyName> key = ParseRegKeyName(keyText, TKeyTextKind::ktTyped);
  if (!key || key->Path.empty())
    throw ERegStructureGenerator("The registry key '" + keyText + "' has no root key: " +
                                 KeyTextForm());
  SetRootKey(key->RootKey);
  // The full name also for an abbreviation: it names the storage's root key in the code.
  RootKeyName = nw::RootKeyName(key->RootKey);
  CurrentPath = key->Path;
  std::string rootPath;
  SplitPath(CurrentPath, StoragePath, rootPath);
  Structure()->SetPath(rootPath);
}

void TRegStructureGenerator::OpenPath() { Registry->OpenKeyReadOnly(CurrentPath); }

void TRegStructureGenerator::ClosePath() { Registry->CloseKey(); }

void TRegStructureGenerator::PathEnter(const std::string& name) {
  CurrentPath = MergePath(CurrentPath, name);
}

// Drops the last path component. Leaving a first-level key of a bare root key ("\Software"
// of HKEY_CURRENT_USER\) gives back "\", the root key itself, so that the next key entered
// is again found directly below the root key.
void TRegStructureGenerator::PathExit() {
  std::string tail;
  SplitPath(CurrentPath, CurrentPath, tail);
  if (CurrentPath.empty()) CurrentPath = "\\";
}

void TRegStructureGenerator::PopGroupLinks(TGroupLinks& links) {
  TStringList names;
  Registry->GetKeyNames(names);
  for (int i = 0; i < names.Count(); ++i) MakeGroupLink(names[i], links);
}

void TRegStructureGenerator::PopSettings(TSettings& settings) {
  TStringList names;
  Registry->GetValueNames(names);
  for (int i = 0; i < names.Count(); ++i) {
    TSetting* setting = settings.New(names[i]);
    TRegDataInfo info;
    if (!Registry->GetDataInfo(names[i], info)) info.RegData = TRegDataType::rdUnknown;
    switch (info.RegData) {
      case TRegDataType::rdString:
        setting->SetPropType(TPropType::ptString);
        setting->SetSourceValue(Registry->ReadString(names[i]));
        break;
      case TRegDataType::rdInteger:
        setting->SetPropType(TPropType::ptInteger);
        setting->SetSourceValue(IntToStr(Registry->ReadInteger(names[i])));
        break;
      default:
        setting->SetPropType(TPropType::ptUnknown);
        break;
    }
  }
}

std::string TRegStructureGenerator::StorageClass() { return "TRegSettingsStorage"; }

std::string TRegStructureGenerator::StorageConstructionCode() {
  return "TRegSettingsStorage.Create(" + RootKeyName + ", " + PascalStringLiteral(StoragePath) +
         ")";
}

std::string TRegStructureGenerator::StorageUses() { return "NwSettingsReg, Windows"; }

// RootKeyName is always one of the seven predefined key names (PreparePath).
TStorageSource TRegStructureGenerator::StorageSource() {
  return {.Kind = TStorageKind::skRegistry, .RootKeyName = RootKeyName, .Path = StoragePath};
}

// ---- XML --------------------------------------------------------------------------------

TXMLStructureGenerator::TXMLStructureGenerator(const std::string& text, bool isFile) {
  Document = NewXMLDocument();
  if (isFile) {
    FileName = text;
    Document->LoadFromFile(text);
  } else {
    Text = text;
    Document->SetAsString(text);
  }
  CurrentNode = Document->GetNode();
  if (CurrentNode) Structure()->SetPath(CurrentNode->GetName());
}

// Enters the child of that name (the last one, when several share it). In a build the name
// always comes from a child of the current element; a name that no child has leaves no
// current element, and the reader then reads nothing more instead of failing.
void TXMLStructureGenerator::PathEnter(const std::string& name) {
  EnterLevel(Depth, FileName.empty() ? std::string("The XML text") : FileName);
  if (!CurrentNode) return;
  CurrentNode = CurrentNode->GetChildren()->GetXMLNode(TVariant(name));
}

void TXMLStructureGenerator::PathExit() {
  --Depth;
  if (CurrentNode) CurrentNode = CurrentNode->GetParent();
}

void TXMLStructureGenerator::PopGroupLinks(TGroupLinks& links) {
  if (!CurrentNode) return;
  IPtr<IMyXMLNodes> children = CurrentNode->GetChildren();
  const int32_t count = children->GetCount();
  for (int32_t i = 0; i < count; ++i)
    MakeGroupLink(children->GetXMLNode(TVariant(i))->GetName(), links);
}

void TXMLStructureGenerator::PopSettings(TSettings& settings) {
  if (!CurrentNode) return;
  IPtr<IMyXMLAttributes> attributes = CurrentNode->GetAttributes();
  const int32_t count = attributes->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    TSetting* setting = settings.New(attributes->GetNames(i));
    TVariant value = attributes->GetAttributes(TVariant(i));
    setting->SetPropType(PropTypeFromValue(value));
    setting->SetSourceValue(value.AsString());
  }
}

std::string TXMLStructureGenerator::StorageClass() { return "TXMLSettingsStorage"; }

std::string TXMLStructureGenerator::StorageConstructionCode() {
  return "TXMLSettingsStorage.Create(NewXMLDocument, " + PascalStringLiteral(FileName) + ")";
}

std::string TXMLStructureGenerator::StorageUses() { return "NwSettingsMyXML, MyXML"; }

TStorageSource TXMLStructureGenerator::StorageSource() {
  return {.Kind = TStorageKind::skXml, .FileName = FileName, .XmlText = Text};
}

}  // namespace nw
