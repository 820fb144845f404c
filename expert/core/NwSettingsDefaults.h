// The source's value of a setting as a default in generated code: the text a source held
// (TSetting::SourceValue) read as the setting's type, then written as a literal of C++ or
// Object Pascal. A value that does not read as the type gives no literal and the reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "NwExpertCoreExport.h"
#include "NwSettingsStructure.h"

namespace nw {

// A literal for a default, or the reason there is none.
struct TDefaultLiteral {
  // The literal, ready to stand as a member's initialiser or on the right of ":=".
  std::optional<std::string> Literal;
  // Without a literal: why the source's value gives none ("is no Integer" ...); empty
  // when the setting has no source value at all.
  std::string Reason;
};

// `text` read as `type` (integers and Enum ordinals in the runtime's integer syntax
// within the type's range, Double with "." or "," as separator and finite, Char as its
// code 0 to 255 (as the storages keep it), Boolean as 0, 1, True or False in any letter case) and
// written as a C++ literal for the member type the C++ writer declares: strings through
// CppStringLiteral, wide strings as u"" literals of their UTF-16 units, doubles in the shortest
// text that reads back to the same number.
NW_EXPERT_CORE_API TDefaultLiteral CppDefaultLiteral(TPropType type, std::string_view text);

// The same for Object Pascal: strings through PascalStringLiteral, wide strings with each
// character beyond ASCII as a WideChar code, Booleans as True / False.
NW_EXPERT_CORE_API TDefaultLiteral PascalDefaultLiteral(TPropType type, std::string_view text);

// The default of `setting` in that language: its source value as a literal, or none with
// the reason (empty when the setting has no source value).
NW_EXPERT_CORE_API TDefaultLiteral CppDefaultOf(const TSetting& setting);
NW_EXPERT_CORE_API TDefaultLiteral PascalDefaultOf(const TSetting& setting);

}  // namespace nw
