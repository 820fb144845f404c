// The source dialog: the user says where the existing settings are (an INI file, a registry
// key, an XML file or typed XML), and GetSettingsGenerator makes the matching reader.
#pragma once

#include <memory>
#include <string>

#include "Forms.h"
#include "NwSettingsStructure.h"
#include "NwSettingsWriter.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace nw {

// Dialog "Select location of settings": one page per kind of source; "Structure..." (the
// default button) accepts, "Cancel" and the title bar's close button cancel. The controls
// and the shared open-file dialog belong to the form.
class NW_EXPERT_API TfrmSettingsSource : public TForm {
 public:
  TfrmSettingsSource();

  // The source text of the active page, unchanged: a box's text, or the whole typed XML
  // with its line breaks as CR LF.
  std::string GetText() const;
  // The language chosen in cmbLanguage, and the choice to start with.
  TUnitLanguage GetLanguage() const;
  void SetLanguage(TUnitLanguage language);
  // Let the user pick an INI (XML) file; a chosen name lands in edIniFile (edXMLFile).
  void butIniFileClick();
  void butXMLFileClick();

  QTabWidget* PageControl;
  QWidget* pgINI;
  QLabel* labIniFile;
  QLineEdit* edIniFile;
  QPushButton* butIniFile;
  QWidget* pgRegistry;
  QLabel* labRegKey;
  QLineEdit* edRegKey;
  QWidget* pgXMLFile;
  QLabel* labXMLFile;
  QLineEdit* edXMLFile;
  QPushButton* butXMLFile;
  QWidget* pgXML;
  QPlainTextEdit* memXML;
  QWidget* Panel1;
  // The language of the unit to write: "Pascal" (Object Pascal, index 0) or "C++" (index 1).
  QComboBox* cmbLanguage;
  QPushButton* butStructure;
  QPushButton* butCancel;
  QFileDialog* OpenDialog;

 private:
  // Runs the open-file dialog with these settings and puts a chosen name into `target`.
  void ChooseFile(const char* defaultExt, const char* filter, const char* title, QLineEdit* target);

  QString lastChosen_;
};

// Shows the source dialog. Returns the reader of the chosen source, owned by the caller,
// or null when the user cancels. A failure of the reader's constructor passes out after
// the form has been released.
NW_EXPERT_API std::unique_ptr<TStructureGenerator> GetSettingsGenerator();
// The same, with the language of the unit: `language` is the choice the dialog starts
// with, and receives the user's choice when a reader is returned.
NW_EXPERT_API std::unique_ptr<TStructureGenerator> GetSettingsGenerator(TUnitLanguage& language);

}  // namespace nw
