/*
 * Ties a widget to a setting through a TBinding object that the widget owns. Bind looks the
 * setting up and creates the binding, which checks the widget's class, gives it range or choices,
 * subscribes to the group's changes and shows the value. From then on a user's change runs from
 * the widget's signal through Take into the group, and a change event of the group runs through
 * Show into the widget. Two flags, showing_ and taking_, stop either direction from setting off
 * the other. BindForm does the same for a whole form, with the object names as paths.
 */
#include "nw/NwSettingsQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "nw/platform/SysUtils.h"

namespace nw::qt {

namespace {

QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
std::string FromQString(const QString& text) { return text.toUtf8().toStdString(); }

// The type information is compared by address, so another enumeration of two values does not count
// as Boolean.
bool IsBoolean(const TPropInfo& prop) {
  return prop.Kind() == TTypeKind::tkEnumeration && prop.EnumType() == &BooleanEnumInfo();
}

// The numbers an integer setting can hold as far as an int reaches: its rule's range, else
// its type's.
std::pair<int, int> IntRange(const TPropInfo& prop) {
  // Starts with the whole int range, narrows it to the type and then to the rule, in 64 bits so
  // that a rule's larger limits compare correctly. An unsigned byte with a rule of 10 to 300 gives
  // 10 to 255. An Int64 matches none of the branches and keeps the int range until its rule is
  // applied.
  int64_t low = INT_MIN, high = INT_MAX;
  if (prop.Kind() == TTypeKind::tkInteger) {
    switch (prop.OrdType()) {
      case TOrdType::otSByte:
        low = INT8_MIN, high = INT8_MAX;
        break;
      case TOrdType::otUByte:
        low = 0, high = UINT8_MAX;
        break;
      case TOrdType::otSWord:
        low = INT16_MIN, high = INT16_MAX;
        break;
      case TOrdType::otUWord:
        low = 0, high = UINT16_MAX;
        break;
      // The upper limit stays INT_MAX, as far as a widget working with int can go.
      case TOrdType::otULong:
        low = 0;
        break;
      case TOrdType::otSLong:
        break;
    }
  } else if (prop.Kind() == TTypeKind::tkChar) {
    low = 0, high = UINT8_MAX;
  } else if (prop.Kind() == TTypeKind::tkEnumeration) {
    // Ordinals run from 0 to Count - 1; max keeps an enumeration without values from giving an
    // upper limit of -1.
    low = 0, high = std::max(0, prop.EnumType()->Count() - 1);
  }
  if (const TValueRule* rule = prop.Rule(); rule && rule->HasRange)
    low = std::max(low, rule->IntMin), high = std::min(high, rule->IntMax);
  // A rule may lie beyond int, such as one starting at 3000000000, and the clamp brings such a
  // limit into range before the cast.
  return {int(std::clamp<int64_t>(low, INT_MIN, INT_MAX)),
          int(std::clamp<int64_t>(high, INT_MIN, INT_MAX))};
}

bool IsWhole(TTypeKind kind) {
  return kind == TTypeKind::tkInteger || kind == TTypeKind::tkChar || kind == TTypeKind::tkInt64;
}

// The widget is no place for the setting.
[[noreturn]] void CannotShow(QWidget* widget, const TSettingsGroup& group, const TPropInfo& prop) {
  throw ESettings("A " + std::string(widget->metaObject()->className()) +
                  " cannot show the setting " + prop.Name() + " of group " + group.GetGroupPath());
}

// One widget bound to one setting: shows the setting's value whenever the group's change
// event names it, and sets what the user enters.
class TBinding : public QObject {
 public:
  TBinding(QWidget* widget, TSettingsGroup& group, const TPropInfo& prop)
      : QObject(widget), widget_(widget), group_(group), prop_(prop) {
    // Comes before the subscription because it may raise. The destructor does not run for an
    // object whose constructor failed, so a subscription made earlier would stay behind, pointing
    // to a dead binding.
    Prepare();
    ticket_ =
        group_.SubscribeChanged([this](TSettingsGroup&, const std::vector<std::string>& names) {
          // The event comes from this binding's own Take. Writing the value back now would disturb
          // what the user is typing, for instance by moving the cursor of a line edit.
          if (taking_) return;
          for (const std::string& name : names)
            if (SameText(name, prop_.Name())) return Show();
        });
    const QString description = ToQString(prop_.Description());
    if (group_.IsLocked(prop_.Name())) {
      widget_->setEnabled(false);
      widget_->setToolTip(description.isEmpty() ? QString(kLockedToolTip)
                                                : description + "\n" + kLockedToolTip);
    } else if (!description.isEmpty()) {
      widget_->setToolTip(description);
    }
    // Comes after Prepare has set the range. A QSpinBox starts with 0 to 99, so a value of 250
    // shown earlier would be cut to 99.
    Show();
  }
  // The subscribed function holds this object's address, so it has to be withdrawn here; that is
  // why the group must still exist when the widget is destroyed.
  ~TBinding() override { group_.UnsubscribeChanged(ticket_); }
  TBinding(const TBinding&) = delete;
  TBinding& operator=(const TBinding&) = delete;

