// Settings core, the one header an application includes: settings groups with their
// published-property descriptors and type details (NwSettingsGroup.h,
// NwSettingsDescriptors.h, NwSettingsTypes.h), the five storage interfaces
// (NwSettingsInterfaces.h) and the base storage that reads and writes a group's
// properties by kind and walks a group tree.
//
// Declaring a settings group class
// --------------------------------
// A group class derives from TSettingsGroup (or from another group class), names itself
// and its base with NW_SETTINGS_GROUP, and lists its published properties in a static
// Publish function, each once, as a field or as a getter/setter pair:
//
//   enum class TColor : uint8_t { Red, Green, Blue };
//   NW_ENUM(TColor, Red, Green, Blue)            // at namespace scope, beside the enum
//
//   class TWindowSettings : public nw::TSettingsGroup {
//     NW_SETTINGS_GROUP(TWindowSettings, nw::TSettingsGroup)
//     using TSettingsGroup::TSettingsGroup;      // TWindowSettings(AName, AParent)
//
//     int32_t GetWidth() const { return width_; }
//     void SetWidth(int32_t AValue) { width_ = AValue; }
//
//     static void Publish(nw::TPublisher<TWindowSettings>& p) {
//       p.Field("Caption", &TWindowSettings::caption_);
//       p.Field("Colors", &TWindowSettings::colors_);
//       p.Property("Width", &TWindowSettings::GetWidth, &TWindowSettings::SetWidth);
//     }
//
//    private:
//     std::string caption_;
//     nw::TSet<TColor> colors_;
//     int32_t width_ = 0;
//   };
//
// The kind and type details of a property come from its C++ type:
//   int8_t uint8_t int16_t uint16_t int32_t uint32_t   integer (width and signedness)
//   char / char16_t                                     char / wide char
//   bool, an enumeration registered with NW_ENUM        enumeration (bool: False, True)
//   nw::TSet<E> of a registered enumeration E           set (at most 32 elements)
//   float / double / long double                        float (single, double, extended)
//   nw::TShortString<N>, N in 1..255                    short string of at most N bytes
//   std::string / std::u16string / int64_t              long string / wide string / Int64
//   std::vector<T>, T one of std::string, std::u16string list: stored as the numbered
//   the integer types above, int64_t, bool, double,     values Name1 .. NameN
//   float or an NW_ENUM enumeration
//   a pointer to a TObject descendant                   class (never read or written)
//   TNotifyEvent, TVariant, arrays, IPtr<I>, other      method, variant, array, interface,
//   class types, anything else                          record, unknown: "Unrecognised type"
//
// Order: the ancestors' properties come first, then the class's own in the order of the
// Publish calls; publishing a name again (letter case ignored) replaces the earlier
// descriptor in its place. Each class's list is built once, on first use. Publish may be
// omitted by a class that adds no properties; when present it must have exactly the
// signature above (a getter must be a field or a const method; a setter a field or a
// method taking the value).
//
// Sub-groups are group objects of their own that a group's constructor creates with
// itself as parent (new TPosSettings("Pos", this)); they are reached through public
// accessors, not published. A group never frees its sub-groups: whoever creates them frees
// them, for instance with ClearSubGroups() in the creating group's destructor (see
// examples/settings_group.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nw/NwSettingsDescriptors.h"
#include "nw/NwSettingsGroup.h"
#include "nw/NwSettingsInterfaces.h"
#include "nw/NwSettingsTypes.h"
#include "nw/platform/Classes.h"
#include "nw/platform/System.h"

