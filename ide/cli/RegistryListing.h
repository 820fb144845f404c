// Registry keys named by text (HKEY_CURRENT_USER\Software\Demo) and a readable listing of
// a registry branch, for the nwsettings reg commands.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "nw/platform/Registry.h"

namespace nw::cli {

// A key named by a root key and a path below it ("\" for the root key itself).
struct TRegKeyText {
  TRootKey RootKey = HKEY_CURRENT_USER;
  // The root key's full name, also when the text abbreviates it.
  std::string RootName;
  std::string Path;
};

// Splits "ROOT\path" (or a bare "ROOT") at its first "\"; a last "\" of the path is dropped.
// The root key must be one of the HKEY_... names exactly or HKCR, HKCU, HKLM, HKU, HKCC;
// otherwise raises Exception naming the text and the accepted root keys.
TRegKeyText ParseRegKeyText(std::string_view text);

// Writes the key's full name, then its values ("Name = REG_SZ "text"", the unnamed
// default value as "(Default)") and its sub-keys ("Name\") with their contents, two
// blanks deeper per level. Only reads. Raises Exception when the key does not exist.
void WriteRegistryListing(const TRegKeyText& key, std::ostream& out);

// One value's type and data as a short text: REG_SZ "text", REG_DWORD 42, REG_BINARY 01 ff.
std::string DescribeRegValue(const TRegValue& value);

}  // namespace nw::cli
