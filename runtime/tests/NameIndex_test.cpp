// The name index: positions by hash, found again after any mix of additions and removals.
#include "nw/platform/NameIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

using namespace nw;

namespace {

// Random additions and removals against a plain list of (hash, position) entries. The
// hashes come from a few values, among them the last slots of every table size, so that
// probe runs are long, share slots and wrap around the end of the table; removals must
// then move later entries back without losing any.
TEST(NameIndex, AgreesWithAPlainListUnderAddsAndRemovals) {
  const uint32_t hashes[] = {0, 1, 7, 15, 16, 0xFFFFFFF0, 0xFFFFFFFE, 0xFFFFFFFF};
  std::mt19937 random(20);
  TNameIndex index;
  std::vector<std::pair<uint32_t, uint32_t>> entries;
  uint32_t nextPosition = 0;
  for (int step = 0; step < 3000; ++step) {
    if (entries.empty() || random() % 3 != 0) {
      const uint32_t hash = hashes[random() % std::size(hashes)];
      index.Add(hash, nextPosition);
      entries.emplace_back(hash, nextPosition++);
    } else {
      const size_t gone = random() % entries.size();
      index.Remove(entries[gone].first, entries[gone].second);
      const uint32_t position = entries[gone].second, hash = entries[gone].first;
      entries.erase(entries.begin() + std::ptrdiff_t(gone));
      ASSERT_EQ(index.Any(hash, [&](uint32_t at) { return at == position; }), -1) << step;
    }
    for (uint32_t hash : hashes) {
      int64_t expected = -1;
      for (auto [entryHash, position] : entries)
        if (entryHash == hash && (expected < 0 || position < expected)) expected = position;
      ASSERT_EQ(index.First(hash, [](uint32_t) { return true; }), expected) << step;
    }
  }
  // Every entry is still found by its own position.
  for (const auto& [hash, position] : entries) {
    const uint32_t own = position;  // a lambda captures a variable, not a structured binding
    EXPECT_EQ(index.Any(hash, [own](uint32_t at) { return at == own; }), int64_t(own));
  }
}

}  // namespace
