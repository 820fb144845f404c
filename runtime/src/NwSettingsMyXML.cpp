#include "nw/NwSettingsMyXML.h"

#include <functional>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "nw/platform/FileUtils.h"
#include "xml/Parser.h"
#include "xml/Tree.h"

namespace nw {

namespace {

// The child of `element` named `name` (the last of several), or none.
IPtr<IMyXMLNode> ChildNamed(const IPtr<IMyXMLNode>& element, const std::string& name) {
  return element->GetChildren()->GetXMLNode(TVariant(name));
}

bool HasAttribute(IMyXMLAttributes& attributes, const std::string& name) {
  return attributes.IndexOfName(name) >= 0;
}

// Whether the file holds no more than blanks, line breaks and a byte-order mark: nothing
// that a save could lose.
bool HoldsNothing(TFileSystem& fileSystem, const std::string& fileName) {
  std::string contents;
  TFileStamp stamp;
  ReadFileContents(fileSystem, fileName, contents, stamp);
  std::string_view text(contents);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

TXMLSettingsStorage::TXMLSettingsStorage(IPtr<IMyXMLDocument> ADocument,
                                         const std::string& AFileName,
                                         std::shared_ptr<TFileSystem> AFileSystem)
    : document_(std::move(ADocument)), fileName_(AFileName), fileSystem_(std::move(AFileSystem)) {}

IPtr<IMyXMLNode> TXMLSettingsStorage::FindXMLNode(TSettingsGroup* AGroup, bool ACreate) {
  CheckGroup(AGroup, "find");
  std::vector<TSettingsGroup*> path;  // from the group up to its top group
  for (TSettingsGroup* g = AGroup; g; g = g->GetParent()) path.push_back(g);
  IPtr<IMyXMLNode> element = document_->GetNode();
  if (!element && ACreate) {
    element = IPtr<IMyXMLNode>(new TMyXMLNode(path.back()->GetName(), nullptr));
    document_->SetNode(element);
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
  SetCurrent(AElement);
  TSettingsStorage::Load(AGroup);
}

void TXMLSettingsStorage::Write(TSettingsGroup* AGroup, const IPtr<IMyXMLNode>& AElement) {
  SetCurrent(AElement);
  // A new element gets room for all the group's settings at once; sibling groups of one
  // class tend to hold values of like sizes, so their bytes are taken from the group whose
  // element was filled last.
  const TPropList* props = AGroup ? &AGroup->GetPropList() : nullptr;
  const bool filling = currentAttributes_ && currentAttributes_->GetCount() == 0 && props;
  if (filling)
    detail::TXMLTreeAccess::Reserve(*currentAttributes_, size_t(props->Count()),
                                    props == filledProps_ ? filledBytes_ : 0);
  TSettingsStorage::Save(AGroup);
  if (filling && currentAttributes_) {
    filledProps_ = props;
    filledBytes_ = detail::TXMLTreeAccess::ValueBytesUsed(*currentAttributes_);
  }
}

void TXMLSettingsStorage::SetCurrent(const IPtr<IMyXMLNode>& AElement) {
  current_ = AElement;
  currentAttributes_ = nullptr;
  hint_ = -1;
  if (!AElement) return;
  // The library's own attribute list is reached directly; one of another implementation
  // only through its interface.
  currentAttributesRef_ = AElement->GetAttributes();
  currentAttributes_ = dynamic_cast<TMyXMLAttributes*>(currentAttributesRef_.get());
}

TMediumValue TXMLSettingsStorage::FindValue(const std::string& AName) {
  if (currentAttributes_) {
    const int32_t position = currentAttributes_->Find(AName, hint_);
    if (position < 0) return {};
    TMediumValue found{TMediumValue::TForm::mfText, {}};
    if (currentAttributes_->TextAt(position, found.Data)) return found;
    foundValue_ = currentAttributes_->ValueAt(position);
    return FoundValue();
  }
  IMyXMLAttributes& attributes = *Current().GetAttributes();
  if (!HasAttribute(attributes, AName)) return {};
  foundValue_ = attributes.GetAttributes(TVariant(AName));
  return FoundValue();
}

TMediumValue TXMLSettingsStorage::FoundValue() const {
  if (const std::string* text = foundValue_.StringValue())
    return {TMediumValue::TForm::mfText, *text};
  TMediumValue found{TMediumValue::TForm::mfVariant, {}};
  found.Variant = &foundValue_;
  return found;
}

void TXMLSettingsStorage::SetValue(const std::string& AName, const TVariant& AValue) {
  if (currentAttributes_) return currentAttributes_->SetValue(AName, AValue, hint_);
  Current().GetAttributes()->SetAttributes(TVariant(AName), AValue);
}

IMyXMLNode& TXMLSettingsStorage::Current() const {
  if (!current_)
    throw ESettings(ClassName() + " has no current settings group: load or save a group first");
  return *current_;
}

TVariant TXMLSettingsStorage::ReadValue(const std::string& AName) {
  TVariant value = Current().GetAttributes()->GetAttributes(TVariant(AName));
  if (const std::string* text = value.StringValue()) return TVariant(Utf8ToUtf16(*text));
  return value;
}

// A missing attribute raises EMyXML "Attribute'" + name + "' not found ..."; a value that is
// no number raises the EVariantError of its conversion, naming the place.
void TXMLSettingsStorage::ReadFailed(const std::string& AName, TTypedRead ARead,
                                     const TMediumValue& AValue) {
  if (!AValue.Found()) {
    Current().GetAttributes()->GetAttributes(TVariant(AName));  // raises
    return;
  }
  if (ARead != TTypedRead::trInt && ARead != TTypedRead::trFloat) return;
  try {
    const TVariant value = ReadValue(AName);
    if (ARead == TTypedRead::trInt)
      value.AsInteger();
    else
      value.AsFloat();
  } catch (const EVariantError& e) {
    throw EVariantError(e.Message() + PlaceOf(AName));
  }
}

bool TXMLSettingsStorage::SupportsInt64() const noexcept { return false; }

std::string TXMLSettingsStorage::MediumName(const std::string&) const {
  return fileName_.empty() ? "XML document" : "file '" + fileName_ + "'";
}

// The library's own attribute lists take numbers and 8-bit texts without a variant.
void TXMLSettingsStorage::PutValue(const std::string& AName, const TTypedValue& AValue) {
  switch (AValue.index()) {
    case 0:
      if (currentAttributes_)
        return currentAttributes_->SetInteger(AName, std::get<0>(AValue), hint_);
      return SetValue(AName, TVariant(std::get<0>(AValue)));
    case 1:
      if (currentAttributes_) return currentAttributes_->SetText(AName, std::get<1>(AValue), hint_);
      return SetValue(AName, TVariant(std::string(std::get<1>(AValue))));
    case 2:
      return SetValue(AName, TVariant(std::u16string(std::get<2>(AValue))));
    case 3:
      if (currentAttributes_)
        return currentAttributes_->SetFloat(AName, std::get<3>(AValue), hint_);
      return SetValue(AName, TVariant(std::get<3>(AValue)));
    default:
      return TSettingsStorage::PutValue(AName, AValue);  // no Int64 in XML: raises
  }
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
  for (int32_t i = 0; i < children->GetCount(); ++i) AList.Add(children->GetXMLNode(i)->GetName());
}

namespace {

// The indent of one level in a file's contents: the blanks and tabs in front of the first
// line that starts an element after them; two blanks when no line does.
std::string IndentUnitOf(std::string_view contents) {
  for (size_t at = contents.find('\n'); at != std::string_view::npos;
       at = contents.find('\n', at + 1)) {
    const size_t start = at + 1;
    const size_t end = contents.find_first_not_of(" \t", start);
    if (end != std::string_view::npos && end > start && contents[end] == '<')
      return std::string(contents.substr(start, end - start));
  }
  return "  ";
}

// The line end of a file's contents: CR LF when its first line ends so, else LF.
std::string LineBreakOf(std::string_view contents) {
  const size_t at = contents.find('\n');
  return at != std::string_view::npos && at > 0 && contents[at - 1] == '\r' ? "\r\n" : "\n";
}

// The file's contents now; none when there is no such file.
std::optional<std::string> FileContents(TFileSystem& fileSystem, const std::string& fileName) {
  std::string contents;
  TFileStamp stamp;
  if (!ReadFileContents(fileSystem, fileName, contents, stamp)) return std::nullopt;
  return contents;
}

}  // namespace

void TXMLSettingsStorage::LoadFile() {
  if (fileName_.empty()) return;
  fileUsed_ = true;
  filePrint_.reset();
  std::optional<std::string> contents = FileContents(FileSystem(), fileName_);
  // No file yet (the first start): the medium holds nothing.
  if (!contents) return;
  const uint64_t print = ContentsPrint(*contents);
  indentUnit_ = IndentUnitOf(*contents);
  lineBreak_ = LineBreakOf(*contents);
  try {
    // The library's own document reads the very bytes whose print is kept; another class
    // reads the file its own way.
    auto* own = dynamic_cast<TMyXMLDocument*>(document_.get());
    if (own && typeid(*own) == typeid(TMyXMLDocument))
      LoadXMLDocumentText(*own, std::move(*contents), fileName_, &FileSystem());
    else
      document_->LoadFromFile(fileName_);
  } catch (const EXMLParseError& e) {
    throw EXMLParseError(e.what(), e);
  } catch (const EMyXML& e) {
    throw EMyXML(e.Message() + " (in file '" + fileName_ + "')");
  }
  filePrint_ = print;
  SetCurrent(nullptr);
}

void TXMLSettingsStorage::LockFile(std::optional<TFileLock>& ALock) const {
  if (!fileName_.empty()) ALock.emplace(FileSystem(), fileName_);
}

void TXMLSettingsStorage::SaveFile(const std::optional<TFileLock>& ALock) {
  if (!ALock) return;
  fileUsed_ = true;
  filePrint_.reset();
  // Under the lock the file holds just what was written.
  filePrint_ =
      SaveXMLDocument(*document_, *ALock, indented_ ? indentUnit_ : std::string(), lineBreak_);
}

void TXMLSettingsStorage::CheckNamesForSave(TSettingsGroup* AGroup, bool ASubtree) {
  auto checkGroup = [this](TSettingsGroup* group) {
    // The top group's name names only a root that the storage makes.
    const bool named = group->GetParent() ||
                       (!document_->GetNode() &&
                        (fileName_.empty() || fileUsed_ || !FileSystem().Stamp(fileName_).Exists));
    if (named && !detail::IsReadableName(group->GetName()))
      throw ESettings("The name of group '" + group->GetGroupPath() +
                      "' cannot be written as an XML element name");
  };
  for (TSettingsGroup* g = AGroup->GetParent(); g; g = g->GetParent()) checkGroup(g);
  std::vector<TSettingsGroup*> pending{AGroup};
  // Groups of one class share their descriptor list, whose names need checking once.
  const TPropList* checked = nullptr;
  while (!pending.empty()) {
    TSettingsGroup* group = pending.back();
    pending.pop_back();
    checkGroup(group);
    const TPropList& props = group->GetPropList();
    for (int i = 0; &props != checked && i < props.Count(); ++i)
      if (!detail::IsReadableName(props[i].Name()))
        throw ESettings("The name of setting '" + props[i].Name() + "' in group '" +
                        group->GetGroupPath() + "' cannot be written as an XML attribute name");
    checked = &props;
    if (!ASubtree) continue;
    for (int i = group->GetSubGroupCount(); i-- > 0;) pending.push_back(group->GetSubGroups(i));
  }
}

void TXMLSettingsStorage::ReadFileBeforeSave(const std::optional<TFileLock>& ALock) {
  // A pipe or device holds nothing to read back.
  if (!ALock || ALock->IsStream()) return;
  std::optional<std::string> now = FileContents(FileSystem(), fileName_);
  if (!now || (fileUsed_ && filePrint_ == ContentsPrint(*now))) return;
  now.reset();
  // A document without root takes in the file before the first save, so that saving one
  // group keeps the others stored there; once the file was used, it is taken in again when
  // another process changed it since. Otherwise it is only read to be sure that it parses.
  const bool takeIn = fileUsed_ || !document_->GetNode();
  // The file is read through the storage's own document, whose class decides the text form
  // of files; what the document held is put back unless the file is taken in.
  IPtr<IMyXMLNode> root = document_->GetNode();
  IPtr<IMyXMLDeclaration> declaration = document_->GetDeclaration();
  const std::string version = declaration->GetVersion();
  const bool standAlone = declaration->GetStandAlone();
  IPtr<IMyXMLNode> current = current_;
  auto* own = dynamic_cast<TMyXMLDocument*>(document_.get());
  std::string afterRoot = own ? own->GetAfterRoot() : std::string();
  auto putBack = [&] {
    document_->SetNode(root);
    declaration->SetVersion(version);
    declaration->SetStandAlone(standAlone);
    if (own) own->SetAfterRoot(std::move(afterRoot));
    SetCurrent(current);
  };
  try {
    LoadFile();
  } catch (const EXMLParseError& e) {
    putBack();
    if (HoldsNothing(FileSystem(), fileName_)) return;
    throw ESettings("Cannot save over a file that does not parse: " + e.Message());
  } catch (...) {
    putBack();
    throw;
  }
  if (!takeIn) putBack();
}

void TXMLSettingsStorage::Load(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  TLoadRun run(*this);
  LoadFile();
  if (IPtr<IMyXMLNode> element = FindXMLNode(AGroup, false))
    Read(AGroup, element);
  else
    LoadAbsent(AGroup);
  run.Finish();
}

void TXMLSettingsStorage::LoadAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "load");
  TLoadRun run(*this);
  LoadFile();
  LoadSubtree(AGroup, FindXMLNode(AGroup, false));
  run.Finish();
}

void TXMLSettingsStorage::LoadSubtree(TSettingsGroup* AGroup, const IPtr<IMyXMLNode>& AElement) {
  if (!AElement) {
    ForEachGroup(*AGroup, [this](TSettingsGroup& group) { LoadAbsent(&group); });
    return;
  }
  Read(AGroup, AElement);
  const int count = AGroup->GetSubGroupCount();
  for (int i = 0; i < count; ++i) {
    TSettingsGroup* sub = AGroup->GetSubGroups(i);
    LoadSubtree(sub, ChildNamed(AElement, sub->GetName()));
  }
}

void TXMLSettingsStorage::Save(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "save");
  CheckNamesForSave(AGroup, false);
  std::optional<TFileLock> lock;
  LockFile(lock);
  ReadFileBeforeSave(lock);
  Write(AGroup, FindXMLNode(AGroup, true));
  SaveFile(lock);
}

void TXMLSettingsStorage::SaveAll(TSettingsGroup* AGroup) {
  CheckGroup(AGroup, "save");
  CheckNamesForSave(AGroup, true);
  std::optional<TFileLock> lock;
  LockFile(lock);
  ReadFileBeforeSave(lock);
  SaveSubtree(AGroup, FindXMLNode(AGroup, true));
  SaveFile(lock);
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
  ForgetValues(AGroup);
  if (!AGroup || !AGroup->GetParent()) {
    document_->SetNode(nullptr);
    // What followed the root goes with the file.
    if (auto* own = dynamic_cast<TMyXMLDocument*>(document_.get())) own->SetAfterRoot({});
    if (fileName_.empty()) return;
    fileUsed_ = true;
    try {
      DeleteFileIfExists(TFileLock(FileSystem(), fileName_));
    } catch (const ESharedFolderLink&) {
      throw;
    } catch (const EInOutError&) {
      // A file that cannot be deleted is passed over; a link that is not followed is not
      // such a file, but a name that may be another user's trap.
    }
    return;
  }
  // The element goes from the file as other processes left it, read under the lock.
  std::optional<TFileLock> lock;
  LockFile(lock);
  ReadFileBeforeSave(lock);
  IPtr<IMyXMLNode> parent = FindXMLNode(AGroup->GetParent(), false);
  if (!parent) return;
  parent->GetChildren()->Remove(AGroup->GetName());
  SaveFile(lock);
}

}  // namespace nw
