// .reg text: a parser that turns the text into a list of registry changes before applying
// any, and a writer that walks a key through TRegistry.
#include "nw/platform/RegText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <vector>

#include "nw/platform/FileUtils.h"

namespace nw {

namespace {

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRegedit4Header = "REGEDIT4";

[[noreturn]] void RaiseAt(size_t line, const std::string& message) {
  throw ERegTextError(line, message);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hexadecimal number of 1 to `maxDigits` digits that is all of `text`, or -1.
int64_t ParseHex(std::string_view text, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return -1;
  int64_t value = 0;
  for (char c : text) {
    int digit = HexValue(c);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

std::string Utf16LeBytes(std::string_view utf8) {
  std::string bytes;
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    bytes += char(unit & 0xFF);
    bytes += char(unit >> 8);
  }
  return bytes;
}

std::string FromUtf16LeBytes(std::string_view bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
  return Utf16ToUtf8(units);
}

// The whole text as UTF-8, whatever byte-order mark it starts with.
std::string DecodeText(std::string_view text) {
  if (text.size() >= 2 && uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE)
    return FromUtf16LeBytes(text.substr(2));
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::string(text.substr(3));
  return std::string(text);
}

// The lines of `text`, as views into it.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == text.npos ? text.npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.npos) break;
    start = end + 1;
  }
  return lines;
}

// The key names of a path below a root key ("\\A\\B", "\\" for the root key itself), split
// as TRegistry resolves a path that begins with "\\".
std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) return names;
  for (size_t start = 0;;) {
    size_t end = path.find('\\', start);
    names.emplace_back(path.substr(start, end == path.npos ? path.npos : end - start));
    if (end == path.npos) return names;
    start = end + 1;
  }
}

// One change that a line of .reg text asks for.
struct TRegChange {
  enum TKind { ckOpenKey, ckDeleteKey, ckWriteValue, ckDeleteValue } Kind = ckOpenKey;
  size_t Line = 0;  // where the text asks for it
  TRootKey Root = 0;
  std::string Path;  // below the root key, beginning with "\"
  std::string Name;
  TRegValue Value;
};

// Parses one .reg text into the changes it describes, checking every key path and value
// name against the registry's limits, so that applying the changes meets no bad name.
// Owns the decoded copy of its input.
class TRegTextParser {
 public:
  explicit TRegTextParser(std::string_view text)
      : text_(DecodeText(text)), lines_(SplitLines(text_)) {}

