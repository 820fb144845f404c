/*
 * Implements a list of object pointers that destroys what it drops, with helpers for repeating
 * text and querying interfaces. Delete, Clear and SetItem destroy the objects they displace, while
 * Remove only unlinks one and leaves it to the caller. Null entries are allowed: deleting them
 * does nothing, and FindInstanceOf passes over them.
 */
#include "nw/Contnrs.h"

namespace nw {

void TObjectList::CheckIndex(int index) const {
  if (index < 0 || index >= GetCount()) RaiseListIndexError(index);
}

int TObjectList::Add(TObject* object) {
  items_.push_back(object);
  return GetCount() - 1;
}

void TObjectList::Insert(int index, TObject* object) {
  // An index equal to the count is valid here and appends.
  if (index < 0 || index > GetCount()) RaiseListIndexError(index);
  items_.insert(items_.begin() + index, object);
}

void TObjectList::Delete(int index) {
  CheckIndex(index);
  // Taken out of the list before it is destroyed, so its destructor no longer finds it there.
  TObject* object = items_[size_t(index)];
  items_.erase(items_.begin() + index);
  delete object;
}

int TObjectList::Remove(TObject* object) {
  int index = IndexOf(object);
  if (index >= 0) items_.erase(items_.begin() + index);
  return index;
}

void TObjectList::Clear() {
  const size_t count = items_.size();
  for (size_t i = 0; i < count && i < items_.size(); ++i) delete items_[i];
  items_.clear();
}

int TObjectList::IndexOf(const TObject* object) const noexcept {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == object) return int(i);
  return -1;
}

TObject* TObjectList::First() const { return GetItem(0); }

TObject* TObjectList::Last() const { return GetItem(GetCount() - 1); }

TObject* TObjectList::GetItem(int index) const {
  CheckIndex(index);
  return items_[size_t(index)];
}

void TObjectList::SetItem(int index, TObject* object) {
  CheckIndex(index);
  // Storing the same object again must not destroy it.
  if (items_[size_t(index)] == object) return;
  delete items_[size_t(index)];
  items_[size_t(index)] = object;
}

int TObjectList::FindInstanceOf(TClass cls, bool exact, int start) const {
  // A start past the end gives -1, so a caller can continue a search from the last hit plus one.
  if (start > GetCount() - 1) return -1;
  for (int i = start; i < GetCount(); ++i) {
    TObject* object = GetItem(i);
    if (object == nullptr) continue;
    if (exact ? object->ClassType() == cls : object->InheritsFrom(cls)) return i;
  }
  return -1;
}

std::string DupeString(std::string_view s, int count) {
  std::string out;
  if (count <= 0) return out;
  out.reserve(s.size() * size_t(count));
  for (int i = 0; i < count; ++i) out += s;
  return out;
}

bool Supports(IInterface* instance, const TGUID& iid, void** out) {
  // Leaves out unwritten for a null instance.
  if (instance == nullptr) return false;
  return instance->QueryInterface(iid, out);
}

}  // namespace nw
