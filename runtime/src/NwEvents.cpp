/*
 * Keeps distinct, non-empty handlers and calls them with the sender. The first count_ slots of
 * handlers_ are live and the rest are empty spares, so the vector's size is the capacity, not the
 * number of subscribers.
 */
#include "nw/NwEvents.h"

#include "nw/platform/Classes.h"

namespace nw {

void TNotifyEvents::Subscribe(const TNotifyEvent& handler) {
  if (handler.IsEmpty() || IndexOf(handler) >= 0) return;
  int slot = count_;
  // Grow through the capacity rule, then fill the new slot.
  int capacity = Capacity();
  if (capacity == 0) capacity = 4;
  while (capacity < count_ + 1) capacity *= 2;
  handlers_.resize(size_t(capacity));
  handlers_[size_t(slot)] = handler;
  count_ = slot + 1;
}

void TNotifyEvents::Unsubscribe(const TNotifyEvent& handler) {
  int slot = IndexOf(handler);
  if (slot < 0) return;
  // The last handler fills the gap, so removal shifts nothing but can change the call order.
  handlers_[size_t(slot)] = handlers_[size_t(count_ - 1)];
  handlers_[size_t(count_ - 1)] = TNotifyEvent();
  SetCount(count_ - 1);
}

int TNotifyEvents::IndexOf(const TNotifyEvent& handler) const noexcept {
  for (int i = count_ - 1; i >= 0; --i)
    if (handlers_[size_t(i)] == handler) return i;
  return -1;
}

void TNotifyEvents::SetCount(int count) {
  if (count < 0 || count > count_) RaiseListIndexError(count);
  int capacity = Capacity();
  // An empty list gives up its slots; otherwise capacity halves while a quarter of it exceeds
  // count: 16 slots with 3 handlers become 8.
  if (count == 0) {
    capacity = 0;
  } else if (count < capacity / 4) {
    while (capacity / 4 > count) capacity /= 2;
  } else {
    if (capacity == 0) capacity = 4;
    while (capacity < count) capacity *= 2;
  }
  for (int i = count; i < count_; ++i) handlers_[size_t(i)] = TNotifyEvent();
  handlers_.resize(size_t(capacity));
  count_ = count;
}

const TNotifyEvent& TNotifyEvents::Handler(int index) const {
  if (index < 0 || index >= count_) RaiseListIndexError(index);
  return handlers_[size_t(index)];
}

void TNotifyEvents::Call() {
  if (!enabled_) return;
  // The copy keeps the loop valid when a handler subscribes or unsubscribes; one removed midway is
  // still called this time.
  const std::vector<TNotifyEvent> snapshot(handlers_.begin(), handlers_.begin() + count_);
  for (const TNotifyEvent& handler : snapshot) CallEvent(handler);
}

void TNotifyEvents::CallEvent(const TNotifyEvent& handler) { handler(sender_); }

}  // namespace nw
