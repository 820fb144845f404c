// Name lookups in the XML library's lists: the last entry of a name, in a list whose
// entries are appended at the end and removed by moving the last entry into the gap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "nw/platform/NameIndex.h"

namespace nw::detail {

// The positions of each hash, as a chain running from the highest position down: the
// name table gives the highest position of a hash, and Previous[p] the next lower position
// with the same hash as p, or -1.
struct TXMLNameChains {
  TNameIndex Heads;  // one entry per hash: the highest position that has it
  std::vector<int32_t> Previous;

  // Every entry of Heads with the hash sought is the one: a hash has one entry.
  static bool AnyPosition(uint32_t) noexcept { return true; }

  int32_t Head(uint32_t hash) const { return int32_t(Heads.Any(hash, AnyPosition)); }

  // Rebuilds the chains of every position, in a table of room for at least `room`.
  void Rebuild(const std::vector<uint32_t>& hashes, size_t room) {
    Heads.Clear();
    Heads.Reserve(room);
    Previous.assign(hashes.size(), -1);
    for (size_t p = 0; p < hashes.size(); ++p) PushHighest(int32_t(p), hashes);
  }

  // Adds position p, higher than every position of its hash, at the head of its chain.
  void PushHighest(int32_t p, const std::vector<uint32_t>& hashes) {
    Previous[size_t(p)] = int32_t(Heads.Exchange(hashes[size_t(p)], uint32_t(p), AnyPosition));
  }

  // Adds position p to the chain of its hash, keeping the chain in descending order.
  void Insert(int32_t p, const std::vector<uint32_t>& hashes) {
    const uint32_t hash = hashes[size_t(p)];
    const int32_t head = Head(hash);
    if (head < p) {
      Previous[size_t(p)] = head;
      Heads.Exchange(hash, uint32_t(p), AnyPosition);
      return;
    }
    int32_t q = head;
    while (Previous[size_t(q)] > p) q = Previous[size_t(q)];
    Previous[size_t(p)] = Previous[size_t(q)];
    Previous[size_t(q)] = p;
  }

  // Takes position p out of the chain of its hash.
  void Unlink(int32_t p, const std::vector<uint32_t>& hashes) {
    const uint32_t hash = hashes[size_t(p)];
    const int32_t head = Head(hash);
    if (head == p) {
      const int32_t below = Previous[size_t(p)];
      if (below < 0)
        Heads.Remove(hash, uint32_t(p));
      else
        Heads.Exchange(hash, uint32_t(below), AnyPosition);
      return;
    }
    int32_t q = head;
    while (Previous[size_t(q)] != p) q = Previous[size_t(q)];
    Previous[size_t(q)] = Previous[size_t(p)];
  }
};

// The index of one list, working on two members that the list holds: one hash per entry,
// parallel to the list, and (made once the list is long) per hash a chain of the positions
// that have it from the highest down, so a lookup costs about the same in a list of any
// length. The list tells the index of every change and answers whether an entry has a
// given name.
class TXMLNameIndex {
 public:
  using TSameName = bool (*)(const void* list, int32_t position, std::string_view name);

  TXMLNameIndex(std::vector<uint32_t>& hashes, std::unique_ptr<TXMLNameChains>& chains) noexcept
      : hashes_(hashes), chains_(chains) {}

  static uint32_t Hash(std::string_view name) noexcept;
  // Position of the last entry called `name` (whose hash is `hash`), or -1. Makes the
  // chains of a list that has grown long.
  static int32_t Find(const std::vector<uint32_t>& hashes, std::unique_ptr<TXMLNameChains>& chains,
                      std::string_view name, uint32_t hash, const void* list, TSameName same) {
    if (chains || hashes.size() >= kChainThreshold)
      return FindInChains(hashes, chains, name, hash, list, same);
    for (size_t i = hashes.size(); i-- > 0;)
      if (hashes[i] == hash && same(list, int32_t(i), name)) return int32_t(i);
    return -1;
  }
  // A new last entry whose name has the hash `hash`.
  void Append(uint32_t hash) {
    hashes_.push_back(hash);
    if (chains_) AppendToChains();
  }
  // The entry at `position` goes and the last entry moves into its place.
  void RemoveMovingLast(int32_t position);
  void Rename(int32_t position, std::string_view newName);
  void Reserve(size_t count);
  void Clear() noexcept;

 private:
  // Lists shorter than this are searched by scanning their hashes.
  static constexpr size_t kChainThreshold = 32;

  // Adds the last entry to the chains.
  void AppendToChains();
  static int32_t FindInChains(const std::vector<uint32_t>& hashes,
                              std::unique_ptr<TXMLNameChains>& chains, std::string_view name,
                              uint32_t hash, const void* list, TSameName same);

  std::vector<uint32_t>& hashes_;
  std::unique_ptr<TXMLNameChains>& chains_;
};

// Whether two names are equal. Names are mostly short: up to 16 bytes they are compared
// as two overlapping words each, without a library call.
inline bool SameName(std::string_view a, std::string_view b) noexcept {
  const size_t n = a.size();
  if (n != b.size()) return false;
  auto words = [&](auto word) {
    constexpr size_t w = sizeof word;
    decltype(word) a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), w);
    std::memcpy(&a1, a.data() + n - w, w);
    std::memcpy(&b0, b.data(), w);
    std::memcpy(&b1, b.data() + n - w, w);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  };
  if (n >= 8 && n <= 16) return words(uint64_t{});
  if (n >= 4 && n < 8) return words(uint32_t{});
  if (n < 4) {
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  return std::memcmp(a.data(), b.data(), n) == 0;
}

inline uint32_t TXMLNameIndex::Hash(std::string_view name) noexcept {
  return TNameIndex::HashOf(name);
}
}  // namespace nw::detail
