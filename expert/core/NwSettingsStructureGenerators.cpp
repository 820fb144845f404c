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

// The groups of the sections' paths, made as the sections come: each path component is
// the sub-group of the one before it (the root for the first) whose name equals it with
// letter case ignored, as the INI storage finds sections, and a new one when there is none.
class TSectionGroups {
 public:
  explicit TSectionGroups(TSourceTree& tree) : tree_(tree) {}

  // The group of a section's path, made as far as it is missing.
  uint32_t GroupOf(std::string_view path) {
    uint32_t group = TSourceTree::kRoot;
    for (;;) {
      const size_t separator = path.find('\\');
      group = SubGroup(group, path.substr(0, separator));
      if (separator == std::string_view::npos) return group;
      path.remove_prefix(separator + 1);
    }
  }

 private:
  uint32_t SubGroup(uint32_t parent, std::string_view name) {
    const uint32_t hash = TNameIndex::Mix(HashTextAscii(name), parent);
    const int64_t found = index_.Any(hash, [&](uint32_t at) {
      return tree_.Parent(at) == parent && SameTextAscii(tree_.GroupName(at), name);
    });
    if (found >= 0) return uint32_t(found);
    const uint32_t group = tree_.AddGroup(parent, name);
    index_.Add(hash, group);
    return group;
  }

  TSourceTree& tree_;
  TNameIndex index_;  // by parent and name, letter case ignored
};

// Puts the sub-groups of every group into alphabetical order, letter case ignored: the
// names in lower case, compared as bytes. Each name's first 16 bytes, read as two
// big-endian numbers, decide most comparisons without a look at the text.
void SortSubGroupsByName(TSourceTree& tree) {
  struct TChild {
    uint64_t High, Low;
    size_t Offset, Length;  // of the folded name in `folded`
    uint32_t Group;
  };
  std::string folded;
  std::vector<TChild> children;
  std::vector<uint32_t> order;
  for (uint32_t parent = 0; parent < tree.GroupCount(); ++parent) {
    const uint32_t first = tree.FirstGroup(parent);
    if (first == TSourceTree::kNone || tree.NextGroup(first) == TSourceTree::kNone) continue;
    folded.clear();
    children.clear();
    for (uint32_t child = first; child != TSourceTree::kNone; child = tree.NextGroup(child)) {
      const std::string_view name = tree.GroupName(child);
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
    order.clear();
    for (const TChild& child : children) order.push_back(child.Group);
    tree.ReorderGroups(parent, order);
  }
}

}  // namespace

TIniStructureGenerator::TIniStructureGenerator(const std::string& fileName) {
  Structure()->SetPath(BaseNameWithoutExtension(fileName));
  IniFile = std::make_unique<TIniFile>(fileName);
  Source().SetStorage({.Kind = TStorageKind::skIni, .FileName = GetFileName()});
  Source().SetSourceName(GetFileName());
}

TIniStructureGenerator::~TIniStructureGenerator() = default;

