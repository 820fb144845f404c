// Renders the expert's three dialogs to PNG files, as they look when they open on a sample
// source. Usage: dialog_screenshots SAMPLE.ini OUTDIR (run with QT_QPA_PLATFORM=offscreen
// on a machine without a screen).
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QTreeWidget>
#include <iostream>

#include "FGetName.h"
#include "FSettingsEdit.h"
#include "FSettingsSource.h"
#include "NwSettingsStructureGenerators.h"

namespace {

// Returns false when the file cannot be written, for instance because the folder does not exist;
// it is not created here.
bool Save(QWidget& form, const QString& file) {
  form.show();
  // Lets Qt handle the pending show and layout events, so that the picture has the dialog's final
  // layout.
  QApplication::processEvents();
  const bool saved = form.grab().save(file, "PNG");
  if (!saved) std::cerr << "dialog_screenshots: cannot write " << file.toStdString() << "\n";
  form.hide();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: dialog_screenshots SAMPLE.ini OUTDIR\n";
    return 2;
  }
  QApplication app(argc, argv);
  const std::string sample = argv[1];
  const QString folder = QString::fromLocal8Bit(argv[2]) + "/";
  bool ok = true;

  nw::TfrmSettingsSource source;
  source.edIniFile->setText(QString::fromStdString(sample));
  // Save stands left of &&, so it runs even when an earlier picture failed, and ok still remembers
  // that failure.
  ok = Save(source, folder + "dialog-source.png") && ok;

  // Declared before the editor, which keeps working on it: locals are destroyed in reverse order,
  // so the reader outlives the editor.
  nw::TIniStructureGenerator reader(sample);
  reader.BuildStructure();
  nw::TfrmSettingsEdit editor;
  editor.SetGenerator(&reader);
  editor.chkShowGroupTypes->click();
  editor.chkShowSettingTypes->click();
  QTreeWidgetItem* root = editor.treStructure->topLevelItem(0);
  // The space in "Window " keeps out longer names such as WindowState. With no match the current
  // item stays as it is.
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->text(0).startsWith("Window "))
      editor.treStructure->setCurrentItem(root->child(i));
  ok = Save(editor, folder + "dialog-editor.png") && ok;

  nw::TfrmGetName prompt;
  prompt.setWindowTitle(prompt.windowTitle() + "group");
  prompt.edName->setText("main window");
  ok = Save(prompt, folder + "dialog-name.png") && ok;
  return ok ? 0 : 1;
}
