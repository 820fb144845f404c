// The expert's model of a settings unit (group types, settings, group links) and the build
// algorithm that every settings source shares.
//
// Ownership in short: a TStructureGenerator owns its root link and every TGroupType; a
// TGroupType owns its Settings and GroupLinks lists; a TSettNodes list owns its nodes until
// they are taken out with Remove. A TGroupLink only refers to its GroupType.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "NwExpertCoreExport.h"
#include "nw/Contnrs.h"
#include "nw/platform/Classes.h"
#include "nw/platform/NameIndex.h"
#include "nw/platform/SysUtils.h"

namespace nw {

// Value type of a setting; the ordinal is also the index in the editor's type list.
enum class TPropType : std::uint8_t {
  ptUnknown,
  ptByte,
  ptWord,
  ptInteger,
  ptCardinal,
  ptInt64,
  ptDouble,
  ptChar,
  ptPChar,
  ptString,
  ptWideString,
  ptBoolean,
  ptEnum,
};
inline constexpr int PropTypeCount = 13;

// The enumerator's identifier without its "pt" prefix: "Unknown", "Byte", ... "Enum".
NW_EXPERT_CORE_API std::string GetTypeName(TPropType type);

// Keeps the ASCII letters, digits and "_" of `text`, drops everything else, and raises the
// first kept character after each dropped run (and at the start) to upper case:
// "main window" gives "MainWindow". The result may be empty or begin with a digit.
NW_EXPERT_CORE_API std::string SystemNameFrom(std::string_view text);

// True for an Object Pascal identifier: an ASCII letter or "_", then letters, digits, "_".
NW_EXPERT_CORE_API bool IsPascalIdentifier(std::string_view text);
// True for a reserved word of Object Pascal (compared ignoring ASCII case), which can only
// stand as an identifier when escaped with "&".
NW_EXPERT_CORE_API bool IsPascalReservedWord(std::string_view text);
// `name` as it must stand where it is an identifier of its own: "&" + name for a reserved
// word, otherwise name unchanged.
NW_EXPERT_CORE_API std::string PascalIdentifier(std::string_view name);
// `text` as an Object Pascal string constant that yields exactly `text`: between
// apostrophes, each apostrophe doubled, control characters as #nn codes ('a'#13#10'b').
// Every outside text placed into generated code goes through it.
NW_EXPERT_CORE_API std::string PascalStringLiteral(std::string_view text);

// The deepest nesting of groups below the root that a build follows from a source tree, as
// deep as the registry lets keys nest; a source nested deeper is refused with an Exception.
inline constexpr int kMaxGroupDepth = 512;

class TSettNodes;
class TGroupType;
class TStructureGenerator;

// The storages a generated unit can create for its source.
enum class TStorageKind : std::uint8_t { skNone, skIni, skXml, skRegistry };

// The storage that matches a reader's source, told without any language's code: each
// unit writer turns it into the construction of that storage in its own language.
struct TStorageSource {
  // skNone: the reader names no storage a writer could make from this description.
  TStorageKind Kind = TStorageKind::skNone;
  // skIni and skXml: the file; empty for XML given as text.
  std::string FileName{};
  // skXml given as text: that text, which the storage's document holds instead of a file.
  std::string XmlText{};
  // skRegistry: the root key's name (one of the HKEY_... names) and the path below it.
  std::string RootKeyName{};
  std::string Path{};
};

// A settings source read whole, in no language's terms: its groups, each with its source
// name, its sub-groups and its values in source order; each value's name, type, source
// text and description; the storage the source belongs to; and the name that messages
// give the source. A reader fills it, and the generator base answers its walk from it.
// The texts live in one arena that the nodes refer to by offset, and sub-groups and
// values are chains of indexes, so that a source of a million groups stays compact.
// Sub-groups may share a name (XML elements do); a source that finds sub-groups by name
// shares the contents of the last of them with the others (ShareContentsOfSameNames).
class NW_EXPERT_CORE_API TSourceTree {
 public:
  static constexpr uint32_t kRoot = 0;
  static constexpr uint32_t kNone = UINT32_MAX;

  TSourceTree() { Clear(); }

  // Drops every group but the (nameless) root, and every value; keeps the storage and the
  // source's name.
  void Clear();

