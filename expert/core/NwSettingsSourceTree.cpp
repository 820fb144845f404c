#include <functional>

#include "NwSettingsStructure.h"

namespace nw {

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
  if (up.firstGroup == kNone)
    up.firstGroup = group;
  else
    groups_[up.lastGroup].nextGroup = group;
  up.lastGroup = group;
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
  if (owner.firstValue == kNone)
    owner.firstValue = value;
  else
    values_[owner.lastValue].next = value;
  owner.lastValue = value;
}

void TSourceTree::ReorderGroups(uint32_t group, const std::vector<uint32_t>& order) {
  TGroup& up = groups_[group];
  up.firstGroup = up.lastGroup = kNone;
  for (uint32_t child : order) {
    if (up.firstGroup == kNone)
      up.firstGroup = child;
    else
      groups_[up.lastGroup].nextGroup = child;
    up.lastGroup = child;
  }
  if (up.lastGroup != kNone) groups_[up.lastGroup].nextGroup = kNone;
}

uint32_t TSourceTree::FindGroup(uint32_t group, std::string_view name) const {
  const int64_t found = groupNames_.Any(HashOf(group, name), [&](uint32_t at) {
    return groups_[at].parent == group && GroupName(at) == name;
  });
  return found < 0 ? kNone : uint32_t(found);
}

}  // namespace nw
