// Internals of the XML node tree that the library's reader and writer share: the anchor
// that links to a node without keeping it alive, the attribute record, and direct access
// to the classes' contents without going through the interfaces.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "NameIndex.h"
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
  void Detach() noexcept { node_ = nullptr; }

 private:
  TMyXMLNode* node_ = nullptr;
  IPtr<IMyXMLNode> foreign_;
};

// The node a link leads to, or none.
inline IPtr<IMyXMLNode> Resolve(const std::shared_ptr<TXMLNodeAnchor>& link) {
  return link ? link->Get() : nullptr;
}

// One attribute: its name and value.
struct TAttrRec {
  std::string Name;
  TVariant Value;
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

  static int32_t Count(const TMyXMLNodes& list) noexcept { return int32_t(list.entries_.size()); }
  static TMyXMLNode& Node(const TMyXMLNodes& list, int32_t position) noexcept {
    return *list.entries_[size_t(position)];
  }
  // Appends a child without going through the interface.
  static TMyXMLNode& Append(TMyXMLNodes& list, const std::string& name) {
    return list.Append(name);
  }

  static int32_t Count(const TMyXMLAttributes& list) noexcept {
    return int32_t(list.entries_.size());
  }
  static const TAttrRec& Entry(const TMyXMLAttributes& list, int32_t position) noexcept {
    return list.entries_[size_t(position)];
  }
  // Whether the attribute at `position` of the list at `attributes` is called `name`.
  static bool SameAttributeName(const void* attributes, int32_t position,
                                std::string_view name) {
    return Entry(*static_cast<const TMyXMLAttributes*>(attributes), position).Name == name;
  }
  // Replaces the value of the last attribute of that name, or appends one; gives its
  // position. Inline, since the reader calls it for every attribute it reads.
  static int32_t SetByName(TMyXMLAttributes& list, std::string_view name, TVariant value) {
    const uint32_t hash = TXMLNameIndex::Hash(name);
    const int32_t position = TXMLNameIndex::Find(list.nameHashes_, list.nameChains_, name,
                                                 hash, &list, SameAttributeName);
    if (position >= 0) {
      list.entries_[size_t(position)].Value = std::move(value);
      return position;
    }
    TXMLNameIndex(list.nameHashes_, list.nameChains_).Append(hash);
    list.entries_.push_back(TAttrRec{std::string(name), std::move(value)});
    return int32_t(list.entries_.size()) - 1;
  }
  // Makes room for `count` attributes in all (a hint for the reader).
  static void Reserve(TMyXMLAttributes& list, size_t count);
};

}  // namespace nw::detail
