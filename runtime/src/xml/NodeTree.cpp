// The node tree: elements, their child lists and their attribute lists.
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "Entities.h"
#include "NameChains.h"
#include "Parser.h"
#include "Tree.h"
#include "Writer.h"

namespace nw {

using detail::TXMLNameIndex;
using detail::TXMLNameTable;
using detail::TXMLNodeAnchor;
using detail::TXMLValueSlot;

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
  // A negative integer passes through unchanged, so callers can't tell it from a name that was not
  // found by the position alone.
  if (IsIntegerIndex(index)) return index.AsInteger();
  if (IsNameIndex(index)) return list.IndexOfName(index.AsString());
  throw EMyXML(rejected);
}

// A link to `node`: its own anchor for a TMyXMLNode, else a new anchor holding it.
std::shared_ptr<TXMLNodeAnchor> LinkTo(const IPtr<IMyXMLNode>& node) {
  if (!node) return nullptr;
  // Sharing the node's own anchor lets its destructor reach every link made this way through the
  // one Detach call.
  if (auto* own = dynamic_cast<TMyXMLNode*>(node.get()))
    return detail::TXMLTreeAccess::Anchor(*own);
  return std::make_shared<TXMLNodeAnchor>(node);
}

// The table of attribute names of the tree that `node` belongs to; null for a node of
// another implementation.
std::shared_ptr<TXMLNameTable> NamesOf(const IPtr<IMyXMLNode>& node) {
  auto* own = dynamic_cast<TMyXMLNode*>(node.get());
  return own ? detail::TXMLTreeAccess::Names(*own) : nullptr;
}

std::shared_ptr<TXMLNameTable> NamesOf(const std::shared_ptr<TXMLNodeAnchor>& link) {
  TMyXMLNode* own = link ? link->Own() : nullptr;
  return own ? detail::TXMLTreeAccess::Names(*own) : nullptr;
}

// Gives an empty name when the link is null or resolves to no node, so the error messages built
// from it need no check of their own.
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
// One queue per thread, so draining needs no lock.
thread_local TReleaseQueue releaseQueue;

void ReleaseNodes(std::vector<IPtr<TMyXMLNode>>& nodes) noexcept {
  TReleaseQueue& queue = releaseQueue;
  for (IPtr<TMyXMLNode>& node : nodes) queue.Pending.push_back(std::move(node));
  nodes.clear();
  // A nested call, made while the loop below frees a node, stops here: its nodes are queued and
  // the outer loop picks them up. For a chain root, child, grandchild, freeing the child queues
  // the grandchild instead of recursing into it.
  if (queue.Draining) return;
  queue.Draining = true;
  while (!queue.Pending.empty()) {
    // The node leaves the vector before it is freed, because its destructor may push its children
    // to Pending and so move the vector's storage.
    IPtr<TMyXMLNode> node = std::move(queue.Pending.back());
    queue.Pending.pop_back();
    node.reset();
  }
  queue.Draining = false;
}

}  // namespace

