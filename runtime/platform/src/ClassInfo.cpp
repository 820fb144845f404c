// The class information of the platform layer's exported classes, defined once here so
// that the library and every program using it share one per class.
#include "nw/platform/Classes.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/IniFiles.h"
#include "nw/platform/RegText.h"
#include "nw/platform/Registry.h"
#include "nw/platform/SysUtils.h"
#include "nw/platform/System.h"

namespace nw {

NW_CLASS_INFO(TInterfacedObject, TObject)
NW_CLASS_INFO(Exception, TObject)
NW_CLASS_INFO(EConvertError, Exception)
NW_CLASS_INFO(EListError, Exception)
NW_CLASS_INFO(EVariantError, Exception)
NW_CLASS_INFO(EInOutError, Exception)
NW_CLASS_INFO(ESharedFolderLink, EInOutError)
NW_CLASS_INFO(EReadLimit, EInOutError)
NW_CLASS_INFO(TStringList, TObject)
NW_CLASS_INFO(EIniFileException, Exception)
NW_CLASS_INFO(TIniFile, TObject)
NW_CLASS_INFO(ERegistryException, Exception)
NW_CLASS_INFO(ERegTextError, ERegistryException)
NW_CLASS_INFO(TRegistry, TObject)

}  // namespace nw
