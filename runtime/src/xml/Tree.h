// Internals of the XML node tree that the library's reader and writer share: the anchor
// that links to a node without keeping it alive, the table of attribute names, where an
// attribute's value lies, and direct access to the classes' contents without going
// through the interfaces.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "NameChains.h"
#include "nw/MyXML.h"

namespace nw::detail {

// What a link to a node points at. A TMyXMLNode makes one for itself and clears it when it
// goes away, so every link made from it reads as none from then on. A node of another
// implementation gets an anchor of its own that holds it by a counted reference.
class TXMLNodeAnchor {
 public:
  explicit TXMLNodeAnchor(TMyXMLNode* node) : node_(node) {}
  explicit TXMLNodeAnchor(IPtr<IMyXMLNode> foreign) : foreign_(std::move(foreign)) {}
  IPtr<IMyXMLNode> Get() const { return node_ ? IPtr<IMyXMLNode>(node_) : foreign_; }
  // The node when it is a TMyXMLNode that is still there, else null.
  TMyXMLNode* Own() const noexcept { return node_; }
  void Detach() noexcept { node_ = nullptr; }

 private:
  TMyXMLNode* node_ = nullptr;
  IPtr<IMyXMLNode> foreign_;
};

// The node a link leads to, or none.
inline IPtr<IMyXMLNode> Resolve(const std::shared_ptr<TXMLNodeAnchor>& link) {
  return link ? link->Get() : nullptr;
}

// The attribute names of one tree, each held once and known by its number, so that an
// attribute list holds a number per entry instead of a string. Names are never taken out:
// a document holds few distinct attribute names however many attributes it has.
class TXMLNameTable {
 public:
  // The number of `name`, which is added when the table does not hold it yet. Lists of one
  // tree tend to hold their names in the same order, so the name after the one given last
  // is tried before the hash table.
  uint32_t Intern(std::string_view name) {
    if (const size_t next = size_t(last_) + 1; next < names_.size() && SameName(names_[next], name))
      return last_ = uint32_t(next);
    return last_ = Lookup(name);
  }
  // The number of `name`, or -1 when the table has never held it.
  int32_t Find(std::string_view name) const noexcept {
    return int32_t(index_.Any(TXMLNameIndex::Hash(name),
                              [&](uint32_t id) { return SameName(names_[id], name); }));
  }
  std::string_view Name(uint32_t id) const noexcept { return names_[id]; }

  // Starts a round of marks, in which no name is marked yet. Rounds are counted in 64
  // bits, so that a number is never given to two rounds.
  void NewRound() noexcept { ++round_; }
  uint64_t Round() const noexcept { return round_; }
  // Marks the name numbered `id` in this round; false when it was marked already.
  bool Mark(uint32_t id) noexcept {
    if (marks_[id] == round_) return false;
    marks_[id] = round_;
    return true;
  }

 private:
  // The number of `name` from the hash table, which is added when the table does not hold
  // it yet. Out of line, so that the common case of Intern stays small enough to inline.
  uint32_t Lookup(std::string_view name);
  std::deque<std::string> texts_;  // a deque, so that the views below stay valid
  std::vector<std::string_view> names_;
  TNameIndex index_;             // the numbers by their names
  std::vector<uint64_t> marks_;  // per name the round it was marked in last
  uint64_t round_ = 0;
  uint32_t last_ = UINT32_MAX;  // the number Intern gave last
};

// Where the value of one attribute lies, in 8 bytes: its variant kind and its size in the
// top and low bits of `Packed`, and in `Start` an integer value itself or the offset of the
// value's bytes (8-bit text, UTF-16 text or a double) in the list's value buffer.
struct TXMLValueSlot {
  static constexpr uint32_t kSizeBits = 29;
  static constexpr uint32_t kMaxSize = (1u << kSizeBits) - 1;

  uint32_t Start = 0;
  uint32_t Packed = 0;

  TVarType Kind() const noexcept { return TVarType(Packed >> kSizeBits); }
  uint32_t Size() const noexcept { return Packed & kMaxSize; }
  static TXMLValueSlot Make(TVarType kind, uint32_t start, uint32_t size) noexcept {
    return {start, (uint32_t(kind) << kSizeBits) | size};
  }
  // Whether the value's bytes lie in the buffer (integers and empty values lie in the slot).
  bool InBuffer() const noexcept {
    const TVarType kind = Kind();
    return kind == TVarType::varString || kind == TVarType::varOleStr ||
           kind == TVarType::varDouble;
  }
};

// One attribute as the reader found it: its name and its value's text before entity texts
// are replaced.
struct TParsedAttribute {
  std::string_view Name;
  std::string_view RawValue;
};

// The reader's and writer's way to the contents of the classes.
struct TXMLTreeAccess {
  static const std::string& Name(const TMyXMLNode& node) noexcept { return node.name_; }
  static TMyXMLAttributes& Attributes(TMyXMLNode& node) noexcept { return *node.attributes_; }
  // The child list, or null while none has been made.
  static TMyXMLNodes* ChildrenIfMade(TMyXMLNode& node) noexcept { return node.children_.get(); }
  static TMyXMLNodes& Children(TMyXMLNode& node) { return node.Children(); }
  static const std::shared_ptr<TXMLNodeAnchor>& Anchor(TMyXMLNode& node) noexcept {
    return node.anchor_;
  }
  static const std::shared_ptr<TXMLNameTable>& Names(TMyXMLNode& node) noexcept {
    return node.attributes_->names_;
  }

  static int32_t Count(const TMyXMLNodes& list) noexcept { return int32_t(list.entries_.size()); }
  static TMyXMLNode& Node(const TMyXMLNodes& list, int32_t position) noexcept {
    return *list.entries_[size_t(position)];
  }
  // Appends a child without going through the interface.
  static TMyXMLNode& Append(TMyXMLNodes& list, const std::string& name) {
    return list.Append(name);
  }

  static int32_t Count(const TMyXMLAttributes& list) noexcept { return int32_t(list.ids_.size()); }
  static std::string_view NameAt(const TMyXMLAttributes& list, int32_t position) noexcept {
    return list.names_->Name(list.ids_[size_t(position)]);
  }
  static TXMLValueSlot SlotAt(const TMyXMLAttributes& list, int32_t position) noexcept {
    return list.slots_[size_t(position)];
  }
  // The bytes of the values that lie in the buffer.
  static const char* ValueBytes(const TMyXMLAttributes& list) noexcept {
    return list.values_.data();
  }
  // Makes room for `count` attributes in all whose values take `bytes` (a hint for a list
  // about to be filled).
  static void Reserve(TMyXMLAttributes& list, size_t count, size_t bytes) {
    list.ids_.reserve(count);
    list.slots_.reserve(count);
    list.values_.reserve(bytes);
  }
  // The bytes that the list's values take in its buffer.
  static size_t ValueBytesUsed(const TMyXMLAttributes& list) noexcept {
    return list.values_.size() - list.unused_;
  }
  // Adds what the reader found in one start tag, in order: each attribute replaces the
  // value of the last one of its name or is appended.
  static void AddParsed(TMyXMLAttributes& list, const std::vector<TParsedAttribute>& found);
};

}  // namespace nw::detail
