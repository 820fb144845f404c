#include "Forms.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

namespace nw {

namespace {
// The frame a sizeable window has around its client area in the dialogs' layout.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;
}  // namespace

TAnchorLayout::TAnchorLayout(QWidget* parent, QSize designSize)
    : QObject(parent), parent_(parent), designSize_(designSize) {
  parent->installEventFilter(this);
}

void TAnchorLayout::Place(QWidget* child, QRect designRect, TAnchors anchors) {
  placed_.append({child, designRect, anchors});
  Apply();
}

bool TAnchorLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent_ && event->type() == QEvent::Resize) Apply();
  return false;
}

// Computes every child's place from its design rectangle and the parent's growth, so
// that repeated resizes never accumulate rounding.
void TAnchorLayout::Apply() {
  const int dx = parent_->width() - designSize_.width();
  const int dy = parent_->height() - designSize_.height();
  for (const TPlaced& p : placed_) {
    QRect r = p.Design;
    if (p.Anchors & akRight) {
      if (p.Anchors & akLeft)
        r.setWidth(r.width() + dx);
      else
        r.translate(dx, 0);
    }
    if (p.Anchors & akBottom) {
      if (p.Anchors & akTop)
        r.setHeight(r.height() + dy);
      else
        r.translate(0, dy);
    }
    p.Child->setGeometry(r);
  }
}

TForm::TForm(int width, int height, const QString& caption) : QDialog(nullptr) {
  setWindowTitle(caption);
  // The toolkit sizes the client area; the frame around it brings the window to its
  // designed outer size, and the children sit at their designed places.
  resize(DesignClientSize(width, height));
}

QSize TForm::DesignClientSize(int width, int height) {
  return {width - kFrameWidth, height - kFrameHeight};
}

void TForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm::showEvent(QShowEvent* event) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

QStringList NameFiltersFrom(std::string_view filter) {
  QStringList parts = QString::fromUtf8(filter.data(), qsizetype(filter.size())).split(u'|');
  QStringList result;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString& description = parts[i];
    if (description.isEmpty() && i + 1 >= parts.size()) break;
    QStringList patterns;
    const QString pattern = i + 1 < parts.size() ? parts[i + 1] : QString("*");
    for (const QString& one : pattern.split(u';', Qt::SkipEmptyParts)) {
      const QString p = one.trimmed();
      patterns.append(p == "*.*" ? QString("*") : p);
    }
    if (patterns.isEmpty()) patterns.append("*");
    result.append(description + " (" + patterns.join(u' ') + ")");
  }
  return result;
}

}  // namespace nw
