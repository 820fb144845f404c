// MyXML: a small XML library of its own. A document holds a declaration and one root
// element; an element has a name, an ordered list of attributes (name and variant value)
// and an ordered list of child elements. Nothing else is modelled (no character data,
// comments or namespaces). Every object is reference counted and reached through one of
// the six interfaces below; NewXMLDocument makes an empty document.
//
// Text form: the writer gives one line without line breaks or indentation; the reader
// takes UTF-8 text with elements, attributes and one leading declaration (which may name
// the encoding UTF-8 and no other). Numeric character references read as UTF-8. Reading
// changes the target object as it goes: what was read before a failure stays.
//
// Ownership: a document holds its root and its declaration, a node holds its attribute
// list and its child list, a child list holds its nodes. The links back (a node's parent,
// a list's owner) do not keep anything alive: when a node goes away, its children's
// parent and its lists' owner become none. Releasing, writing and reading trees never
// recurse per level, so no depth of tree can exhaust the stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nw/platform/FileUtils.h"
#include "nw/platform/SysUtils.h"
#include "nw/platform/System.h"
#include "nw/platform/Variants.h"

namespace nw {

// Every failure of the library: bad indexes, text that does not parse, missing roots.
NW_DECLARE_EXCEPTION(EMyXML, Exception)

// Text that does not follow the syntax. The message is "Error parsing XML"; the place
// where reading stopped comes with it: the line and the column (both counted from 1, the
// column in bytes) and the file the text was read from (empty for a text given directly).
// what() gives the message followed by the place, as in "Error parsing XML (in file
// 'a.xml', line 3, column 15)". A storage that reads files raises one whose message
// already holds the place.
class NW_API EXMLParseError : public EMyXML {
  NW_EXPORTED_CLASS(EXMLParseError)
  EXMLParseError(int32_t line, int32_t column, size_t offset, std::string fileName = {});
  // The same place with a message of the caller's own.
  EXMLParseError(std::string message, const EXMLParseError& place);

  int32_t Line() const noexcept { return line_; }
  int32_t Column() const noexcept { return column_; }
  // Where reading stopped in the text given to the reader, counted from 0.
  size_t Offset() const noexcept { return offset_; }
  const std::string& FileName() const noexcept { return fileName_; }
  // "in file '<file>', line <L>, column <C>", or without a file "line <L>, column <C>".
  std::string Place() const;
  // The message followed by the place, as what() gives it, but whole where it holds a NUL.
  const std::string& Described() const noexcept { return described_; }
  const char* what() const noexcept override { return described_.c_str(); }

 private:
  int32_t line_;
  int32_t column_;
  size_t offset_;
  std::string fileName_;
  std::string described_;
};

class IMyXMLNode;
class IMyXMLNodes;
class IMyXMLAttributes;
class IMyXMLDeclaration;

// Deepest element nesting the reader accepts; deeper text fails with "Error parsing XML".
inline constexpr int kMaxXMLDepth = 10000;

// What every XML object offers: its text form, and reading a text form into it.
class NW_API IMyXMLBase : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{2B79D884-E9D8-4829-BC36-BFDECF1D3828}");
  virtual std::string GetAsString() = 0;
  virtual void SetAsString(const std::string& text) = 0;

 protected:
  ~IMyXMLBase() override = default;
};

// An element: name, attributes, children and a link to its parent.
class NW_API IMyXMLNode : public IMyXMLBase {
 public:
  static constexpr TGUID IID = TGUID::FromString("{9590D656-7028-4343-A5F1-D01ED8A1C206}");
  // The child list, made on the first call; never none.
  virtual IPtr<IMyXMLNodes> GetChildren() = 0;
  virtual std::string GetName() = 0;
  // The parent element, or none for a root (or when the parent has gone away).
  virtual IPtr<IMyXMLNode> GetParent() = 0;
  virtual IPtr<IMyXMLAttributes> GetAttributes() = 0;
  virtual void SetName(const std::string& name) = 0;

 protected:
  ~IMyXMLNode() override = default;
};