  // Adds a sub-group named `name` to `parent`, after its other sub-groups, and returns it.
  uint32_t AddGroup(uint32_t parent, std::string_view name);
  // Adds a value to `group`, after its other values. `text` is null where the source held
  // nothing that text can carry; `description` is empty where the source says nothing.
  void AddValue(uint32_t group, std::string_view name, TPropType type,
                std::optional<std::string_view> text, std::string_view description = {});
  // Puts the sub-groups of `group` into the order of `order`, which holds each of them once.
  void ReorderGroups(uint32_t group, const std::vector<uint32_t>& order);
  // Of the sub-groups of `group` that share a name, each but the last gets the contents
  // (values and sub-groups) of the last one: entering any of them reaches what the name
  // finds.
  void ShareContentsOfSameNames(uint32_t group);

  uint32_t GroupCount() const noexcept { return uint32_t(groups_.size()); }
  std::string_view GroupName(uint32_t group) const { return Text(groups_[group].name); }
  // The group that `group` is a sub-group of; kNone for the root.
  uint32_t Parent(uint32_t group) const { return groups_[group].parent; }
  // The sub-group of `group` named exactly `name` (the last one when several share the
  // name), or kNone. Walks the sub-groups.
  uint32_t FindGroup(uint32_t group, std::string_view name) const;
  // The group whose values and sub-groups `group` has: itself, unless its contents are
  // shared from a later sub-group of the same name.
  uint32_t Contents(uint32_t group) const { return groups_[group].contents; }
  // The sub-groups of `group` in order: the first, then the next after each (kNone at the
  // end).
  uint32_t FirstGroup(uint32_t group) const { return groups_[group].firstGroup; }
  uint32_t NextGroup(uint32_t group) const { return groups_[group].nextGroup; }
  // The values of `group` in order, the same way.
  uint32_t FirstValue(uint32_t group) const { return groups_[group].firstValue; }
  uint32_t NextValue(uint32_t value) const { return values_[value].next; }
  std::string_view ValueName(uint32_t value) const { return Text(values_[value].name); }
  TPropType ValueType(uint32_t value) const { return values_[value].type; }
  std::optional<std::string_view> ValueText(uint32_t value) const {
    if (!values_[value].hasText) return std::nullopt;
    return Text(values_[value].text);
  }
  std::string_view ValueDescription(uint32_t value) const {
    return Text(values_[value].description);
  }

  const TStorageSource& Storage() const noexcept { return storage_; }
  void SetStorage(TStorageSource storage) { storage_ = std::move(storage); }
  // The source as messages name it: a file name, "The XML text", a registry key.
  const std::string& SourceName() const noexcept { return sourceName_; }
  void SetSourceName(std::string name) { sourceName_ = std::move(name); }

 private:
  struct TTextRef {
    size_t offset = 0;
    size_t length = 0;
  };
  struct TGroup {
    TTextRef name;
    uint32_t parent = kNone;
    uint32_t contents = kNone;
    uint32_t firstGroup = kNone, lastGroup = kNone, nextGroup = kNone;
    uint32_t firstValue = kNone, lastValue = kNone;
  };
  struct TValue {
    TTextRef name, text, description;
    uint32_t next = kNone;
    TPropType type = TPropType::ptUnknown;
    bool hasText = false;
  };

  TTextRef Keep(std::string_view text);
  std::string_view Text(const TTextRef& ref) const {
    return std::string_view(arena_).substr(ref.offset, ref.length);
  }
  std::string arena_;
  std::vector<TGroup> groups_;
  std::vector<TValue> values_;
  TStorageSource storage_;
  std::string sourceName_;
};

// A named node of the structure. Owner is the list that holds (and frees) the node, or
// none for the generator's root link. Owner stays set after the list's Remove, so that a
// later Remove from the same list is a harmless no-op.
class NW_EXPERT_CORE_API TSettNode : public TObject {
  NW_EXPORTED_CLASS(TSettNode)
  explicit TSettNode(TSettNodes* owner) : owner_(owner) {}
  TSettNode(const TSettNode&) = delete;
  TSettNode& operator=(const TSettNode&) = delete;

  const std::string& Name() const noexcept { return name_; }
  virtual void SetName(std::string_view name);
  TSettNodes* Owner() const noexcept { return owner_; }

 private:
  std::string name_;
  TSettNodes* owner_;
};

// One setting: a name (also its storage key), a value type, and the value the source
// held for it, as text, where the source has one that text can carry. A list setting
// stands for the numbered values Name1 .. NameN of a group: PropType is then the type of
// each element, and ListValues the elements' source values.
class NW_EXPERT_CORE_API TSetting : public TSettNode {
  NW_EXPORTED_CLASS(TSetting)
  using TSettNode::TSettNode;

