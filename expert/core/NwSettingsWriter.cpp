#include "NwSettingsWriter.h"

#include <unordered_map>

#include "NwSettingsCodeWriter.h"
#include "NwSettingsCppWriter.h"
#include "nw/Contnrs.h"
#include "nw/platform/SysUtils.h"

namespace nw {

std::string TSettingsWriter::Text() const {
  std::string text;
  for (int i = 0; i < lines_.Count(); ++i) {
    text += lines_[i];
    text += lineEnd_;
  }
  return text;
}

void TSettingsWriter::RequireStructure() const {
  if (generator_ == nullptr || generator_->Structure()->GroupType() == nullptr)
    throw ESettingsCodeWriter("There is no settings structure to write: build it first");
}

void TSettingsWriter::CheckStructure() const {
  RequireStructure();
  const std::vector<TStructureProblem> problems = StructureProblems();
  if (problems.empty()) return;
  std::string message = RefusalHeading();
  for (size_t i = 0; i < problems.size(); ++i) message += (i ? "; " : "") + problems[i].Text;
  throw ESettingsCodeWriter(message);
}

std::vector<TStructureProblem> TSettingsWriter::SharedPathProblems(
    const std::vector<TGroupType*>& types,
    const std::function<std::string(const TGroupType&)>& typeName) const {
  const bool exact = generator_->StorageSource().Kind == TStorageKind::skXml;
  std::vector<TStructureProblem> problems;
  for (const TGroupType* type : types) {
    // Each stored name, to the first link that has it and whether it was reported.
    std::unordered_map<std::string, std::pair<const TGroupLink*, bool>> first;
    const TGroupLinks& links = type->GroupLinks();
    for (int i = 0; i < links.Count(); ++i) {
      const TGroupLink* link = links.GetElems(i);
      auto [found, added] =
          first.try_emplace(exact ? link->Path() : LowerCaseAscii(link->Path()), link, false);
      if (added || found->second.second) continue;
      found->second.second = true;
      const std::string where = " in " + typeName(*type);
      problems.push_back(
          {link, exact ? "the element '" + link->Path() + "' stands more than once" + where +
                             ": the storage reaches only the last element of a name, so the "
                             "others would load its values and their changes would be lost"
                       : "the groups '" + found->second.first->Path() + "' and '" + link->Path() +
                             "'" + where + " are one group to the storage: rename or remove one"});
    }
  }
  return problems;
}

std::unique_ptr<TSettingsWriter> NewSettingsWriter(TUnitLanguage language) {
  if (language == TUnitLanguage::ulCpp) return std::make_unique<TSettingsCppWriter>();
  return std::make_unique<TSettingsCodeWriter>();
}

std::string TSettingsWriter::BaseName() const {
  return ChangeFileExt(ExtractFileName(fileName_), "");
}

void TSettingsWriter::WriteIndented(std::string_view text, std::string_view indentUnit,
                                    int indent) {
  if (text.empty()) {
    lines_.Add("");
    return;
  }
  lines_.Add(DupeString(indentUnit, indent) + std::string(text));
}

std::string FillBlock(std::string_view block,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string text;
  for (size_t i = 0; i < block.size(); ++i) {
    const char c = block[i];
    const size_t end = c == '@' ? block.find('@', i + 1) : std::string_view::npos;
    if (end == std::string_view::npos) {
      text += c;
      continue;
    }
    const std::string_view name = block.substr(i + 1, end - i - 1);
    bool known = false;
    for (const auto& [key, value] : values)
      if (key == name) {
        text += value;
        known = true;
        break;
      }
    if (!known) throw Exception("The code block names no value @" + std::string(name) + "@");
    i = end;
  }
  return text;
}

void TSettingsWriter::WriteBlock(
    std::string_view block,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  const std::string text = FillBlock(block, values);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines_.Add(text.substr(start, end - start));
  if (start < text.size()) lines_.Add(text.substr(start));
}

}  // namespace nw
