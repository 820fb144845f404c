// The name prompt: a small modal dialog that asks for the name of a new group or setting.
#pragma once

#include <string>
#include <string_view>

#include "Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace nw {

// Dialog "Name of ..." with one edit box; "OK" (the default button) accepts, "Cancel" and
// the title bar's close button cancel. The controls belong to the form.
class NW_EXPERT_API TfrmGetName : public TForm {
 public:
  TfrmGetName();

  QLabel* labName;
  QLineEdit* edName;
  QPushButton* butOK;
  QPushButton* butCancel;
};

// Shows the prompt with the caption "Name of " + what. On "OK" sets `name` to the box's
// text exactly as typed (possibly empty) and returns true; otherwise empties `name` and
// returns false. The box starts empty whatever `name` held.
NW_EXPERT_API bool GetName(std::string& name, std::string_view what);

}  // namespace nw
