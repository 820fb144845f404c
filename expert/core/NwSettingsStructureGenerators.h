// Structure readers: build a settings structure from an INI file, a registry key or XML,
// and name the storage that the generated unit uses for that very source.
//
// Each reader only reads its source: no file, key or value is ever created or changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "NwSettingsStructure.h"
#include "nw/MyXML.h"
#include "nw/platform/IniFiles.h"
#include "nw/platform/Registry.h"
#include "nw/platform/Variants.h"

namespace nw {

// The deepest nesting of groups that the INI and XML readers follow, as deep as the
// registry lets keys nest; a source nested deeper is refused with an Exception.
inline constexpr int kMaxGroupDepth = 512;

// The value type guessed from a value's text: digits only give ptInteger (ptInt64 beyond
// 32 bits), digits with one decimal separator of the user's locale (anywhere: 5. and .5)
// ptDouble; everything else (the empty text, signs, blanks, exponents, words) and every
// text that the storages cannot read as that type (the separator alone, an integer beyond
// 64 bits, a decimal longer than a float's text may be) ptString.
NW_EXPERT_CORE_API TPropType PropTypeFromText(std::string_view text);

// The value type of an XML attribute value from its kind. The XML reader stores every
// attribute as an 8-bit string, which gives ptString without its text being looked at.
NW_EXPERT_CORE_API TPropType PropTypeFromValue(const TVariant& value);

// Reads the INI layout of a settings tree: the section "\" holds the root group's keys,
// the section A\B those of the group B inside A; the group tree comes from the section
// names alone. The root group's name is the file name without directory and extension.
// Owns its INI file object. The file is read once per build, at the root level, in file
// order: the section names into a tree of their path components that each level takes
// its sub-groups from, and the keys and values of every section.
class NW_EXPERT_CORE_API TIniStructureGenerator : public TStructureGenerator {
  NW_EXPORTED_CLASS(TIniStructureGenerator)
  // Nothing is read yet; a missing file is no error (it lists no sections).
  explicit TIniStructureGenerator(const std::string& fileName);
  ~TIniStructureGenerator() override;

  std::string GetFileName() const { return IniFile->FileName(); }

  void PathEnter(const std::string& name) override;
  void PathExit() override;
  void PopGroupLinks(TGroupLinks& links) override;
  void PopSettings(TSettings& settings) override;
  std::string StorageClass() override;
  std::string StorageConstructionCode() override;
  std::string StorageUses() override;
  TStorageSource StorageSource() override;

 private:
  // One path component of the sections, letter case ignored, below the component before
  // it (the root for the first). Name is the spelling met first in the file, a view into
  // Sections; the sub-components are a list in the order they were first met.
  struct TSectionPart {
    std::string_view Name;
    int32_t Section = -1;  // the section whose path ends here, or -1
    uint32_t Parent = 0;
    uint32_t FirstChild = 0;  // 0: none (the root is no one's child)
    uint32_t LastChild = 0;
    uint32_t NextSibling = 0;
  };
  static constexpr uint32_t kNoPart = UINT32_MAX;

  void ReadSections();
  // Adds the settings of the section of that name, read from the file now.
  void ReadSettingsFromFile(const std::string& section, TSettings& settings);
  // The sub-component of `parent` named `name` (letter case ignored), made when `canAdd`
  // and there is none; kNoPart when there is none and none may be made.
  uint32_t ChildPart(uint32_t parent, std::string_view name, bool canAdd);

