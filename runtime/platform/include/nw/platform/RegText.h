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

#include <memory>
#include <string>
#include <string_view>

#include "nw/platform/FileSystem.h"
#include "nw/platform/Registry.h"

namespace nw {

enum class TRegFileFormat { rfVersion5, rfRegedit4 };

// .reg text that cannot be imported. The message is "Line <n> of the registry text:
// <detail>"; the place comes with it for tools that print it their own way: the line
// (counted from 1), the column (0: the line as a whole) and the file the text came from
// (empty for text given directly).
class NW_API ERegTextError : public ERegistryException {
  NW_EXPORTED_CLASS(ERegTextError)
  ERegTextError(size_t line, std::string detail, std::string fileName = {});

  size_t Line() const noexcept { return line_; }
  size_t Column() const noexcept { return 0; }
  const std::string& FileName() const noexcept { return fileName_; }
  // The message without its "Line <n> of the registry text: " prefix.
  const std::string& Detail() const noexcept { return detail_; }

 private:
  size_t line_;
  std::string detail_;
  std::string fileName_;
};

// Applies .reg text to the registry (UTF-8 text, or text with a UTF-8 or UTF-16LE
// byte-order mark). The whole text is checked first: a syntax error, a key path or value
// name beyond the registry's limits (Registry.h), or the deletion of a root key raises
// ERegTextError "Line <n> of the registry text: ..." and changes nothing. The changes
// are then applied as one transaction of the store (TRegistry::InOneTransaction); a
// failure on the way also names the line of the change it met.
NW_API void ImportRegText(std::string_view text);
// The key `path` below `root` ("\" or empty for the root key itself) and everything below
// it as .reg text, UTF-8 with CRLF line ends. Raises ERegistryException when the key does
// not exist, and "Cannot export the registry key '<key>': ..." for what the text cannot
// carry so that it reads back: a line break in a key or value name, or, in version 5.00,
// text data written as UTF-16 (hex(1), hex(2), hex(7)) that is no UTF-8.
NW_API std::string ExportRegText(TRootKey root, std::string_view path,
                                 TRegFileFormat format = TRegFileFormat::rfVersion5);

// The same for files. Version 5.00 files are written in UTF-16LE with a byte-order mark, as
// the Windows registry editor writes them, so every name and text in them must be UTF-8
// (else ERegistryException and no file is written); REGEDIT4 files as 8-bit text. File
// errors raise EInOutError; an ERegTextError of the import names the file. The file is
// read or written through `fileSystem`, or the current one when it is null.
NW_API void ImportRegFile(const std::string& fileName,
                          const std::shared_ptr<TFileSystem>& fileSystem = nullptr);
NW_API void ExportRegFile(const std::string& fileName, TRootKey root, std::string_view path,
                          TRegFileFormat format = TRegFileFormat::rfVersion5,
                          const std::shared_ptr<TFileSystem>& fileSystem = nullptr);

}  // namespace nw