 private:
  // Checks that the widget can show the setting, gives it the setting's range or choices,
  // and connects its change signal.
  void Prepare() {
    const TTypeKind kind = prop_.Kind();
    // qobject_cast also accepts classes derived from the ones tested. A pairing of widget and kind
    // that does not fit ends in CannotShow, which raises and does not return.
    if (auto* box = qobject_cast<QCheckBox*>(widget_)) {
      if (!IsBoolean(prop_)) CannotShow(widget_, group_, prop_);
      connect(box, &QCheckBox::toggled, this, [this](bool on) { Take(TPropValue(int32_t(on))); });
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget_)) {
      // An enumeration is shown by its ordinal; Boolean is refused here although it is one.
      if (!IsWhole(kind) && !(kind == TTypeKind::tkEnumeration && !IsBoolean(prop_)))
        CannotShow(widget_, group_, prop_);
      auto [low, high] = IntRange(prop_);
      spin->setRange(low, high);
      if (const std::string unit = prop_.Unit(); !unit.empty())
        spin->setSuffix(" " + ToQString(unit));
      // Connected after setRange on purpose. A range of 10 to 20 moves a new box from 0 to 10 and
      // fires valueChanged, which would otherwise overwrite the setting before its value was ever
      // shown.
      connect(spin, &QSpinBox::valueChanged, this, [this](int value) { TakeWhole(value); });
    } else if (auto* slider = qobject_cast<QSlider*>(widget_)) {
      if (kind != TTypeKind::tkInteger && kind != TTypeKind::tkInt64)
        CannotShow(widget_, group_, prop_);
      auto [low, high] = IntRange(prop_);
      slider->setRange(low, high);
      connect(slider, &QSlider::valueChanged, this, [this](int value) { TakeWhole(value); });
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(widget_)) {
      if (kind != TTypeKind::tkFloat) CannotShow(widget_, group_, prop_);
      const TValueRule* rule = prop_.Rule();
      // The box rounds to three decimals, so 0.12345 appears as 0.123. Showing it leaves the
      // setting at 0.12345, because Take ignores signals raised during Show.
      real->setDecimals(3);
      if (rule && rule->HasRange)
        real->setRange(rule->FloatMin, rule->FloatMax);
      else
        real->setRange(-DBL_MAX, DBL_MAX);
      if (const std::string unit = prop_.Unit(); !unit.empty())
        real->setSuffix(" " + ToQString(unit));
      connect(real, &QDoubleSpinBox::valueChanged, this,
              [this](double value) { Take(TPropValue(value)); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget_)) {
      combo->clear();
      const bool choices = (kind == TTypeKind::tkEnumeration && !IsBoolean(prop_)) ||
                           ((kind == TTypeKind::tkLString || kind == TTypeKind::tkString) &&
                            prop_.Rule() && !prop_.Rule()->Allowed.empty());
      if (!choices) CannotShow(widget_, group_, prop_);
      // Each choice under its caption; the item's data is what the setting takes.
      for (int i = 0; i < prop_.ChoiceCount(); ++i) {
        // The item's data is the ordinal or the allowed text itself. Show finds the item by this
        // data, so captions can be worded freely.
        const QVariant value = kind == TTypeKind::tkEnumeration
                                   ? QVariant(i)
                                   : QVariant(ToQString(prop_.Rule()->Allowed[size_t(i)]));
        combo->addItem(ToQString(prop_.Caption(i)), value);
      }
      combo->setEditable(false);
      // Connected after the items are in: the first item added to an empty combo box becomes
      // current and fires this signal, which would set the first choice into the group.
      connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int index) {
        // The index is -1 when no item is current, as after Show met a value that is not among the
        // choices.
        if (index < 0) return;
        if (prop_.Kind() == TTypeKind::tkEnumeration)
          Take(TPropValue(int32_t(combo->itemData(index).toInt())));
        else
          Take(TPropValue(FromQString(combo->itemData(index).toString())));
      });
    } else if (auto* line = qobject_cast<QLineEdit*>(widget_)) {
      if (kind == TTypeKind::tkLString || kind == TTypeKind::tkString) {
        // textEdited fires for the user's typing and not for setText. Text is taken with each
        // keystroke, whereas numbers below wait for editingFinished, since a half-typed "-" is no
        // number yet.
        connect(line, &QLineEdit::textEdited, this,
                [this](const QString& text) { Take(TPropValue(FromQString(text))); });
      } else if (kind == TTypeKind::tkWString) {
        connect(line, &QLineEdit::textEdited, this,
                [this](const QString& text) { Take(TPropValue(text.toStdU16String())); });
      } else if (kind == TTypeKind::tkFloat || IsWhole(kind)) {
        // An Int64 gets no validator, because QIntValidator covers just the int range;
        // TakeNumberText checks its text instead.
        if (kind == TTypeKind::tkFloat)
          line->setValidator(new QDoubleValidator(line));
        else if (kind != TTypeKind::tkInt64)
          line->setValidator(
              new QIntValidator(IntRange(prop_).first, IntRange(prop_).second, line));
        connect(line, &QLineEdit::editingFinished, this,
                [this, line] { TakeNumberText(line->text()); });
      } else {
        CannotShow(widget_, group_, prop_);
      }
    } else if (auto* list = qobject_cast<QListWidget*>(widget_)) {
      const TTypeKind element = prop_.ElementKind();
      if (kind != TTypeKind::tkList ||
          (element != TTypeKind::tkLString && element != TTypeKind::tkWString))
        CannotShow(widget_, group_, prop_);
      connect(list, &QListWidget::itemChanged, this, [this, list] {
        // Filling the list in Show fires itemChanged too, and stopping here avoids collecting a
        // list that is half filled.
        if (showing_) return;
        // The setting takes its list as one value, so a change of one item sends the whole list
        // again, in the order shown.
        std::vector<TListItem> items;
        for (int i = 0; i < list->count(); ++i) {
          const QString text = list->item(i)->text();
          if (prop_.ElementKind() == TTypeKind::tkWString)
            items.emplace_back(text.toStdU16String());
          else
            items.emplace_back(FromQString(text));
        }
        Take(TPropValue(std::move(items)));
      });
    } else {
      CannotShow(widget_, group_, prop_);
    }
  }

