// The class information of the expert's exported classes, defined once here so that the
// library and every program using it share one per class.
#include "NwSettingsGenerator.h"

namespace nw {

NW_CLASS_INFO(TSettingsUnitWizard, TInterfacedObject)
NW_CLASS_INFO(TSettingsUnitCreator, TInterfacedObject)

}  // namespace nw
