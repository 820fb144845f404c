// Import and export of registry branches in the text format of Windows registry files
// (.reg): "Windows Registry Editor Version 5.00" and the older "REGEDIT4".
//
//   [HKEY_CURRENT_USER\Software\MyApp]      creates the key (and the keys above it)
//   [-HKEY_CURRENT_USER\Software\Old]       deletes the key with everything below it
//   "Caption"="text"   @="default value"   "Count"=dword:0000002a
//   "Data"=hex:01,02   "Path"=hex(2):...   "List"=hex(7):...   "Big"=hex(b):...
//   "Gone"=-                                deletes the value
//
// In version 5.00 text the data of hex(1), hex(2) and hex(7) values is UTF-16LE; in
// REGEDIT4 text it is 8-bit.
#pragma once

#include <string>
#include <string_view>

#include "nw/platform/Registry.h"

namespace nw {

enum class TRegFileFormat { rfVersion5, rfRegedit4 };

// Applies .reg text to the registry (UTF-8 text, or text with a UTF-8 or UTF-16LE
// byte-order mark). The whole text is parsed first: a syntax error raises
// ERegistryException "Line <n> of the registry text: ..." and changes nothing.
NW_API void ImportRegText(std::string_view text);
// The key `path` below `root` ("\" or empty for the root key itself) and everything below
// it as .reg text, UTF-8 with CRLF line ends. Raises ERegistryException when the key does
// not exist.
NW_API std::string ExportRegText(TRootKey root, std::string_view path,
                                 TRegFileFormat format = TRegFileFormat::rfVersion5);

// The same for files. Version 5.00 files are written in UTF-16LE with a byte-order mark, as
// the Windows registry editor writes them; REGEDIT4 files as 8-bit text. File errors raise
// EInOutError.
NW_API void ImportRegFile(const std::string& fileName);
NW_API void ExportRegFile(const std::string& fileName, TRootKey root, std::string_view path,
                          TRegFileFormat format = TRegFileFormat::rfVersion5);

}  // namespace nw
