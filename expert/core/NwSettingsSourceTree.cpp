/*
 * Builds a tree of named groups and values in flat arrays, where elements refer to each other by
 * index and siblings form chains in the order they were added. Names, texts and descriptions are
 * appended to one shared arena. Once a group's children are in place, those with equal names can
 * be made to share the contents of the last one.
 */
#include "NwSettingsStructure.h"

namespace nw {

namespace {

// Links `item` to the end of the chain from `first` to `last`; `next(index)` is the link
// field of the element at index.
template <class Next>
void AppendToChain(uint32_t& first, uint32_t& last, uint32_t item, Next&& next) {
  // Leaves the item's own link untouched, so a caller that reuses linked elements must end the
  // chain itself.
  if (first == TSourceTree::kNone)
    first = item;
  else
    next(last) = item;
  last = item;
}

}  // namespace

void TSourceTree::Clear() {
  arena_.clear();
  groups_.assign(1, TGroup{});
  values_.clear();
  groups_[kRoot].contents = kRoot;
}

// Returns offset and length rather than a view, since a growing arena may move its bytes.
TSourceTree::TTextRef TSourceTree::Keep(std::string_view text) {
  TTextRef ref{arena_.size(), text.size()};
  arena_ += text;
  return ref;
}

uint32_t TSourceTree::AddGroup(uint32_t parent, std::string_view name) {
  const uint32_t group = uint32_t(groups_.size());
  groups_.push_back({.name = Keep(name), .parent = parent, .contents = group});
  // Taken only after push_back, which may reallocate and would leave an earlier reference
  // dangling.
  TGroup& up = groups_[parent];
  AppendToChain(up.firstGroup, up.lastGroup, group,
                [&](uint32_t at) -> uint32_t& { return groups_[at].nextGroup; });
  return group;
}

void TSourceTree::AddValue(uint32_t group, std::string_view name, TPropType type,
                           std::optional<std::string_view> text, std::string_view description) {
  const uint32_t value = uint32_t(values_.size());
  // hasText keeps an absent text apart from an empty one, as both have length zero.
  values_.push_back({.name = Keep(name),
                     .text = text ? Keep(*text) : TTextRef{},
                     .description = Keep(description),
                     .type = type,
                     .hasText = text.has_value()});
  TGroup& owner = groups_[group];
  AppendToChain(owner.firstValue, owner.lastValue, value,
                [&](uint32_t at) -> uint32_t& { return values_[at].next; });
}

void TSourceTree::ReorderGroups(uint32_t group, const std::vector<uint32_t>& order) {
  TGroup& up = groups_[group];
  up.firstGroup = up.lastGroup = kNone;
  for (uint32_t child : order)
    AppendToChain(up.firstGroup, up.lastGroup, child,
                  [&](uint32_t at) -> uint32_t& { return groups_[at].nextGroup; });
  // The new last child still carries its old link: turning 1, 2 into 2, 1 would otherwise leave 1
  // pointing back to 2, an endless loop.
  if (up.lastGroup != kNone) groups_[up.lastGroup].nextGroup = kNone;
}

void TSourceTree::ShareContentsOfSameNames(uint32_t group) {
  const uint32_t first = groups_[group].firstGroup;
  if (first == kNone || groups_[first].nextGroup == kNone) return;
  // The sub-groups from the last to the first: the first met of each name is its last.
  std::vector<uint32_t> children;
  for (uint32_t child = first; child != kNone; child = groups_[child].nextGroup)
    children.push_back(child);
  TNameIndex later;
  later.Reserve(children.size());
  for (size_t i = children.size(); i-- > 0;) {
    const std::string_view name = GroupName(children[i]);
    const uint32_t hash = TNameIndex::HashOf(name);
    const int64_t last = later.Any(hash, [&](uint32_t at) { return GroupName(at) == name; });
    // With children 1 "A", 2 "B", 3 "A", the walk meets 3 first, so 1 takes the contents of 3.
    if (last >= 0)
      groups_[children[i]].contents = groups_[uint32_t(last)].contents;
    else
      later.Add(hash, children[i]);
  }
}

// Returns the last exact match, the same one whose contents duplicates share, or kNone.
uint32_t TSourceTree::FindGroup(uint32_t group, std::string_view name) const {
  uint32_t found = kNone;
  for (uint32_t child = groups_[group].firstGroup; child != kNone; child = groups_[child].nextGroup)
    if (GroupName(child) == name) found = child;
  return found;
}

}  // namespace nw