// The children of one element, in order.
class NW_API IMyXMLNodes : public IMyXMLBase {
 public:
  static constexpr TGUID IID = TGUID::FromString("{72B966A7-0FEB-4EFB-B4EE-7DE1BE22771D}");
  virtual IPtr<IMyXMLNode> GetOwner() = 0;
  virtual int32_t GetCount() = 0;
  // The child at an integer position or the last child of a name; none for a negative
  // position or an absent name. A position at or beyond the count raises EMyXML.
  virtual IPtr<IMyXMLNode> GetXMLNode(const TVariant& index) = 0;
  // Appends a new child of that name and returns it.
  virtual IPtr<IMyXMLNode> NewNode(const std::string& name) = 0;
  // Removes the last child of that name; the last child takes its place.
  virtual void Remove(const std::string& name) = 0;
  virtual void Clear() = 0;

 protected:
  ~IMyXMLNodes() override = default;
};

// The attributes of one element, in order: name and variant value each.
class NW_API IMyXMLAttributes : public IMyXMLBase {
 public:
  static constexpr TGUID IID = TGUID::FromString("{33DB2F0F-3A22-4586-AA1A-EE013FC02A21}");
  virtual IPtr<IMyXMLNode> GetOwner() = 0;
  virtual int32_t GetCount() = 0;
  // A copy of the value at an integer position or of the last attribute of a name.
  virtual TVariant GetAttributes(const TVariant& index) = 0;
  // Replaces the selected value in place, or appends a new attribute when the index is a
  // name that no attribute has or a negative integer (named by its decimal text).
  virtual void SetAttributes(const TVariant& index, const TVariant& value) = 0;
  virtual std::string GetNames(int32_t position) = 0;
  // Removes the selected attribute (the last one takes its place); an absent name or a
  // negative position removes nothing.
  virtual void Remove(const TVariant& index) = 0;
  virtual void Clear() = 0;
  // Position of the last attribute of that name, or -1: asks whether a name is there
  // without the failure that GetAttributes raises for an absent one.
  virtual int32_t IndexOfName(std::string_view name) const = 0;

 protected:
  ~IMyXMLAttributes() override = default;
};

// The document's "<?xml ... ?>" declaration: version and standalone flag.
class NW_API IMyXMLDeclaration : public IMyXMLBase {
 public:
  static constexpr TGUID IID = TGUID::FromString("{34ED4797-32BC-46A8-A170-2FEB065A4FAC}");
  virtual std::string GetVersion() = 0;
  virtual void SetVersion(const std::string& version) = 0;
  virtual bool GetStandAlone() = 0;
  virtual void SetStandAlone(bool standAlone) = 0;

 protected:
  ~IMyXMLDeclaration() override = default;
};

// A declaration and a root element, read from and written to files.
class NW_API IMyXMLDocument : public IMyXMLBase {
 public:
  static constexpr TGUID IID = TGUID::FromString("{97181841-2A16-401C-9F66-BA648653A761}");
  virtual IPtr<IMyXMLNode> GetNode() = 0;
  virtual IPtr<IMyXMLDeclaration> GetDeclaration() = 0;
  virtual void SetNode(IPtr<IMyXMLNode> node) = 0;
  // Reads the file, each line break becoming one space, into the document; a UTF-8
  // byte-order mark at its start is passed over. A file that cannot be read raises
  // EInOutError and leaves the document as it was; a text that does not parse raises
  // EXMLParseError with the file's name and the line and column in the file.
  virtual void LoadFromFile(const std::string& fileName) = 0;
  // Writes the document's text as one line. The file is replaced atomically: on failure
  // the old file stays as it was.
  virtual void SaveToFile(const std::string& fileName) = 0;

 protected:
  ~IMyXMLDocument() override = default;
};

class TMyXMLNode;
class TMyXMLNodes;
class TMyXMLAttributes;

namespace detail {
// The library's own parts, defined inside it: what a link to a node points at, the table
// of attribute names that the lists of one tree share, where an attribute's value lies,
// the chains that a long list's name lookups use, and the reader's and writer's way in to
// the classes below.
class TXMLNodeAnchor;
class TXMLNameTable;
struct TXMLValueSlot;
struct TXMLNameChains;
struct TXMLTreeAccess;
}  // namespace detail

