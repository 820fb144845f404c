/*
 * Keeps the chains of equal hashes in step with a list's hash vector. The first search of a long
 * list, or a large Reserve, builds them; from then on appends, removals and renames change both
 * together, until Clear drops both. A search walks one chain from the highest position down, so
 * the last entry of a name wins.
 */
#include "NameChains.h"

namespace nw::detail {

int32_t TXMLNameIndex::FindInChains(const std::vector<uint32_t>& hashes,
                                    std::unique_ptr<TXMLNameChains>& chains, std::string_view name,
                                    uint32_t hash, const void* list, TSameName same) {
  if (!chains) {
    chains = std::make_unique<TXMLNameChains>();
    chains->Rebuild(hashes, hashes.size());
  }
  for (int32_t p = chains->Head(hash); p >= 0; p = chains->Previous[size_t(p)])
    if (same(list, p, name)) return p;
  return -1;
}

void TXMLNameIndex::AppendToChains() {
  // PushHighest writes Previous at the new position, so the element must exist first.
  chains_->Previous.push_back(-1);
  chains_->PushHighest(int32_t(hashes_.size() - 1), hashes_);
}

void TXMLNameIndex::RemoveMovingLast(int32_t position) {
  int32_t last = int32_t(hashes_.size()) - 1;
  if (chains_) {
    // Unlink finds the chain through the stored hash, so both positions leave their chains before
    // the overwrite. Removing 1 from hashes A, B, A: 2 is unlinked too, hash 1 becomes A, and
    // Insert links 1 to 0.
    chains_->Unlink(position, hashes_);
    if (position != last) {
      chains_->Unlink(last, hashes_);
      hashes_[size_t(position)] = hashes_[size_t(last)];
      chains_->Insert(position, hashes_);
    }
    chains_->Previous.pop_back();
  } else {
    hashes_[size_t(position)] = hashes_[size_t(last)];
  }
  hashes_.pop_back();
}

void TXMLNameIndex::Rename(int32_t position, std::string_view newName) {
  uint32_t hash = Hash(newName);
  if (hash == hashes_[size_t(position)]) return;
  if (chains_) chains_->Unlink(position, hashes_);
  hashes_[size_t(position)] = hash;
  if (chains_) chains_->Insert(position, hashes_);
}

void TXMLNameIndex::Reserve(size_t count) {
  hashes_.reserve(count);
  if (count < kChainThreshold) return;
  // A list that is going to be long gets its chains now, with room for all its entries, so
  // that filling it neither scans the hashes nor grows the table on the way.
  if (!chains_) {
    chains_ = std::make_unique<TXMLNameChains>();
    chains_->Rebuild(hashes_, count);
  } else {
    chains_->Heads.Reserve(count);
  }
  chains_->Previous.reserve(count);
}

void TXMLNameIndex::Clear() noexcept {
  hashes_.clear();
  chains_.reset();
}

}  // namespace nw::detail
