/*
 * Builds the pages, rows and buttons of the dialog from the settings tree and then leaves the
 * values to others. What the user enters goes through the binding of its widget straight into the
 * group, so the tree already holds it before Apply. Apply and Revert are passed on to the
 * transaction, which the public constructors create before any widget is bound. Values that change
 * in the tree, by a revert or a default, come back to the widgets through the groups' change
 * events. The list of page groups runs parallel to the tabs and has to stay in their order.
 */
#include "nw/NwSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <climits>

namespace nw::qt {

namespace {

QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The widget that shows a setting of this kind in a form, or null for a kind no widget
// shows (a set, a list of numbers).
QWidget* WidgetFor(const TPropInfo& prop) {
  // The choice has to agree with what Bind accepts for each widget class, or AddRows would raise
  // ESettings. The new widget has no parent yet; adding it to the form's layout gives it one.
  switch (prop.Kind()) {
    case TTypeKind::tkEnumeration:
      // Boolean is an enumeration too and is told apart by the address of its type information.
      if (prop.EnumType() == &BooleanEnumInfo()) return new QCheckBox;
      return new QComboBox;
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
      return new QSpinBox;
    case TTypeKind::tkInt64:
      // A spin box works with int, so an Int64 gets one just when its rule keeps it in that range:
      // 0 to 100 gives a spin box, 0 to 5000000000 goes past 2147483647 and gives a line edit, as
      // does a setting with no range.
      if (const TValueRule* rule = prop.Rule();
          rule && rule->HasRange && rule->IntMin >= INT_MIN && rule->IntMax <= INT_MAX)
        return new QSpinBox;
      return new QLineEdit;
    case TTypeKind::tkFloat:
      return new QDoubleSpinBox;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
      if (prop.Rule() && !prop.Rule()->Allowed.empty()) return new QComboBox;
      return new QLineEdit;
    case TTypeKind::tkWString:
      return new QLineEdit;
    case TTypeKind::tkList:
      if (prop.ElementKind() == TTypeKind::tkLString || prop.ElementKind() == TTypeKind::tkWString)
        return new QListWidget;
      return nullptr;
    default:
      return nullptr;
  }
}

// Adds a row per setting of the group that a widget can show, under the setting's label
// (else its name).
void AddRows(QFormLayout& form, TSettingsGroup& group) {
  const TPropList& props = group.GetPropList();
  for (int i = 0; i < props.Count(); ++i) {
    QWidget* widget = WidgetFor(props[i]);
    if (widget == nullptr) continue;
    // The bare setting name, without its group, so widgets of different groups can share an object
    // name.
    widget->setObjectName(ToQString(props[i].Name()));
    Bind(widget, group, props[i].Name());
    const std::string label = props[i].Label();
    const QString text = ToQString(label.empty() ? props[i].Name() : label);
    // A check box carries its caption itself, so the label column stays empty and the box lines up
    // with the other fields.
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      box->setText(text);
      form.addRow(QString(), box);
    } else {
      form.addRow(text, widget);
    }
  }
}

// Every group of the tree below AGroup, AGroup first.
void Collect(TSettingsGroup& group, std::vector<TSettingsGroup*>& groups) {
  ForEachGroup(group, [&](TSettingsGroup& each) { groups.push_back(&each); });
}

}  // namespace

// The groups whose settings one page shows.
struct TSettingsDialog::TPage {
  // Pointers into the caller's tree, not owned here.
  std::vector<TSettingsGroup*> Groups;
};

TSettingsDialog::TSettingsDialog(TSettingsGroup& ARoot, IPtr<ISettingsStorage> AStorage,
                                 QWidget* AParent)
    : TSettingsDialog(ARoot, std::make_unique<TSettingsTransaction>(ARoot, std::move(AStorage)),
                      AParent) {}

TSettingsDialog::TSettingsDialog(TSettingsGroup& ARoot, TSettingsCascade& ACascade,
                                 QWidget* AParent)
    : TSettingsDialog(ARoot, std::make_unique<TSettingsTransaction>(ARoot, ACascade), AParent) {}