// An element. Holds its attribute list (made by the constructor) and its child list (made
// on first use); its parent link does not keep the parent alive (a parent of another
// implementation than TMyXMLNode is held by a counted reference).
class NW_API TMyXMLNode : public TInterfacedObject, public IMyXMLNode {
  NW_EXPORTED_CLASS(TMyXMLNode)
  NW_INTERFACES(TInterfacedObject, IMyXMLBase, IMyXMLNode)
  TMyXMLNode(const std::string& name, const IPtr<IMyXMLNode>& parent);
  ~TMyXMLNode() override;
  TMyXMLNode(const TMyXMLNode&) = delete;
  TMyXMLNode& operator=(const TMyXMLNode&) = delete;

  // The element's one-line text; a derived class may change it.
  std::string GetAsString() override;
  // Reads one element into this node (name set, attributes added or replaced, children
  // appended); a derived class may change it.
  void SetAsString(const std::string& text) override;

  IPtr<IMyXMLNodes> GetChildren() override;
  std::string GetName() override { return name_; }
  IPtr<IMyXMLNode> GetParent() override;
  IPtr<IMyXMLAttributes> GetAttributes() override;
  void SetName(const std::string& name) override;

 private:
  friend class TMyXMLNodes;
  friend struct detail::TXMLTreeAccess;
  // A node linked to its parent by the parent's anchor, whose attribute names go into
  // `names` (a table of its own when none).
  TMyXMLNode(std::shared_ptr<detail::TXMLNodeAnchor> parent, const std::string& name,
             std::shared_ptr<detail::TXMLNameTable> names);
  TMyXMLNodes& Children();

  std::string name_;
  std::shared_ptr<detail::TXMLNodeAnchor> parent_;
  IPtr<TMyXMLAttributes> attributes_;
  IPtr<TMyXMLNodes> children_;
  // Lets links to this node see that it has gone.
  std::shared_ptr<detail::TXMLNodeAnchor> anchor_;
  // The child list that holds this node, and the node's position in it (kept by that list).
  TMyXMLNodes* container_ = nullptr;
  int32_t position_ = 0;
};

// The children of one element. Holds its nodes; the owner link does not keep the owner
// alive. Lookups by name find the last entry of that name without scanning long lists.
class NW_API TMyXMLNodes : public TInterfacedObject, public IMyXMLNodes {
  NW_EXPORTED_CLASS(TMyXMLNodes)
  NW_INTERFACES(TInterfacedObject, IMyXMLBase, IMyXMLNodes)
  explicit TMyXMLNodes(const IPtr<IMyXMLNode>& owner);
  ~TMyXMLNodes() override;
  TMyXMLNodes(const TMyXMLNodes&) = delete;
  TMyXMLNodes& operator=(const TMyXMLNodes&) = delete;

  // The children's texts run together.
  std::string GetAsString() override;
  // Reads elements up to the first "</", each appended as a new child.
  void SetAsString(const std::string& text) override;

  IPtr<IMyXMLNode> GetOwner() override;
  int32_t GetCount() override { return int32_t(entries_.size()); }
  IPtr<IMyXMLNode> GetXMLNode(const TVariant& index) override;
  IPtr<IMyXMLNode> NewNode(const std::string& name) override;
  void Remove(const std::string& name) override;
  void Clear() override;

  // Position of the last child of that name, or -1.
  int32_t IndexOfName(std::string_view name) const;

 private:
  friend class TMyXMLNode;
  friend struct detail::TXMLTreeAccess;
  explicit TMyXMLNodes(std::shared_ptr<detail::TXMLNodeAnchor> owner);
  TMyXMLNode& Append(const std::string& name);
  // Called by a child whose name changes, so that lookups find it under the new one.
  void ChildRenamed(int32_t position, std::string_view newName);
  std::string OwnerName();

  std::shared_ptr<detail::TXMLNodeAnchor> owner_;
  std::vector<IPtr<TMyXMLNode>> entries_;
  // The name index: one hash per entry, and once the list is long the chains of equal hashes.
  std::vector<uint32_t> nameHashes_;
  mutable std::unique_ptr<detail::TXMLNameChains> nameChains_;
};

// The attributes of one element, kept compactly: each name is a number in a table of
// names that the lists of one tree share, and the values (of every variant kind) lie in
// one buffer of the list. The owner link does not keep the owner alive. Lookups by name
// find the last entry of that name without scanning long lists.
class NW_API TMyXMLAttributes : public TInterfacedObject, public IMyXMLAttributes {
  NW_EXPORTED_CLASS(TMyXMLAttributes)
  NW_INTERFACES(TInterfacedObject, IMyXMLBase, IMyXMLAttributes)
  explicit TMyXMLAttributes(const IPtr<IMyXMLNode>& owner);
  ~TMyXMLAttributes() override;
  TMyXMLAttributes(const TMyXMLAttributes&) = delete;
  TMyXMLAttributes& operator=(const TMyXMLAttributes&) = delete;

