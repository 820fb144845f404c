#include "nw/platform/Classes.h"

#include <algorithm>

namespace nw {

void RaiseListIndexError(int index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TStringList::Compare(std::string_view a, std::string_view b) const noexcept {
  if (caseSensitive_) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  return CompareTextAscii(a, b);
}

int TStringList::LowerBound(std::string_view text) const noexcept {
  auto it = std::lower_bound(items_.begin(), items_.end(), text,
                             [this](const Item& item, std::string_view t) {
                               return Compare(item.text, t) < 0;
                             });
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
  if (pos < Count() && Compare(items_[size_t(pos)].text, text) == 0) {
    if (duplicates_ == TDuplicates::dupIgnore) return pos;
    if (duplicates_ == TDuplicates::dupError)
      throw EListError("String list does not allow duplicates");
  }
  items_.insert(items_.begin() + pos, {std::string(text), object});
  return pos;
}

void TStringList::Insert(int index, std::string_view text) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  items_.insert(items_.begin() + index, {std::string(text), nullptr});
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

void TStringList::SetObject(int index, TObject* object) {
  CheckIndex(index);
  items_[size_t(index)].object = object;
}

int TStringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    int pos = LowerBound(text);
    return pos < Count() && Compare(items_[size_t(pos)].text, text) == 0 ? pos : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (Compare(items_[size_t(i)].text, text) == 0) return i;
  return -1;
}

void TStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
    return Compare(a.text, b.text) < 0;
  });
}

void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool value) {
  caseSensitive_ = value;
  if (sorted_) Sort();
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
