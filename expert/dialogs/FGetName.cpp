/*
 * Builds a fixed-layout modal prompt with one edit box and returns what was typed. GetName creates
 * the form, completes its title, runs it and reads the box before the form is destroyed on return.
 * The form does not check the text, so callers must expect an empty name even when the result is
 * true.
 */
#include "FGetName.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace nw {

TfrmGetName::TfrmGetName() : TForm(257, 108, "Name of ") {
  auto* anchors = new TAnchorLayout(this, DesignClientSize(257, 108));
  labName = new QLabel("Enter new name:", this);
  labName->setObjectName("labName");
  anchors->Place(labName, {8, 8, 233, 13});
  edName = new QLineEdit(this);
  edName->setObjectName("edName");
  anchors->Place(edName, {8, 24, 233, 21}, akTopWide);
  butOK = new QPushButton("OK", this);
  butOK->setObjectName("butOK");
  butOK->setDefault(true);
  anchors->Place(butOK, {76, 52, 75, 25}, akTopRight);
  butCancel = new QPushButton("Cancel", this);
  butCancel->setObjectName("butCancel");
  anchors->Place(butCancel, {164, 52, 75, 25}, akTopRight);
  connect(butOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(edName, butOK);
  setTabOrder(butOK, butCancel);
  edName->setFocus();
}

bool GetName(std::string& name, std::string_view what) {
  auto form = std::make_unique<TfrmGetName>();
  // The constructor's title ends in a blank, so "group" gives "Name of group".
  form->setWindowTitle(form->windowTitle() +
                       QString::fromUtf8(what.data(), qsizetype(what.size())));
  if (form->exec() == QDialog::Accepted) {
    name = form->edName->text().toStdString();
    return true;
  }
  name.clear();
  return false;
}

}  // namespace nw
