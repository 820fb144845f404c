#include "nw/platform/Classes.h"

#include <algorithm>

namespace nw {

void RaiseListIndexError(int index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TStringList::LowerBound(std::string_view text) const noexcept {
  auto it = std::lower_bound(
      items_.begin(), items_.end(), text,
      [](const Item& item, std::string_view t) { return CompareTextAscii(item.text, t) < 0; });
  return int(it - items_.begin());
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

int TStringList::Add(std::string_view text) { return AddObject(text, nullptr); }

int TStringList::AddObject(std::string_view text, TObject* object) {
  if (!sorted_) {
    items_.push_back({std::string(text), object});
    return Count() - 1;
  }
  int pos = LowerBound(text);
  if (pos < Count() && CompareTextAscii(items_[size_t(pos)].text, text) == 0) {
    if (duplicates_ == TDuplicates::dupIgnore) return pos;
    if (duplicates_ == TDuplicates::dupError)
      throw EListError("String list does not allow duplicates");
  }
  items_.insert(items_.begin() + pos, {std::string(text), object});
  return pos;
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[size_t(index)].text;
}

void TStringList::SetString(int index, std::string_view text) {
  CheckIndex(index);
  items_[size_t(index)].text = std::string(text);
  if (sorted_) Sort();
}

TObject* TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[size_t(index)].object;
}

int TStringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    int pos = LowerBound(text);
    return pos < Count() && CompareTextAscii(items_[size_t(pos)].text, text) == 0 ? pos : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareTextAscii(items_[size_t(i)].text, text) == 0) return i;
  return -1;
}

void TStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    return CompareTextAscii(a.text, b.text) < 0;
  });
}

void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

std::string TStringList::Text() const {
  std::string out;
  for (const Item& item : items_) {
    out += item.text;
    out += '\n';
  }
  return out;
}

std::vector<std::string> TStringList::ToVector() const {
  std::vector<std::string> out;
  out.reserve(items_.size());
  for (const Item& item : items_) out.push_back(item.text);
  return out;
}

}  // namespace nw