  // A whole number of a spin box or slider, as the setting's kind holds it.
  void TakeWhole(int value) {
    // The value has to be held in the type that belongs to the kind: int64_t for Int64, int32_t
    // for integers, chars and enumeration ordinals.
    if (prop_.Kind() == TTypeKind::tkInt64)
      Take(TPropValue(int64_t(value)));
    else
      Take(TPropValue(int32_t(value)));
  }

  // A line edit's number text; a text that is no number of the setting shows its value again.
  void TakeNumberText(const QString& text) {
    const std::string number = FromQString(text);
    bool taken = false;
    if (prop_.Kind() == TTypeKind::tkFloat) {
      double value = 0;
      if (TryStrToFloatAnySeparator(number, value)) taken = Take(TPropValue(value));
    } else if (prop_.Kind() == TTypeKind::tkInt64) {
      int64_t value = 0;
      if (TryStrToInt64(number, value)) taken = Take(TPropValue(value));
    } else {
      int32_t value = 0;
      if (TryStrToInt(number, value)) taken = Take(TPropValue(value));
    }
    // Reached when the text is no number and also when the setting's rule refuses the number; in
    // both cases the line goes back to the value still set.
    if (!taken) Show();
  }

  // Sets what the user entered, when the setting's rule takes it (the group's change
  // event fires with the setting's name); true when it was set.
  bool Take(const TPropValue& value) {
    // Giving a widget a value fires the same signals as a user's change, so those that arise
    // during Show are turned away here.
    if (showing_) return false;
    // CheckValue answers with the reason for a refusal, so an empty text means that the rule takes
    // the value.
    if (!prop_.CheckValue(value).empty()) return false;
    taking_ = true;
    // Lowers the flag on the way out even when SetPropValue or a handler of the change event
    // raises. Left up, it would make this binding ignore later changes of the group.
    struct TDone {
      bool& flag;
      ~TDone() { flag = false; }
    } done{taking_};
    SetPropValue(prop_, group_, value);
    return true;
  }

