/*
 * Turns a command's language and file name into unit text. The language picks the default name,
 * whether the name is checked, and the writer that runs over the structure already built in the
 * reader.
 */
#include "UnitText.h"

#include "CliArgs.h"
#include "NwSettingsCodeWriter.h"
#include "NwSettingsCppWriter.h"
#include "StructureTree.h"
#include "nw/platform/SysUtils.h"

namespace nw::cli {

TUnitLanguage ParseUnitLanguage(std::string_view text) {
  if (text == "pascal") return TUnitLanguage::ulPascal;
  if (text == "cpp") return TUnitLanguage::ulCpp;
  throw EUsage("unknown language " + Printable(text) + ": give pascal or cpp");
}

std::string DefaultUnitFile(TUnitLanguage language) {
  return language == TUnitLanguage::ulCpp ? "Unit1.h" : "Unit1.pas";
}

void CheckUnitFile(TUnitLanguage language, const std::string& unitFile, std::string_view option) {
  if (language != TUnitLanguage::ulPascal) return;
  // Only the last extension goes: src/My.Settings.pas gives My.Settings.
  const std::string unitName = ChangeFileExt(ExtractFileName(unitFile), "");
  bool valid = !unitName.empty();
  // Tests each part between dots. My.Settings (11 characters) gives 0 to 2 and 3 to 11, then start
  // is 12 and the loop ends. With <=, the empty part after a trailing dot is tested too.
  for (size_t start = 0; valid && start <= unitName.size();) {
    size_t dot = unitName.find('.', start);
    if (dot == std::string::npos) dot = unitName.size();
    const std::string_view part = std::string_view(unitName).substr(start, dot - start);
    valid = IsPascalIdentifier(part) && !IsPascalReservedWord(part);
    start = dot + 1;
  }
  if (!valid)
    throw EUsage("the unit name \"" + Printable(unitName) + "\" taken from " + std::string(option) +
                 " " + Printable(unitFile) + " is no identifier");
}

std::string GenerateUnitText(TStructureGenerator& reader, TUnitLanguage language,
                             const std::string& unitFile, const TUnitChoices& choices) {
  // Each writer takes only its own choices: PascalDefaults has no effect here, StoragePath and
  // Cascade none below.
  if (language == TUnitLanguage::ulCpp) {
    TSettingsCppWriter writer;
    writer.SetGenerator(&reader);
    writer.SetFileName(unitFile);
    writer.SetStoragePath(choices.StoragePath);
    writer.SetCascade(choices.Cascade);
    writer.Generate();
    return writer.Text();
  }
  TSettingsCodeWriter writer;
  writer.SetGenerator(&reader);
  writer.SetFileName(unitFile);
  writer.SetAssignDefaults(choices.PascalDefaults);
  writer.Generate();
  return writer.Text();
}

}  // namespace nw::cli