namespace nw {

// ---------------------------------------------------------------------------------------
// Base storage
// ---------------------------------------------------------------------------------------

// One stored value that a load could not use: text that is no value of the setting's type,
// a number outside the property's range, an ordinal or identifier that the enumeration
// does not have, set elements beyond the set. The property got its reference value (its
// default). A problem without a setting is a whole medium that could not be used (a
// system-wide file of a TSettingsCascade that does not parse): Reason is the error.
struct NW_API TLoadProblem {
  std::string Medium;      // where: "file 'app.ini'", "registry key 'HKEY_...\Settings'"...
  std::string GroupPath;   // the group, as GetGroupPath gives it
  std::string Setting;     // the setting's name
  std::string StoredText;  // the stored value as text
  std::string Reason;      // what is wrong with it: "is no integer", ...
  // One line for a log or a message box: "Setting Width of group Settings\Window in file
  // 'app.ini' was not loaded: the stored text 'abc' is no integer", or for a whole medium
  // "The settings in file '/etc/xdg/App/app.ini' were not loaded: " and the error. A text
  // that names no setting (an override that does not parse, a lock mark that counts for
  // nothing) has Setting empty and StoredText set: "the command line: 'x' is no ...".
  std::string Message() const;
};

// One value of the positioned group as a storage's medium holds it, as FindValue gives it:
// its form and a view of its data, valid until the next call on the storage.
struct TMediumValue {
  enum class TForm : uint8_t {
    mfMissing,  // the medium holds no value of that name
    mfUnknown,  // the medium cannot tell: a storage without a medium of its own, whose
                // typed reads answer (then every setting is read and every one written)
    mfText,     // 8-bit text: Data
    mfInt32,    // a 32-bit number: Number (a registry DWORD, in either byte order)
    mfInt64,    // a 64-bit number: Number (a registry QWORD)
    mfBinary,   // binary data: Data (eight bytes hold a double, or an Int64 least
                // significant byte first)
    mfOther,    // data of a type that no property kind reads: Data
    mfVariant,  // a value a document holds as other than 8-bit text: *Variant
  };
  TForm Form = TForm::mfMissing;
  std::string_view Data;
  int64_t Number = 0;
  const TVariant* Variant = nullptr;