  std::unique_ptr<TIniFile> IniFile;
  std::string CurrentPath;
  int Depth = 0;
  // The file's section names in file order, and the keys and values of each: those of
  // section i are SectionValues[SectionStart[i]] up to SectionStart[i + 1].
  std::vector<std::string> Sections;
  std::vector<std::pair<std::string, std::string>> SectionValues;
  std::vector<size_t> SectionStart;
  // The comment lines above a key, by its place in SectionValues (kept as descriptions).
  std::unordered_map<size_t, std::string> KeyComments;
  int32_t RootSection = -1;  // the section "\"
  // The tree of their path components, the root first, and an index of each part by its
  // parent and lower-case name.
  std::vector<TSectionPart> Parts;
  TNameIndex PartIndex;
  // A level entered: its part (kNoPart for a name the tree lacks), the parts its links
  // were made from in link order, and the next of them that a build enters.
  struct TOpenLevel {
    uint32_t Part = 0;
    std::vector<uint32_t> Linked{};
    size_t NextLinked = 0;
  };
  // The levels entered, the root first.
  std::vector<TOpenLevel> OpenLevels;
};

// The registry reader's failures: a missing key text or a missing root key name.
class NW_EXPERT_CORE_API ERegStructureGenerator : public Exception {
  NW_EXPORTED_CLASS(ERegStructureGenerator)
  using Exception::Exception;
};

// Reads a registry key in the registry storage's layout: the given key is the root group,
// each sub-key a sub-group, each value a setting typed by the value's kind. The key text
// is a root key (exactly one of the seven HKEY_... names, or HKCR, HKCU, HKLM, HKU, HKCC)
// and a path, such as HKEY_CURRENT_USER\Software\Demo\Settings. Owns its registry
// object; opens keys read-only.
class NW_EXPERT_CORE_API TRegStructureGenerator : public TStructureGenerator {
  NW_EXPORTED_CLASS(TRegStructureGenerator)
  // Raises ERegStructureGenerator for an empty key text or one without a known root key.
  explicit TRegStructureGenerator(const std::string& keyText);
  ~TRegStructureGenerator() override;

  TRootKey GetRootKey() const { return Registry->GetRootKey(); }
  void SetRootKey(TRootKey rootKey) { Registry->SetRootKey(rootKey); }
  const std::string& GetRootKeyName() const { return RootKeyName; }
  const std::string& GetStoragePath() const { return StoragePath; }
  const std::string& GetCurrentPath() const { return CurrentPath; }

  void OpenPath() override;
  void ClosePath() override;
  void PathEnter(const std::string& name) override;
  void PathExit() override;
  void PopGroupLinks(TGroupLinks& links) override;
  void PopSettings(TSettings& settings) override;
  std::string StorageClass() override;
  std::string StorageConstructionCode() override;
  std::string StorageUses() override;
  TStorageSource StorageSource() override;

 protected:
  // Splits the key text into root key, storage path and root group name, and selects the
  // root key; raises ERegStructureGenerator when the text names no known root key.
  void PreparePath(const std::string& keyText);

 private:
  std::unique_ptr<TRegistry> Registry;
  std::string StoragePath;
  std::string RootKeyName;
  std::string CurrentPath;
};

// Reads XML in the XML storage's layout: the root element is the root group, each child
// element a sub-group, each attribute a setting. The source is a file or typed XML text,
// read whole when the reader is created. Holds the document by reference.
class NW_EXPERT_CORE_API TXMLStructureGenerator : public TStructureGenerator {
  NW_EXPORTED_CLASS(TXMLStructureGenerator)
  // With isFile, text is a file name (input/output errors pass through); otherwise text is
  // the XML itself, handed to the parser unchanged. Text that is no XML raises EMyXML.
  TXMLStructureGenerator(const std::string& text, bool isFile);

  const std::string& GetFileName() const { return FileName; }

  void PathEnter(const std::string& name) override;
  void PathExit() override;
  void PopGroupLinks(TGroupLinks& links) override;
  void PopSettings(TSettings& settings) override;
  std::string StorageClass() override;
  std::string StorageConstructionCode() override;
  std::string StorageUses() override;
  // With a file: a storage bound to that file. With typed text: a storage on a document
  // that holds that text and no file, so the header loads the typed values.
  TStorageSource StorageSource() override;

 private:
  // A level read by PopGroupLinks: its children's names, the element that entering each
  // name reaches (the last child of that name), and the next child a build enters. The
  // document is the reader's own and never changes, so its elements outlive the level.
  struct TXmlLevel {
    std::vector<std::string> Names{};
    std::vector<IMyXMLNode*> Targets{};
    size_t Next = 0;
  };

  std::string FileName;
  // The typed XML text, empty for a file.
  std::string Text;
  IPtr<IMyXMLDocument> Document;
  IPtr<IMyXMLNode> CurrentNode;
  int Depth = 0;
  // The levels entered, the root first; a level entered by a name no child has is empty.
  std::vector<TXmlLevel> Levels;
};

}  // namespace nw
