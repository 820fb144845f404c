// The class information of the runtime's exported classes, defined once here so that the
// library and every program using it share one per class.
#include "nw/Contnrs.h"
#include "nw/MyXML.h"
#include "nw/NwEvents.h"
#include "nw/NwSettings.h"
#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsReg.h"

namespace nw {

NW_CLASS_INFO(TObjectList, TObject)
NW_CLASS_INFO(TNotifyEvents, TObject)
NW_CLASS_INFO(EMyXML, Exception)
NW_CLASS_INFO(EXMLParseError, EMyXML)
NW_CLASS_INFO(TMyXMLNode, TInterfacedObject)
NW_CLASS_INFO(TMyXMLNodes, TInterfacedObject)
NW_CLASS_INFO(TMyXMLAttributes, TInterfacedObject)
NW_CLASS_INFO(TMyXMLDeclaration, TInterfacedObject)
NW_CLASS_INFO(TMyXMLDocument, TInterfacedObject)
NW_CLASS_INFO(ESettings, Exception)
NW_CLASS_INFO(TSettingsGroup, TObject)
NW_CLASS_INFO(TSettingsStorage, TInterfacedObject)
NW_CLASS_INFO(TIniSettingsStorage, TSettingsStorage)
NW_CLASS_INFO(TXMLSettingsStorage, TSettingsStorage)
NW_CLASS_INFO(TRegSettingsStorage, TSettingsStorage)

}  // namespace nw
