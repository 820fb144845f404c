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
#include <unordered_map>

namespace nw::qt {

namespace {

QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The widget that shows a setting of this kind in a form, or null for a kind no widget
// shows (a set, a list of numbers).
QWidget* WidgetFor(const TPropInfo& prop) {
  switch (prop.Kind()) {
    case TTypeKind::tkEnumeration:
      if (prop.EnumType() == &BooleanEnumInfo()) return new QCheckBox;
      return new QComboBox;
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
      return new QSpinBox;
    case TTypeKind::tkInt64:
      if (const TValueRule* rule = prop.Rule(); rule && rule->HasRange && rule->IntMin >= INT_MIN && rule->IntMax <= INT_MAX)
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

// Adds a row per setting of the group that a widget can show.
void AddRows(QFormLayout& form, TSettingsGroup& group) {
  const TPropList& props = group.GetPropList();
  for (int i = 0; i < props.Count(); ++i) {
    QWidget* widget = WidgetFor(props[i]);
    if (widget == nullptr) continue;
    widget->setObjectName(ToQString(props[i].Name()));
    Bind(widget, group, props[i].Name());
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      box->setText(ToQString(props[i].Name()));
      form.addRow(QString(), box);
    } else {
      form.addRow(ToQString(props[i].Name()), widget);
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
  std::vector<TSettingsGroup*> Groups;
};

// The values of every setting of the tree, per group, at one moment.
struct TSettingsDialog::TSnapshot {
  std::unordered_map<TSettingsGroup*, std::vector<TPropValue>> Values;
};

TSettingsDialog::TSettingsDialog(TSettingsGroup& ARoot, IPtr<ISettingsStorage> AStorage, QWidget* AParent)
    : QDialog(AParent), fRoot(ARoot), fStorage(std::move(AStorage)) {
  setWindowTitle("Settings");
  setObjectName("SettingsDialog");
  auto* layout = new QVBoxLayout(this);
  fPages = new QTabWidget(this);
  fPages->setObjectName("pages");
  layout->addWidget(fPages);
  if (fRoot.GetPropList().Count() > 0) AddPage(fRoot, "General", false);
  for (int i = 0; i < fRoot.GetSubGroupCount(); ++i) {
    TSettingsGroup& group = *fRoot.GetSubGroups(i);
    AddPage(group, ToQString(group.GetName()), true);
  }
  fMessage = new QLabel(this);
  fMessage->setObjectName("message");
  fMessage->setWordWrap(true);
  layout->addWidget(fMessage);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply |
                                           QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults,
                                       this);
  buttons->setObjectName("buttons");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TSettingsDialog::reject);
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { Apply(); });
  connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
          [this] { RestorePageDefaults(); });
  TakeSnapshot();
}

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
    for (size_t i = 1; i < below.size(); ++i) {
      const std::string path = below[i]->GetGroupPath().substr(AGroup.GetGroupPath().size() + 1);
      auto* box = new QGroupBox(ToQString(path));
      auto* rows = new QFormLayout(box);
      AddRows(*rows, *below[i]);
      layout->addWidget(box);
      page->Groups.push_back(below[i]);
    }
  }
  layout->addStretch();
  fPages->addTab(widget, ATitle);
  fPageGroups.push_back(std::move(page));
}

void TSettingsDialog::TakeSnapshot() {
  auto snapshot = std::make_unique<TSnapshot>();
  ForEachGroup(fRoot, [&](TSettingsGroup& group) {
    std::vector<TPropValue>& values = snapshot->Values[&group];
    for (int i = 0; i < group.GetPropList().Count(); ++i) values.push_back(GetPropValue(group.GetPropList()[i], group));
  });
  fSnapshot = std::move(snapshot);
}

bool TSettingsDialog::HasUnapplied() const {
  for (const auto& [group, values] : fSnapshot->Values)
    for (size_t i = 0; i < values.size(); ++i)
      if (!SamePropValue(values[i], GetPropValue(group->GetPropList()[int(i)], *group))) return true;
  return false;
}

bool TSettingsDialog::Apply() {
  try {
    fRoot.ValidateTree();
    fStorage->SaveAll(&fRoot);
  } catch (const Exception& e) {
    fMessage->setText(ToQString(e.Message()));
    return false;
  }
  fMessage->clear();
  TakeSnapshot();
  return true;
}

void TSettingsDialog::Revert() {
  for (auto& [group, values] : fSnapshot->Values) {
    const TPropList& props = group->GetPropList();
    std::vector<std::string> changed;
    for (size_t i = 0; i < values.size(); ++i) {
      if (SamePropValue(values[i], GetPropValue(props[int(i)], *group))) continue;
      SetPropValue(props[int(i)], *group, values[i]);
      changed.push_back(props[int(i)].Name());
    }
    group->NotifyChanged(changed);
  }
  fMessage->clear();
}

void TSettingsDialog::RestorePageDefaults() {
  const int shown = fPages->currentIndex();
  if (shown < 0) return;
  for (TSettingsGroup* group : fPageGroups[size_t(shown)]->Groups) {
    const std::vector<std::string> changed = group->GetChangedSettings();
    std::vector<std::string> unlocked;
    for (const std::string& name : changed) {
      if (group->IsLocked(name)) continue;
      group->RestoreDefault(name);
      unlocked.push_back(name);
    }
    group->NotifyChanged(unlocked);
  }
}

QString TSettingsDialog::Message() const { return fMessage->text(); }

void TSettingsDialog::accept() {
  if (Apply()) QDialog::accept();
}

void TSettingsDialog::reject() {
  Revert();
  QDialog::reject();
}

}  // namespace nw::qt