  // Every attribute as name="value" followed by one space.
  std::string GetAsString() override;
  // Reads name/value pairs, each added or replaced.
  void SetAsString(const std::string& text) override;

  IPtr<IMyXMLNode> GetOwner() override;
  int32_t GetCount() override;
  TVariant GetAttributes(const TVariant& index) override;
  void SetAttributes(const TVariant& index, const TVariant& value) override;
  std::string GetNames(int32_t position) override;
  void Remove(const TVariant& index) override;
  void Clear() override;
  int32_t IndexOfName(std::string_view name) const override;

  // Access by name for callers that visit the attributes mostly in their order (the XML
  // storage): `hint` is the position found last; it and the one after it are tried before
  // the name index, and it is set to the position found. Find gives the position of the
  // last attribute of that name, or -1; SetValue, SetText (an 8-bit string), SetInteger (a
  // 32-bit integer) and SetFloat (a floating value) replace that value, or append an
  // attribute.
  int32_t Find(std::string_view name, int32_t& hint) const;
  void SetValue(std::string_view name, const TVariant& value, int32_t& hint);
  void SetText(std::string_view name, std::string_view text, int32_t& hint);
  void SetInteger(std::string_view name, int32_t value, int32_t& hint);
  void SetFloat(std::string_view name, double value, int32_t& hint);
  // The value at a position (which must be valid) when it is an 8-bit string, read in
  // place (valid until the list changes): true and the text, or false for other kinds.
  bool TextAt(int32_t position, std::string_view& text) const;
  // A copy of the value at a position, which must be valid.
  TVariant ValueAt(int32_t position) const;

 private:
  friend class TMyXMLNode;
  friend struct detail::TXMLTreeAccess;
  TMyXMLAttributes(std::shared_ptr<detail::TXMLNodeAnchor> owner,
                   std::shared_ptr<detail::TXMLNameTable> names);
  // The position `hint` or the one after it when it holds the name and the name occurs
  // once; else -1.
  int32_t HintedPosition(std::string_view name, int32_t hint) const;
  // Position of the last attribute with the name numbered `id`, or -1.
  int32_t IndexOfId(uint32_t id) const;
  // Position of the last attribute of that name, the attribute appended when there is none.
  int32_t PositionForSet(std::string_view name, int32_t& hint);
  // PositionForSet for a name that may be in the list already: found through the hint or
  // the name index, else appended. `id` is the name's number, or UINT32_MAX when not known.
  int32_t SearchForSet(std::string_view name, uint32_t id, int32_t& hint);
  // Appends an entry with the name numbered `id` and an empty value; gives its position.
  int32_t AppendId(uint32_t id);
  void Append(std::string_view name, const TVariant& value);
  // Stores a value at a position: in place when it fits where the old one lay.
  void Store(int32_t position, const TVariant& value);
  void StoreInteger(int32_t position, TVarType kind, int32_t value) noexcept;
  void StoreText(int32_t position, std::string_view text, uint32_t kind);
  // Room for `size` more bytes of values; packs the buffer when much of it lies unused.
  // MustMakeRoom tells whether MakeRoom has anything to do.
  bool MustMakeRoom(size_t size) const noexcept;
  void MakeRoom(size_t size);
  void Pack();
  void CheckPosition(int32_t position);
  std::string OwnerName();

  std::shared_ptr<detail::TXMLNodeAnchor> owner_;
  std::shared_ptr<detail::TXMLNameTable> names_;
  // Per entry the number of its name, which is also the key of the name index.
  std::vector<uint32_t> ids_;
  std::vector<detail::TXMLValueSlot> slots_;
  // The bytes of the values that are not held in their slot, and how many of them belong
  // to values replaced or removed since.
  std::string values_;
  size_t unused_ = 0;
  mutable std::unique_ptr<detail::TXMLNameChains> nameChains_;
  // Whether a name may occur twice (appended by a negative integer index): then a hinted
  // position is not known to be the last of its name.
  bool mayRepeatNames_ = false;
  // While the name table's round of marks is this number (never 0), every name of the
  // list is marked in it, so that a name not marked is known to be new without a lookup:
  // a list filled from empty in one go appends each entry at a constant cost.
  uint64_t markRound_ = 0;
};

