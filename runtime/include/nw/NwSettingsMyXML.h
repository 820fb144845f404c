// XML storage: keeps a settings tree in an XML document of the MyXML library and, when it
// is given a file name, in that XML file.
//
// Layout: the top group is the document's root element, whatever its name (a root the
// storage makes is named after the top group); every sub-group is a child element of its
// parent group's element, named after the sub-group; every setting is an attribute of its
// group's element, named after the property. Elements and attributes that match no group
// or property stay where they are and are written back by every save; new ones are
// appended after the existing ones. Integers, strings, wide strings and floats are
// supported; Int64 is not.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nw/MyXML.h"
#include "nw/NwSettings.h"
#include "nw/platform/FileUtils.h"

namespace nw {

// Settings storage on an XML document. Holds the document it is given (shared with the
// caller, who may read or change it) and the element of the group read or written last,
// on which the typed operations act. With a file name, Load and LoadAll read the whole
// file first, and Save, SaveAll and DeleteAll of a sub-group write the whole file once
// (atomically); without one the document is the only copy. The file is read and written
// through the file system the storage was given (shared with the caller), or the current
// one (FileSystem.h) when it was given none.
class NW_API TXMLSettingsStorage : public TSettingsStorage {
  NW_EXPORTED_CLASS(TXMLSettingsStorage)
  NW_INTERFACES(TSettingsStorage, ISettingsStorageQuery, ISettingsStorageDelete,
                ISettingsStorageWrite, ISettingsStorageRead)
  // Holds all three; reads nothing.
  TXMLSettingsStorage(IPtr<IMyXMLDocument> ADocument, const std::string& AFileName,
                      std::shared_ptr<TFileSystem> AFileSystem = nullptr);

  // The file the document is read from and written to; empty when there is none.
  const std::string& GetFileName() const noexcept { return fileName_; }
  // Whether saves write the file indented, for people who read and edit it: the
  // declaration, then every element on a line of its own, indented once per level, and a
  // final line break, so that one changed value changes one line. The indent and the line
  // ends are those of the file as it was read (a tab, four blanks, ...; CR LF), else two
  // blanks and LF. Off by default:
  // the file is one line without final line break, the form that stored files and other
  // readers of this format have. Reading takes both forms alike.
  void SetIndented(bool AIndented) noexcept { indented_ = AIndented; }
  bool GetIndented() const noexcept { return indented_; }

  // The group's element: the document's root for a top group, else the child of the
  // parent's element named after the group (the last of several). With ACreate, missing
  // elements on the way are made; without, none when one is missing. ESettings for a null
  // group.
  IPtr<IMyXMLNode> FindXMLNode(TSettingsGroup* AGroup, bool ACreate);
  // Makes AElement current and loads the group from it (the base Load): Loading, every
  // published property whose attribute the element has (the others get their defaults),
  // Loaded. Nothing happens for no element.
  void Read(TSettingsGroup* AGroup, const IPtr<IMyXMLNode>& AElement);
  // Makes AElement current and saves the group into it (the base Save).
  void Write(TSettingsGroup* AGroup, const IPtr<IMyXMLNode>& AElement);
  using TSettingsStorage::ReadValue;
  // A copy of the current element's attribute value; 8-bit strings come as wide strings.
  // EMyXML "Attribute'" + name + "' not found in XML node " + element name when missing.
  TVariant ReadValue(const std::string& AName);

  // The typed operations are the base's over the element's attributes: ReadInt and
  // ReadFloat raise EVariantError naming the place for a value that does not convert
  // (floats accept "." and "," alike), every typed read raises EMyXML "Attribute'" + name +
  // "' not found in XML node " + element name for a missing attribute, and Int64 is not
  // supported.
  // Removes the attribute from the current element (a missing one is no error); the file
  // is not written.
  void DeleteSetting(const std::string& AName) override;
  // The attribute names of the current element, in document order.
  void GetSettingNames(TStrings& AList) override;
  // The child element names of the current element, in document order.
  void GetGroupNames(TStrings& AList) override;

  // "file '<file name>'", or "XML document" without a file.
  std::string MediumName(const std::string& AGroupPath) const override;