  TPropType PropType() const noexcept { return propType_; }
  void SetPropType(TPropType type) noexcept { propType_ = type; }
  // The source's value as 8-bit text: an INI value or XML attribute as written, a
  // registry string, or a registry number in decimal digits. Null where the source held
  // none that text can carry (a binary registry value, a setting added in the editor).
  const std::optional<std::string>& SourceValue() const noexcept { return sourceValue_; }
  void SetSourceValue(std::optional<std::string> value) { sourceValue_ = std::move(value); }

  // What the source says of the setting, for people: the comment lines above an INI key.
  // Empty when it says nothing.
  const std::string& Description() const noexcept { return description_; }
  void SetDescription(std::string text) { description_ = std::move(text); }

  bool IsList() const noexcept { return isList_; }
  const std::vector<std::optional<std::string>>& ListValues() const noexcept { return listValues_; }
  // Makes the setting a list of these source values, or (SetSingle) a single value again.
  void SetList(std::vector<std::optional<std::string>> values) {
    isList_ = true;
    listValues_ = std::move(values);
  }
  void SetSingle() {
    isList_ = false;
    listValues_.clear();
  }

 private:
  TPropType propType_ = TPropType::ptUnknown;
  std::optional<std::string> sourceValue_;
  std::string description_;
  bool isList_ = false;
  std::vector<std::optional<std::string>> listValues_;
};

// A named sub-group. Name is the identifier of the generated field and property, Path the
// name under which the group is stored. GroupType is referred to, not owned.
class NW_EXPERT_CORE_API TGroupLink : public TSettNode {
  NW_EXPORTED_CLASS(TGroupLink)
  using TSettNode::TSettNode;

  const std::string& Path() const noexcept { return path_; }
  void SetPath(std::string_view path) { path_ = path; }
  TGroupType* GroupType() const noexcept { return groupType_; }
  void SetGroupType(TGroupType* groupType) noexcept { groupType_ = groupType; }

 private:
  std::string path_;
  TGroupType* groupType_ = nullptr;
};

// Ordered list of nodes that owns them: destroying the list destroys every node still in
// it; Remove hands a node over to the caller. Owner is the group type the list belongs to.
class NW_EXPERT_CORE_API TSettNodes : public TObject {
  NW_EXPORTED_CLASS(TSettNodes)
  explicit TSettNodes(TGroupType* owner) : owner_(owner) {}
  ~TSettNodes() override;

  TGroupType* Owner() const noexcept { return owner_; }
  int GetCount() const noexcept { return nodes_.GetCount(); }
  int Count() const noexcept { return GetCount(); }
  // The node at `index` (0 is the first); EListError outside 0 .. Count-1.
  TSettNode* GetElems(int index) const;
  // Index of the last node whose Name equals `name` exactly (case matters), or -1.
  int IndexOf(std::string_view name) const;
  // Takes `node` out of the list without destroying it and returns its old index, or -1
  // when it is not in the list. The caller owns a removed node.
  int Remove(TSettNode* node);

 protected:
  // Appends a freshly made node and returns it; if appending fails the node is destroyed.
  TSettNode* Append(std::unique_ptr<TSettNode> node);
  // Puts a freshly made node at `index` (0 .. Count) and returns it.
  TSettNode* InsertAt(int index, std::unique_ptr<TSettNode> node);

 private:
  TGroupType* owner_;
  TObjectList nodes_;
};

// The settings of one group type.
class NW_EXPERT_CORE_API TSettings : public TSettNodes {
  NW_EXPORTED_CLASS(TSettings)
  using TSettNodes::TSettNodes;

  TSetting* GetElems(int index) const {
    return static_cast<TSetting*>(TSettNodes::GetElems(index));
  }
  // Appends a setting named `name` of type ptString and returns it; the list owns it.
  TSetting* New(std::string_view name);
  // The same, at `index` (0 .. Count) instead of at the end.
  TSetting* Insert(int index, std::string_view name);
};

// List settings made from numbered settings. A run is File1, File2, ... FileN (N >= 2):
// the settings of one group type whose names are one prefix followed by a number (decimal,
// no leading zero; the prefix compared ignoring ASCII case, as the storages compare
// names), when their numbers are exactly 1 to N, all of one value type, and no setting
// has the prefix alone as its name.

// The run that `setting` belongs to, in number order; empty when it belongs to none.
NW_EXPERT_CORE_API std::vector<TSetting*> NumberedRun(const TSettings& settings,
                                                      const TSetting& setting);
// Turns the run of `setting` into one list setting named after the prefix, in the place of
// the run's first setting, with the run's source values in number order; the other
// settings of the run are destroyed. Returns the list setting, or null (changing nothing)
// when `setting` belongs to no run.
NW_EXPERT_CORE_API TSetting* MakeListSetting(TSettings& settings, TSetting& setting);
// Turns a list setting back into the numbered settings Name1 .. NameN of its values (one
// setting Name1 for an empty list), in its place. Returns the first of them.
NW_EXPERT_CORE_API TSetting* SplitListSetting(TSettings& settings, TSetting& list);
// The type text of a setting: its type name, followed by " list" for a list setting.
NW_EXPERT_CORE_API std::string SettingTypeText(const TSetting& setting);

// The links of one group type to its sub-groups.
class NW_EXPERT_CORE_API TGroupLinks : public TSettNodes {
  NW_EXPORTED_CLASS(TGroupLinks)
  using TSettNodes::TSettNodes;