// The declaration: version ("1.0" when made) and standalone flag (false when made).
class NW_API TMyXMLDeclaration : public TInterfacedObject, public IMyXMLDeclaration {
  NW_EXPORTED_CLASS(TMyXMLDeclaration)
  NW_INTERFACES(TInterfacedObject, IMyXMLBase, IMyXMLDeclaration)
  TMyXMLDeclaration() = default;

  std::string GetAsString() override;
  void SetAsString(const std::string& text) override;
  std::string GetVersion() override { return version_; }
  void SetVersion(const std::string& version) override { version_ = version; }
  bool GetStandAlone() override { return standAlone_; }
  void SetStandAlone(bool standAlone) override { standAlone_ = standAlone; }

 private:
  std::string version_ = "1.0";
  bool standAlone_ = false;
};

// A document: holds its root (none when made) and its declaration (the same object for
// the document's whole life). Files are read and written through the virtual text form,
// and through the file system the document was made with (shared with whoever else holds
// it), or the current one (FileSystem.h) when it was given none.
class NW_API TMyXMLDocument : public TInterfacedObject, public IMyXMLDocument {
  NW_EXPORTED_CLASS(TMyXMLDocument)
  NW_INTERFACES(TInterfacedObject, IMyXMLBase, IMyXMLDocument)
  explicit TMyXMLDocument(std::shared_ptr<TFileSystem> fileSystem = nullptr);

  // The declaration's text followed by the root's and the text after the root; EMyXML
  // when there is no root.
  std::string GetAsString() override;
  // Reads an optional declaration and one element, which replaces the root; what follows
  // the root becomes the text after the root.
  void SetAsString(const std::string& text) override;

  // What a read text or file held after the root element (another element, character
  // data, a comment, a processing instruction), byte for byte as it stood there, from the
  // end of the root's end tag on; written back after the root. It is not read as XML.
  // Empty when nothing but blanks and line breaks followed the root.
  const std::string& GetAfterRoot() const noexcept { return afterRoot_; }
  void SetAfterRoot(std::string text) { afterRoot_ = std::move(text); }

  IPtr<IMyXMLNode> GetNode() override { return root_; }
  IPtr<IMyXMLDeclaration> GetDeclaration() override { return declaration_; }
  void SetNode(IPtr<IMyXMLNode> node) override { root_ = std::move(node); }
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) override;

  // The file system that LoadFromFile and SaveToFile go through.
  TFileSystem& FileSystem() const { return FileSystemOf(fileSystem_); }

 private:
  std::shared_ptr<TFileSystem> fileSystem_;
  IPtr<IMyXMLNode> root_;
  IPtr<IMyXMLDeclaration> declaration_;
  std::string afterRoot_;
};

// A new, empty document: no root, declaration "1.0", not standalone; its files are read
// and written through `fileSystem` (the current one when it is null).
NW_API IPtr<IMyXMLDocument> NewXMLDocument(std::shared_ptr<TFileSystem> fileSystem = nullptr);

// Reads `contents`, the bytes of the file `fileName`, into the document as LoadFromFile
// does (its errors name that file), for a caller that has read the file itself through
// `fileSystem`; a text that does not parse has the file read again there, for the line and
// column of the error. With no file system, the library's own document reads through its
// own, any other through the current one.
NW_API void LoadXMLDocumentText(IMyXMLDocument& document, std::string contents,
                                const std::string& fileName, TFileSystem* fileSystem = nullptr);

// Writes the document into the file that `lock` is held for, as SaveToFile does, for a
// caller that holds the file's lock already (a save that read the file under it), and
// returns the ContentsPrint of what it wrote. A document of another class than the
// library's own is asked for its text. With an `indentUnit` (such as two blanks) the
// library's own document is written indented: the declaration, then each element on a
// line of its own, indented by one unit per level, each line ended by `lineBreak`.
NW_API uint64_t SaveXMLDocument(IMyXMLDocument& document, const TFileLock& lock,
                                std::string_view indentUnit = {},
                                std::string_view lineBreak = "\n");

}  // namespace nw