  std::vector<TRegChange> Parse() {
    ReadHeader();
    while (next_ < lines_.size()) {
      size_t lineNumber = next_ + 1;
      std::string_view line = TrimBlanks(lines_[next_++]);
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') {
        ParseKey(lineNumber, line);
      } else if (line.front() == '"' || line.front() == '@') {
        ParseValue(lineNumber, line);
      } else {
        RaiseAt(lineNumber, "expected a [key] or a \"name\"=value line");
      }
    }
    return std::move(changes_);
  }

 private:
  void ReadHeader() {
    while (next_ < lines_.size() && TrimBlanks(lines_[next_]).empty()) ++next_;
    std::string_view header = next_ < lines_.size() ? TrimBlanks(lines_[next_]) : "";
    if (header == kVersion5Header) {
      unicode_ = true;
    } else if (header == kRegedit4Header) {
      unicode_ = false;
    } else {
      RaiseAt(std::min(next_, lines_.size() - 1) + 1,
              "a registry text begins with \"" + std::string(kVersion5Header) + "\" or \"" +
                  std::string(kRegedit4Header) + "\"");
    }
    ++next_;
  }

  void ParseKey(size_t lineNumber, std::string_view line) {
    if (line.back() != ']') RaiseAt(lineNumber, "a key line ends with ]");
    std::string_view key = line.substr(1, line.size() - 2);
    TRegChange change;
    if (!key.empty() && key.front() == '-') {
      change.Kind = TRegChange::ckDeleteKey;
      key.remove_prefix(1);
    }
    const std::string_view rootName = key.substr(0, key.find('\\'));
    std::optional<TRegKeyName> parsed = ParseRegKeyName(key, TKeyTextKind::ktRegFile);
    if (!parsed) RaiseAt(lineNumber, "unknown root key '" + std::string(rootName) + "'");
    change.Root = parsed->RootKey;
    change.Path = parsed->Path.empty() ? "\\" : std::string(parsed->Path);
    change.Line = lineNumber;
    std::vector<std::string> names = SplitKeyPath(change.Path);
    if (names.empty() && change.Kind == TRegChange::ckDeleteKey)
      RaiseAt(lineNumber, "the root key '" + std::string(rootName) + "' cannot be deleted");
    if (std::string problem = RegKeyPathProblem(names); !problem.empty())
      RaiseAt(lineNumber, problem);
    keyOpen_ = change.Kind == TRegChange::ckOpenKey;
    changes_.push_back(std::move(change));
  }

  void ParseValue(size_t lineNumber, std::string_view line) {
    if (!keyOpen_) RaiseAt(lineNumber, "a value must follow the [key] it belongs to");
    TRegChange change;
    change.Kind = TRegChange::ckWriteValue;
    change.Line = lineNumber;
    size_t pos = 1;
    if (line.front() == '"') change.Name = ReadQuoted(lineNumber, line, pos);
    if (std::string problem = RegValueNameProblem(change.Name); !problem.empty())
      RaiseAt(lineNumber, problem);
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '=') RaiseAt(lineNumber, "expected = after the name");
    std::string_view data = TrimBlanks(line.substr(pos + 1));
    if (data == "-") {
      change.Kind = TRegChange::ckDeleteValue;
    } else if (!data.empty() && data.front() == '"') {
      size_t end = 1;
      change.Value = {TRegValueType::rtSz, ReadQuoted(lineNumber, data, end)};
      if (!TrimBlanks(data.substr(end)).empty()) RaiseAt(lineNumber, "text after the closing \"");
      // Like text in hex form, the store keeps it without terminating NULs.
      std::string& text = change.Value.Data;
      while (!text.empty() && text.back() == '\0') text.pop_back();
    } else if (data.substr(0, 6) == "dword:") {
      int64_t number = ParseHex(TrimBlanks(data.substr(6)), 8);
      if (number < 0) RaiseAt(lineNumber, "dword: takes up to 8 hexadecimal digits");
      std::string bytes(4, '\0');
      for (int i = 0; i < 4; ++i) bytes[i] = char((uint64_t(number) >> (8 * i)) & 0xFF);
      change.Value = {TRegValueType::rtDword, bytes};
    } else if (data.substr(0, 3) == "hex") {
      change.Value = ParseHexValue(lineNumber, data.substr(3));
    } else {
      RaiseAt(lineNumber, "unknown value data '" + std::string(data) + "'");
    }
    changes_.push_back(std::move(change));
  }

  // Reads a quoted text from just after its opening quote; `pos` ends after the closing one.
  static std::string ReadQuoted(size_t lineNumber, std::string_view line, size_t& pos) {
    std::string text;
    while (pos < line.size() && line[pos] != '"') {
      if (line[pos] == '\\' && pos + 1 < line.size() &&
          (line[pos + 1] == '\\' || line[pos + 1] == '"'))
        ++pos;
      text += line[pos++];
    }
    if (pos >= line.size()) RaiseAt(lineNumber, "a quoted text is not closed");
    ++pos;
    return text;
  }

  // `rest` follows "hex": either ":" or "(<type>):", then bytes, continued on the next
  // lines while a line ends with "\". Each line's bytes are read as it comes, so the time
  // grows with the length of the data, however many lines it takes.
  TRegValue ParseHexValue(size_t lineNumber, std::string_view rest) {
    TRegValue value;
    value.Type = TRegValueType::rtBinary;
    if (!rest.empty() && rest.front() == '(') {
      size_t close = rest.find(')');
      int64_t type = close == rest.npos ? -1 : ParseHex(rest.substr(1, close - 1), 8);
      if (type < 0) RaiseAt(lineNumber, "hex( takes a hexadecimal type number and )");
      value.Type = TRegValueType(uint32_t(type));
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') RaiseAt(lineNumber, "expected : after hex");
    rest.remove_prefix(1);
    std::string bytes;
    std::string carried;  // the last item of a continued line, which the next line goes on
    for (size_t at = lineNumber;;) {
      std::string_view part = TrimBlanks(rest);
      const bool continued = !part.empty() && part.back() == '\\';
      if (continued) part.remove_suffix(1);
      AppendHexBytes(at, part, continued, carried, bytes);
      if (!continued) break;
      if (next_ >= lines_.size()) RaiseAt(at, "the hex data goes on past the end");
      at = next_ + 1;
      rest = TrimBlanks(lines_[next_++]);
    }
    value.Data = TextDataFromFile(lineNumber, value.Type, bytes);
    return value;
  }

  // Appends the bytes of the comma-separated items of one line to `bytes`. The text after
  // a continued line's last comma is carried over and joined to the next line's first item.
  static void AppendHexBytes(size_t lineNumber, std::string_view items, bool continued,
                             std::string& carried, std::string& bytes) {
    for (size_t start = 0;;) {
      size_t comma = items.find(',', start);
      std::string_view item = items.substr(start, comma == items.npos ? items.npos : comma - start);
      if (comma == items.npos && continued) {
        carried += item;
        return;
      }
      std::string joined;
      if (!carried.empty()) {
        joined = std::exchange(carried, {}) + std::string(item);
        item = joined;
      }
      std::string_view digits = TrimBlanks(item);
      if (!digits.empty()) {
        int64_t byte = ParseHex(digits, 2);
        if (byte < 0) RaiseAt(lineNumber, "'" + std::string(digits) + "' is no hexadecimal byte");
        bytes += char(byte);
      }
      if (comma == items.npos) return;
      start = comma + 1;
    }
  }

  // Text types keep 8-bit text without terminators inside the store.
  std::string TextDataFromFile(size_t lineNumber, TRegValueType type, std::string bytes) const {
    if (type != TRegValueType::rtSz && type != TRegValueType::rtExpandSz &&
        type != TRegValueType::rtMultiSz)
      return bytes;
    if (unicode_) {
      if (bytes.size() % 2 != 0) RaiseAt(lineNumber, "UTF-16 text data has an odd byte count");
      bytes = FromUtf16LeBytes(bytes);
    }
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    if (type == TRegValueType::rtMultiSz && !bytes.empty()) bytes += '\0';
    return bytes;
  }

  std::string text_;
  std::vector<std::string_view> lines_;
  size_t next_ = 0;
  bool unicode_ = true;
  bool keyOpen_ = false;
  std::vector<TRegChange> changes_;
};