namespace detail {

// Returns the number of a name, giving a new name the next one. The number is the name's index in
// names_ and marks_, so both must grow by one together. Insert compares with names already held
// when hashes agree; a negative result means that the name was entered under the proposed id.
uint32_t TXMLNameTable::Lookup(std::string_view name) {
  const auto id = uint32_t(names_.size());
  const int64_t held = index_.Insert(TXMLNameIndex::Hash(name), id,
                                     [&](uint32_t at) { return SameName(names_[at], name); });
  if (held >= 0) return uint32_t(held);
  // The view refers to the entry just made in texts_, not to the caller's text, which may go after
  // the call.
  names_.push_back(std::string_view(texts_.emplace_back(name)));
  marks_.push_back(0);
  return id;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------
// TMyXMLNode

TMyXMLNode::TMyXMLNode(const std::string& name, const IPtr<IMyXMLNode>& parent)
    : TMyXMLNode(LinkTo(parent), name, NamesOf(parent)) {}

TMyXMLNode::TMyXMLNode(std::shared_ptr<TXMLNodeAnchor> parent, const std::string& name,
                       std::shared_ptr<TXMLNameTable> names)
    : name_(name), parent_(std::move(parent)), anchor_(std::make_shared<TXMLNodeAnchor>(this)) {
  // The list gets the anchor rather than the node, so it can ask for its owner without keeping it
  // alive through a counted reference of its own. A null table makes the list create one.
  attributes_ = IPtr<TMyXMLAttributes>(new TMyXMLAttributes(anchor_, std::move(names)));
}

// The attribute list, the child list and the children share the anchor and may outlive the node.
// The body of a destructor runs before the members are destroyed, so the anchor is detached while
// the node is still whole.
TMyXMLNode::~TMyXMLNode() { anchor_->Detach(); }

std::string TMyXMLNode::GetAsString() {
  std::string out;
  detail::AppendElement(out, *this);
  return out;
}

void TMyXMLNode::SetAsString(const std::string& text) { detail::ReadElement(*this, text); }

IPtr<IMyXMLNodes> TMyXMLNode::GetChildren() { return IPtr<IMyXMLNodes>(&Children()); }

// The child list is made on first use, also by a mere GetChildren, so a node nobody asked for
// children carries none.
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
  // The container indexes its children by name hash, so it must hear of the change or lookups
  // would miss the new name. container_ is null for a node that is in no list.
  if (container_) container_->ChildRenamed(position_, name_);
}

// ---------------------------------------------------------------------------------------
// TMyXMLNodes

namespace {
// Different names can share a hash, so the index's candidate is confirmed by the name the node has
// now.
bool SameChildName(const void* list, int32_t position, std::string_view name) {
  const auto& children = *static_cast<const TMyXMLNodes*>(list);
  return detail::TXMLTreeAccess::Name(detail::TXMLTreeAccess::Node(children, position)) == name;
}
}  // namespace

TMyXMLNodes::TMyXMLNodes(const IPtr<IMyXMLNode>& owner) : owner_(LinkTo(owner)) {}
TMyXMLNodes::TMyXMLNodes(std::shared_ptr<TXMLNodeAnchor> owner) : owner_(std::move(owner)) {}

TMyXMLNodes::~TMyXMLNodes() {
  // A node may be held elsewhere and outlive this list; without this, a later SetName on it would
  // call into a destroyed container.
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

// Position of the last child of that name, or -1. The search may build the chains, even though the
// method is const.
int32_t TMyXMLNodes::IndexOfName(std::string_view name) const {
  return TXMLNameIndex::Find(nameHashes_, nameChains_, name, TXMLNameIndex::Hash(name), this,
                             SameChildName);
}

IPtr<IMyXMLNode> TMyXMLNodes::GetXMLNode(const TVariant& index) {
  int32_t position = IndexOfVariant(*this, index, "Do not understand index of child node");
  // A name not found and a negative integer both give null, while a position past the end raises
  // an error.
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
  // The child's parent link is this list's owner link, and it shares the owner's table of
  // attribute names, so equal names have equal numbers in the lists that share it.
  IPtr<TMyXMLNode> node(new TMyXMLNode(owner_, name, NamesOf(owner_)));
  TXMLNameIndex(nameHashes_, nameChains_).Append(TXMLNameIndex::Hash(name));
  node->container_ = this;
  // Read before the push below, so the count is the index the node is about to get.
  node->position_ = GetCount();
  entries_.push_back(std::move(node));
  return *entries_.back();
}

// Removes the last child of that name and fills the gap with the last entry, so the order of the
// others can change: removing b from a, b, c, d leaves a, d, c. position_, the hashes and entries_
// must agree again before the method ends.
void TMyXMLNodes::Remove(const std::string& name) {
  int32_t position = IndexOfName(name);
  if (position < 0)
    throw EMyXML("Trying to remove node '" + name + "' which is not a child of " + OwnerName());
  std::vector<IPtr<TMyXMLNode>> removed;
  removed.push_back(std::move(entries_[size_t(position)]));
  removed.back()->container_ = nullptr;
  TXMLNameIndex(nameHashes_, nameChains_).RemoveMovingLast(position);
  // When the removed node was the last one, entries_.back() has already been moved from and has no
  // node whose position could be set.
  if (size_t(position) + 1 != entries_.size()) {
    entries_[size_t(position)] = std::move(entries_.back());
    entries_[size_t(position)]->position_ = position;
  }
  entries_.pop_back();
  // Released last, when the list is consistent again, since freeing a node runs destructors of its
  // whole content.
  ReleaseNodes(removed);
}

void TMyXMLNodes::Clear() {
  std::vector<IPtr<TMyXMLNode>> removed;
  // The list is emptied before a node is freed, so nothing that runs during the release finds
  // half-cleared entries.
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

namespace {

// Every entry of an attribute list with the number of a name has that name.
bool SameId(const void*, int32_t, std::string_view) { return true; }

// The view points at the caller's double, which must live until the bytes are copied.
std::string_view BytesOf(const double& value) {
  return {reinterpret_cast<const char*>(&value), sizeof value};
}

}  // namespace

TMyXMLAttributes::TMyXMLAttributes(const IPtr<IMyXMLNode>& owner)
    : TMyXMLAttributes(LinkTo(owner), NamesOf(owner)) {}
TMyXMLAttributes::TMyXMLAttributes(std::shared_ptr<TXMLNodeAnchor> owner,
                                   std::shared_ptr<TXMLNameTable> names)
    : owner_(std::move(owner)),
      names_(names ? std::move(names) : std::make_shared<TXMLNameTable>()) {}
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

int32_t TMyXMLAttributes::GetCount() { return int32_t(ids_.size()); }

std::string TMyXMLAttributes::OwnerName() { return NameOf(owner_); }

// The name numbers in ids_ take the place of hashes. Equal numbers mean equal names within one
// table, so SameId needs no comparison and the name passed is empty.
int32_t TMyXMLAttributes::IndexOfId(uint32_t id) const {
  return TXMLNameIndex::Find(ids_, nameChains_, {}, id, this, SameId);
}

int32_t TMyXMLAttributes::IndexOfName(std::string_view name) const {
  // Find adds nothing to the table: a name without a number can't be in this list, and the search
  // is skipped.
  const int32_t id = names_->Find(name);
  return id < 0 ? -1 : IndexOfId(uint32_t(id));
}

void TMyXMLAttributes::CheckPosition(int32_t position) {
  if (position < 0 || position >= GetCount())
    throw EMyXML("Attribute index " + IntToStr(position) + " is out of range in XML node " +
                 OwnerName() + " (" + IntToStr(GetCount()) + " attributes)");
}

TVariant TMyXMLAttributes::GetAttributes(const TVariant& index) {
  int32_t position = IndexOfVariant(*this, index, "Do not understand index of attribute");
  // An unknown name gets its own message here; a negative integer falls through to CheckPosition
  // and is reported as out of range.
  if (position < 0 && IsNameIndex(index))
    throw EMyXML("Attribute'" + index.AsString() + "' not found in XML node " + OwnerName());
  CheckPosition(position);
  return ValueAt(position);
}

void TMyXMLAttributes::SetAttributes(const TVariant& index, const TVariant& value) {
  int32_t position = IndexOfVariant(*this, index, "Do not understand index of attribute");
  if (position < 0) {
    std::string name = index.AsString();
    // A negative integer also comes here and appends an entry named by the integer's text without
    // looking for an equal one. If such a name exists, the flag turns position hints off, since a
    // hint could meet the earlier entry while a search gives the last.
    if (IsIntegerIndex(index) && IndexOfName(name) >= 0) mayRepeatNames_ = true;
    Append(name, value);
    return;
  }
  CheckPosition(position);
  Store(position, value);
}

void TMyXMLAttributes::Append(std::string_view name, const TVariant& value) {
  // The name is appended without being marked, so the marks no longer cover every name in the
  // list; 0 sends later sets to the search.
  markRound_ = 0;
  TXMLNameIndex(ids_, nameChains_).Append(names_->Intern(name));
  slots_.emplace_back();
  Store(int32_t(slots_.size()) - 1, value);
}

// The view points into values_, so it holds only until the next change to the list's values. For
// other kinds the result is false and `text` is left alone.
bool TMyXMLAttributes::TextAt(int32_t position, std::string_view& text) const {
  const TXMLValueSlot slot = slots_[size_t(position)];
  if (slot.Kind() != TVarType::varString) return false;
  text = std::string_view(values_.data() + slot.Start, slot.Size());
  return true;
}

// Integer kinds have their value in slot.Start itself; for the other kinds Start is an offset into
// values_ and Size() a count of bytes.
TVariant TMyXMLAttributes::ValueAt(int32_t position) const {
  const TXMLValueSlot slot = slots_[size_t(position)];
  const char* bytes = values_.data() + slot.Start;
  switch (slot.Kind()) {
    case TVarType::varShortInt:
      // The bits went in as uint32_t, so the sign returns through int32_t: -5 is held as
      // 4294967291 and read as -5 again.
      return TVariant(int8_t(int32_t(slot.Start)));
    case TVarType::varSmallint:
      return TVariant(int16_t(int32_t(slot.Start)));
    case TVarType::varInteger:
      return TVariant(int32_t(slot.Start));
    case TVarType::varDouble: {
      double value;
      // Values lie in the buffer back to back with no alignment, so they are copied out rather
      // than read through a typed pointer.
      std::memcpy(&value, bytes, sizeof value);
      return TVariant(value);
    }
    case TVarType::varString:
      return TVariant(std::string(bytes, slot.Size()));
    case TVarType::varOleStr: {
      // Two bytes make one UTF-16 unit: 6 bytes give a string of 3.
      std::u16string text(slot.Size() / 2, u'\0');
      std::memcpy(text.data(), bytes, slot.Size());
      return TVariant(std::move(text));
    }
    case TVarType::varEmpty:
      break;
  }
  return TVariant();
}

inline void TMyXMLAttributes::StoreInteger(int32_t position, TVarType kind,
                                           int32_t value) noexcept {
  TXMLValueSlot& slot = slots_[size_t(position)];
  // The bytes of the old value stay in the buffer as waste, which a later text store may have
  // packed away.
  if (slot.InBuffer()) unused_ += slot.Size();
  slot = TXMLValueSlot::Make(kind, uint32_t(value), 0);
}

void TMyXMLAttributes::Store(int32_t position, const TVariant& value) {
  const TVarType kind = value.VarType();
  switch (kind) {
    case TVarType::varString:
      return StoreText(position, *value.StringValue(), uint32_t(kind));
    case TVarType::varOleStr: {
      // Held in a local because StoreText gets a view of its bytes.
      const std::u16string text = value.AsWideString();
      return StoreText(position, {reinterpret_cast<const char*>(text.data()), text.size() * 2},
                       uint32_t(kind));
    }
    case TVarType::varDouble: {
      const double number = value.AsFloat();
      return StoreText(position, BytesOf(number), uint32_t(kind));
    }
    case TVarType::varShortInt:
    case TVarType::varSmallint:
    case TVarType::varInteger:
    case TVarType::varEmpty:
      return StoreInteger(position, kind, kind == TVarType::varEmpty ? 0 : value.AsInteger());
  }
}

// True when waste is worth packing or the offsets would outgrow 32 bits. With 200 bytes in the
// buffer, 100 unused are not enough (2 * 100 is not above 200), but 101 are; up to 64 unused bytes
// are tolerated whatever the share.
inline bool TMyXMLAttributes::MustMakeRoom(size_t size) const noexcept {
  return (unused_ > 64 && 2 * unused_ > values_.size()) || values_.size() + size > UINT32_MAX;
}

// Stores the bytes of a value, in place when they fit in the old value's room and otherwise at the
// end of the buffer. `text` may be a view into this same buffer. The length is checked before
// anything changes.
void TMyXMLAttributes::StoreText(int32_t position, std::string_view text, uint32_t kind) {
  if (text.size() > TXMLValueSlot::kMaxSize)
    throw EMyXML("An attribute value of " + IntToStr(int64_t(text.size())) +
                 " bytes is too long for XML node " + OwnerName());
  const auto size = uint32_t(text.size());
  TXMLValueSlot& slot = slots_[size_t(position)];
  if (slot.InBuffer()) {
    if (size <= slot.Size()) {
      // The new value takes the place of the old one (which it may overlap).
      std::memmove(values_.data() + slot.Start, text.data(), size);
      // The tail that is no longer needed counts as waste: 4 bytes over 10 add 6. The slot
      // remembers just the 4, so a later value of 5 bytes goes to the end.
      unused_ += slot.Size() - size;
      slot = TXMLValueSlot::Make(TVarType(kind), slot.Start, size);
      return;
    }
    unused_ += slot.Size();
    // An empty slot is skipped by Pack, so the bytes just counted as unused are not carried over.
    slot = TXMLValueSlot{};
  }
  std::string copy;
  // std::less orders pointers into different objects too, where the built-in < promises nothing.
  if (MustMakeRoom(size)) {
    // Making room moves the buffer: a text from this very buffer is copied first.
    const std::less<const char*> before;
    if (!before(text.data(), values_.data()) &&
        before(text.data(), values_.data() + values_.size())) {
      copy.assign(text);
      text = copy;
    }
    MakeRoom(size);
  }
  slot = TXMLValueSlot::Make(TVarType(kind), uint32_t(values_.size()), size);
  values_.append(text);
}

// Packs first when waste dominates, then again for any waste if the new bytes still don't fit in
// 32-bit offsets, and raises an error when even that is not enough.
void TMyXMLAttributes::MakeRoom(size_t size) {
  if (unused_ > 64 && 2 * unused_ > values_.size()) Pack();
  if (values_.size() + size <= UINT32_MAX) return;
  Pack();
  if (values_.size() + size > UINT32_MAX)
    throw EMyXML("The attribute values of XML node " + OwnerName() + " would take more than 4 GB");
}

// Copies the live values in entry order into a new buffer and corrects their offsets: "ab" at 0
// and "cd" at 5 become 0 and 2. Views into the old buffer end here. The reserved size relies on
// unused_ being exactly the bytes that no slot covers.
void TMyXMLAttributes::Pack() {
  std::string packed;
  packed.reserve(values_.size() - unused_);
  for (TXMLValueSlot& slot : slots_) {
    if (!slot.InBuffer()) continue;
    const auto start = uint32_t(packed.size());
    packed.append(values_, slot.Start, slot.Size());
    slot = TXMLValueSlot::Make(slot.Kind(), start, slot.Size());
  }
  values_.swap(packed);
  unused_ = 0;
}

// Tries the hinted entry and the one after it, so a caller that goes through names in list order
// finds each without a search. A hint of 3 tests 3 and 4; a hint of -1 tests 0. A stale hint does
// no harm, as the name is compared.
int32_t TMyXMLAttributes::HintedPosition(std::string_view name, int32_t hint) const {
  if (mayRepeatNames_) return -1;
  for (int32_t p = std::max(hint, 0); p <= hint + 1 && size_t(p) < ids_.size(); ++p)
    if (detail::SameName(names_->Name(ids_[size_t(p)]), name)) return p;
  return -1;
}

int32_t TMyXMLAttributes::Find(std::string_view name, int32_t& hint) const {
  int32_t position = HintedPosition(name, hint);
  if (position < 0) position = IndexOfName(name);
  // A miss leaves the hint alone, so the next name in order can still be found from it.
  if (position >= 0) hint = position;
  return position;
}

// Keeps ids_ and slots_ the same length. The new slot is empty until the caller stores a value in
// it.
inline int32_t TMyXMLAttributes::AppendId(uint32_t id) {
  TXMLNameIndex(ids_, nameChains_).Append(id);
  slots_.emplace_back();
  return int32_t(slots_.size()) - 1;
}

// Position of the name, appended if absent. An id of UINT32_MAX means that the name has not been
// looked up yet, which a hit by hint makes unnecessary.
int32_t TMyXMLAttributes::SearchForSet(std::string_view name, uint32_t id, int32_t& hint) {
  int32_t position = HintedPosition(name, hint);
  if (position < 0) {
    if (id == UINT32_MAX) id = names_->Intern(name);
    position = IndexOfId(id);
    if (position < 0) position = AppendId(id);
  }
  hint = position;
  return position;
}

// While markRound_ equals the table's round, every name in this list is marked, so an unmarked one
// can be appended unsearched. Setting a, b, a in an empty list appends a at 0 and b at 1; the
// second a is already marked and the search gives 0.
inline int32_t TMyXMLAttributes::PositionForSet(std::string_view name, int32_t& hint) {
  TXMLNameTable& names = *names_;
  if (ids_.empty()) {
    names.NewRound();
    markRound_ = names.Round();
  }
  // The table is shared, so another list that starts a round makes the marks useless for this one.
  if (markRound_ == 0 || markRound_ != names.Round()) return SearchForSet(name, UINT32_MAX, hint);
  // A name not marked is not in the list: appended without a search.
  const uint32_t id = names.Intern(name);
  // A marked name may have been removed since, so the search can still end in an append.
  if (!names.Mark(id)) return SearchForSet(name, id, hint);
  return hint = AppendId(id);
}

void TMyXMLAttributes::SetValue(std::string_view name, const TVariant& value, int32_t& hint) {
  Store(PositionForSet(name, hint), value);
}

void TMyXMLAttributes::SetText(std::string_view name, std::string_view text, int32_t& hint) {
  // Finding the position may grow ids_ and slots_ but not values_, so `text` may be a view from
  // this list.
  StoreText(PositionForSet(name, hint), text, uint32_t(TVarType::varString));
}

void TMyXMLAttributes::SetInteger(std::string_view name, int32_t value, int32_t& hint) {
  StoreInteger(PositionForSet(name, hint), TVarType::varInteger, value);
}

void TMyXMLAttributes::SetFloat(std::string_view name, double value, int32_t& hint) {
  StoreText(PositionForSet(name, hint), BytesOf(value), uint32_t(TVarType::varDouble));
}

std::string TMyXMLAttributes::GetNames(int32_t position) {
  CheckPosition(position);
  return std::string(names_->Name(ids_[size_t(position)]));
}

// A missing name or a negative integer is ignored, while a position past the end raises an error.
// The last entry moves into the gap, so positions held by the caller may now mean another
// attribute.
void TMyXMLAttributes::Remove(const TVariant& index) {
  int32_t position = IndexOfVariant(*this, index, "Do not understand index of attribute");
  if (position < 0) return;
  CheckPosition(position);
  if (slots_[size_t(position)].InBuffer()) unused_ += slots_[size_t(position)].Size();
  TXMLNameIndex(ids_, nameChains_).RemoveMovingLast(position);
  slots_[size_t(position)] = slots_.back();
  slots_.pop_back();
  // With no entry left all bytes are waste, so the buffer starts over without packing.
  if (slots_.empty()) {
    values_.clear();
    unused_ = 0;
  }
}

void TMyXMLAttributes::Clear() {
  slots_.clear();
  values_.clear();
  unused_ = 0;
  // An empty list has no repeated names, so hints may be used again. The shared name table stays,
  // as other lists use its numbers.
  mayRepeatNames_ = false;
  markRound_ = 0;
  TXMLNameIndex(ids_, nameChains_).Clear();
}

namespace detail {

void TXMLTreeAccess::AddParsed(TMyXMLAttributes& list, const std::vector<TParsedAttribute>& found) {
  TXMLNameTable& names = *list.names_;
  // In a list that was empty, a name is looked for only when it occurs twice in the tag.
  const bool fresh = list.ids_.empty();
  if (fresh) names.NewRound();
  list.markRound_ = fresh ? names.Round() : 0;
  // Decoding doesn't lengthen a value, so the raw sizes are an upper bound for what this call
  // adds. Making the room once, before the first entry, lets the loop append without testing the
  // 32-bit limit each time.
  size_t bytes = 0;
  for (const TParsedAttribute& attribute : found) bytes += attribute.RawValue.size();
  list.ids_.reserve(list.ids_.size() + found.size());
  list.slots_.reserve(list.slots_.size() + found.size());
  list.MakeRoom(bytes);
  list.values_.reserve(list.values_.size() + bytes);
  TXMLNameIndex index(list.ids_, list.nameChains_);
  for (const TParsedAttribute& attribute : found) {
    const uint32_t id = names.Intern(attribute.Name);
    const std::string_view raw = attribute.RawValue;
    const bool plain = std::memchr(raw.data(), '&', raw.size()) == nullptr;
    // Mark is reached only for a fresh list; it gives true the first time a name occurs in the
    // tag.
    const bool isNew = fresh && names.Mark(id);
    if (isNew && plain && raw.size() <= TXMLValueSlot::kMaxSize) {
      // The common case: a new entry whose text stands as it is, put in the room made above.
      index.Append(id);
      list.slots_.push_back(TXMLValueSlot::Make(TVarType::varString, uint32_t(list.values_.size()),
                                                uint32_t(raw.size())));
      list.values_.append(raw);
      continue;
    }
    // A new name comes here when its text has an ampersand or is too long raw. A repeated name
    // takes the existing entry: a="1" b="2" a="3" leaves a at 0 with "3" and b at 1.
    int32_t position = isNew ? -1 : list.IndexOfId(id);
    if (position < 0) {
      index.Append(id);
      list.slots_.emplace_back();
      position = int32_t(list.slots_.size()) - 1;
    }
    const auto kind = uint32_t(TVarType::varString);
    if (plain)
      list.StoreText(position, raw, kind);
    else
      list.StoreText(position, DecodeEntities(raw), kind);
  }
}

}  // namespace detail

}  // namespace nw