  TGroupLink* GetElems(int index) const {
    return static_cast<TGroupLink*>(TSettNodes::GetElems(index));
  }
  // Appends a link with that name, path and (not owned) group type and returns it; the
  // list owns it.
  TGroupLink* New(std::string_view name, std::string_view path, TGroupType* groupType);
};

// One settings group class to generate: its class name, its settings and its links, both
// lists owned (destroying the type destroys them, but not the types its links point at).
class NW_EXPERT_CORE_API TGroupType : public TObject {
  NW_EXPORTED_CLASS(TGroupType)
  explicit TGroupType(std::string name) : name_(std::move(name)) {}
  TGroupType(const TGroupType&) = delete;
  TGroupType& operator=(const TGroupType&) = delete;

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string_view name);
  TSettings& Settings() noexcept { return settings_; }
  const TSettings& Settings() const noexcept { return settings_; }
  TGroupLinks& GroupLinks() noexcept { return groupLinks_; }
  const TGroupLinks& GroupLinks() const noexcept { return groupLinks_; }

 private:
  friend class TStructureGenerator;
  std::string name_;
  // The generator that made the type and keeps an index of type names, and the type's
  // place in that generator's list; none for a type made on its own.
  TStructureGenerator* generator_ = nullptr;
  uint32_t position_ = 0;
  // Declared in creation order; destroyed links first, then settings.
  TSettings settings_{this};
  TGroupLinks groupLinks_{this};
};

// The choices about the unit that the structure editor offers besides the structure.
struct TUnitOptions {
  // Object Pascal: the constructors assign the source's values (TSettingsCodeWriter's
  // AssignDefaults). C++ headers always start with them.
  bool PascalDefaults = false;
};

// Base of the structure readers. It owns the structure: the root link (Structure) and
// every group type, in creation order. BuildStructure has the reader read its source into
// a TSourceTree (ReadSource), then walks the source depth first through the virtual
// operations below, which answer from that tree unless a reader replaces them.
// Always created and destroyed directly, never held through an interface.
class NW_EXPERT_CORE_API TStructureGenerator : public TInterfacedObject {
  NW_EXPORTED_CLASS(TStructureGenerator)
  TStructureGenerator();
  ~TStructureGenerator() override;
  TStructureGenerator(const TStructureGenerator&) = delete;
  TStructureGenerator& operator=(const TStructureGenerator&) = delete;

  // Discards the group types of an earlier build, then builds the structure afresh from
  // the reader's current path: root link "Settings" of type "TSettings", and below it one
  // link and group type per sub-group of the source.
  void BuildStructure();

  // The root link: Name is the generated global variable, Path the root group's storage
  // name, GroupType the root group type. Owned by the generator; belongs to no list.
  TGroupLink* Structure() const noexcept { return root_.get(); }
  int GroupTypeCount() const noexcept { return groupTypes_.GetCount(); }
  TGroupType* GetGroupTypes(int index) const;
  // The first group type whose Name equals `name` exactly, or null.
  TGroupType* FindType(std::string_view name) const;
  // Creates a group type with that (unchecked) name; the generator owns it.
  TGroupType* MakeGroupType(std::string name);
  // Adds to `links` a link for the source's sub-group `sourceName`: its Name is the
  // identifier form of the source name, its Path the source name, and it gets a new group
  // type of its own.
  TGroupLink* MakeGroupLink(std::string_view sourceName, TGroupLinks& links);
  // "T" + SystemNameFrom(name) + "Settings", followed by the lowest number 0, 1, ... that
  // makes it a name no group type has yet, if the plain form is taken.
  std::string TypeNameFrom(std::string_view name) const;
  // Empties `list`, then adds every group type's Name with the type as the item's object.
  void GetAllGroupTypes(TStrings& list) const;
  // What the last build left out of the source, one line each (such as a section that
  // names no group), in the order met: the command line prints them as warnings and the
  // editor shows them in its status line. Empty when the build kept everything.
  const std::vector<std::string>& Notices() const noexcept { return notices_; }
  // The choices for the unit written from this structure; the editor changes them.
  TUnitOptions& UnitOptions() noexcept { return unitOptions_; }
  const TUnitOptions& UnitOptions() const noexcept { return unitOptions_; }