void ApplyOne(TRegistry& registry, const TRegChange& change) {
  switch (change.Kind) {
    case TRegChange::ckOpenKey:
      registry.SetRootKey(change.Root);
      if (!registry.OpenKey(change.Path, true))
        throw ERegistryException("Cannot create the registry key '" + RootKeyName(change.Root) +
                                 change.Path + "'");
      break;
    case TRegChange::ckDeleteKey:
      registry.SetRootKey(change.Root);
      registry.DeleteKey(change.Path);
      break;
    case TRegChange::ckWriteValue:
      registry.WriteValue(change.Name, change.Value);
      break;
    case TRegChange::ckDeleteValue:
      registry.DeleteValue(change.Name);
      break;
  }
}

// Applies the changes as one transaction of the store, so that an import that fails on
// the way changes nothing. A failure names the line of the change it met.
void Apply(const std::vector<TRegChange>& changes) {
  TRegistry registry;
  registry.InOneTransaction([&] {
    for (const TRegChange& change : changes) {
      try {
        ApplyOne(registry, change);
      } catch (const ERegistryException& e) {
        RaiseAt(change.Line, e.Message());
      }
    }
  });
}

// ---- writing -----------------------------------------------------------------------------

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// "<prefix>xx,xx,..." wrapped as the registry editor does: lines of about 80 characters,
// each but the last ending in ",\", continuation lines indented by two blanks.
// Appended to `out`, which grows once for the whole value.
void AppendHexLines(std::string& out, std::string_view prefix, std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  constexpr size_t kLineWidth = 77;
  out.reserve(out.size() + prefix.size() + bytes.size() * 3 + bytes.size() / 8 + 2);
  out += prefix;
  size_t lineStart = out.size() - prefix.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      if (out.size() - lineStart + 3 > kLineWidth) {
        out += ",\\\r\n";
        lineStart = out.size();
        out += "  ";
      } else {
        out += ',';
      }
    }
    out += kDigits[uint8_t(bytes[i]) >> 4];
    out += kDigits[uint8_t(bytes[i]) & 0xF];
  }
  out += "\r\n";
}