  // Reads the file (when named), then the group from its element; a group without element
  // gets its reference values (its defaults), and its hooks do not run. A file that does not exist
  // holds nothing: nothing is loaded and the document stays as it is; a file that cannot be read
  // raises EInOutError.
  void Load(TSettingsGroup* AGroup) override;
  // Saves the group into its element (made, with its ancestors, where missing), then
  // writes the file, all under the file's lock (the one the INI storage takes): when the
  // file changed since this storage last read or wrote it, it is read again under the
  // lock first, so that the merge (see TSettingsStorage) keeps what other processes saved.
  // Refused (ESettings, nothing changed) for a name that XML would not give back, and for
  // an existing file that does not parse.
  void Save(TSettingsGroup* AGroup) override;
  // Reads the file (when named), then the group and its sub-groups depth first; a group
  // without element, and everything below it, gets its reference values without hooks.
  void LoadAll(TSettingsGroup* AGroup) override;
  // Saves the group and its sub-groups depth first, then writes the file once; refused as
  // Save is.
  void SaveAll(TSettingsGroup* AGroup) override;
  // A top group (or none): drops the root and deletes the file (a file that cannot be
  // deleted is passed over). A sub-group: removes its element, with everything below it,
  // from its parent's element and writes the file; EMyXML when the parent's element
  // exists but has no child of the group's name, ESettings when the file does not parse.
  void DeleteAll(TSettingsGroup* AGroup) override;

 protected:
  // The current element's attribute: an 8-bit text as a view (in place for the library's
  // own attribute lists, valid until the list changes), any other kind as a variant.
  TMediumValue FindValue(const std::string& AName) override;
  void PutValue(const std::string& AName, const TTypedValue& AValue) override;
  bool SupportsInt64() const noexcept override;
  void ReadFailed(const std::string& AName, TTypedRead ARead, const TMediumValue& AValue) override;

 private:
  // The current element; ESettings when no group has been read or written yet.
  IMyXMLNode& Current() const;
  // Raises ESettings, before anything changes, when saving the group (with its sub-groups
  // when ASubtree) would write a group or setting name that the XML reader does not read
  // back as it stands.
  void CheckNamesForSave(TSettingsGroup* AGroup, bool ASubtree);
  // Before a save writes the file, under its lock, when this storage has not seen the file
  // as it is now: a document without root takes in the file the first time, and a file
  // that another process changed since this storage used it is taken in again; otherwise
  // (a document the caller filled) the file is only read to be sure it parses. A file that
  // does not parse raises ESettings and changes nothing, so that neither a partly read tree
  // nor anything else is written over a file that a load could not read. Nothing is read
  // without a file or from a stream (ALock).
  void ReadFileBeforeSave(const std::optional<TFileLock>& ALock);
  void LoadFile();
  // The file system that the file is read and written through.
  TFileSystem& FileSystem() const { return FileSystemOf(fileSystem_); }
  // Takes the lock of the file, when there is one: a save reads and writes under it.
  void LockFile(std::optional<TFileLock>& ALock) const;
  // Writes the document into the locked file; nothing without a file.
  void SaveFile(const std::optional<TFileLock>& ALock);
  void LoadSubtree(TSettingsGroup* AGroup, const IPtr<IMyXMLNode>& AElement);
  void SaveSubtree(TSettingsGroup* AGroup, const IPtr<IMyXMLNode>& AElement);

  // Makes AElement (or none) the current element.
  void SetCurrent(const IPtr<IMyXMLNode>& AElement);
  // foundValue_ as FindValue gives it.
  TMediumValue FoundValue() const;
  // Replaces the current element's value of the attribute, or appends the attribute.
  void SetValue(const std::string& AName, const TVariant& AValue);

  IPtr<IMyXMLDocument> document_;
  IPtr<IMyXMLNode> current_;
  // The current element's attribute list, and the same list when it is the library's own
  // (null otherwise), with the position of the attribute found last.
  IPtr<IMyXMLAttributes> currentAttributesRef_;
  TMyXMLAttributes* currentAttributes_ = nullptr;
  int32_t hint_ = -1;
  // The descriptor list of the group whose new element Write filled last, and the bytes
  // its values took: the room a sibling's new element gets.
  const TPropList* filledProps_ = nullptr;
  size_t filledBytes_ = 0;
  // The last value FindValue copied: one of another attribute list, or of another kind
  // than 8-bit text.
  TVariant foundValue_;
  std::string fileName_;
  std::shared_ptr<TFileSystem> fileSystem_;
  // Whether this storage has read, written or deleted its file yet.
  bool fileUsed_ = false;
  // The print of the file's contents as this storage last read or wrote them whole (none
  // when unknown): unchanged since, the file is known to parse and is not parsed again
  // before a save.
  std::optional<uint64_t> filePrint_;
  // SetIndented, the indent of one level and the line end: the file's when it was read
  // indented.
  bool indented_ = false;
  std::string indentUnit_ = "  ";
  std::string lineBreak_ = "\n";
};

}  // namespace nw
