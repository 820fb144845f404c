// The text of a generated settings unit in the language a command asks for: the Object
// Pascal unit or the C++ header, both from the same built structure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "NwSettingsWriter.h"

namespace nw::cli {

// "pascal" or "cpp"; raises EUsage for any other text.
TUnitLanguage ParseUnitLanguage(std::string_view text);

// The file name a unit gets when the command names none: Unit1.pas or Unit1.h.
std::string DefaultUnitFile(TUnitLanguage language);

// Raises EUsage when the Object Pascal unit name taken from `unitFile` (its name without
// directory and extension) is not an identifier, or dotted identifiers as in My.Settings;
// a reserved word (begin.pas) is none. `option` is the option that named the file.
// A C++ header needs no check: its namespace is made an identifier by the writer.
void CheckUnitFile(TUnitLanguage language, const std::string& unitFile,
                   std::string_view option = "--unit");

// What a command may choose about the unit besides its language and name.
struct TUnitChoices {
  // C++: the fixed file of a storage on a file; unset, the user's configuration file.
  std::optional<std::string> StoragePath;
  // Object Pascal: the constructors assign the source's values.
  bool PascalDefaults = false;
  // C++: the header loads and saves through a TSettingsCascade of the user's file.
  bool Cascade = false;
};

// The unit of the structure that `reader` has built, named after `unitFile`: Object Pascal
// with CR LF line ends, or C++ with LF. Writer refusals pass through as exceptions.
std::string GenerateUnitText(TStructureGenerator& reader, TUnitLanguage language,
                             const std::string& unitFile, const TUnitChoices& choices = {});

}  // namespace nw::cli