bool IsTextType(TRegValueType type) {
  return type == TRegValueType::rtSz || type == TRegValueType::rtExpandSz ||
         type == TRegValueType::rtMultiSz;
}

// Text types as the file holds them: with their terminators, UTF-16LE in version 5.00.
std::string TextDataForFile(TRegValueType type, std::string data, TRegFileFormat format) {
  if (!IsTextType(type)) return data;
  data += '\0';  // a multi-string's items end in NUL already; this ends the list
  return format == TRegFileFormat::rfVersion5 ? Utf16LeBytes(data) : data;
}

// Whether the value is written as quoted text: a string without line breaks and NULs.
bool IsQuotedForm(const TRegValue& value) {
  return value.Type == TRegValueType::rtSz &&
         value.Data.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// The value's line (and continuation lines), appended to `out`.
void AppendValueLine(std::string& out, const std::string& name, const TRegValue& value,
                     TRegFileFormat format) {
  std::string prefix = name.empty() ? "@=" : Quoted(name) + "=";
  if (IsQuotedForm(value)) {
    out += prefix + Quoted(value.Data) + "\r\n";
    return;
  }
  if (value.Type == TRegValueType::rtDword && value.Data.size() == 4) {
    char digits[9];
    uint32_t number = uint32_t(uint8_t(value.Data[0])) | uint32_t(uint8_t(value.Data[1])) << 8 |
                      uint32_t(uint8_t(value.Data[2])) << 16 |
                      uint32_t(uint8_t(value.Data[3])) << 24;
    std::snprintf(digits, sizeof digits, "%08x", number);
    out += prefix + "dword:" + digits + "\r\n";
    return;
  }
  if (value.Type == TRegValueType::rtBinary)
    return AppendHexLines(out, prefix + "hex:", value.Data);
  char type[16];
  std::snprintf(type, sizeof type, "hex(%x):", unsigned(value.Type));
  AppendHexLines(out, prefix + type, TextDataForFile(value.Type, value.Data, format));
}

// Writes keys as .reg text in one format, refusing what the text cannot carry so that
// everything written imports back: a line break in a name, and, where the text is to be
// UTF-16, text that is no UTF-8 (it would turn into "?"). Owns the text it builds.
class TRegTextWriter {
 public:
  TRegTextWriter(TRegFileFormat format, bool utf16) : format_(format), utf16_(utf16) {
    out_ = format == TRegFileFormat::rfVersion5 ? kVersion5Header : kRegedit4Header;
    out_ += "\r\n\r\n";
  }

  // The key `path` ("\" for the root key) of the registry's root key and everything below.
  void WriteKey(TRegistry& registry, const std::string& path) {
    const std::string keyName = RootKeyName(registry.GetRootKey()) + (path == "\\" ? "" : path);
    if (!registry.OpenKeyReadOnly(path))
      throw ERegistryException("The registry key '" + keyName + "' does not exist");
    CheckName("key name", keyName, keyName, utf16_);
    TStringList names;
    out_ += "[" + keyName + "]\r\n";
    registry.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
      CheckName("value name", names[i], keyName, utf16_);
      if (std::optional<TRegValue> value = registry.ReadValue(names[i]))
        WriteValue(names[i], *value, keyName);
    }
    out_ += "\r\n";
    registry.GetKeyNames(names);
    registry.CloseKey();
    std::string base = path == "\\" ? "" : path;
    for (const std::string& name : names.ToVector()) WriteKey(registry, base + "\\" + name);
  }

  std::string& Text() { return out_; }

 private:
  // Raises unless `text` can stand in the written text: no line break, and UTF-8 text when
  // it becomes UTF-16.
  static void CheckName(std::string_view what, std::string_view text, std::string_view key,
                        bool toUtf16) {
    std::string problem;
    if (text.find_first_of("\r\n") != text.npos)
      problem = "holds a line break, which registry text cannot hold";
    else if (toUtf16 && !IsValidUtf8(text))
      problem = "is no UTF-8 text and cannot be written as UTF-16";
    if (problem.empty()) return;
    std::string message =
        "Cannot export the registry key '" + std::string(key) + "': the " + std::string(what);
    if (what != "key name") message += " '" + std::string(text) + "'";
    throw ERegistryException(message + " " + problem);
  }

  void WriteValue(const std::string& name, const TRegValue& value, const std::string& key) {
    // Text data becomes UTF-16 in version 5.00 hex form, and all text in a UTF-16 file.
    const bool hexText =
        IsTextType(value.Type) && format_ == TRegFileFormat::rfVersion5 && !IsQuotedForm(value);
    if ((hexText || (utf16_ && IsQuotedForm(value))) && !IsValidUtf8(value.Data))
      throw ERegistryException("Cannot export the registry key '" + key + "': the data of '" +
                               name + "' is no UTF-8 text and cannot be written as UTF-16");
    AppendValueLine(out_, name, value, format_);
  }

  TRegFileFormat format_;
  bool utf16_;
  std::string out_;
};

