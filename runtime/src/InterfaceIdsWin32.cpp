// Keeps every interface identifier of the runtime exported from the Windows DLL.
//
// An interface's IID is a constexpr static member of an exported class. The Windows
// toolchain emits (and so exports) such a member only in a module that uses it, while
// programs always import it from the DLL; taking each address here makes the DLL carry
// them all. Add new runtime interfaces to the list.
#include "nw/MyXML.h"
#include "nw/NwSettings.h"

namespace nw {

extern const TGUID* const kExportedInterfaceIds[];
[[gnu::used]] const TGUID* const kExportedInterfaceIds[] = {
    &IInterface::IID,
    &ISettingsStorage::IID,
    &ISettingsStorageRead::IID,
    &ISettingsStorageWrite::IID,
    &ISettingsStorageDelete::IID,
    &ISettingsStorageQuery::IID,
    &IMyXMLBase::IID,
    &IMyXMLNode::IID,
    &IMyXMLNodes::IID,
    &IMyXMLAttributes::IID,
    &IMyXMLDeclaration::IID,
    &IMyXMLDocument::IID,
};

}  // namespace nw