  bool Found() const noexcept { return Form != TForm::mfMissing; }
};

// A value that a typed write hands to the medium, by the write's type: WriteInt, WriteString,
// WriteWideString, WriteFloat, WriteInt64. The views are valid for the call only.
using TTypedValue = std::variant<int32_t, std::string_view, std::u16string_view, double, int64_t>;

// Base of every settings storage: reads and writes a group's published properties by
// kind, and walks group trees. A concrete storage supplies its medium through a narrow
// interface (protected, below): find one value of the positioned group, put one, delete
// some, list the names of values and of sub-groups. The typed operations act on the group
// the storage is positioned on and are implemented here once over that medium; a load
// looks each value up once and converts it from the form the medium holds it in. Without
// a medium (a storage that supplies none) they raise "... is not supported in " + class
// name, and such a storage may replace the typed operations themselves instead.
//
// Loading: a setting that the medium does not hold gets its reference value (the group's
// default, see SetReferenceValues), and so does one whose stored value is unusable for the
// property (see TLoadProblem), which is reported too: appended to GetLoadProblems and
// passed to the OnLoadProblem handler. Loading goes on either way.
//
// Saving merges, so that several processes on one medium never undo each other. Per
// setting the storage remembers two facts from its last load or save (64-bit
// fingerprints: numbers exactly, texts by a hash): what the medium held (nothing, or a
// value) and what the setting held afterwards. A save, on the medium as it is at that
// moment, writes a setting that this storage's tree changed since; leaves one that it did
// not change alone when the medium changed since (another process wrote or removed it);
// writes an unchanged one only when the medium lacks it and lacked it before; and
// otherwise writes nothing. So the later save of a changed setting wins, and an unusable
// stored value stays as stored until the application changes that setting. A group that
// this storage neither loaded nor saved is written whole; DeleteAll forgets everything.
// A storage whose medium cannot tell what it holds (FindValue answers mfUnknown) keeps no
// memory and writes every setting.
// A setting that is written keeps the form the medium holds it in where its type can be
// written in that form: an enumeration, Boolean or set stored as identifier text stays
// text (True, Red,Blue), one stored as a number stays a number, and a storage keeps the
// data types of its medium as its typed writes say. An unsigned 32-bit value is written
// as its signed value (4294967295 as -1) and read in both forms.
//
// Reference counted: hold it through IPtr / interface references; it is destroyed with
// the last one. It implements all five interfaces but answers only ISettingsStorage; a
// concrete storage answers the others too, with
//   NW_INTERFACES(TSettingsStorage, ISettingsStorageQuery, ISettingsStorageDelete,
//                 ISettingsStorageWrite, ISettingsStorageRead)
// The caller of Load, Save, LoadAll and SaveAll must hold a reference to the storage for
// the whole call: the hooks get a reference of their own and may drop it, which would
// otherwise destroy the storage under the caller. Load and Save of a storage that no
// reference holds raise ESettings instead.
class NW_API TSettingsStorage : public TInterfacedObject,
                                public ISettingsStorage,
                                public ISettingsStorageRead,
                                public ISettingsStorageWrite,
                                public ISettingsStorageDelete,
                                public ISettingsStorageQuery {
  NW_EXPORTED_CLASS(TSettingsStorage)
  NW_INTERFACES(TInterfacedObject, ISettingsStorage)
  TSettingsStorage();
  ~TSettingsStorage() override;

  // Typed operations of the positioned group.
  int32_t ReadInt(const std::string& AName) override;
  std::string ReadString(const std::string& AName) override;
  std::u16string ReadWideString(const std::string& AName) override;
  double ReadFloat(const std::string& AName) override;
  int64_t ReadInt64(const std::string& AName) override;
  int32_t ReadInt(const std::string& AName, int32_t AFallback) final;
  std::string ReadString(const std::string& AName, const std::string& AFallback) final;
  std::u16string ReadWideString(const std::string& AName, const std::u16string& AFallback) final;
  double ReadFloat(const std::string& AName, double AFallback) final;
  int64_t ReadInt64(const std::string& AName, int64_t AFallback) final;
  void WriteInt(const std::string& AName, int32_t AValue) override;
  void WriteString(const std::string& AName, const std::string& AValue) override;
  void WriteWideString(const std::string& AName, const std::u16string& AValue) override;
  void WriteFloat(const std::string& AName, double AValue) override;
  void WriteInt64(const std::string& AName, int64_t AValue) override;
  void DeleteSetting(const std::string& AName) override;
  void GetSettingNames(TStrings& AList) override;
  void GetGroupNames(TStrings& AList) override;

  // Reads one group: Loading, every published property in descriptor order, Loaded. A
  // setting the medium lacks gets its reference value; an unusable one too, and is reported.
  // Another exception ends it at once (Loaded is not called; values already read stay).
  // A concrete storage positions itself on the group and then calls this.
  void Load(TSettingsGroup* AGroup) override;
  // Writes one group: Saving, every published property that the merge rule (above) says
  // to write, Saved.
  void Save(TSettingsGroup* AGroup) override;
  // Load (virtual) of the group, then LoadAll (virtual) of each of its sub-groups in list
  // order: depth first, each group before its sub-groups. The first exception ends it.
  void LoadAll(TSettingsGroup* AGroup) override;
  // The mirror of LoadAll with Save.
  void SaveAll(TSettingsGroup* AGroup) override;
  // Raises ESettings class name + " cannot delete a null settings group object" for a
  // null group; otherwise forgets what was loaded and saved of the group and below it.
  void DeleteAll(TSettingsGroup* AGroup) override;

  // Empties AList and appends the names of the group's published properties in order.
  void GetPropNames(TSettingsGroup* AGroup, TStrings& AList);
  // Reads the named setting from the medium into the group's property, as Load does.
  // Raises ESettings "Property " + name + " does not exist in class " + class name for an
  // unknown name (letter case is ignored) and "Unrecognised type" for a kind no storage
  // handles. Class-kind properties are neither read nor written: an object reference is
  // no value a medium can hold.
  void ReadValue(TSettingsGroup* AGroup, const std::string& AName);
  // Writes the group's named property to the medium, changed or not; errors as ReadValue.
  void WriteValue(TSettingsGroup* AGroup, const std::string& AName);

  // Whether enumerations and sets are written as identifier text (true) or as integers
  // (false, the default). Reading takes either form, and a save keeps the form of a value
  // the medium holds already: this decides for values it does not hold in either form.
  bool GetUseEnumNames() const noexcept { return useEnumNames_; }
  void SetUseEnumNames(bool AValue) noexcept { useEnumNames_ = AValue; }

  // The problems of the latest Load or LoadAll (emptied when the next one starts), and of
  // the fallback reads since then, in the order they were found.
  const std::vector<TLoadProblem>& GetLoadProblems() const noexcept { return loadProblems_; }
  // Called with each problem as it is found, after it was added to the list. An exception
  // from the handler ends the load, like any failure of the medium. Empty: none is called.
  using TLoadProblemHandler = std::function<void(const TLoadProblem&)>;
  void SetOnLoadProblem(TLoadProblemHandler AHandler) { onLoadProblem_ = std::move(AHandler); }

  // The reference value of a setting: what it gets when the medium lacks it or holds an
  // unusable value for it, and, with SetOmitReferenceValues, what a save leaves out of the
  // medium. The function answers for the group and the setting's descriptor index; no
  // value means that the setting keeps the value it has (a layer above others, which keeps
  // what the layers below gave). Empty, the default: the group's captured defaults.
  using TReferenceValues =
      std::function<std::optional<TPropValue>(const TSettingsGroup& AGroup, int AIndex)>;
  void SetReferenceValues(TReferenceValues AValues) { referenceValues_ = std::move(AValues); }
  // With true, a save does not store a setting that holds its reference value, and removes
  // a stored one unless another process changed it since this storage's last load or save:
  // the medium holds only what differs from the reference, so a changed default (or layer
  // below) reaches every setting nobody changed. False by default.
  void SetOmitReferenceValues(bool AValue) noexcept { omitReferenceValues_ = AValue; }
  bool GetOmitReferenceValues() const noexcept { return omitReferenceValues_; }

  // Decides, per setting, whether Save and SaveAll store it: a setting for which the filter
  // answers false is not written, and what the medium holds for it is deleted (all its
  // numbered values, for a list). Empty, the default: every setting is stored.
  using TSaveFilter = std::function<bool(const TSettingsGroup& AGroup, const TPropInfo& AProp)>;
  void SetSaveFilter(TSaveFilter AFilter) { saveFilter_ = std::move(AFilter); }
  // The settings a layer above this medium holds (an administrator's lock, an override for
  // one run), by group and descriptor index: a load leaves such a setting as it is, and a
  // save leaves what the medium holds for it, neither writing nor removing it. Asked once
  // per setting of every Load and Save. Empty, the default: none.
  using THeldSettings = std::function<bool(const TSettingsGroup& AGroup, int AIndex)>;
  void SetHeldSettings(THeldSettings AHeld) { heldSettings_ = std::move(AHeld); }
  // Makes the next Save or SaveAll write the setting ASetting of the group at AGroupPath (as
  // a TLoadProblem names them; an element of a list names its list) whatever the medium
  // holds, as if the tree had changed it: how an application writes its values over
  // unusable stored ones, which saves otherwise leave as they are. Unknown names change
  // nothing.
  void RewriteAtNextSave(const std::string& AGroupPath, std::string_view ASetting);
  // Reports the stored value of ASetting of the positioned group as unusable (for checks of
  // one's own, such as a validation in a Loaded hook): fills in the medium and the group
  // path, appends it to the list and calls the handler.
  void ReportLoadProblem(const std::string& ASetting, std::string AStoredText, std::string AReason);

  // Where this storage keeps the group of AGroupPath, for messages: "file 'app.ini'",
  // "registry key 'HKEY_CURRENT_USER\Software\MyApp\Settings'". Empty for the base.
  virtual std::string MediumName(const std::string& AGroupPath) const;

 protected:
  // --- the medium ---------------------------------------------------------------------
  // The value named AName of the positioned group, looked up once. The base has no medium
  // and answers mfUnknown; every storage of this library finds its values.
  virtual TMediumValue FindValue(const std::string& AName);
  // Stores a value under AName in the positioned group, replacing what is stored there:
  // what the typed writes do. The base raises "Writing <type> is not supported in " +
  // class name. A medium that keeps data types of its own chooses the stored form here.
  virtual void PutValue(const std::string& AName, const TTypedValue& AValue);
  // Deletes every named setting of the positioned group (a list's items). The base calls
  // DeleteSetting for each; a storage whose single delete costs the whole group's size
  // deletes them in one pass, so that a list shrinks in time linear in its length.
  // DeleteSetting, GetSettingNames and GetGroupNames are the medium's single delete and
  // its lists of names.
  virtual void DeleteSettings(const std::vector<std::string>& ANames);
  // Whether the medium holds 64-bit integers; without, ReadInt64, WriteInt64 and every
  // Int64 setting that the medium holds raise "... Int64 is not supported in " + class
  // name. True for the base.
  virtual bool SupportsInt64() const noexcept;
  // The typed reads that ReadFailed hears of.
  enum class TTypedRead : uint8_t { trInt, trString, trWideString, trFloat, trInt64 };
  // Called by a typed read (ReadInt ... ReadInt64 without fallback) whose value is missing
  // (AValue not Found) or is no value of the type; the read then gives 0 or empty. The
  // base does nothing, as text media read; a storage raises its medium's error here.
  virtual void ReadFailed(const std::string& AName, TTypedRead ARead, const TMediumValue& AValue);

  // Makes the storage positioned on AGroup for messages and reports (Load and Save do it).
  void PositionOn(const TSettingsGroup& AGroup);
  // " (in <medium>, group <path>, setting <name>)" for the positioned group, to follow a
  // message; empty before any group was positioned on in a storage without medium name.
  std::string PlaceOf(const std::string& AName) const;
  // Forgets every remembered value: the medium is new or was deleted.
  void ForgetValues() noexcept;
  // Forgets what is remembered of AGroup and every group below it (of everything for a
  // top group or none): their places in the medium were deleted, so the next save writes
  // them whole.
  void ForgetValues(const TSettingsGroup* AGroup);
  // Loads a group whose place the medium lacks (a missing element or key): every setting
  // gets its reference value and is remembered as not held; no hook runs.
  void LoadAbsent(TSettingsGroup* AGroup);
  // Marks the start and the end of a Load or LoadAll; the outermost start empties the
  // problem list. The change events that the loads inside it queue fire when the outermost
  // run finishes; a run left by an exception drops them. Storages that replace Load or
  // LoadAll without calling the base's use it, and call Finish at the end.
  class NW_API TLoadRun {
   public:
    explicit TLoadRun(TSettingsStorage& AStorage);
    ~TLoadRun();
    TLoadRun(const TLoadRun&) = delete;
    TLoadRun& operator=(const TLoadRun&) = delete;
    // Ends the run normally: the outermost one fires the queued change events.
    void Finish();

   private:
    TSettingsStorage& storage_;
    bool finished_ = false;
  };

  // What the storage remembers of its medium (see the class comment).
  class TMemory;
  // Keeps a copy of what the storage remembers of its medium while a save runs that the
  // medium undoes as a whole when it fails (a transaction rolled back), and puts it back
  // when the guard goes without Commit: the merge then still knows that the tree's changes
  // are not in the medium, and the next save writes them.
  class NW_API TMemoryGuard {
   public:
    explicit TMemoryGuard(TSettingsStorage& AStorage);
    ~TMemoryGuard();
    TMemoryGuard(const TMemoryGuard&) = delete;
    TMemoryGuard& operator=(const TMemoryGuard&) = delete;
    // The save is in the medium: what it remembered stays.
    void Commit() noexcept;

   private:
    TSettingsStorage& storage_;
    std::unique_ptr<TMemory> saved_;
  };

  // The unsupported-operation error: what + " is not supported in " + class name, and the
  // place of the setting when one is given.
  [[noreturn]] void RaiseNotSupported(const std::string& what, const std::string& AName = {}) const;
  // Raises ESettings class name + " cannot <action> a null settings group object".
  void CheckGroup(const TSettingsGroup* AGroup, const char* action) const;
  // Raises ESettings when no reference holds this storage.
  void CheckReferenced() const;

  // Takes the values of a group's settings before its load, when any handler listens to
  // its change event, and queues the event with the names of those that changed when
  // Finish is called after the load. REQUIRES: a TLoadRun of this storage is running.
  class NW_API TChangeRecorder {
   public:
    TChangeRecorder(TSettingsStorage& AStorage, TSettingsGroup& AGroup);
    void Finish();

   private:
    TSettingsStorage& storage_;
    TSettingsGroup& group_;
    std::vector<TPropValue> before_;  // empty when nobody listens
  };

 private:
  struct TGroupMemory;
  friend class TSettingsWatcher;
  friend class TSettingsCascade;      // tells where values came from by what each medium held
  friend class TSettingsTransaction;  // tells a load or save from a change of the tree
  const TPropInfo& FindProp(const TSettingsGroup& AGroup, const std::string& AName) const;
  // Reads one property as Load does and remembers what the medium held and what the
  // property holds after it.
  void LoadProperty(TSettingsGroup& AGroup, const TPropInfo& AProp, const std::string& AName,
                    TGroupMemory* AMemory, int AIndex);
  // The fingerprint of what the medium holds now for a property, as LoadProperty would
  // remember it; none when the medium lacks it.
  std::optional<uint64_t> StoredPrint(const TPropInfo& AProp, const std::string& AName);
  // What reading a stored value gave: its fingerprint (of the value, or of the text of an
  // unusable one; none when nothing was read) and whether the value was usable.
  struct TStoredRead {
    std::optional<uint64_t> Print;
    bool Usable = false;
  };
  // Reads the stored value AValue of a property, which the medium holds. With a group,
  // sets it (or the reference value for an unusable one, which is reported); without, only
  // reads.
  TStoredRead ReadStored(TSettingsGroup* AGroup, const TPropInfo& AProp, const std::string& AName,
                         const TMediumValue& AValue, int AIndex);
  // The reference value of the group's setting (see SetReferenceValues); none: keep.
  std::optional<TPropValue> ReferenceOf(const TSettingsGroup& AGroup, int AIndex);
  // Writes one property when the merge rule says so (always, with AForce), and remembers it.
  void SaveProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp, const std::string& AName,
                    TGroupMemory* AMemory, int AIndex, bool AForce);
  // The merge rule for a property whose value has the fingerprint APrint; AStore writes it.
  template <class Store>
  void SaveMerged(const TSettingsGroup& AGroup, const TPropInfo& AProp, const std::string& AName,
                  TGroupMemory* AMemory, int AIndex, bool AForce, uint64_t APrint, Store&& AStore);
  // Gives the property its reference value (see SetReferenceValues).
  void ApplyReference(TSettingsGroup& AGroup, const TPropInfo& AProp, int AIndex);
  // Whether the property holds its reference value and references are omitted.
  bool OmitsValue(const TSettingsGroup& AGroup, const TPropInfo& AProp, int AIndex);
  // Removes what the medium holds for the property (all its numbered values, for a list).
  void EraseProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                     const std::string& AName);
  // Whether the medium holds anything for the property now.
  bool PropertyStored(const TPropInfo& AProp, const std::string& AName);
  // For the watcher: whether the setting changed since the last load or save, and what the
  // medium held then (none: nothing); false and none for a setting not remembered.
  bool ChangedSinceSync(const TSettingsGroup& AGroup, int AIndex);
  std::optional<uint64_t> MediumAtSync(const TSettingsGroup& AGroup, int AIndex);
  // For a transaction: the fingerprint of the value the setting held after the last load or
  // save; none for a setting not remembered.
  std::optional<uint64_t> ValueAtSync(const TSettingsGroup& AGroup, int AIndex);
  // The memory of the positioned group for AGroup's class; null when none is kept.
  TGroupMemory* MemoryOf(const TSettingsGroup& AGroup);
  void Report(const std::string& AName, std::string AStoredText, std::string AReason);
  [[noreturn]] void RaiseUnrecognised(const TSettingsGroup& AGroup, const TPropInfo& AProp) const;
  // A list property, as LoadProperty: the values Name1, Name2 ... up to the first missing
  // number; without Name1, an empty list when the medium holds the empty-list mark (the
  // value Name alone), else the list gets its reference value. An element that is no value
  // of the element type, or breaks the list's rule, is reported and the list gets its
  // reference value. With AApply false nothing is set or reported: only the fingerprint of
  // what is stored is given (none when the medium holds neither).
  std::optional<uint64_t> LoadList(TSettingsGroup* AGroup, const TPropInfo& AProp,
                                   TGroupMemory* AMemory, int AIndex, bool AApply);
  // Writes the items of a list property as Name1 .. NameN and deletes every higher number
  // the group holds; an empty list writes the empty-list mark, Name with an empty value,
  // instead, so that it is told from a list the medium does not hold.
  void StoreList(const TSettingsGroup& AGroup, const TPropInfo& AProp,
                 const std::vector<TListItem>& AItems);
  // Leaves a setting out of the save (see SetSaveFilter): deletes what the medium holds for
  // it and forgets it.
  void OmitProperty(const TSettingsGroup& AGroup, const TPropInfo& AProp, TGroupMemory* AMemory,
                    int AIndex);
  // Reads the stored ordinal AStored of kind AKind (the property's own kind, or a list's
  // element kind; AProp gives the enumeration and width) in either form it may be stored
  // in: a number, or for an enumeration or set its identifier text, whatever UseEnumNames
  // says. Empty when AValue was read; else why the stored value is unusable.
  std::string ReadOrdinal(const std::string& AName, const TMediumValue& AStored,
                          const TPropInfo& AProp, TTypeKind AKind, int32_t& AValue);
  // Writes an ordinal as ReadOrdinal reads it: an enumeration or set as identifier text when
  // the medium holds it as such now, as a number when it holds a number, and as UseEnumNames
  // says otherwise; every other ordinal as a number.
  void WriteOrdinal(const std::string& AName, const TPropInfo& AProp, TTypeKind AKind,
                    int32_t AValue);
  // One element of a list read by its element kind; none when it is unusable (reported
  // with AReport).
  std::optional<TListItem> ReadItem(const std::string& AName, const TPropInfo& AList, bool AReport);
  void WriteItem(const std::string& AName, const TPropInfo& AList, const TListItem& AItem);
  // A typed read without fallback over the medium (see ReadFailed); AWhat names it in the
  // unsupported-operation error.
  template <class T>
  T ReadTyped(const std::string& AName, const char* AWhat, TTypedRead ARead);
  // Converts the stored value AValue of AName into AResult's type: false when it is no
  // value of that type. A medium that cannot tell is asked through the typed reads.
  bool Convert(const std::string& AName, const TMediumValue& AValue, int32_t& AResult);
  bool Convert(const std::string& AName, const TMediumValue& AValue, std::string& AResult);
  bool Convert(const std::string& AName, const TMediumValue& AValue, std::u16string& AResult);
  bool Convert(const std::string& AName, const TMediumValue& AValue, double& AResult);
  bool Convert(const std::string& AName, const TMediumValue& AValue, int64_t& AResult);
  // An unsigned 32-bit value, which is stored as its signed value (4294967295 as -1) but may
  // be stored as itself too: gives its bits. A number from -2147483648 to 4294967295.
  bool ConvertCardinal(const std::string& AName, const TMediumValue& AValue, int32_t& AResult);
  // The stored value as text, for a report: a text as it is, a number in decimal, other
  // data as "hex:" and its bytes; for a medium that cannot tell, ReadString (or "" when
  // that fails).
  std::string StoredText(const std::string& AName, const TMediumValue& AValue);
  std::string StoredText(const std::string& AName) { return StoredText(AName, FindValue(AName)); }

  bool useEnumNames_ = false;
  int loadDepth_ = 0;
  std::string groupPath_;
  bool positioned_ = false;
  std::vector<TLoadProblem> loadProblems_;
  TLoadProblemHandler onLoadProblem_;
  TSaveFilter saveFilter_;
  THeldSettings heldSettings_;
  TReferenceValues referenceValues_;
  bool omitReferenceValues_ = false;
  std::unique_ptr<TMemory> memory_;
  // Set by a watcher while it reloads: it fires the change events itself.
  bool changeEventsMuted_ = false;
  // The change events queued by the loads of the running load walk.
  std::vector<std::pair<TSettingsGroup*, std::vector<std::string>>> pendingChanges_;
};

// Has AStorage leave out of its medium every setting that holds its default (see
// SetOmitReferenceValues) and returns it, for a file that keeps only what a user changed:
//   nw::IPtr<nw::ISettingsStorage> storage = nw::OmitDefaults(new nw::TIniSettingsStorage(file));
inline TSettingsStorage* OmitDefaults(TSettingsStorage* AStorage) noexcept {
  AStorage->SetOmitReferenceValues(true);
  return AStorage;
}

// Where a failure goes that cannot be thrown: a settings guard's destructor never throws, and
// a guard that cannot load keeps the defaults. The handler gets one line naming what failed
// and why; by default (and after SetSettingsFailureHandler({})) that line goes to standard
// error. The handler is called on the thread of the failure and must not throw.
using TSettingsFailureHandler = std::function<void(const std::string& AMessage)>;
NW_API void SetSettingsFailureHandler(TSettingsFailureHandler AHandler);
// Hands AMessage to the handler; never throws.
NW_API void ReportSettingsFailure(const std::string& AMessage) noexcept;

}  // namespace nw
