#include "NwSettingsStructureGenerators.h"

#include <algorithm>
#include <string_view>

#include "nw/platform/Ascii.h"
#include "nw/platform/Classes.h"
#include "nw/platform/SysUtils.h"

namespace nw {

namespace {

// The number type of a text of digits only (and, for Double, one decimal separator) when
// the storages' read of that type takes it: Integer within 32 bits, Int64 within 64,
// Double for a decimal with a digit that is short enough to read. String otherwise, since
// no number type holds such a text and a String keeps it as it is.
TPropType ReadableType(std::string_view text, bool decimal) {
  if (decimal) {
    double value = 0;
    return TryStrToFloat(text, value) ? TPropType::ptDouble : TPropType::ptString;
  }
  int32_t integer = 0;
  if (TryStrToInt(text, integer)) return TPropType::ptInteger;
  int64_t wide = 0;
  return TryStrToInt64(text, wide) ? TPropType::ptInt64 : TPropType::ptString;
}

}  // namespace

TPropType PropTypeFromText(std::string_view text) {
  if (text.empty()) return TPropType::ptString;
  const char separator = FormatSettings().DecimalSeparator;
  bool decimal = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') continue;
    if (c == separator && !decimal) {
      decimal = true;
      continue;
    }
    return TPropType::ptString;
  }
  return ReadableType(text, decimal);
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

// Whether a section's path (its group names joined by "\\", as the INI file gives it,
// blanks around it dropped) holds an empty name: a leading, trailing or doubled "\\", or
// nothing at all ("[   ]"). The root's section "\\" is the one exception, which the
// caller looks for first.
bool HasEmptyPathPart(std::string_view section) {
  return section.empty() || section.front() == '\\' || section.back() == '\\' ||
         section.find("\\\\") != std::string_view::npos;
}

// Counts one more level of groups entered; refuses to go deeper than kMaxGroupDepth.
void EnterLevel(int& depth, std::string_view source) {
  if (depth >= kMaxGroupDepth)
    throw Exception(std::string(source) + " nests groups deeper than " + IntToStr(kMaxGroupDepth) +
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
  EnterLevel(Depth, IniFile->FileName());
  if (!CurrentPath.empty() && !name.empty() && name.front() != '\\') CurrentPath += '\\';
  CurrentPath += name;
  // A build enters the links in the order they were made, so the next one is tried first.
  uint32_t part = kNoPart;
  if (!OpenLevels.empty() && OpenLevels.back().Part != kNoPart) {
    TOpenLevel& parent = OpenLevels.back();
    if (parent.NextLinked < parent.Linked.size() &&
        Parts[parent.Linked[parent.NextLinked]].Name == name)
      part = parent.Linked[parent.NextLinked++];
    else
      part = ChildPart(parent.Part, name, false);
  }
  OpenLevels.push_back({.Part = part});
}

void TIniStructureGenerator::PathExit() {
  --Depth;
  std::string tail;
  SplitPath(CurrentPath, CurrentPath, tail);
  if (OpenLevels.size() > 1) OpenLevels.pop_back();
}

uint32_t TIniStructureGenerator::ChildPart(uint32_t parent, std::string_view name, bool canAdd) {
  const uint32_t hash = TNameIndex::Mix(HashTextAscii(name), parent);
  const int64_t found = PartIndex.Any(hash, [&](uint32_t at) {
    return Parts[at].Parent == parent && SameTextAscii(Parts[at].Name, name);
  });
  if (found >= 0) return uint32_t(found);
  if (!canAdd) return kNoPart;
  const uint32_t part = uint32_t(Parts.size());
  Parts.push_back({.Name = name, .Parent = parent});
  TSectionPart& up = Parts[parent];
  if (up.FirstChild == 0)
    up.FirstChild = part;
  else
    Parts[up.LastChild].NextSibling = part;
  up.LastChild = part;
  PartIndex.Add(hash, part);
  return part;
}

// Reads the file (at the root level, so once per build) in file order, which is the order
// the INI file holds it in: each section's keys and values, and its path components into
// the tree, so that each level finds its sub-groups without looking at other levels.
void TIniStructureGenerator::ReadSections() {
  SectionValues.clear();
  SectionStart.clear();
  RootSection = -1;
  Sections.clear();
  KeyComments.clear();
  IniFile->ReadAll(
      [&](const std::string& section) {
        Sections.push_back(section);
        SectionStart.push_back(SectionValues.size());
      },
      [&](const std::string& key, const std::string& value) {
        SectionValues.emplace_back(key, value);
      },
      [&](const std::string& comment) { KeyComments.emplace(SectionValues.size(), comment); });
  SectionStart.push_back(SectionValues.size());
  Parts.assign(1, TSectionPart{});
  PartIndex.Clear();
  PartIndex.Reserve(Sections.size());
  for (size_t i = 0; i < Sections.size(); ++i) {
    if (Sections[i] == "\\") {
      RootSection = int32_t(i);
    } else if (HasEmptyPathPart(Sections[i])) {
      // No group has an empty name: the storage could neither load nor save the section.
      AddNotice("The section [" + Sections[i] +
                "] is left out: its path has a group without a name");
      continue;
    }
    uint32_t part = 0;
    std::string_view rest = Sections[i];
    for (;;) {
      const size_t separator = rest.find('\\');
      part = ChildPart(part, rest.substr(0, separator), true);
      if (separator == std::string_view::npos) break;
      rest.remove_prefix(separator + 1);
    }
    Parts[part].Section = int32_t(i);
  }
  OpenLevels.assign(1, TOpenLevel{});
}

// One link per distinct first path component of the sections below the current path,
// in alphabetical order (letter case ignored; the spelling met first in the file wins).
// Below the root, a section is below the current path when it begins with the current
// path followed by "\", letter case ignored as the INI storage ignores it: its parts
// down to that level are the tree's parts of the current path.
void TIniStructureGenerator::PopGroupLinks(TGroupLinks& links) {
  if (CurrentPath.empty()) ReadSections();
  if (OpenLevels.empty() || OpenLevels.back().Part == kNoPart) return;
  TOpenLevel& level = OpenLevels.back();
  // The names in lower case side by side, sorted as bytes: the order of CompareTextAscii.
  // Each name's first 16 bytes, read as two big-endian numbers, decide most comparisons
  // without a look at the text.
  struct TChild {
    uint64_t High, Low;
    size_t Offset, Length;  // of the folded name in `folded`
    uint32_t Part;
  };
  std::string folded;
  std::vector<TChild> children;
  for (uint32_t child = Parts[level.Part].FirstChild; child != 0;
       child = Parts[child].NextSibling) {
    const std::string_view name = Parts[child].Name;
    if (name.empty()) continue;
    TChild entry{0, 0, folded.size(), name.size(), child};
    for (size_t i = 0; i < 16; ++i) {
      const uint64_t byte = i < name.size() ? uint8_t(AsciiToLower(name[i])) : 0;
      (i < 8 ? entry.High : entry.Low) |= byte << (8 * (7 - i % 8));
    }
    children.push_back(entry);
    for (char c : name) folded += AsciiToLower(c);
  }
  std::sort(children.begin(), children.end(), [&](const TChild& a, const TChild& b) {
    if (a.High != b.High) return a.High < b.High;
    if (a.Low != b.Low) return a.Low < b.Low;
    return std::string_view(folded).substr(a.Offset, a.Length) <
           std::string_view(folded).substr(b.Offset, b.Length);
  });
  level.Linked.clear();
  level.NextLinked = 0;
  for (const TChild& child : children) {
    MakeGroupLink(Parts[child.Part].Name, links);
    level.Linked.push_back(child.Part);
  }
}

// The settings of the section of the current path, as read at the root level. Outside a
// build, where the current path may be one the tree lacks, the file is read now.
void TIniStructureGenerator::PopSettings(TSettings& settings) {
  if (OpenLevels.empty() || OpenLevels.back().Part == kNoPart) {
    ReadSettingsFromFile(CurrentPath.empty() ? std::string("\\") : CurrentPath, settings);
    return;
  }
  const int32_t section = CurrentPath.empty() ? RootSection : Parts[OpenLevels.back().Part].Section;
  if (section < 0) return;
  for (size_t i = SectionStart[size_t(section)]; i < SectionStart[size_t(section) + 1]; ++i) {
    const auto& [key, value] = SectionValues[i];
    TSetting* setting = settings.New(key);
    setting->SetPropType(PropTypeFromText(value));
    setting->SetSourceValue(value);
    if (auto comment = KeyComments.find(i); comment != KeyComments.end())
      setting->SetDescription(comment->second);
  }
}

void TIniStructureGenerator::ReadSettingsFromFile(const std::string& section, TSettings& settings) {
  // One look at the file for the whole section.
  IniFile->Update([&] {
    TStringList keys;
    IniFile->ReadSection(section, keys);
    for (int i = 0; i < keys.Count(); ++i) {
      TSetting* setting = settings.New(keys[i]);
      const std::string value = IniFile->ReadString(section, keys[i], "");
      setting->SetPropType(PropTypeFromText(value));
      setting->SetSourceValue(value);
    }
  });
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
  if (keyText.empty()) throw ERegStructureGenerator("No registry key was given: " + KeyTextForm());
  Registry = std::make_unique<TRegistry>();
  PreparePath(keyText);
}

TRegStructureGenerator::~TRegStructureGenerator() = default;

void TRegStructureGenerator::PreparePath(const std::string& keyText) {
  // A text without "\" is a path without a root key, even when it is a root key's name.
  std::optional<TRegKeyName> key = ParseRegKeyName(keyText, TKeyTextKind::ktTyped);
  if (!key || key->Path.empty())
    throw ERegStructureGenerator("The registry key '" + keyText +
                                 "' has no root key: " + KeyTextForm());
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
  EnterLevel(Depth,
             FileName.empty() ? std::string_view("The XML text") : std::string_view(FileName));
  if (Levels.empty()) Levels.emplace_back();
  TXmlLevel& parent = Levels.back();
  if (!CurrentNode) {
    Levels.emplace_back();
    return;
  }
  // A build enters the children in the order PopGroupLinks found them, so the next one
  // is tried first; any other name is looked up.
  if (parent.Next < parent.Names.size() && parent.Names[parent.Next] == name)
    CurrentNode = IPtr<IMyXMLNode>(parent.Targets[parent.Next++]);
  else
    CurrentNode = CurrentNode->GetChildren()->GetXMLNode(TVariant(name));
  Levels.emplace_back();
}

void TXMLStructureGenerator::PathExit() {
  --Depth;
  if (Levels.size() > 1) Levels.pop_back();
  if (CurrentNode) CurrentNode = CurrentNode->GetParent();
}

void TXMLStructureGenerator::PopGroupLinks(TGroupLinks& links) {
  if (Depth == 0) Levels.assign(1, TXmlLevel{});
  if (!CurrentNode || Levels.empty()) return;
  TXmlLevel& level = Levels.back();
  level = TXmlLevel{};
  IPtr<IMyXMLNodes> children = CurrentNode->GetChildren();
  const int32_t count = children->GetCount();
  level.Names.reserve(size_t(count));
  level.Targets.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    IPtr<IMyXMLNode> child = children->GetXMLNode(TVariant(i));
    level.Names.push_back(child->GetName());
    level.Targets.push_back(child.get());
    MakeGroupLink(level.Names.back(), links);
  }
  if (count < 2) return;
  // From the last child back: a child whose name a later child has reaches what that
  // later child reaches.
  TNameIndex later;
  later.Reserve(size_t(count));
  for (size_t i = level.Names.size(); i-- > 0;) {
    const uint32_t hash = TNameIndex::HashOf(level.Names[i]);
    const int64_t same =
        later.Any(hash, [&](uint32_t at) { return level.Names[at] == level.Names[i]; });
    if (same >= 0)
      level.Targets[i] = level.Targets[size_t(same)];
    else
      later.Add(hash, uint32_t(i));
  }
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