  // head + "\" + name; no separator is added when name is empty or begins with "\", when
  // head ends with "\", or when head is empty.
  static std::string MergePath(std::string_view head, std::string_view name);
  // Splits at the last "\": head before it, tail after it; with none, head is empty and
  // tail the whole path. `path` is taken by value, so it may be the caller's `head`.
  static void SplitPath(std::string path, std::string& head, std::string& tail);

  // The walk's operations, in slot order. As the base answers them, the current path is a
  // group of the source tree, the tree's root when a build starts.
  // Prepares access to the current path; runs once per level before its links and settings.
  virtual void OpenPath() {}
  // Releases what OpenPath took; runs once per level, also when reading the level failed.
  virtual void ClosePath() {}
  // Makes the sub-group with source name `name` (a link's Path) the current path: the last
  // sub-group of that name. A name that none has enters a level with nothing in it.
  // Refuses (Exception) to go deeper than kMaxGroupDepth levels.
  virtual void PathEnter(const std::string& name);
  // Makes the parent of the current path current again.
  virtual void PathExit();
  // Adds one link per sub-group directly under the current path, through MakeGroupLink.
  virtual void PopGroupLinks(TGroupLinks& links);
  // Adds one setting per value directly under the current path, with its type, source text
  // and description.
  virtual void PopSettings(TSettings& settings);
  // Class name of the storage that matches the source (StorageSource); empty for none.
  virtual std::string StorageClass();
  // Object Pascal expression that creates that storage for this source; empty for none.
  virtual std::string StorageConstructionCode();
  // Units the generated implementation section needs for the storage (", "-separated).
  virtual std::string StorageUses();
  // True: the generated unit sets itself up and cleans up in its initialization and
  // finalization sections; false: the application calls the two procedures.
  virtual bool IsAutoInitialized() { return true; }
  // The storage that matches the source, as a neutral description: the source tree's
  // storage, which each reader sets when it is made (skNone: none).
  virtual TStorageSource StorageSource() { return source_.Storage(); }

 protected:
  // Reads the whole source into `tree`, which comes empty but for its storage and name.
  // Runs at the start of every build; the base reads nothing.
  virtual void ReadSource(TSourceTree& tree) { (void)tree; }
  // The source tree: the readers set its storage and name when they are made.
  TSourceTree& Source() noexcept { return source_; }
  // Fills `groupType` from the current path, then descends into each of its links.
  void PopGroupType(TGroupType& groupType);
  // Records that the build leaves something of the source out, and why (see Notices).
  void AddNotice(std::string notice) { notices_.push_back(std::move(notice)); }

 private:
  friend class TGroupType;
  // Keeps the name index up to date when a type of this generator is renamed.
  void GroupTypeRenamed(const TGroupType& type, const std::string& oldName);
  void ClearGroupTypes();
  // Whether some group type has exactly this name.
  bool TypeNameTaken(std::string_view name) const;

  TObjectList groupTypes_;
  std::unique_ptr<TGroupLink> root_;
  // The group types' positions by name, so that neither TypeNameFrom nor FindType walks
  // over the types.
  TNameIndex typeNames_;
  // For each base name of TypeNameFrom, a number below which every numbered form is
  // taken; forgotten when a type is renamed, since that may free a number.
  mutable std::unordered_map<std::string, size_t> firstFreeNumber_;
  TUnitOptions unitOptions_;
  std::vector<std::string> notices_;
  TSourceTree source_;
  // A group of the source tree entered (kNone for a name that no sub-group had), and the
  // sub-group that the walk enters next: the walk enters them in the order of the links
  // that PopGroupLinks made from them.
  struct TSourceLevel {
    uint32_t group = TSourceTree::kRoot;
    uint32_t nextGroup = TSourceTree::kNone;
  };
  // The levels entered, the current one last; the tree's root when a build starts.
  std::vector<TSourceLevel> sourceLevels_{TSourceLevel{}};
};

// MakeListSetting for every run in every group type of the generator's structure; returns
// how many list settings it made.
NW_EXPERT_CORE_API int MakeListSettings(TStructureGenerator& generator);

}  // namespace nw
