// The node tree: elements, their child lists and their attribute lists.
#include <algorithm>
#include <utility>
#include <vector>

#include "NameIndex.h"
#include "Parser.h"
#include "Tree.h"
#include "Writer.h"

namespace nw {

using detail::TXMLNameIndex;
using detail::TXMLNodeAnchor;

namespace {

bool IsIntegerIndex(const TVariant& index) {
  TVarType t = index.VarType();
  return t == TVarType::varShortInt || t == TVarType::varSmallint || t == TVarType::varInteger;
}

bool IsNameIndex(const TVariant& index) {
  TVarType t = index.VarType();
  return t == TVarType::varString || t == TVarType::varOleStr;
}

// The position an index value selects: an integer as it is, a name by IndexOfName; any
// other kind raises EMyXML with `rejected`.
template <class List>
int32_t IndexOfVariant(const List& list, const TVariant& index, const char* rejected) {
  if (IsIntegerIndex(index)) return index.AsInteger();
  if (IsNameIndex(index)) return list.IndexOfName(index.AsString());
  throw EMyXML(rejected);
}

// A link to `node`: its own anchor for a TMyXMLNode, else a new anchor holding it.
std::shared_ptr<TXMLNodeAnchor> LinkTo(const IPtr<IMyXMLNode>& node) {
  if (!node) return nullptr;
  if (auto* own = dynamic_cast<TMyXMLNode*>(node.get()))
    return detail::TXMLTreeAccess::Anchor(*own);
  return std::make_shared<TXMLNodeAnchor>(node);
}

std::string NameOf(const std::shared_ptr<TXMLNodeAnchor>& link) {
  IPtr<IMyXMLNode> node = detail::Resolve(link);
  return node ? node->GetName() : std::string();
}

// Nodes whose release was put off. Freeing a node frees its child list, which puts its
// nodes here instead of freeing them at once; the outermost release frees them one by one.
// So releasing a tree of any depth never nests deeper than one level.
struct TReleaseQueue {
  std::vector<IPtr<TMyXMLNode>> Pending;
  bool Draining = false;
};
thread_local TReleaseQueue releaseQueue;

void ReleaseNodes(std::vector<IPtr<TMyXMLNode>>& nodes) noexcept {
  TReleaseQueue& queue = releaseQueue;
  for (IPtr<TMyXMLNode>& node : nodes) queue.Pending.push_back(std::move(node));
  nodes.clear();
  if (queue.Draining) return;
  queue.Draining = true;
  while (!queue.Pending.empty()) {
    IPtr<TMyXMLNode> node = std::move(queue.Pending.back());
    queue.Pending.pop_back();
    node.reset();
  }
  queue.Draining = false;
}

}  // namespace

namespace detail {
void TXMLTreeAccess::Reserve(TMyXMLAttributes& list, size_t count) {
  list.entries_.reserve(count);
  TXMLNameIndex(list.nameHashes_, list.nameChains_).Reserve(count);
}
}  // namespace detail

// ---------------------------------------------------------------------------------------
// TMyXMLNode

TMyXMLNode::TMyXMLNode(const std::string& name, const IPtr<IMyXMLNode>& parent)
    : TMyXMLNode(LinkTo(parent), name) {}

TMyXMLNode::TMyXMLNode(std::shared_ptr<TXMLNodeAnchor> parent, const std::string& name)
    : name_(name), parent_(std::move(parent)), anchor_(std::make_shared<TXMLNodeAnchor>(this)) {
  attributes_ = IPtr<TMyXMLAttributes>(new TMyXMLAttributes(anchor_));
}

TMyXMLNode::~TMyXMLNode() { anchor_->Detach(); }

std::string TMyXMLNode::GetAsString() {
  std::string out;
  detail::AppendElement(out, *this);
  return out;
}

void TMyXMLNode::SetAsString(const std::string& text) { detail::ReadElement(*this, text); }

IPtr<IMyXMLNodes> TMyXMLNode::GetChildren() { return IPtr<IMyXMLNodes>(&Children()); }

TMyXMLNodes& TMyXMLNode::Children() {
  if (!children_) children_ = IPtr<TMyXMLNodes>(new TMyXMLNodes(anchor_));
  return *children_;
}

IPtr<IMyXMLNode> TMyXMLNode::GetParent() { return detail::Resolve(parent_); }

IPtr<IMyXMLAttributes> TMyXMLNode::GetAttributes() {
  return IPtr<IMyXMLAttributes>(attributes_.get());
}

void TMyXMLNode::SetName(const std::string& name) {
  name_ = name;
  if (container_) container_->ChildRenamed(position_, name_);
}

// ---------------------------------------------------------------------------------------
// TMyXMLNodes

namespace {
bool SameChildName(const void* list, int32_t position, std::string_view name) {
  const auto& children = *static_cast<const TMyXMLNodes*>(list);
  return detail::TXMLTreeAccess::Name(detail::TXMLTreeAccess::Node(children, position)) == name;
}
}  // namespace

TMyXMLNodes::TMyXMLNodes(const IPtr<IMyXMLNode>& owner) : owner_(LinkTo(owner)) {}
TMyXMLNodes::TMyXMLNodes(std::shared_ptr<TXMLNodeAnchor> owner) : owner_(std::move(owner)) {}

TMyXMLNodes::~TMyXMLNodes() {
  for (IPtr<TMyXMLNode>& node : entries_) node->container_ = nullptr;
  ReleaseNodes(entries_);
}

std::string TMyXMLNodes::GetAsString() {
  std::string out;
  for (const IPtr<TMyXMLNode>& node : entries_) detail::AppendElement(out, *node);
  return out;
}

void TMyXMLNodes::SetAsString(const std::string& text) { detail::ReadChildList(*this, text); }

IPtr<IMyXMLNode> TMyXMLNodes::GetOwner() { return detail::Resolve(owner_); }

std::string TMyXMLNodes::OwnerName() { return NameOf(owner_); }

int32_t TMyXMLNodes::IndexOfName(std::string_view name) const {
  return TXMLNameIndex::Find(nameHashes_, nameChains_, name, TXMLNameIndex::Hash(name), this,
                             SameChildName);
}

IPtr<IMyXMLNode> TMyXMLNodes::GetXMLNode(const TVariant& index) {
  int32_t position = IndexOfVariant(*this, index, "Do not understand index of child node");
  if (position < 0) return nullptr;
  if (position >= GetCount())
    throw EMyXML("Child node index " + IntToStr(position) + " is out of range in XML node " +
                 OwnerName() + " (" + IntToStr(GetCount()) + " children)");
  return IPtr<IMyXMLNode>(entries_[size_t(position)].get());
}

IPtr<IMyXMLNode> TMyXMLNodes::NewNode(const std::string& name) {
  return IPtr<IMyXMLNode>(&Append(name));
}

TMyXMLNode& TMyXMLNodes::Append(const std::string& name) {
  IPtr<TMyXMLNode> node(new TMyXMLNode(owner_, name));
  TXMLNameIndex(nameHashes_, nameChains_).Append(TXMLNameIndex::Hash(name));
  node->container_ = this;
  node->position_ = GetCount();
  entries_.push_back(std::move(node));
  return *entries_.back();
}

void TMyXMLNodes::Remove(const std::string& name) {
  int32_t position = IndexOfName(name);
  if (position < 0)
    throw EMyXML("Trying to remove node '" + name + "' which is not a child of " + OwnerName());
  std::vector<IPtr<TMyXMLNode>> removed;
  removed.push_back(std::move(entries_[size_t(position)]));
  removed.back()->container_ = nullptr;
  TXMLNameIndex(nameHashes_, nameChains_).RemoveMovingLast(position);
  if (size_t(position) + 1 != entries_.size()) {
    entries_[size_t(position)] = std::move(entries_.back());
    entries_[size_t(position)]->position_ = position;
  }
  entries_.pop_back();
  ReleaseNodes(removed);
}

void TMyXMLNodes::Clear() {
  std::vector<IPtr<TMyXMLNode>> removed;
  removed.swap(entries_);
  TXMLNameIndex(nameHashes_, nameChains_).Clear();
  for (IPtr<TMyXMLNode>& node : removed) node->container_ = nullptr;
  ReleaseNodes(removed);
}

void TMyXMLNodes::ChildRenamed(int32_t position, std::string_view newName) {
  TXMLNameIndex(nameHashes_, nameChains_).Rename(position, newName);
}

// ---------------------------------------------------------------------------------------
// TMyXMLAttributes


TMyXMLAttributes::TMyXMLAttributes(const IPtr<IMyXMLNode>& owner) : owner_(LinkTo(owner)) {}
TMyXMLAttributes::TMyXMLAttributes(std::shared_ptr<TXMLNodeAnchor> owner)
    : owner_(std::move(owner)) {}
TMyXMLAttributes::~TMyXMLAttributes() = default;

std::string TMyXMLAttributes::GetAsString() {
  std::string out;
  detail::AppendAttributes(out, *this);
  return out;
}

void TMyXMLAttributes::SetAsString(const std::string& text) {
  detail::ReadAttributeList(*this, text);
}

IPtr<IMyXMLNode> TMyXMLAttributes::GetOwner() { return detail::Resolve(owner_); }

int32_t TMyXMLAttributes::GetCount() { return int32_t(entries_.size()); }

std::string TMyXMLAttributes::OwnerName() { return NameOf(owner_); }

int32_t TMyXMLAttributes::IndexOfName(std::string_view name) const {
  return TXMLNameIndex::Find(nameHashes_, nameChains_, name, TXMLNameIndex::Hash(name), this,
                             detail::TXMLTreeAccess::SameAttributeName);
}

void TMyXMLAttributes::CheckPosition(int32_t position) {
  if (position < 0 || position >= GetCount())
    throw EMyXML("Attribute index " + IntToStr(position) + " is out of range in XML node " +
                 OwnerName() + " (" + IntToStr(GetCount()) + " attributes)");
}

TVariant TMyXMLAttributes::GetAttributes(const TVariant& index) {
  int32_t position = IndexOfVariant(*this, index, "Do not understand index of attribute");
  if (position < 0 && IsNameIndex(index))
    throw EMyXML("Attribute'" + index.AsString() + "' not found in XML node " + OwnerName());
  CheckPosition(position);
  return entries_[size_t(position)].Value;
}

void TMyXMLAttributes::SetAttributes(const TVariant& index, const TVariant& value) {
  int32_t position = IndexOfVariant(*this, index, "Do not understand index of attribute");
  if (position < 0) {
    std::string name = index.AsString();
    if (IsIntegerIndex(index) && IndexOfName(name) >= 0) mayRepeatNames_ = true;
    Append(std::move(name), value);
    return;
  }
  CheckPosition(position);
  entries_[size_t(position)].Value = value;
}

void TMyXMLAttributes::Append(std::string name, TVariant value) {
  TXMLNameIndex(nameHashes_, nameChains_).Append(TXMLNameIndex::Hash(name));
  entries_.push_back(detail::TAttrRec{std::move(name), std::move(value)});
}

int32_t TMyXMLAttributes::HintedPosition(std::string_view name, int32_t hint) const {
  if (mayRepeatNames_) return -1;
  for (int32_t p = std::max(hint, 0); p <= hint + 1 && size_t(p) < entries_.size(); ++p)
    if (entries_[size_t(p)].Name == name) return p;
  return -1;
}

const TVariant* TMyXMLAttributes::FindValue(std::string_view name, int32_t& hint) const {
  int32_t position = HintedPosition(name, hint);
  if (position < 0) position = TMyXMLAttributes::IndexOfName(name);
  if (position < 0) return nullptr;
  hint = position;
  return &entries_[size_t(position)].Value;
}

void TMyXMLAttributes::SetValue(std::string_view name, TVariant value, int32_t& hint) {
  int32_t position = HintedPosition(name, hint);
  if (position >= 0)
    entries_[size_t(position)].Value = std::move(value);
  else
    position = detail::TXMLTreeAccess::SetByName(*this, name, std::move(value));
  hint = position;
}

std::string TMyXMLAttributes::GetNames(int32_t position) {
  CheckPosition(position);
  return entries_[size_t(position)].Name;
}

void TMyXMLAttributes::Remove(const TVariant& index) {
  int32_t position = IndexOfVariant(*this, index, "Do not understand index of attribute");
  if (position < 0) return;
  CheckPosition(position);
  TXMLNameIndex(nameHashes_, nameChains_).RemoveMovingLast(position);
  if (size_t(position) + 1 != entries_.size())
    entries_[size_t(position)] = std::move(entries_.back());
  entries_.pop_back();
}

void TMyXMLAttributes::Clear() {
  entries_.clear();
  mayRepeatNames_ = false;
  TXMLNameIndex(nameHashes_, nameChains_).Clear();
}

}  // namespace nw
