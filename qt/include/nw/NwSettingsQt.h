// Qt widgets bound to settings: a check box, spin box, double spin box, line edit, combo
// box, slider or list widget shows one setting of a settings group and changes it, both
// ways, for as long as the widget lives. The widget takes what the declaration says of the
// setting: its range (spin boxes, sliders), its unit (a spin box's suffix), its choices
// (combo boxes: the enumeration's identifiers or the allowed texts, under their captions),
// its description (the tooltip), and whether an administrator locked it (the widget is
// disabled, and its tooltip says so). A change the user makes is set into the group and
// fires the group's change event with the setting's name; a change event of the group
// (after a load, a TSettingsWatcher reload, NotifyChanged) shows the setting's new value.
//
// The group must outlive the widgets bound to it. The library is built where Qt 6 Widgets
// is; the runtime itself needs no Qt.
#pragma once

#include <QObject>
#include <string>
#include <string_view>

#include "nw/NwSettings.h"

class QWidget;

#if defined(_WIN32)
#if defined(NW_BUILDING_NWSETTINGSQT)
#define NW_QT_API __declspec(dllexport)
#else
#define NW_QT_API __declspec(dllimport)
#endif
#else
#define NW_QT_API __attribute__((visibility("default")))
#endif

namespace nw::qt {

// The tooltip of a widget whose setting an administrator locked.
inline constexpr const char* kLockedToolTip = "Locked by the administrator";

// Binds AWidget to the setting AName (ASCII case ignored) of AGroup and shows its value.
// The binding is a child of the widget and goes with it. Raises ESettings when the group
// publishes no such setting, or the widget's class cannot show the setting's kind:
//   QCheckBox       Boolean
//   QSpinBox        integer, char, Int64 (within the int range), enumeration (ordinal)
//   QSlider         integer, Int64 (within the int range)
//   QDoubleSpinBox  float
//   QLineEdit       string, wide string, integer, Int64, float (as text)
//   QComboBox       enumeration (its identifiers), string with allowed texts (those texts)
//   QListWidget     list of strings or wide strings (one editable item per element)
NW_QT_API QObject* Bind(QWidget* AWidget, TSettingsGroup& AGroup, std::string_view AName);

// Binds every widget below AForm whose object name is the path of a setting of the tree
// below ARoot: the group names below ARoot and the setting's name, joined by "\", "/" or
// "." ("Window.Width"; a setting of ARoot by its name alone). Other widgets are passed
// over. Returns how many were bound; raises as Bind does for a widget that names a setting
// it cannot show.
NW_QT_API int BindForm(QWidget* AForm, TSettingsGroup& ARoot);

}  // namespace nw::qt