// The export of a key as .reg text; `utf16` when the text will be written as UTF-16.
std::string ExportText(TRootKey root, std::string_view path, TRegFileFormat format, bool utf16) {
  std::string key(path);
  if (key.empty() || key.front() != '\\') key.insert(0, "\\");
  if (key.size() > 1 && key.back() == '\\') key.pop_back();
  TRegistry registry;
  registry.SetRootKey(root);
  TRegTextWriter writer(format, utf16);
  writer.WriteKey(registry, key);
  return std::move(writer.Text());
}

std::string ReadWholeFile(TFileSystem& fileSystem, const std::string& fileName) {
  std::string contents;
  TFileStamp stamp;
  if (!ReadFileContents(fileSystem, fileName, contents, stamp))
    throw EInOutError::FromErrno("Cannot open", fileName, ENOENT);
  return contents;
}

}  // namespace

ERegTextError::ERegTextError(size_t line, std::string detail, std::string fileName)
    : ERegistryException("Line " + std::to_string(line) + " of the registry text: " + detail),
      line_(line),
      detail_(std::move(detail)),
      fileName_(std::move(fileName)) {}

void ImportRegText(std::string_view text) { Apply(TRegTextParser(text).Parse()); }

std::string ExportRegText(TRootKey root, std::string_view path, TRegFileFormat format) {
  return ExportText(root, path, format, false);
}

void ImportRegFile(const std::string& fileName, const std::shared_ptr<TFileSystem>& fileSystem) {
  const std::string text = ReadWholeFile(FileSystemOf(fileSystem), fileName);
  try {
    ImportRegText(text);
  } catch (const ERegTextError& e) {
    throw ERegTextError(e.Line(), e.Detail(), fileName);
  }
}

void ExportRegFile(const std::string& fileName, TRootKey root, std::string_view path,
                   TRegFileFormat format, const std::shared_ptr<TFileSystem>& fileSystem) {
  std::string text = ExportText(root, path, format, format == TRegFileFormat::rfVersion5);
  if (format == TRegFileFormat::rfVersion5) text = "\xFF\xFE" + Utf16LeBytes(text);
  TFileLock lock(FileSystemOf(fileSystem), fileName);
  ReplaceFileContents(lock, text);
}

}  // namespace nw
