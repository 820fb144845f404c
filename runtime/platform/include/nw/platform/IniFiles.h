// INI files: sections of Key=Value lines.
//
// Section and key names compare without regard to ASCII letter case and are trimmed of
// surrounding blanks; sections and keys keep their file order; comment lines (";" or "#")
// and blank lines stay where they stand when the file is rewritten. A rewrite changes no
// byte of a line it was not asked to change: each line keeps its own line end (CR LF, LF
// or CR, all read alike; new lines take the file's first one), and a file that ended
// without a line break still does. A section header that occurs again starts a later
// block of the same section, which stays where it stands; reads and writes take the first
// occurrence of a key, new keys go into the first block, and deleting a key deletes every
// line of it. Files are UTF-8 (with or without a byte-order mark) or, after their
// byte-order mark, UTF-16 little- or big-endian, and are written back in the encoding they
// came in. A value that begins or
// ends with a blank, or begins and ends with the same quote character, is written between
// double quotes; reading removes one pair of matching surrounding quotes, so every value
// that can be written reads back exactly. What cannot be stored (a line break in a name or
// value, "=" in a key, a key beginning with "[", ";" or "#", "]" in a section name) raises
// EIniFileException and changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "nw/platform/Classes.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/SysUtils.h"

namespace nw {

// A section, key or value that cannot be stored in an INI file; the message names the
// file, the section and the key.
NW_DECLARE_EXCEPTION(EIniFileException, Exception)

// The text of one INI file held in memory: parsed from text, queried and changed, and
// turned back into text with every line that was not changed as it stood. Lookups
// remember where they found the last key, so even the const calls must not run on two
// threads at once.
class NW_API TIniDocument {
 public:
  TIniDocument();
  ~TIniDocument();
  TIniDocument(TIniDocument&&) noexcept;
  TIniDocument& operator=(TIniDocument&&) noexcept;

  // Replaces the contents with the parse of `text`, the bytes of a file, which the
  // document keeps as its text (lines are places in it, not copies). Lines that are
  // neither a section header nor a Key=Value line inside a section are kept as they are.
  // Raises EIniFileException (naming `fileName`) for text that begins with a UTF-16
  // byte-order mark but is no valid UTF-16, and for text of 4 GiB or more; the document
  // is empty then.
  void Parse(std::string text, std::string_view fileName = {});
  std::string Text() const;
  void Clear();

  // The value of the key, or nothing when the section or the key is missing. The text is
  // valid until the next change of the document.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
  // Sets the value, adding the section (at the end) and the key (after the section's last
  // key) as needed. Returns false when the key already held exactly this value.
  // REQUIRES: the names and the value passed the checks of CheckWrite.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes the key; returns whether there was one.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes every one of the keys in one pass over the section, however many there are;
  // returns whether any was there.
  bool DeleteKeys(std::string_view section, const std::vector<std::string>& keys);
  // Removes the section with all its lines; returns whether there was one.
  bool EraseSection(std::string_view section);
  // Removes the section when nothing but blank lines is left in it (no key, no comment,
  // no other line); returns whether it was removed.
  bool EraseSectionIfEmpty(std::string_view section);
  // Clears `list` and adds the key names of the section, or the section names, in file
  // order (first spelling where a name occurs twice).
  void ReadSection(std::string_view section, TStrings& list) const;
  void ReadSections(TStrings& list) const;
  // The whole document in one pass, without a lookup per name: `section(name)` for each
  // section as ReadSections lists them, each followed by `value(key, value)` for its keys
  // as ReadSection lists them, with the values Find gives. With `comment`, a key that has
  // comment lines directly above it (no blank line between) gets `comment(text)` just
  // before its `value`: the lines' texts after their ";" or "#" and one blank, joined by
  // "\n".
  void ReadAll(const std::function<void(const std::string&)>& section,
               const std::function<void(const std::string&, const std::string&)>& value,
               const std::function<void(const std::string&)>& comment = {}) const;

