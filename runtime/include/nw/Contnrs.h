// Owned object list and two small helpers: string repetition and interface query.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nw/platform/Classes.h"
#include "nw/platform/System.h"

namespace nw {

// Ordered list of object references, indexed from 0. Entries may repeat and may be null.
// Ownership: Clear, Delete and SetItem free the objects they drop (by their virtual
// destructor); Remove never frees, and destroying the list frees none of the objects still
// in it; a holder that owns its items calls Clear first. A bad index raises EListError
// before anything changes.
class NW_API TObjectList : public TObject {
  NW_EXPORTED_CLASS(TObjectList)
  TObjectList() = default;
  // The flag is kept for the life of the list; no operation consults it.
  explicit TObjectList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;

  int Add(TObject* object);
  void Insert(int index, TObject* object);
  // Removes the entry, then frees its object.
  void Delete(int index);
  // Removes the first entry holding `object` and returns its old index, or -1. Never frees.
  int Remove(TObject* object);
  // Frees the objects at 0 .. Count-1 in order (the entries stay while they are freed),
  // then empties the list.
  void Clear();
  int IndexOf(const TObject* object) const noexcept;
  TObject* First() const;
  TObject* Last() const;
  int GetCount() const noexcept { return static_cast<int>(items_.size()); }
  int Count() const noexcept { return GetCount(); }
  TObject* GetItem(int index) const;
  // Frees the object at `index` and stores `object` there. Storing the object that is
  // already at `index` leaves it in place and frees nothing.
  void SetItem(int index, TObject* object);
  // Index of the first object at or after `start` whose class is `cls` (exact) or `cls`
  // or a descendant (not exact); -1 when none. A start past the end gives -1; a negative
  // start raises EListError. Null entries never match.
  int FindInstanceOf(TClass cls, bool exact = true, int start = 0) const;
  bool OwnsObjects() const noexcept { return ownsObjects_; }

 private:
  void CheckIndex(int index) const;

  bool ownsObjects_ = true;
  std::vector<TObject*> items_;
};

// S repeated N times; the empty string when N <= 0.
NW_API std::string DupeString(std::string_view s, int count);

// Asks `instance` for the interface `iid`. False when `instance` is null (then `*out` is
// left as it was); otherwise `*out` receives what the query gives (a referenced pointer,
// or null) and the result says whether the query succeeded.
NW_API bool Supports(IInterface* instance, const TGUID& iid, void** out);

// Typed form: on success `out` holds a reference to the interface.
template <class I>
bool Supports(IInterface* instance, IPtr<I>& out) {
  if (instance == nullptr) return false;
  void* raw = nullptr;
  bool ok = instance->QueryInterface(I::IID, &raw);
  out = IPtr<I>::Adopt(static_cast<I*>(raw));
  return ok;
}

template <class I, class U>
bool Supports(const IPtr<U>& instance, IPtr<I>& out) {
  return Supports(static_cast<IInterface*>(instance.get()), out);
}

}  // namespace nw
