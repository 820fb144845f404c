#include "nw/NwSettingsMyXML.h"

#include <vector>

#include "nw/platform/FileUtils.h"

namespace nw {

namespace {

// The child of `element` named `name` (the last of several), or none.
IPtr<IMyXMLNode> ChildNamed(const IPtr<IMyXMLNode>& element, const std::string& name) {
  return element->GetChildren()->GetXMLNode(TVariant(name));
}

bool HasAttribute(IMyXMLAttributes& attributes, const std::string& name) {
  return attributes.IndexOfName(name) >= 0;
}

}  // namespace

TXMLSettingsStorage::TXMLSettingsStorage(IPtr<IMyXMLDocument> ADocument,
                                         const std::string& AFileName)
    : fDocument(std::move(ADocument)), fFileName(AFileName) {}

IPtr<IMyXMLNode> TXMLSettingsStorage::FindXMLNode(TSettingsGroup* AGroup, bool ACreate) {
  CheckGroup(AGroup, "find");
  std::vector<TSettingsGroup*> path;  // from the group up to its top group
  for (TSettingsGroup* g = AGroup; g; g = g->GetParent()) path.push_back(g);
  IPtr<IMyXMLNode> element = fDocument->GetNode();
  if (!element && ACreate) {
    element = IPtr<IMyXMLNode>(new TMyXMLNode(path.back()->GetName(), nullptr));
    fDocument->SetNode(element);
  }
  for (size_t i = path.size() - 1; element && i-- > 0;) {
    IPtr<IMyXMLNode> child = ChildNamed(element, path[i]->GetName());
    if (!child && ACreate) child = element->GetChildren()->NewNode(path[i]->GetName());
    element = child;
  }
  return element;
}

void TXMLSettingsStorage::Read(TSettingsGroup* AGroup, const IPtr<IMyXMLNode>& AElement) {
  if (!AElement) return;
  CheckGroup(AGroup, "load");
  CheckReferenced();
  fCurrent = AElement;
  IPtr<ISettingsStorage> self(this);
  TLoadWalk walk(*this);
  TChangeRecorder changes(*this, *AGroup);
  AGroup->Loading(self);
  TStringList names;
  GetPropNames(AGroup, names);
  IPtr<IMyXMLAttributes> attributes = AElement->GetAttributes();
  const TPropList& props = AGroup->GetPropList();
  for (int i = 0; i < names.Count(); ++i) {
    // A setting added since the file was written keeps its value; a list is held in
    // numbered attributes of its own and looks for them itself.
    const TPropInfo* prop = props.Find(names[i]);
    if ((prop && prop->Kind() == TTypeKind::tkList) || HasAttribute(*attributes, names[i]))
      ReadValue(AGroup, names[i]);
  }
  AGroup->Loaded(self);
  changes.Finish();
  walk.Finish();
}

void TXMLSettingsStorage::Write(TSettingsGroup* AGroup, const IPtr<IMyXMLNode>& AElement) {
  fCurrent = AElement;
  TSettingsStorage::Save(AGroup);
}

IMyXMLNode& TXMLSettingsStorage::Current() const {
  if (!fCurrent)
    throw ESettings(ClassName() + " has no current settings group: load or save a group first");
  return *fCurrent;
}

TVariant TXMLSettingsStorage::ReadValue(const std::string& AName) {
  TVariant value = Current().GetAttributes()->GetAttributes(TVariant(AName));
  if (const std::string* text = value.StringValue()) return TVariant(Utf8ToUtf16(*text));
  return value;
}

int32_t TXMLSettingsStorage::ReadInt(const std::string& AName) {
  return ReadValue(AName).AsInteger();
}

// Read without the detour through a wide string, which would turn bytes that are no UTF-8
// into "?".
std::string TXMLSettingsStorage::ReadString(const std::string& AName) {
  return Current().GetAttributes()->GetAttributes(TVariant(AName)).AsString();
}

std::u16string TXMLSettingsStorage::ReadWideString(const std::string& AName) {
  return ReadValue(AName).AsWideString();
}

double TXMLSettingsStorage::ReadFloat(const std::string& AName) {
  return ReadValue(AName).AsFloat();
}

void TXMLSettingsStorage::WriteInt(const std::string& AName, int32_t AValue) {
  Current().GetAttributes()->SetAttributes(TVariant(AName), TVariant(AValue));
}

void TXMLSettingsStorage::WriteString(const std::string& AName, const std::string& AValue) {
  Current().GetAttributes()->SetAttributes(TVariant(AName), TVariant(AValue));
}

void TXMLSettingsStorage::WriteWideString(const std::string& AName,
                                          const std::u16string& AValue) {
  Current().GetAttributes()->SetAttributes(TVariant(AName), TVariant(AValue));
}

void TXMLSettingsStorage::WriteFloat(const std::string& AName, double AValue) {
  Current().GetAttributes()->SetAttributes(TVariant(AName), TVariant(AValue));
}

void TXMLSettingsStorage::DeleteSetting(const std::string& AName) {
  Current().GetAttributes()->Remove(TVariant(AName));
}

void TXMLSettingsStorage::GetSettingNames(TStrings& AList) {
  IPtr<IMyXMLAttributes> attributes = Current().GetAttributes();
  AList.Clear();
  for (int32_t i = 0; i < attributes->GetCount(); ++i) AList.Add(attributes->GetNames(i));
}

void TXMLSettingsStorage::GetGroupNames(TStrings& AList) {
  IPtr<IMyXMLNodes> children = Current().GetChildren();
  AList.Clear();
  for (int32_t i = 0; i < children->GetCount(); ++i)
    AList.Add(children->GetXMLNode(i)->GetName());
}

void TXMLSettingsStorage::LoadFile() {
  if (fFileName.empty()) return;
  fFileUsed = true;
  fDocument->LoadFromFile(fFileName);
}

void TXMLSettingsStorage::SaveFile() {
  if (fFileName.empty()) return;
  fFileUsed = true;
  fDocument->SaveToFile(fFileName);
}

void TXMLSettingsStorage::TakeInFileBeforeFirstSave() {
  if (fFileUsed || fFileName.empty() || fDocument->GetNode()) return;
  if (GetFileStamp(fFileName).Exists) LoadFile();
}

void TXMLSettingsStorage::Load(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  LoadFile();
  Read(AGroup, FindXMLNode(AGroup, false));
}

void TXMLSettingsStorage::LoadAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  TLoadWalk walk(*this);
  LoadFile();
  LoadSubtree(AGroup, FindXMLNode(AGroup, false));
  walk.Finish();
}

