// The form and control behaviour the expert's dialogs rely on: modal
// forms that open centred and ignore Esc, children kept at fixed distances from their
// parent's edges (anchors), and open-file filters in the "description|pattern|..." form.
#pragma once

#include <QDialog>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <string_view>

#include "NwExpertExport.h"

class QWidget;

namespace nw {

// Which edges of its parent a child keeps its distance to. Left and right together make
// the child stretch with the parent's width; right alone moves it with the right edge.
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
inline constexpr TAnchors akTopLeft = akLeft | akTop;
inline constexpr TAnchors akTopRight = akTop | akRight;
inline constexpr TAnchors akTopWide = akLeft | akTop | akRight;
inline constexpr TAnchors akAll = akLeft | akTop | akRight | akBottom;

// Places the children of one parent by design coordinates and keeps them anchored when the
// parent is resized. The design size is the parent's size the coordinates were made for;
// the parent's actual size minus the design size is what anchored edges move by. Owned by
// the parent (a Qt child of it).
class NW_EXPERT_API TAnchorLayout : public QObject {
 public:
  TAnchorLayout(QWidget* parent, QSize designSize);
  // Puts `child` (a child of the parent) at `designRect` and keeps it anchored.
  void Place(QWidget* child, QRect designRect, TAnchors anchors = akTopLeft);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TPlaced {
    QWidget* Child;
    QRect Design;
    TAnchors Anchors;
  };
  void Apply();

  QWidget* parent_;
  QSize designSize_;
  QList<TPlaced> placed_;
};

// Base of the expert's modal forms: a dialog of a given outer size that opens centred on
// the desktop. Esc closes nothing (no button answers it); closing by the title bar gives
// the result Cancel (Rejected).
class NW_EXPERT_API TForm : public QDialog {
 public:
  // `width` by `height` is the window's size as designed, frame included; the form opens
  // with the client area that leaves (DesignClientSize), which is what the form's own
  // children are placed in.
  TForm(int width, int height, const QString& caption);
  static QSize DesignClientSize(int width, int height);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

// Turns an open-file filter of alternating descriptions and patterns separated by "|"
// ("Ini files (*.ini)|*.ini|Any file (*.*)|*.*") into the toolkit's name filters, one per
// description, each ending with its patterns in parentheses ("Ini files (*.ini) (*.ini)").
// Patterns separated by ";" become blank-separated; "*.*" becomes "*" (every file, also
// names without a dot). A trailing description without pattern matches every file.
NW_EXPERT_API QStringList NameFiltersFrom(std::string_view filter);

}  // namespace nw
