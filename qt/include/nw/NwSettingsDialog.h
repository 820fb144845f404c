// A preferences dialog made from a settings tree's declaration: a page per group below the
// root (the root's own settings on a first page, "General"), a form row per setting under
// its label (else its name) with a widget bound to it (see NwSettingsQt.h), and the buttons
// OK, Apply, Cancel and Restore Defaults, over a TSettingsTransaction of the tree.
//
//   Apply      validates the whole tree (nothing is saved while a setting breaks its rule;
//              the dialog names every one) and saves it through the storage
//   OK         Apply, then closes the dialog
//   Cancel     puts back every value the dialog changed since it opened or since the last
//              Apply, fires the change events of those settings, and closes the dialog
//   Restore Defaults  gives every setting of the page shown its default (not saved yet)
//
// A setting the widgets cannot show (a set, a list of numbers) has no row; a locked
// setting's row is disabled.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "nw/NwSettingsQt.h"
#include "nw/NwSettingsTransaction.h"

class QLabel;
class QTabWidget;

namespace nw::qt {

class NW_QT_API TSettingsDialog : public QDialog {
 public:
  // The dialog over the tree below ARoot, saving through AStorage (ARoot's storage: a
  // TSettingsCascade's UserStorage() for a cascade). The tree must outlive the dialog.
  TSettingsDialog(TSettingsGroup& ARoot, IPtr<ISettingsStorage> AStorage,
                  QWidget* AParent = nullptr);
  // The dialog over a tree that ACascade loaded: Apply saves with the cascade's SaveAll, and
  // the settings an administrator locked have disabled rows. The cascade must outlive the
  // dialog.
  TSettingsDialog(TSettingsGroup& ARoot, TSettingsCascade& ACascade, QWidget* AParent = nullptr);
  ~TSettingsDialog() override;

  // Validates and saves; false, with the offenders in the dialog's message line, when a
  // setting breaks its rule or the save fails.
  bool Apply();
  // Puts back every value changed since the dialog opened or since the last Apply.
  void Revert();
  // Gives every setting of the page shown its default.
  void RestorePageDefaults();
  // Whether a value changed since the dialog opened or since the last Apply.
  bool HasUnapplied() const;
  // The line under the pages: empty, or why the last Apply failed.
  QString Message() const;

  void accept() override;
  void reject() override;

 private:
  struct TPage;
  TSettingsDialog(TSettingsGroup& ARoot, std::unique_ptr<TSettingsTransaction> ATransaction,
                  QWidget* AParent);
  void AddPage(TSettingsGroup& AGroup, const QString& ATitle, bool AWithSubGroups);

  TSettingsGroup& root_;
  std::unique_ptr<TSettingsTransaction> transaction_;
  QTabWidget* pages_ = nullptr;
  QLabel* message_ = nullptr;
  std::vector<std::unique_ptr<TPage>> pageGroups_;
};

}  // namespace nw::qt