void TXMLSettingsStorage::LoadSubtree(TSettingsGroup* AGroup, const IPtr<IMyXMLNode>& AElement) {
  if (!AElement) return;
  Read(AGroup, AElement);
  const int count = AGroup->GetSubGroupCount();
  for (int i = 0; i < count; ++i) {
    TSettingsGroup* sub = AGroup->GetSubGroups(i);
    LoadSubtree(sub, ChildNamed(AElement, sub->GetName()));
  }
}

void TXMLSettingsStorage::Save(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "save");
  TakeInFileBeforeFirstSave();
  Write(AGroup, FindXMLNode(AGroup, true));
  SaveFile();
}

void TXMLSettingsStorage::SaveAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "save");
  TakeInFileBeforeFirstSave();
  SaveSubtree(AGroup, FindXMLNode(AGroup, true));
  SaveFile();
}

void TXMLSettingsStorage::SaveSubtree(TSettingsGroup* AGroup, const IPtr<IMyXMLNode>& AElement) {
  Write(AGroup, AElement);
  const int count = AGroup->GetSubGroupCount();
  for (int i = 0; i < count; ++i) {
    TSettingsGroup* sub = AGroup->GetSubGroups(i);
    IPtr<IMyXMLNode> child = ChildNamed(AElement, sub->GetName());
    if (!child) child = AElement->GetChildren()->NewNode(sub->GetName());
    SaveSubtree(sub, child);
  }
}

void TXMLSettingsStorage::DeleteAll(TSettingsGroup* AGroup) {
  if (!AGroup || !AGroup->GetParent()) {
    fDocument->SetNode(nullptr);
    if (fFileName.empty()) return;
    fFileUsed = true;
    try {
      DeleteFileIfExists(fFileName);
    } catch (const EInOutError&) {
      // A file that cannot be deleted is passed over.
    }
    return;
  }
  IPtr<IMyXMLNode> parent = FindXMLNode(AGroup->GetParent(), false);
  if (!parent) return;
  parent->GetChildren()->Remove(AGroup->GetName());
  SaveFile();
}

}  // namespace nw
