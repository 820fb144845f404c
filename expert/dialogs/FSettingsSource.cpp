/*
 * Builds a dialog with one tab page per kind of settings source and turns the user's answer into a
 * structure reader. The constructor lays out the controls and wires the buttons; afterwards the
 * active tab alone decides which box is read, so text left on another page is ignored. Both browse
 * buttons go through ChooseFile, which shares one file dialog and one remembered name.
 * GetSettingsGenerator runs the form modally, copies text, language and page out of it, lets it go
 * and only then constructs the reader.
 */
#include "FSettingsSource.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "NwSettingsStructureGenerators.h"

namespace nw {

namespace {
// Outer size, frame included: DesignClientSize makes it 286 by 147, and the 39 pixel button strip
// leaves 108 for the page control.
constexpr int kWidth = 294, kHeight = 174;
// Client size of one page of the page control as designed.
constexpr QSize kPageDesign{278, 80};

// Descriptions and patterns alternate; NameFiltersFrom turns this one into "Ini files (*.ini)
// (*.ini)" and "Any file (*.*) (*)".
const char* const kIniFilter = "Ini files (*.ini)|*.ini|Any file (*.*)|*.*";
const char* const kXMLFilter = "XML files (*.xml)|*.xml|Any file (*.*)|*.*";

// The edit must exist before its label, because the buddy link is what lets the "&" shortcut in
// the caption move the focus to it.
QLabel* NewBuddyLabel(const char* caption, QLineEdit* buddy, QWidget* page, TAnchorLayout* anchors,
                      const char* name) {
  auto* label = new QLabel(caption, page);
  label->setObjectName(name);
  label->setBuddy(buddy);
  anchors->Place(label, QRect(QPoint(8, 8), label->sizeHint()));
  return label;
}

QLineEdit* NewEdit(QWidget* page, const char* name) {
  auto* edit = new QLineEdit(page);
  edit->setObjectName(name);
  return edit;
}

QPushButton* NewButton(const char* caption, QWidget* parent, const char* name) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  return button;
}

// The page is created without a parent; addTab puts it into the tab widget, which owns it from
// then on.
QWidget* NewPage(QTabWidget* pages, const char* caption, const char* name) {
  auto* page = new QWidget;
  page->setObjectName(name);
  pages->addTab(page, caption);
  return page;
}
}  // namespace

TfrmSettingsSource::TfrmSettingsSource() : TForm(kWidth, kHeight, "Select location of settings") {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl, 1);

  pgINI = NewPage(PageControl, "INI file", "pgINI");
  auto* ini = new TAnchorLayout(pgINI, kPageDesign);
  edIniFile = NewEdit(pgINI, "edIniFile");
  butIniFile = NewButton("...", pgINI, "butIniFile");
  labIniFile = NewBuddyLabel("&Ini file:", edIniFile, pgINI, ini, "labIniFile");
  // On a page 378 wide, 100 more than designed, the box grows from 241 to 341 and the button moves
  // from 248 to 348, so they stay side by side.
  ini->Place(edIniFile, {8, 24, 241, 21}, akTopWide);
  ini->Place(butIniFile, {248, 24, 25, 21}, akTopRight);

  pgRegistry = NewPage(PageControl, "Registry", "pgRegistry");
  auto* reg = new TAnchorLayout(pgRegistry, kPageDesign);
  edRegKey = NewEdit(pgRegistry, "edRegKey");
  labRegKey = NewBuddyLabel("&Registry key:", edRegKey, pgRegistry, reg, "labRegKey");
  reg->Place(edRegKey, {8, 24, 263, 21}, akTopWide);

  pgXMLFile = NewPage(PageControl, "XML file", "pgXMLFile");
  auto* xmlFile = new TAnchorLayout(pgXMLFile, kPageDesign);
  edXMLFile = NewEdit(pgXMLFile, "edXMLFile");
  butXMLFile = NewButton("...", pgXMLFile, "butXMLFile");
  labXMLFile = NewBuddyLabel("&XML file:", edXMLFile, pgXMLFile, xmlFile, "labXMLFile");
  xmlFile->Place(edXMLFile, {8, 24, 241, 21}, akTopWide);
  xmlFile->Place(butXMLFile, {248, 24, 25, 21}, akTopRight);

  pgXML = NewPage(PageControl, "XML", "pgXML");
  auto* xml = new TAnchorLayout(pgXML, kPageDesign);
  memXML = new QPlainTextEdit(pgXML);
  memXML->setObjectName("memXML");
  // Tab moves on to the next control instead of putting a tab character into the XML.
  memXML->setTabChangesFocus(true);
  xml->Place(memXML, {8, 8, 263, 65}, akAll);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(39);
  layout->addWidget(Panel1);
  // The layout has no margins, so the strip is as wide as the form's client area and takes its
  // design width from there.
  auto* strip = new TAnchorLayout(Panel1, {DesignClientSize(kWidth, kHeight).width(), 39});
  cmbLanguage = new QComboBox(Panel1);
  cmbLanguage->setObjectName("cmbLanguage");
  // The order is fixed: GetLanguage and SetLanguage rely on index 0 being Pascal and 1 being C++.
  cmbLanguage->addItems({"Pascal", "C++"});
  cmbLanguage->setToolTip("The language of the settings unit to write");
  strip->Place(cmbLanguage, {8, 10, 96, 21});
  butStructure = NewButton("Structure...", Panel1, "butStructure");
  butStructure->setDefault(true);
  strip->Place(butStructure, {112, 8, 75, 25}, akTopRight);
  butCancel = NewButton("Cancel", Panel1, "butCancel");
  strip->Place(butCancel, {200, 8, 75, 25}, akTopRight);

  OpenDialog = new QFileDialog(this);
  OpenDialog->setObjectName("OpenDialog");
  OpenDialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile also accepts a typed name for which no file exists, so a chosen name is no proof that
  // the file is there.
  OpenDialog->setFileMode(QFileDialog::AnyFile);
  OpenDialog->setNameFilters(NameFiltersFrom(kIniFilter));

  setTabOrder(edIniFile, butIniFile);
  setTabOrder(edXMLFile, butXMLFile);
  setTabOrder(cmbLanguage, butStructure);
  setTabOrder(butStructure, butCancel);
  PageControl->setCurrentWidget(pgINI);

  connect(butIniFile, &QPushButton::clicked, this, [this] { butIniFileClick(); });
  connect(butXMLFile, &QPushButton::clicked, this, [this] { butXMLFileClick(); });
  connect(butStructure, &QPushButton::clicked, this, &QDialog::accept);
  connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Pages are compared by pointer, not by tab index, so reordering the tabs does not change the
