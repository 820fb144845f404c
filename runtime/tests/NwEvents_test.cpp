// Multicast notify events.
#include "nw/NwEvents.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "nw/platform/SysUtils.h"

using namespace nw;

namespace {

// A listener that appends its name and the sender it got to a shared log.
class TListener : public TObject {
  NW_CLASS(TListener, TObject)
  TListener(std::string* log, char name) : log_(log), name_(name) {}
  // Logs the name as given and keeps the sender, so a test can check both who was called and in
  // what order.
  void Changed(TObject* sender) {
    *log_ += name_;
    lastSender = sender;
  }
  // Logs the lower-case form of the name, so 'A' gives 'a' and the log tells this method from
  // Changed on the same target. The arithmetic needs names from A to Z.
  void Other(TObject*) { *log_ += char(name_ - 'A' + 'a'); }
  void Fail(TObject*) { throw std::runtime_error("boom"); }
  TObject* lastSender = nullptr;

 private:
  // Not owned, and shared by the listeners of a test, so the one string records the order of calls
  // across them. It has to outlive the listeners' calls.
  std::string* log_;
  char name_;
};

// Builds a new event value at each use, so finding or removing a subscription with it works by
// comparing target and method, not by keeping the value that was subscribed.
TNotifyEvent Changed(TListener& l) { return TNotifyEvent::Of<&TListener::Changed>(&l); }

}  // namespace

TEST(NotifyEvents, SubscribeIsIdempotentPerTargetAndMethod) {
  std::string log;
  TListener a(&log, 'A'), b(&log, 'B');
  TNotifyEvents events;
  events.Subscribe(Changed(a));
  events.Subscribe(Changed(a));
  EXPECT_EQ(events.Count(), 1);
  events.Subscribe(Changed(b));                               // same method, other target
  events.Subscribe(TNotifyEvent::Of<&TListener::Other>(&a));  // same target, other method
  EXPECT_EQ(events.Count(), 3);
  EXPECT_TRUE(TNotifyEvents::IsSameMethod(Changed(a), Changed(a)));
  EXPECT_FALSE(TNotifyEvents::IsSameMethod(Changed(a), Changed(b)));
  events.Call();
  // Calls follow the order of subscription, and the repeated Changed(a) adds no second 'A'.
  EXPECT_EQ(log, "ABa");
}

TEST(NotifyEvents, UnsubscribeMovesLastIntoGap) {
  std::string log;
  TListener a(&log, 'A'), b(&log, 'B'), c(&log, 'C'), d(&log, 'D');
  TObject sender;
  TNotifyEvents events(&sender);
  events.Subscribe(Changed(a));
  events.Subscribe(Changed(b));
  events.Subscribe(Changed(c));
  // With A, B, C at 0, 1, 2, removing A puts C at 0 and leaves B at 1, hence the log "CB". Removal
  // therefore does not keep the order of subscription.
  events.Unsubscribe(Changed(a));
  events.Unsubscribe(Changed(d));  // not subscribed: nothing
  events.Call();
  EXPECT_EQ(log, "CB");
  EXPECT_EQ(b.lastSender, &sender);
  EXPECT_EQ(events.IndexOf(Changed(b)), 1);
  EXPECT_EQ(events.IndexOf(Changed(a)), -1);
}

TEST(NotifyEvents, CapacityRule) {
  std::string log;
  TListener l[5] = {{&log, 'A'}, {&log, 'B'}, {&log, 'C'}, {&log, 'D'}, {&log, 'E'}};
  TNotifyEvents events;
  EXPECT_EQ(events.Capacity(), 0);
  events.Subscribe(Changed(l[0]));
  EXPECT_EQ(events.Capacity(), 4);
  // The second to fourth entries fit the capacity of 4; the fifth makes it grow to 8.
  for (int i = 1; i < 5; ++i) events.Subscribe(Changed(l[i]));
  EXPECT_EQ(events.Capacity(), 8);
  // Leaves counts of 4, 3 and 2 in turn, none of which shrinks the list.
  for (int i = 4; i >= 2; --i) {
    events.Unsubscribe(Changed(l[i]));
    EXPECT_EQ(events.Capacity(), 8) << "count " << events.Count();
  }
  // The count falls from 2 to 1, and only now does the capacity halve to 4.
  events.Unsubscribe(Changed(l[1]));
  EXPECT_EQ(events.Capacity(), 4);
  events.Clear();
  EXPECT_EQ(events.Capacity(), 0);
  EXPECT_EQ(events.Count(), 0);
}

TEST(NotifyEvents, BadCountIsRefused) {
  std::string log;
  TListener a(&log, 'A');
  TNotifyEvents events;
  events.Subscribe(Changed(a));
  EXPECT_THROW(events.SetCount(2), EListError);
  EXPECT_THROW(events.SetCount(-1), EListError);
  EXPECT_EQ(events.Count(), 1);
  events.Call();
  EXPECT_EQ(log, "A");
}

TEST(NotifyEvents, DisabledRaisingAndNullSender) {
  std::string log;
  TListener a(&log, 'A'), b(&log, 'B');
  TNotifyEvents events;
  events.Subscribe(Changed(a));
  events.Subscribe(TNotifyEvent::Of<&TListener::Fail>(&a));
  events.Subscribe(Changed(b));
  // While disabled, Call reaches no handler, so the raising one does not throw either.
  events.SetEnabled(false);
  events.Call();
  EXPECT_EQ(log, "");
  events.SetEnabled(true);
  EXPECT_THROW(events.Call(), std::runtime_error);
  EXPECT_EQ(log, "A");  // B after the raising handler is not called
  // The log shows that the handler of a did run, so this null is the sender of a list built
  // without one.
  EXPECT_EQ(a.lastSender, nullptr);
  EXPECT_EQ(events.Count(), 3);
}

namespace {
// Unsubscribes itself and subscribes another listener while being called.
class TSelfRemover : public TObject {
  NW_CLASS(TSelfRemover, TObject)
  TNotifyEvents* events = nullptr;
  TNotifyEvent late;
  int calls = 0;
  // Changes the list while its Call is still running: it takes itself out and adds late, which has
  // to be set before the first call.
  void Fire(TObject*) {
    ++calls;
    events->Unsubscribe(TNotifyEvent::Of<&TSelfRemover::Fire>(this));
    events->Subscribe(late);
  }
};
}  // namespace

TEST(NotifyEvents, ChangesDuringCallAffectOnlyLaterCalls) {
  std::string log;
  TListener a(&log, 'A'), b(&log, 'B');
  TSelfRemover remover;
  TNotifyEvents events;
  remover.events = &events;
  remover.late = Changed(b);
  events.Subscribe(TNotifyEvent::Of<&TSelfRemover::Fire>(&remover));
  events.Subscribe(Changed(a));
  events.Call();
  EXPECT_EQ(log, "A");
  events.Call();
  // After the first call the list holds a, then b, so the second adds "AB" to the "A" already
  // logged.
  EXPECT_EQ(log, "AAB");
  EXPECT_EQ(remover.calls, 1);
}
