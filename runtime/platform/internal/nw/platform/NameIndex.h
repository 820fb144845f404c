// The name table of the library: positions of a list that holds names, found by the names'
// hashes. The descriptors of a class, the INI engine's sections and keys, the XML library's
// element and attribute names and the registry store's entries all look names up through
// it: one compact table probed in one place, instead of a walk over the list or a
// separately allocated node per name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "nw/platform/Hash.h"

namespace nw {

// Positions by a hash of their key. The keys stay with the caller, who hands each
// search the key's hash and a test whether the key at a position is the one sought; so
// the caller decides what "the same name" is (exact bytes, ASCII letter case ignored, or
// the hash itself). Several positions may hold one key, or, through Insert and Exchange,
// one position per key. Open addressing with linear probing; a slot holds 32 bits of the
// hash and the position, so that a probe compares keys only where the hashes agree.
class TNameIndex {
 public:
  // A table hash from any hash of a key, joined with a number such as the index of the
  // list the key belongs to, so that one table can serve many lists. Mixed so that every
  // bit of the result depends on all bits of both.
  static uint32_t Mix(uint64_t hash, uint64_t seed = 0) {
    hash ^= seed * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    return uint32_t(hash);
  }
  // The table hash of a name, compared exactly.
  static uint32_t HashOf(std::string_view name) { return uint32_t(HashBytes(name)); }

  // Empties the index and keeps its table, so that filling it again as full as before
  // allocates nothing and moves no entry.
  void Clear() {
    if (used_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), TSlot{});
    used_ = 0;
  }
  bool Empty() const { return used_ == 0; }
  // The number of entries.
  size_t Size() const { return used_; }
  // Room for `count` entries without growing.
  void Reserve(size_t count) {
    if (count == 0) return;
    size_t size = 16;
    while (size < count * 2) size *= 2;
    if (size > slots_.size()) Rehash(size);
  }

  void Add(uint32_t hash, uint32_t position) {
    if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    Place({hash, position + 1});
    ++used_;
  }

  // The position of an entry with that hash for which `matches(position)` holds; when there
  // is none, adds `position` and gives -1. One probe run for both.
  template <class Matches>
  int64_t Insert(uint32_t hash, uint32_t position, Matches&& matches) {
    if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const size_t i = SlotOf(hash, matches);
    if (slots_[i].position != 0) return int64_t(slots_[i].position - 1);
    slots_[i] = {hash, position + 1};
    ++used_;
    return -1;
  }

  // Puts `position` in the place of the entry with that hash for which `matches(position)`
  // holds and gives the position it held; when there is none, adds `position` and gives -1.
  template <class Matches>
  int64_t Exchange(uint32_t hash, uint32_t position, Matches&& matches) {
    if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const size_t i = SlotOf(hash, matches);
    const int64_t held = int64_t(slots_[i].position) - 1;
    if (held < 0) ++used_;
    slots_[i] = {hash, position + 1};
    return held;
  }

  // Takes out the entry of `position`, which must have been added with `hash`.
  void Remove(uint32_t hash, uint32_t position) {
    if (slots_.empty()) return;
    for (size_t i = hash & Mask(); slots_[i].position != 0; i = (i + 1) & Mask()) {
      if (slots_[i].hash == hash && slots_[i].position == position + 1) {
        Vacate(i);
        --used_;
        return;
      }
    }
  }

  // The lowest position with that hash for which `matches(position)` holds, or -1.
  template <class Matches>
  int64_t First(uint32_t hash, Matches&& matches) const {
    int64_t first = -1;
    ForEachMatch(hash, matches, [&](uint32_t position) {
      if (first < 0 || position < first) first = position;
      return true;
    });
    return first;
  }

  // Some position with that hash for which `matches(position)` holds, or -1.
  template <class Matches>
  int64_t Any(uint32_t hash, Matches&& matches) const {
    int64_t found = -1;
    ForEachMatch(hash, matches, [&](uint32_t position) {
      found = position;
      return false;
    });
    return found;
  }

 private:
  struct TSlot {
    uint32_t hash = 0;
    uint32_t position = 0;  // the position + 1; 0 marks an empty slot
  };

  size_t Mask() const { return slots_.size() - 1; }

  // The slot of the entry with that hash that `matches`, or the free slot that ends its
  // probe run. REQUIRES: the table has a free slot.
  template <class Matches>
  size_t SlotOf(uint32_t hash, Matches& matches) const {
    size_t i = hash & Mask();
    for (; slots_[i].position != 0; i = (i + 1) & Mask())
      if (slots_[i].hash == hash && matches(slots_[i].position - 1)) break;
    return i;
  }

  // Calls `visit(position)` for each matching position until it returns false.
  template <class Matches, class Visit>
  void ForEachMatch(uint32_t hash, Matches& matches, Visit&& visit) const {
    if (slots_.empty()) return;
    for (size_t i = hash & Mask(); slots_[i].position != 0; i = (i + 1) & Mask()) {
      const TSlot& slot = slots_[i];
      if (slot.hash == hash && matches(slot.position - 1) && !visit(slot.position - 1)) return;
    }
  }

  void Place(TSlot slot) {
    size_t i = slot.hash & Mask();
    while (slots_[i].position != 0) i = (i + 1) & Mask();
    slots_[i] = slot;
  }

  void Rehash(size_t size) {
    std::vector<TSlot> old(size);
    old.swap(slots_);
    for (const TSlot& slot : old)
      if (slot.position != 0) Place(slot);
  }

  // Empties slot `i` and moves later slots of the same probe run back into the gap, so
  // that every entry stays reachable from its home slot without markers for removed ones.
  void Vacate(size_t i) {
    for (size_t j = (i + 1) & Mask(); slots_[j].position != 0; j = (j + 1) & Mask()) {
      const size_t home = slots_[j].hash & Mask();
      // The entry at j may not move to i when its home slot lies in (i, j].
      const bool homeInGap = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (homeInGap) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = TSlot{};
  }

  std::vector<TSlot> slots_;
  size_t used_ = 0;
};

}  // namespace nw
