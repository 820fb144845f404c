// The settings of a cascade's files as text, without a settings tree: what a tool shows,
// sets and removes of an application's settings, with the locks that LoadAll honours.
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "LockMarkers.h"
#include "nw/MyXML.h"
#include "nw/NwConfigFiles.h"
#include "nw/NwSettingsCascade.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/platform/Ascii.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/IniFiles.h"
#include "nw/platform/Variants.h"
#include "xml/Parser.h"

namespace nw {

namespace {

using detail::TLockMarkers;

constexpr std::string_view kIniMark = "[$i]";

// One value of one file.
struct TFileValue {
  std::string Section;
  std::string Name;
  std::string Text;
  bool Marked = false;  // under a lock mark (Key[$i]) of an INI file
};

// What one file holds: its values in file order and its lock marks.
struct TFileTexts {
  std::vector<TFileValue> Values;
  TLockMarkers Marks;
};

bool IsXmlFile(const TSettingsCascade::TStorageFactory& AFactory, const std::string& AFile) {
  return dynamic_cast<TXMLSettingsStorage*>(AFactory(AFile).get()) != nullptr;
}

std::string Trimmed(std::string_view AText) {
  while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t')) AText.remove_prefix(1);
  while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t')) AText.remove_suffix(1);
  return std::string(AText);
}

// The attributes of the element and of every element below it, in document order, each
// under its element's section ("\\" for ARoot). An explicit stack, so that however deep
// the document nests, the walk cannot run out of call stack.
void CollectXmlValues(const IPtr<IMyXMLNode>& ARoot, std::vector<TFileValue>& AValues) {
  std::vector<std::pair<IPtr<IMyXMLNode>, std::string>> pending{{ARoot, "\\"}};
  while (!pending.empty()) {
    auto [node, section] = std::move(pending.back());
    pending.pop_back();
    IPtr<IMyXMLAttributes> attributes = node->GetAttributes();
    for (int32_t i = 0; i < attributes->GetCount(); ++i) {
      const std::string name = attributes->GetNames(i);
      if (name == detail::kXmlLockAttribute) continue;
      AValues.push_back({section, name, attributes->GetAttributes(TVariant(i)).AsString()});
    }
    IPtr<IMyXMLNodes> children = node->GetChildren();
    for (int32_t i = children->GetCount(); i-- > 0;) {
      IPtr<IMyXMLNode> child = children->GetXMLNode(TVariant(i));
      std::string below = section == "\\" ? child->GetName() : section + "\\" + child->GetName();
      pending.emplace_back(std::move(child), std::move(below));
    }
  }
}

// The values and marks of a file; nothing for a file that does not exist. Raises for a
// file that cannot be read or does not parse.
TFileTexts ReadFileTexts(const std::string& AFile, bool AXml) {
  TFileTexts texts;
  std::string contents;
  TFileStamp stamp;
  if (!ReadFileContents(AFile, contents, stamp)) return texts;
  if (AXml) {
    texts.Marks = detail::ReadXmlLockMarkers(contents, AFile);
    IPtr<IMyXMLDocument> document = NewXMLDocument();
    LoadXMLDocumentText(*document, std::move(contents), AFile);
    if (IPtr<IMyXMLNode> root = document->GetNode()) CollectXmlValues(root, texts.Values);
    return texts;
  }
  texts.Marks = detail::ReadIniLockMarkers(contents);
  TIniDocument document;
  document.Parse(std::move(contents), AFile);
  std::string section;
  document.ReadAll([&](const std::string& name) { section = name; },
                   [&](const std::string& key, const std::string& value) {
                     // "[$i]" on the first line reads as a section of that name, which no
                     // group has.
                     if (section == kIniMark.substr(1, 2)) return;
                     TFileValue entry{section, key, value};
                     if (key.ends_with(kIniMark)) {
                       entry.Name =
                           Trimmed(std::string_view(key).substr(0, key.size() - kIniMark.size()));
                       entry.Marked = true;
                     }
                     texts.Values.push_back(std::move(entry));
                   });
  return texts;
}

bool MarksLock(const TLockMarkers& AMarks, std::string_view ASection, std::string_view AName) {
  if (AMarks.WholeFile) return true;
  for (const std::string& group : AMarks.Groups)
    if (detail::SectionAtOrBelow(ASection, group)) return true;
  for (const TLockMarkers::TSetting& setting : AMarks.Settings)
    if (SameText(setting.Section, ASection) && SameText(setting.Name, AName)) return true;
  return false;
}

// The key of a setting in the merged view: an INI file's sections and names compare
// without regard to letter case, as the INI storage reads them; an XML file's exactly.
std::string ViewKey(std::string_view ASection, std::string_view AName, bool AXml) {
  return AXml ? std::string(ASection) + '\n' + std::string(AName)
              : LowerCaseAscii(ASection) + '\n' + LowerCaseAscii(AName);
}

// "Window\Width", or "Width" for a setting of the top group.
std::string SettingPath(std::string_view ASection, std::string_view AName) {
  if (ASection.empty() || ASection == "\\") return std::string(AName);
  return std::string(ASection) + "\\" + std::string(AName);
}

// Raises ESettings unless every group name of the section can be an XML element's name.
void CheckXmlSection(std::string_view ASection) {
  while (!ASection.empty() && ASection != "\\") {
    const size_t slash = ASection.find('\\');
    const std::string_view name = ASection.substr(0, slash);
    if (!detail::IsReadableName(name))
      throw ESettings("The group name '" + std::string(name) +
                      "' cannot be written as an XML element name");
    ASection = slash == std::string_view::npos ? std::string_view() : ASection.substr(slash + 1);
  }
}

// The element of a section below the root, made with its parents when AMake; else none
// when one is missing.
IPtr<IMyXMLNode> SectionElement(IPtr<IMyXMLNode> ARoot, std::string_view ASection, bool AMake) {
  IPtr<IMyXMLNode> element = std::move(ARoot);
  while (element && !ASection.empty() && ASection != "\\") {
    const size_t slash = ASection.find('\\');
    const std::string name(ASection.substr(0, slash));
    ASection = slash == std::string_view::npos ? std::string_view() : ASection.substr(slash + 1);
    IPtr<IMyXMLNode> child = element->GetChildren()->GetXMLNode(TVariant(name));
    if (!child && AMake) child = element->GetChildren()->NewNode(name);
    element = child;
  }
  return element;
}

}  // namespace

std::string TSettingsCascade::LockingFile(std::string_view ASection, std::string_view AName) const {
  for (const std::string& file : SystemFiles()) {
    try {
      if (MarksLock(ReadFileTexts(file, IsXmlFile(factory_, file)).Marks, ASection, AName))
        return file;
    } catch (const Exception&) {
      // A file that cannot be used locks nothing, as in LoadAll.
    }
  }
  return {};
}

std::vector<TStoredSetting> TSettingsCascade::StoredSettings() {
  loadProblems_.clear();
  std::vector<TStoredSetting> settings;
  std::unordered_map<std::string, size_t> places;
  std::vector<std::pair<std::string, TLockMarkers>> locks;  // of the files read so far
  const bool xml = IsXmlFile(factory_, userFile_);
  // Takes the values of one file: a locked setting keeps what it has; a setting new to the
  // view that a lower file locked stays at the default.
  auto take = [&](const TFileTexts& texts, const TSettingSource& source) {
    // Within one file the value under a lock mark is the one that counts.
    std::unordered_set<std::string> marked;
    for (const TFileValue& value : texts.Values)
      if (value.Marked) marked.insert(ViewKey(value.Section, value.Name, xml));
    for (const TFileValue& value : texts.Values) {
      const std::string key = ViewKey(value.Section, value.Name, xml);
      if (!value.Marked && marked.count(key)) continue;
      auto [place, added] = places.emplace(key, settings.size());
      if (added) {
        TStoredSetting setting{value.Section, value.Name, {}, {}, {}};
        for (const auto& [file, marks] : locks)
          if (MarksLock(marks, value.Section, value.Name)) {
            setting.LockedBy = file;
            break;
          }
        settings.push_back(std::move(setting));
      }
      TStoredSetting& setting = settings[place->second];
      if (setting.Locked()) continue;
      setting.Text = value.Text;
      setting.Source = source;
    }
  };
  for (const std::string& file : SystemFiles()) {
    TFileTexts texts;
    try {
      texts = ReadFileTexts(file, IsXmlFile(factory_, file));
    } catch (const Exception& e) {
      Report(TLoadProblem{"file '" + file + "'", "", "", "", e.Message()});
      continue;
    }
    take(texts, {TSettingSource::skSystemFile, file});
    for (TStoredSetting& setting : settings)
      if (!setting.Locked() && MarksLock(texts.Marks, setting.Section, setting.Name))
        setting.LockedBy = file;
    locks.emplace_back(file, std::move(texts.Marks));
  }
  TFileTexts user = ReadFileTexts(userFile_, xml);
  std::erase_if(user.Values, [](const TFileValue& value) { return value.Marked; });
  take(user, {TSettingSource::skUserFile, userFile_});
  return settings;
}

void TSettingsCascade::SetUserText(std::string_view ASection, std::string_view AName,
                                   std::string_view AText) {
  const std::string path = SettingPath(ASection, AName);
  if (const std::string lock = LockingFile(ASection, AName); !lock.empty())
    throw ESettings("The setting " + path + " is locked by the system-wide file '" + lock + "'");
  const bool xml = IsXmlFile(factory_, userFile_);
  // No setting's name holds a lock mark or an XML name's forbidden characters.
  if (AName.empty() || AName.find_first_of("[]=\\") != std::string_view::npos ||
      (xml && (!detail::IsReadableName(AName) || AName.find('-') != std::string_view::npos)))
    throw ESettings("'" + std::string(AName) + "' cannot be the name of a setting in file '" +
                    userFile_ + "'");
  if (xml) CheckXmlSection(ASection);
  CreateFileFolder(userFile_);
  if (!xml) {
    TIniFile(userFile_).WriteString(ASection, AName, AText);
    return;
  }
  TFileLock lock(userFile_);
  IPtr<IMyXMLDocument> document = NewXMLDocument();
  std::string contents;
  TFileStamp stamp;
  if (ReadFileContents(userFile_, contents, stamp))
    LoadXMLDocumentText(*document, std::move(contents), userFile_);
  if (!document->GetNode()) {
    // The storage reads any root; a new one takes the application's name where it can.
    const std::string name = detail::IsReadableName(application_) ? application_ : "Settings";
    document->SetNode(IPtr<IMyXMLNode>(new TMyXMLNode(name, nullptr)));
  }
  SectionElement(document->GetNode(), ASection, true)
      ->GetAttributes()
      ->SetAttributes(TVariant(std::string(AName)), TVariant(std::string(AText)));
  SaveXMLDocument(*document, lock);
}

bool TSettingsCascade::RemoveUserText(std::string_view ASection, std::string_view AName) {
  if (const std::string lock = LockingFile(ASection, AName); !lock.empty())
    throw ESettings("The setting " + SettingPath(ASection, AName) +
                    " is locked by the system-wide file '" + lock + "'");
  if (!GetFileStamp(userFile_).Exists) return false;
  if (!IsXmlFile(factory_, userFile_)) {
    TIniFile file(userFile_);
    bool removed = false;
    file.Update([&] {
      file.LockForUpdate();
      if (!file.ValueExists(ASection, AName)) return;
      file.DeleteKey(ASection, AName);
      file.EraseSectionIfEmpty(ASection);
      removed = true;
    });
    return removed;
  }
  TFileLock lock(userFile_);
  IPtr<IMyXMLDocument> document = NewXMLDocument();
  std::string contents;
  TFileStamp stamp;
  if (!ReadFileContents(userFile_, contents, stamp)) return false;
  LoadXMLDocumentText(*document, std::move(contents), userFile_);
  IPtr<IMyXMLNode> element = SectionElement(document->GetNode(), ASection, false);
  if (!element) return false;
  IPtr<IMyXMLAttributes> attributes = element->GetAttributes();
  const int32_t at = attributes->IndexOfName(AName);
  if (at < 0) return false;
  attributes->Remove(TVariant(at));
  SaveXMLDocument(*document, lock);
  return true;
}

}  // namespace nw
