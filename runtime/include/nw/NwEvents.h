// Multicast notify events: any number of listeners subscribe a bound method and the owner
// notifies them all with itself as the sender.
#pragma once

#include <vector>

#include "nw/platform/System.h"

namespace nw {

// A notify handler: a target object and one of its methods taking the sender. Two handlers
// are the same when both target and method are. Make one with
//   TNotifyEvent::Of<&TListener::Changed>(&listener)
class TNotifyEvent {
 public:
  using Code = void (*)(void* target, TObject* sender);

  TNotifyEvent() noexcept = default;

  template <auto Method, class T>
  static TNotifyEvent Of(T* target) noexcept {
    return TNotifyEvent(target, &Invoke<Method, T>);
  }

  bool IsEmpty() const noexcept { return code_ == nullptr; }
  void operator()(TObject* sender) const { code_(target_, sender); }

  friend bool operator==(const TNotifyEvent& a, const TNotifyEvent& b) noexcept {
    return a.target_ == b.target_ && a.code_ == b.code_;
  }

 private:
  TNotifyEvent(void* target, Code code) noexcept : target_(target), code_(code) {}

  template <auto Method, class T>
  static void Invoke(void* target, TObject* sender) {
    (static_cast<T*>(target)->*Method)(sender);
  }

  void* target_ = nullptr;
  Code code_ = nullptr;
};

// List of subscribed handlers. The owner creates it with itself as the sender and calls
// Call(); handlers are held by value, their targets are not owned.
class NW_API TNotifyEvents : public TObject {
  NW_EXPORTED_CLASS(TNotifyEvents)
  explicit TNotifyEvents(TObject* sender = nullptr) : sender_(sender) {}

  // Appends the handler unless it is already subscribed.
  void Subscribe(const TNotifyEvent& handler);
  // Moves the last handler into the slot of `handler` and drops one; nothing if absent.
  void Unsubscribe(const TNotifyEvent& handler);
  // Slot of the handler, searched from the last slot down; -1 when absent.
  int IndexOf(const TNotifyEvent& handler) const noexcept;
  static bool IsSameMethod(const TNotifyEvent& a, const TNotifyEvent& b) noexcept { return a == b; }

  int Count() const noexcept { return count_; }
  // Sets the count and adjusts the capacity (4, 8, 16 ... growing; halving only while
  // fewer than a quarter is used). Only dropping handlers is allowed: a negative value or
  // one above the current count raises EListError and changes nothing.
  void SetCount(int count);
  int Capacity() const noexcept { return static_cast<int>(handlers_.size()); }
  void Clear() { SetCount(0); }

  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool enabled) noexcept { enabled_ = enabled; }
  TObject* Sender() const noexcept { return sender_; }

  // When enabled, calls every handler in slot order through CallEvent. The handlers called
  // are those subscribed when Call starts, so handlers may subscribe or unsubscribe safely.
  // An exception from a handler ends the call and passes to the caller.
  void Call();
  const TNotifyEvent& Handler(int index) const;

 protected:
  // Calls one handler with Sender; a descendant may guard or log each call.
  virtual void CallEvent(const TNotifyEvent& handler);

 private:
  std::vector<TNotifyEvent> handlers_;
  int count_ = 0;
  bool enabled_ = true;
  TObject* sender_;
};

}  // namespace nw