// result. The XML page is the fall-through case.
std::string TfrmSettingsSource::GetText() const {
  QWidget* page = PageControl->currentWidget();
  if (page == pgINI) return edIniFile->text().toStdString();
  if (page == pgRegistry) return edRegKey->text().toStdString();
  if (page == pgXMLFile) return edXMLFile->text().toStdString();
  // Qt separates lines with a bare LF: "a", LF, "b" is three characters in the box and four in the
  // result.
  return memXML->toPlainText().replace(u'\n', QString("\r\n")).toStdString();
}

TUnitLanguage TfrmSettingsSource::GetLanguage() const {
  // Any index but 1, including -1 for no selection, counts as Pascal.
  return cmbLanguage->currentIndex() == 1 ? TUnitLanguage::ulCpp : TUnitLanguage::ulPascal;
}

void TfrmSettingsSource::SetLanguage(TUnitLanguage language) {
  cmbLanguage->setCurrentIndex(language == TUnitLanguage::ulCpp ? 1 : 0);
}

void TfrmSettingsSource::butIniFileClick() {
  ChooseFile(".ini", kIniFilter, "Select an INI file", edIniFile);
}

void TfrmSettingsSource::butXMLFileClick() {
  ChooseFile(".xml", kXMLFilter, "Select an XML file", edXMLFile);
}

// Everything that differs between the two kinds of file is set again on each call, since the
// dialog is shared. The remembered name is shared too: after an INI file was picked, the XML
// button starts with that name.
void TfrmSettingsSource::ChooseFile(const char* defaultExt, const char* filter, const char* title,
                                    QLineEdit* target) {
  OpenDialog->setDefaultSuffix(QString(defaultExt).mid(1));
  OpenDialog->setNameFilters(NameFiltersFrom(filter));
  OpenDialog->setWindowTitle(title);
  // The dialog starts with the name last chosen in it, never with the box's text.
  OpenDialog->selectFile(lastChosen_);
  // Cancelling leaves both the target box and the remembered name as they were.
  if (OpenDialog->exec() != QDialog::Accepted) return;
  const QStringList chosen = OpenDialog->selectedFiles();
  if (chosen.isEmpty()) return;
  lastChosen_ = chosen.first();
  target->setText(lastChosen_);
}

// Starts the dialog on Pascal and drops the language the user picks.
std::unique_ptr<TStructureGenerator> GetSettingsGenerator() {
  TUnitLanguage language = TUnitLanguage::ulPascal;
  return GetSettingsGenerator(language);
}

std::unique_ptr<TStructureGenerator> GetSettingsGenerator(TUnitLanguage& language) {
  enum class TSource { ssIni, ssRegistry, ssXMLFile, ssXML } source;
  std::string text;
  TUnitLanguage chosen;
  {
    // The inner block ends the form's life before a reader is constructed, so everything needed
    // later is copied into the locals above. Cancelling returns from inside it, with the caller's
    // language untouched.
    TfrmSettingsSource form;
    form.SetLanguage(language);
    if (form.exec() != QDialog::Accepted) return nullptr;
    text = form.GetText();
    chosen = form.GetLanguage();
    QWidget* page = form.PageControl->currentWidget();
    source = page == form.pgINI        ? TSource::ssIni
             : page == form.pgRegistry ? TSource::ssRegistry
             : page == form.pgXMLFile  ? TSource::ssXMLFile
                                       : TSource::ssXML;
  }
  std::unique_ptr<TStructureGenerator> reader;
  switch (source) {
    case TSource::ssIni:
      reader = std::make_unique<TIniStructureGenerator>(text);
      break;
    case TSource::ssRegistry:
      reader = std::make_unique<TRegStructureGenerator>(text);
      break;
    case TSource::ssXMLFile:
      // The flag is all that separates the two XML sources: true goes with the file box, false
      // with the typed text.
      reader = std::make_unique<TXMLStructureGenerator>(text, true);
      break;
    case TSource::ssXML:
      reader = std::make_unique<TXMLStructureGenerator>(text, false);
      break;
  }
  // Assigned last, so a reader constructor that throws leaves the caller's choice unchanged.
  language = chosen;
  return reader;
}

}  // namespace nw