TSettingsDialog::TSettingsDialog(TSettingsGroup& ARoot,
                                 std::unique_ptr<TSettingsTransaction> ATransaction,
                                 QWidget* AParent)
    : QDialog(AParent), root_(ARoot), transaction_(std::move(ATransaction)) {
  setWindowTitle("Settings");
  setObjectName("SettingsDialog");
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("pages");
  layout->addWidget(pages_);
  // AddPage uses pages_, so the tabs' widget exists by now. A root without settings of its own
  // gets no "General" page. The false keeps its subgroups off that page, because the loop below
  // gives each a page: a root with settings and the groups Window and Paths gives General, Window,
  // Paths.
  if (root_.GetPropList().Count() > 0) AddPage(root_, "General", false);
  for (int i = 0; i < root_.GetSubGroupCount(); ++i) {
    TSettingsGroup& group = *root_.GetSubGroups(i);
    AddPage(group, ToQString(group.GetName()), true);
  }
  message_ = new QLabel(this);
  message_->setObjectName("message");
  message_->setWordWrap(true);
  layout->addWidget(message_);
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply |
                               QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults,
                           this);
  buttons->setObjectName("buttons");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TSettingsDialog::reject);
  // Apply and Restore Defaults raise neither accepted nor rejected in a QDialogButtonBox, so their
  // buttons are connected one by one. The result of Apply is dropped here, since a failure already
  // stands in the message line.
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
          [this] { Apply(); });
  connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
          [this] { RestorePageDefaults(); });
}

// Defined here because TPage is complete in this file alone, and destroying pageGroups_ needs the
// complete type.
TSettingsDialog::~TSettingsDialog() = default;

void TSettingsDialog::AddPage(TSettingsGroup& AGroup, const QString& ATitle, bool AWithSubGroups) {
  auto page = std::make_unique<TPage>();
  auto* widget = new QWidget;
  widget->setObjectName(ATitle);
  auto* layout = new QVBoxLayout(widget);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  AddRows(*form, AGroup);
  page->Groups.push_back(&AGroup);
  if (AWithSubGroups) {
    // Each group below the page's group is a box of its own, under its path on the page.
    std::vector<TSettingsGroup*> below;
    Collect(AGroup, below);
    // Starts at 1, because Collect puts AGroup itself first and its rows are already on the page.
    for (size_t i = 1; i < below.size(); ++i) {
      // Cuts off the page group's own path and the one separator after it: with a page path of 10
      // characters the box title starts at index 11.
      const std::string path = below[i]->GetGroupPath().substr(AGroup.GetGroupPath().size() + 1);
      auto* box = new QGroupBox(ToQString(path));
      auto* rows = new QFormLayout(box);
      AddRows(*rows, *below[i]);
      layout->addWidget(box);
      page->Groups.push_back(below[i]);
    }
  }
  // Takes up the spare height, so the rows stay together at the top.
  layout->addStretch();
  pages_->addTab(widget, ATitle);
  // One entry per tab, added in the same order, so that RestorePageDefaults can use the tab's
  // index for this list.
  pageGroups_.push_back(std::move(page));
}

bool TSettingsDialog::HasUnapplied() const { return transaction_->HasUnapplied(); }

bool TSettingsDialog::Apply() {
  try {
    transaction_->Apply();
  } catch (const Exception& e) {
    message_->setText(ToQString(e.Message()));
    return false;
  }
  message_->clear();
  return true;
}

void TSettingsDialog::Revert() {
  transaction_->Revert();
  message_->clear();
}

void TSettingsDialog::RestorePageDefaults() {
  const int shown = pages_->currentIndex();
  // The index is -1 when the tree gave no pages.
  if (shown < 0) return;
  // Each setting's change event fires as it gets its default; a locked one keeps its value.
  for (TSettingsGroup* group : pageGroups_[size_t(shown)]->Groups)
    for (const std::string& name : group->GetChangedSettings())
      if (!group->IsLocked(name)) group->RestoreDefault(name);
}

QString TSettingsDialog::Message() const { return message_->text(); }

void TSettingsDialog::accept() {
  // When Apply fails the dialog stays open with the reason in its message line.
  if (Apply()) QDialog::accept();
}

void TSettingsDialog::reject() {
  // QDialog also comes here for the Escape key and for closing the window, so those put the old
  // values back just as Cancel does.
  Revert();
  QDialog::reject();
}

}  // namespace nw::qt
