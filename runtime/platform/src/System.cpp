/*
 * Supplies class ancestry tests, GUID text and reference-counted interface objects that delete
 * themselves. QueryInterface adds a reference to what GetInterface finds, which the receiver gives
 * back with _Release.
 */
#include "nw/platform/System.h"

#include <cstdio>

namespace nw {

TClass TObject::ClassInfo() noexcept {
  static const TClassInfo info{"TObject", nullptr};
  return &info;
}

// A class counts as its own ancestor; a null cls gives false.
bool TObject::ClassInheritsFrom(TClass cls, TClass ancestor) noexcept {
  for (TClass c = cls; c != nullptr; c = c->Parent)
    if (c == ancestor) return true;
  return false;
}

std::string TGUID::ToString() const {
  // 38 characters and the terminating zero.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                unsigned(D1), unsigned(D2), unsigned(D3), D4[0], D4[1], D4[2], D4[3], D4[4], D4[5],
                D4[6], D4[7]);
  return text;
}

bool TInterfacedObject::QueryInterface(const TGUID& iid, void** obj) {
  void* found = GetInterface(iid);
  *obj = found;
  if (found == nullptr) return false;
  _AddRef();
  return true;
}

int32_t TInterfacedObject::_AddRef() {
  return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TInterfacedObject::_Release() {
  // The acquire-release order makes other threads' earlier writes visible to the deleting thread.
  // The result is kept in a local because the member is gone after the delete.
  int32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

void* TInterfacedObject::GetInterface(const TGUID& iid) {
  if (iid == IInterface::IID) return static_cast<IInterface*>(this);
  return nullptr;
}

}  // namespace nw