  // Shows the setting's value without taking it back.
  void Show() {
    showing_ = true;
    // Lowers showing_ in the same way; left up after an exception, it would make Take refuse the
    // user's input from then on.
    struct TDone {
      bool& flag;
      ~TDone() { flag = false; }
    } done{showing_};
    const TPropValue value = GetPropValue(prop_, group_);
    if (auto* box = qobject_cast<QCheckBox*>(widget_)) {
      box->setChecked(std::get<int32_t>(value) != 0);
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget_)) {
      spin->setValue(WholeOf(value));
    } else if (auto* slider = qobject_cast<QSlider*>(widget_)) {
      slider->setValue(WholeOf(value));
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(widget_)) {
      real->setValue(std::get<double>(value));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget_)) {
      // findData gives -1 for a value that is not among the choices, and the combo box then shows
      // no selection.
      if (prop_.Kind() == TTypeKind::tkEnumeration)
        combo->setCurrentIndex(combo->findData(std::get<int32_t>(value)));
      else
        combo->setCurrentIndex(combo->findData(ToQString(std::get<std::string>(value))));
    } else if (auto* line = qobject_cast<QLineEdit*>(widget_)) {
      line->setText(TextOf(value));
    } else if (auto* list = qobject_cast<QListWidget*>(widget_)) {
      list->clear();
      for (const TListItem& item : std::get<std::vector<TListItem>>(value)) {
        // Constructing the entry with the list as its parent also appends it, so no addItem
        // follows.
        auto* entry = new QListWidgetItem(list);
        if (const auto* text = std::get_if<std::string>(&item)) entry->setText(ToQString(*text));
        if (const auto* wide = std::get_if<std::u16string>(&item))
          entry->setText(QString::fromStdU16String(*wide));
        // List items are not editable unless this flag is set, and without it the user could not
        // change an element.
        entry->setFlags(entry->flags() | Qt::ItemIsEditable);
      }
    }
  }

  // An Int64 can exceed what the widget holds: 5000000000 is handed over as 2147483647, while the
  // setting keeps its own value.
  static int WholeOf(const TPropValue& value) {
    if (const auto* wide = std::get_if<int64_t>(&value))
      return int(std::clamp<int64_t>(*wide, INT_MIN, INT_MAX));
    return std::get<int32_t>(value);
  }

  // Tries the value's possible types one after the other; a list matches none of them and gives an
  // empty text.
  static QString TextOf(const TPropValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return ToQString(*text);
    if (const auto* wide = std::get_if<std::u16string>(&value))
      return QString::fromStdU16String(*wide);
    if (const auto* real = std::get_if<double>(&value)) return ToQString(FloatToStr(*real));
    if (const auto* big = std::get_if<int64_t>(&value)) return QString::number(*big);
    if (const auto* small = std::get_if<int32_t>(&value)) return QString::number(*small);
    return {};
  }

  QWidget* widget_;
  TSettingsGroup& group_;
  // Refers to the entry in the group's property list, which Bind looked up, so it is good for as
  // long as that list is.
  const TPropInfo& prop_;
  int ticket_ = 0;
  bool showing_ = false;  // the widget is being given the setting's value
  bool taking_ = false;   // the setting is being given the widget's value
};

// The group and setting name of a path below ARoot, split at "\", "/" or "."; null when
// there is no such group.
TSettingsGroup* GroupOfPath(TSettingsGroup& root, std::string_view path, std::string& name) {
  // "Window.Main.Left" steps from the root to Window and on to Main, and leaves Left as the name.
  // A path without a separator stays at the root. The name itself is not looked up here, and it
  // stays unset when a group is missing.
  TSettingsGroup* group = &root;
  for (;;) {
    const size_t split = path.find_first_of("\\/.");
    if (split == std::string_view::npos) break;
    group = group->SubGroupByName(path.substr(0, split));
    if (group == nullptr) return nullptr;
    path.remove_prefix(split + 1);
  }
  name = std::string(path);
  return group;
}

}  // namespace

QObject* Bind(QWidget* AWidget, TSettingsGroup& AGroup, std::string_view AName) {
  const TPropInfo* prop = AGroup.GetPropList().Find(AName);
  if (prop == nullptr)
    throw ESettings("Property " + std::string(AName) + " does not exist in class " +
                    AGroup.ClassName());
  // Not a leak: the binding makes the widget its parent, and Qt deletes it along with the widget.
  return new TBinding(AWidget, AGroup, *prop);
}

int BindForm(QWidget* AForm, TSettingsGroup& ARoot) {
  int bound = 0;
  // findChildren searches all levels and returns a finished list, so the bindings added as
  // children during the loop do not disturb it.
  for (QWidget* widget : AForm->findChildren<QWidget*>()) {
    const std::string path = FromQString(widget->objectName());
    if (path.empty()) continue;
    std::string name;
    TSettingsGroup* group = GroupOfPath(ARoot, path, name);
    // A name that leads to no setting is passed over without an error. When Bind raises for an
    // unsuitable widget, the widgets handled before it stay bound.
    if (group == nullptr || group->GetPropList().Find(name) == nullptr) continue;
    Bind(widget, *group, name);
    ++bound;
  }
  return bound;
}

}  // namespace nw::qt
