// A small tour of the runtime: an owned object list, multicast notify events and the
// locale-aware number text that every storage uses.
#include <iostream>

#include "nw/Contnrs.h"
#include "nw/NwEvents.h"
#include "nw/platform/SysUtils.h"

namespace {

// A document whose changes are announced to every subscribed view.
class TDocument : public nw::TObject {
  NW_CLASS(TDocument, nw::TObject)
  TDocument() : OnChange(this) {}
  nw::TNotifyEvents OnChange;
};

// A view that prints when its document changes.
class TView : public nw::TObject {
  NW_CLASS(TView, nw::TObject)
  explicit TView(std::string name) : name_(std::move(name)) {}
  void DocumentChanged(nw::TObject* sender) {
    std::cout << "  " << name_ << " saw a change of " << sender->ClassName() << "\n";
  }

 private:
  std::string name_;
};

}  // namespace

int main() {
  nw::TObjectList views;  // owns the views: Clear frees them
  views.Add(new TView("outline"));
  views.Add(new TView("editor"));
  views.Add(new TView("preview"));

  TDocument doc;
  for (int i = 0; i < views.Count(); ++i)
    doc.OnChange.Subscribe(
        nw::TNotifyEvent::Of<&TView::DocumentChanged>(static_cast<TView*>(views.GetItem(i))));
  std::cout << "notify " << doc.OnChange.Count() << " views:\n";
  doc.OnChange.Call();

  doc.OnChange.Unsubscribe(
      nw::TNotifyEvent::Of<&TView::DocumentChanged>(static_cast<TView*>(views.First())));
  std::cout << "after unsubscribing the first:\n";
  doc.OnChange.Call();

  std::cout << "float text (decimal separator '" << nw::FormatSettings().DecimalSeparator
            << "'): " << nw::FloatToStr(0.1 + 0.2) << ", " << nw::FloatToStr(1e300) << "\n";
  std::cout << nw::DupeString("-", 30) << "\n";
  views.Clear();
  return 0;
}
