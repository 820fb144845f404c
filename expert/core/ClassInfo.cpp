// The class information of the expert core's exported classes, defined once here so that
// the library and every program using it share one per class.
#include "NwSettingsCodeWriter.h"
#include "NwSettingsCppWriter.h"
#include "NwSettingsStructure.h"
#include "NwSettingsStructureGenerators.h"
#include "NwSettingsWriter.h"

namespace nw {

NW_CLASS_INFO(TSettNode, TObject)
NW_CLASS_INFO(TSetting, TSettNode)
NW_CLASS_INFO(TGroupLink, TSettNode)
NW_CLASS_INFO(TSettNodes, TObject)
NW_CLASS_INFO(TSettings, TSettNodes)
NW_CLASS_INFO(TGroupLinks, TSettNodes)
NW_CLASS_INFO(TGroupType, TObject)
NW_CLASS_INFO(TStructureGenerator, TInterfacedObject)
NW_CLASS_INFO(TIniStructureGenerator, TStructureGenerator)
NW_CLASS_INFO(ERegStructureGenerator, Exception)
NW_CLASS_INFO(TRegStructureGenerator, TStructureGenerator)
NW_CLASS_INFO(TXMLStructureGenerator, TStructureGenerator)
NW_CLASS_INFO(ESettingsCodeWriter, Exception)
NW_CLASS_INFO(TSettingsWriter, TObject)
NW_CLASS_INFO(TSettingsCodeWriter, TSettingsWriter)
NW_CLASS_INFO(TSettingsCppWriter, TSettingsWriter)

}  // namespace nw
