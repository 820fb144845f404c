#include <functional>

#include "NwSettingsStructure.h"

namespace nw {

namespace {

// Links `item` to the end of the chain from `first` to `last`; `next(index)` is the link
// field of the element at index.
template <class Next>
void AppendToChain(uint32_t& first, uint32_t& last, uint32_t item, Next&& next) {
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
  groupNames_.Clear();
}

TSourceTree::TTextRef TSourceTree::Keep(std::string_view text) {
  TTextRef ref{arena_.size(), text.size()};
  arena_ += text;
  return ref;
}

uint32_t TSourceTree::HashOf(uint32_t parent, std::string_view name) {
  return TNameIndex::Mix(std::hash<std::string_view>{}(name), parent);
}

uint32_t TSourceTree::AddGroup(uint32_t parent, std::string_view name) {
  const uint32_t group = uint32_t(groups_.size());
  const uint32_t hash = HashOf(parent, name);
  // A later sub-group of the same name is the one that the name finds.
  const uint32_t earlier = FindGroup(parent, name);
  if (earlier != kNone) groupNames_.Remove(hash, earlier);
  groups_.push_back({.name = Keep(name), .parent = parent});
  TGroup& up = groups_[parent];
  AppendToChain(up.firstGroup, up.lastGroup, group,
                [&](uint32_t at) -> uint32_t& { return groups_[at].nextGroup; });
  groupNames_.Add(hash, group);
  return group;
}

void TSourceTree::AddValue(uint32_t group, std::string_view name, TPropType type,
                           std::optional<std::string_view> text, std::string_view description) {
  const uint32_t value = uint32_t(values_.size());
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
  if (up.lastGroup != kNone) groups_[up.lastGroup].nextGroup = kNone;
}

uint32_t TSourceTree::FindGroup(uint32_t group, std::string_view name) const {
  const int64_t found = groupNames_.Any(HashOf(group, name), [&](uint32_t at) {
    return groups_[at].parent == group && GroupName(at) == name;
  });
  return found < 0 ? kNone : uint32_t(found);
}

}  // namespace nw