// The file in one pass, in file order: each section's keys, with their values and the
// comment lines above them, go to the group of the section's path.
void TIniStructureGenerator::ReadSource(TSourceTree& tree) {
  TSectionGroups groups(tree);
  uint32_t section = TSourceTree::kNone;  // the group of the section being read
  std::string comment;                    // the comment lines above the next key
  IniFile->ReadAll(
      [&](const std::string& name) {
        if (name == "\\") {
          section = TSourceTree::kRoot;
        } else if (HasEmptyPathPart(name)) {
          // No group has an empty name: the storage could neither load nor save the section.
          AddNotice("The section [" + name + "] is left out: its path has a group without a name");
          section = TSourceTree::kNone;
        } else {
          section = groups.GroupOf(name);
        }
      },
      [&](const std::string& key, const std::string& value) {
        if (section != TSourceTree::kNone)
          tree.AddValue(section, key, PropTypeFromText(value), value, comment);
        comment.clear();
      },
      [&](const std::string& text) { comment = text; });
  SortSubGroupsByName(tree);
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
  // RootKeyName is always one of the seven predefined key names (PreparePath).
  Source().SetStorage(
      {.Kind = TStorageKind::skRegistry, .RootKeyName = RootKeyName, .Path = StoragePath});
  Source().SetSourceName(keyText);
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

// The given key and every key below it, one open at a time: its sub-keys' names, then its
// values typed by their kind. A key that does not exist or cannot be opened holds nothing.
// A sub-key of a bare root key ("\") is found directly below the root key.
void TRegStructureGenerator::ReadSource(TSourceTree& tree) {
  struct TPendingKey {
    uint32_t Group;
    std::string Path;
  };
  std::vector<TPendingKey> pending{{TSourceTree::kRoot, CurrentPath}};
  TStringList names;
  while (!pending.empty()) {
    TPendingKey key = std::move(pending.back());
    pending.pop_back();
    Registry->OpenKeyReadOnly(key.Path);
    try {
      Registry->GetKeyNames(names);
      for (int i = 0; i < names.Count(); ++i)
        pending.push_back({tree.AddGroup(key.Group, names[i]), MergePath(key.Path, names[i])});
      Registry->GetValueNames(names);
      for (int i = 0; i < names.Count(); ++i) {
        TRegDataInfo info;
        if (!Registry->GetDataInfo(names[i], info)) info.RegData = TRegDataType::rdUnknown;
        switch (info.RegData) {
          case TRegDataType::rdString:
            tree.AddValue(key.Group, names[i], TPropType::ptString, Registry->ReadString(names[i]));
            break;
          case TRegDataType::rdInteger:
            tree.AddValue(key.Group, names[i], TPropType::ptInteger,
                          IntToStr(Registry->ReadInteger(names[i])));
            break;
          default:
            tree.AddValue(key.Group, names[i], TPropType::ptUnknown, std::nullopt);
            break;
        }
      }
    } catch (...) {
      Registry->CloseKey();
      throw;
    }
    Registry->CloseKey();
  }
}

// ---- XML --------------------------------------------------------------------------------

TXMLStructureGenerator::TXMLStructureGenerator(const std::string& text, bool isFile) {
  Document = NewXMLDocument();
  if (isFile) {
    FileName = text;
    Document->LoadFromFile(text);
    Source().SetStorage({.Kind = TStorageKind::skXml, .FileName = FileName});
    Source().SetSourceName(FileName);
  } else {
    Document->SetAsString(text);
    Source().SetStorage({.Kind = TStorageKind::skXml, .XmlText = text});
    Source().SetSourceName("The XML text");
  }
  if (IPtr<IMyXMLNode> root = Document->GetNode()) Structure()->SetPath(root->GetName());
}

// The document's elements below the root element, each in document order: its attributes
// as values, its child elements as sub-groups. Children of one name are kept apart, and
// each has the contents of the last of them, the one its name finds.
void TXMLStructureGenerator::ReadSource(TSourceTree& tree) {
  struct TPendingElement {
    uint32_t Group;
    IPtr<IMyXMLNode> Element;
  };
  IPtr<IMyXMLNode> root = Document->GetNode();
  if (!root) return;
  std::vector<TPendingElement> pending{{TSourceTree::kRoot, root}};
  while (!pending.empty()) {
    TPendingElement element = std::move(pending.back());
    pending.pop_back();
    IPtr<IMyXMLAttributes> attributes = element.Element->GetAttributes();
    const int32_t attributeCount = attributes->GetCount();
    for (int32_t i = 0; i < attributeCount; ++i) {
      const TVariant value = attributes->GetAttributes(TVariant(i));
      tree.AddValue(element.Group, attributes->GetNames(i), PropTypeFromValue(value),
                    value.AsString());
    }
    IPtr<IMyXMLNodes> children = element.Element->GetChildren();
    const int32_t childCount = children->GetCount();
    for (int32_t i = 0; i < childCount; ++i) {
      IPtr<IMyXMLNode> child = children->GetXMLNode(TVariant(i));
      pending.push_back({tree.AddGroup(element.Group, child->GetName()), child});
    }
    // A name finds the last child of that name.
    tree.ShareContentsOfSameNames(element.Group);
  }
}

}  // namespace nw