  // Raises EIniFileException (naming `fileName`, the section and the key) when the section,
  // the key or the value cannot be stored. Names are checked after trimming.
  static void CheckWrite(std::string_view fileName, std::string_view section, std::string_view key,
                         std::string_view value);
  // Raises EIniFileException when this document cannot hold the names and the value in its
  // encoding: a UTF-16 file takes only valid UTF-8 text, which it holds without loss.
  void CheckEncodable(std::string_view fileName, std::string_view section, std::string_view key,
                      std::string_view value) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The platform's INI file facility, bound to one file by name.
//
// Every read sees the file as it is on disk (it is parsed again only when it changed), and
// reading never creates a file; a missing or unreadable file reads as empty, and one that
// holds more than the read limit (ReadLimit, FileUtils.h) raises EReadLimit. Every write is
// in the file when the call returns: under an exclusive cross-process lock the file is
// read afresh, changed and replaced atomically (see ReplaceFileContents), so writers in
// several processes lose none of each other's writes. A write that changes nothing leaves
// the file untouched.
//
// BeginUpdate / EndUpdate (or Update) group many calls: the file is checked once at the
// start, locked at the first write, and written once when the outermost group ends.
// One thread at a time may use an object.
//
// The file is read and written through the file system the object was given, shared with
// whoever else holds it; with none, through the current one (FileSystem.h).
class NW_API TIniFile : public TObject {
  NW_EXPORTED_CLASS(TIniFile)
  // Keeps the name and the file system; the file is not touched.
  explicit TIniFile(std::string fileName, std::shared_ptr<TFileSystem> fileSystem = nullptr);
  ~TIniFile() override;

  const std::string& FileName() const noexcept { return fileName_; }

  // The value text of the key, read in place, or nothing when the key is missing. Valid
  // until the next call on this object.
  std::optional<std::string_view> FindValue(std::string_view section, std::string_view key);
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue);
  // Whether the section holds the key.
  bool ValueExists(std::string_view section, std::string_view key);
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // The value as a 32-bit integer (decimal, or hexadecimal after "$" or "0x"); the default
  // when the key is missing or its value is no such integer.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  // The value read as float text in the user's locale; the default when missing or no number.
  double ReadFloat(std::string_view section, std::string_view key, double defaultValue);
  // Writes FloatToStr of the value: the shortest text that reads back to the same double.
  void WriteFloat(std::string_view section, std::string_view key, double value);
  // Clears `list`, then adds the key names of the section in file order.
  void ReadSection(std::string_view section, TStrings& list);
  // Clears `list`, then adds every section name of the file in file order.
  void ReadSections(TStrings& list);
  // TIniDocument::ReadAll of the file.
  void ReadAll(const std::function<void(const std::string&)>& section,
               const std::function<void(const std::string&, const std::string&)>& value,
               const std::function<void(const std::string&)>& comment = {});
  void EraseSection(std::string_view section);
  // TIniDocument::EraseSectionIfEmpty of the file: a section without keys or comments goes.
  void EraseSectionIfEmpty(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);
  // TIniDocument::DeleteKeys as one write.
  void DeleteKeys(std::string_view section, const std::vector<std::string>& keys);
  // Deletes the file itself, as a write under the lock; a missing file is no error, other
  // failures raise EInOutError. Writes after it in the same update group make a new file.
  void EraseFile();

  // Groups calls until the matching EndUpdate. Groups nest; the outermost EndUpdate writes
  // the changes (raising EInOutError when that fails) and releases the lock.
  void BeginUpdate();
  void EndUpdate();
  // Takes the lock now and reads the file afresh under it, so that the reads of this update
  // group see the file as other processes left it, and nothing can change it before the
  // group's writes are in. REQUIRES: inside an update group.
  void LockForUpdate();
  // Runs `body` inside BeginUpdate / EndUpdate. When `body` raises, what it wrote so far
  // is still written, as separate calls would have been, and its exception passes on.
  template <class Body>
  void Update(Body&& body) {
    BeginUpdate();
    try {
      body();
    } catch (...) {
      EndUpdateAfterFailure();
      throw;
    }
    EndUpdate();
  }

 private:
  // Reads the file again when it changed since it was last read.
  void Refresh();
  // Takes the lock and reads the file afresh, unless this update group holds it already.
  void PrepareWrite();
  // Applies `change` (which returns whether it changed the document) as one write.
  template <class Change>
  void ApplyWrite(Change&& change);
  // True when there is no file and no open write, so a removal has nothing to do and
  // must not take the lock (which creates a lock file on Windows).
  bool NothingToRemove();
  void Flush();
  void ReleaseLock() noexcept;
  void EndUpdateAfterFailure() noexcept;

  // The file system that reads and writes go through.
  TFileSystem& FileSystem() const { return FileSystemOf(fileSystem_); }

  std::string fileName_;
  std::shared_ptr<TFileSystem> fileSystem_;
  TIniDocument document_;
  TFileStamp stamp_;
  // ContentsPrint of the file as last read or written; none until a read needs it.
  std::optional<uint64_t> print_;
  bool loaded_ = false;
  int updateDepth_ = 0;
  bool checkedInUpdate_ = false;
  bool dirty_ = false;
  bool fileErased_ = false;
  std::unique_ptr<TFileLock> lock_;
};

}  // namespace nw
