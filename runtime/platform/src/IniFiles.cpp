// The INI engine: TIniDocument, the text model of one file, and TIniFile, which binds it
// to the file on disk with change detection, the cross-process lock and atomic writes.
#include "nw/platform/IniFiles.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nw {

namespace {

// Blanks are every control character and the space; names and values are trimmed of them.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimView(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool IsQuotedPair(std::string_view text) {
  return text.size() >= 2 && IsQuote(text.front()) && text.front() == text.back();
}

// Whether a value must be written between quotes because reading would change it.
bool NeedsQuotes(std::string_view value) {
  return !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuotedPair(value));
}

// The text stored for a value: quoted when reading would otherwise change it.
void AppendValueText(std::string& out, std::string_view value) {
  if (NeedsQuotes(value)) {
    out += '"';
    out += value;
    out += '"';
  } else {
    out += value;
  }
}

void AppendKeyLine(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += '=';
  AppendValueText(out, value);
}

// Whether `line` is exactly how AppendKeyLine writes the key and value.
bool IsWrittenForm(std::string_view line, std::string_view key, std::string_view value) {
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
    return false;
  std::string_view text = line.substr(key.size() + 1);
  if (!NeedsQuotes(value)) return text == value;
  return text.size() == value.size() + 2 && text.front() == '"' && text.back() == '"' &&
         text.substr(1, value.size()) == value;
}

using NameIndex = std::unordered_map<std::string, size_t, TAsciiCaseHash, TAsciiCaseEqual>;

[[noreturn]] void RaiseCannotStore(std::string_view fileName, std::string_view section,
                                   std::string_view key, std::string_view reason) {
  std::string message = "Cannot store key '";
  message += key;
  message += "' in section '";
  message += section;
  message += "' of INI file '";
  message += fileName;
  message += "': ";
  message += reason;
  throw EIniFileException(std::move(message));
}

// One pass over the text; find_first_of would search the set of two once per character.
bool HasLineBreak(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
}

}  // namespace

// ---- TIniDocument ----------------------------------------------------------------------

// One line of the file. Key lines hold the trimmed name and the value as read; `text` is
// the line as it stood when that differs from how the key would be written now, so that an
// unchanged line is written back unchanged. Other lines (comments, blanks, anything that is
// no key, repeated keys) hold only their text.
struct IniLine {
  bool isKey = false;
  std::string key;
  std::string value;
  std::string text;
};

// Index of the key lines of one section by name, ASCII letter case ignored: an
// open-addressing table of positions in the section's lines, so it holds no copies of the
// names and needs no allocation per key.
class KeyTable {
 public:
  static constexpr size_t npos = std::string_view::npos;

  // The position of the key line named `key`, or npos.
  size_t Find(const std::vector<IniLine>& lines, std::string_view key) const {
    if (slots_.empty()) return npos;
    for (size_t i = HashTextAscii(key) & Mask();; i = (i + 1) & Mask()) {
      uint32_t slot = slots_[i];
      if (slot == 0) return npos;
      if (SameTextAscii(lines[slot - 1].key, key)) return slot - 1;
    }
  }
  // Adds the key line at `position`. REQUIRES: its name is not in the table yet.
  void Insert(const std::vector<IniLine>& lines, size_t position) {
    if (2 * (count_ + 1) > slots_.size()) Resize(lines, slots_.empty() ? 16 : 2 * slots_.size());
    Place(lines, position);
    ++count_;
  }
  // Indexes every key line of `lines` anew, after lines moved.
  void Rebuild(const std::vector<IniLine>& lines) {
    std::fill(slots_.begin(), slots_.end(), 0u);
    count_ = 0;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].isKey) Insert(lines, i);
  }

 private:
  size_t Mask() const { return slots_.size() - 1; }
  void Place(const std::vector<IniLine>& lines, size_t position) {
    size_t i = HashTextAscii(lines[position].key) & Mask();
    while (slots_[i] != 0) i = (i + 1) & Mask();
    slots_[i] = uint32_t(position + 1);
  }
  void Resize(const std::vector<IniLine>& lines, size_t size) {
    std::vector<uint32_t> old = std::exchange(slots_, std::vector<uint32_t>(size, 0u));
    for (uint32_t slot : old)
      if (slot != 0) Place(lines, slot - 1);
  }

  std::vector<uint32_t> slots_;  // 0 for a free slot, otherwise position + 1
  size_t count_ = 0;
};

// A section: its header, its lines in file order and an index of its keys.
struct IniSection {
  std::string name;
  std::string header;  // the header line as it stood, when it differs from "[" + name + "]"
  std::vector<IniLine> lines;
  KeyTable keys;
  size_t keyEnd = 0;   // one past the last key line; new keys are inserted there
  size_t next = 0;     // the line after the last key found: callers mostly go in file order

  // Position in `lines` of the key, or npos. Tries the line after the last one found, and
  // that one itself (asked whether a key exists, a caller reads it next), before the
  // table, so that reading a section in file order needs no hashing.
  size_t FindKey(std::string_view key) {
    size_t at;
    if (IsKeyAt(next, key))
      at = next;
    else if (next > 0 && IsKeyAt(next - 1, key))
      return next - 1;
    else if ((at = keys.Find(lines, key)) == KeyTable::npos)
      return KeyTable::npos;
    next = at + 1;
    return at;
  }
  bool IsKeyAt(size_t at, std::string_view key) const {
    return at < lines.size() && lines[at].isKey && SameTextAscii(lines[at].key, key);
  }
};

struct TIniDocument::Impl {
  std::vector<IniLine> preamble;  // lines before the first section header
  std::vector<IniSection> sections;
  NameIndex index;                // section name -> index in `sections`
  bool crlf = false;              // the file read used "\r\n" line ends
  bool bom = false;               // the file read began with a UTF-8 byte-order mark

  size_t lastSection = 0;         // the section found last; most calls ask for it again

  IniSection* FindSection(std::string_view name) {
    if (lastSection < sections.size() && SameTextAscii(sections[lastSection].name, name))
      return &sections[lastSection];
    auto it = index.find(name);
    if (it == index.end()) return nullptr;
    lastSection = it->second;
    return &sections[it->second];
  }
  IniSection& AddSection(std::string_view name) {
    std::vector<IniLine>& last = sections.empty() ? preamble : sections.back().lines;
    bool endsBlank = last.empty() || (!last.back().isKey && TrimView(last.back().text).empty());
    if (!endsBlank) last.push_back(IniLine{});  // a blank line before the new header
    index.emplace(std::string(name), sections.size());
    IniSection& section = sections.emplace_back();
    section.name = std::string(name);
    return section;
  }
  void AddParsedKey(IniSection& section, std::string_view line, std::string_view key,
                    std::string_view value) {
    if (section.keys.Find(section.lines, key) != KeyTable::npos) {
      // A repeated key: the first one counts, this line is kept as it stands.
      section.lines.push_back(IniLine{false, {}, {}, std::string(line)});
      return;
    }
    IniLine& added = section.lines.emplace_back();
    added.isKey = true;
    added.key = std::string(key);
    added.value = std::string(value);
    if (!IsWrittenForm(line, key, value)) added.text = std::string(line);
    section.keys.Insert(section.lines, section.lines.size() - 1);
    section.keyEnd = section.lines.size();
  }
};

TIniDocument::TIniDocument() : impl_(std::make_unique<Impl>()) {}
TIniDocument::~TIniDocument() = default;
TIniDocument::TIniDocument(TIniDocument&&) noexcept = default;
TIniDocument& TIniDocument::operator=(TIniDocument&&) noexcept = default;

void TIniDocument::Clear() { *impl_ = Impl{}; }

void TIniDocument::Parse(std::string_view text) {
  Clear();
  Impl& d = *impl_;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    d.bom = true;
    text.remove_prefix(3);
  }
  size_t firstBreak = text.find('\n');
  d.crlf = firstBreak != text.npos && firstBreak > 0 && text[firstBreak - 1] == '\r';

  IniSection* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string_view trimmed = TrimView(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      std::string_view name = trimmed.substr(1, trimmed.find(']') - 1);
      name = TrimView(name);
      current = d.FindSection(name);
      if (current == nullptr) {  // a repeated header continues the first section
        d.index.emplace(std::string(name), d.sections.size());
        current = &d.sections.emplace_back();
        current->name = std::string(name);
        if (line != "[" + current->name + "]") current->header = std::string(line);
      }
      continue;
    }
    size_t equals = trimmed.find('=');
    if (current == nullptr || trimmed.empty() || trimmed.front() == ';' ||
        trimmed.front() == '#' || equals == trimmed.npos) {
      (current ? current->lines : d.preamble).push_back(IniLine{false, {}, {}, std::string(line)});
      continue;
    }
    std::string_view key = TrimView(trimmed.substr(0, equals));
    std::string_view value = TrimView(trimmed.substr(equals + 1));
    if (IsQuotedPair(value)) value = value.substr(1, value.size() - 2);
    d.AddParsedKey(*current, line, key, value);
  }
}

std::string TIniDocument::Text() const {
  const Impl& d = *impl_;
  const char* lineEnd = d.crlf ? "\r\n" : "\n";
  std::string out;
  if (d.bom) out += "\xEF\xBB\xBF";
  auto appendLines = [&](const std::vector<IniLine>& lines) {
    for (const IniLine& line : lines) {
      if (line.isKey && line.text.empty())
        AppendKeyLine(out, line.key, line.value);
      else
        out += line.text;
      out += lineEnd;
    }
  };
  appendLines(d.preamble);
  for (const IniSection& section : d.sections) {
    if (section.header.empty()) {
      out += '[';
      out += section.name;
      out += ']';
    } else {
      out += section.header;
    }
    out += lineEnd;
    appendLines(section.lines);
  }
  return out;
}

const std::string* TIniDocument::Find(std::string_view section, std::string_view key) const {
  IniSection* s = impl_->FindSection(TrimView(section));
  if (s == nullptr) return nullptr;
  size_t at = s->FindKey(TrimView(key));
  return at == KeyTable::npos ? nullptr : &s->lines[at].value;
}

bool TIniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = TrimView(section);
  key = TrimView(key);
  IniSection* s = impl_->FindSection(section);
  if (s == nullptr) s = &impl_->AddSection(section);
  size_t found = s->FindKey(key);
  if (found != KeyTable::npos) {
    IniLine& line = s->lines[found];
    if (line.value == value) return false;
    line.value = std::string(value);
    line.text.clear();
    return true;
  }
  size_t at = s->keyEnd;
  IniLine line{true, std::string(key), std::string(value), {}};
  s->lines.insert(s->lines.begin() + std::ptrdiff_t(at), std::move(line));
  // Lines after the insertion point are no key lines, so no indexed position moves.
  s->keys.Insert(s->lines, at);
  s->keyEnd = at + 1;
  return true;
}

bool TIniDocument::DeleteKey(std::string_view section, std::string_view key) {
  IniSection* s = impl_->FindSection(TrimView(section));
  if (s == nullptr) return false;
  size_t at = s->FindKey(TrimView(key));
  if (at == KeyTable::npos) return false;
  s->lines.erase(s->lines.begin() + std::ptrdiff_t(at));
  s->keys.Rebuild(s->lines);
  s->keyEnd = 0;
  for (size_t i = 0; i < s->lines.size(); ++i)
    if (s->lines[i].isKey) s->keyEnd = i + 1;
  return true;
}

bool TIniDocument::EraseSection(std::string_view section) {
  Impl& d = *impl_;
  auto it = d.index.find(TrimView(section));
  if (it == d.index.end()) return false;
  size_t at = it->second;
  d.index.erase(it);
  d.sections.erase(d.sections.begin() + std::ptrdiff_t(at));
  for (auto& [name, position] : d.index)
    if (position > at) --position;
  return true;
}

void TIniDocument::ReadSection(std::string_view section, TStrings& list) const {
  list.Clear();
  IniSection* s = impl_->FindSection(TrimView(section));
  if (s == nullptr) return;
  for (const IniLine& line : s->lines)
    if (line.isKey) list.Add(line.key);
}

void TIniDocument::ReadSections(TStrings& list) const {
  list.Clear();
  for (const IniSection& section : impl_->sections) list.Add(section.name);
}

void TIniDocument::CheckWrite(std::string_view fileName, std::string_view section,
                              std::string_view key, std::string_view value) {
  section = TrimView(section);
  key = TrimView(key);
  if (HasLineBreak(section) || section.find(']') != section.npos)
    RaiseCannotStore(fileName, section, key,
                     "a section name must not contain a line break or \"]\"");
  if (HasLineBreak(key) || key.find('=') != key.npos)
    RaiseCannotStore(fileName, section, key, "a key must not contain a line break or \"=\"");
  if (!key.empty() && (key.front() == '[' || key.front() == ';' || key.front() == '#'))
    RaiseCannotStore(fileName, section, key, "a key must not begin with \"[\", \";\" or \"#\"");
  if (HasLineBreak(value))
    RaiseCannotStore(fileName, section, key, "a value must not contain a line break");
}

// ---- TIniFile --------------------------------------------------------------------------

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() {
  // An update group left open by mistake still writes what it changed.
  if (updateDepth_ > 0) {
    updateDepth_ = 1;
    EndUpdateAfterFailure();
  }
}

void TIniFile::Refresh() {
  if (lock_ || (updateDepth_ > 0 && checkedInUpdate_)) return;
  if (updateDepth_ > 0) checkedInUpdate_ = true;
  if (loaded_ && GetFileStamp(fileName_) == stamp_) return;
  std::string text;
  try {
    ReadFileContents(fileName_, text, stamp_);
  } catch (const EInOutError&) {
    // An unreadable file reads as empty; writes still fail on it (PrepareWrite).
    text.clear();
    stamp_ = GetFileStamp(fileName_);
  }
  document_.Parse(text);
  loaded_ = true;
}

void TIniFile::PrepareWrite() {
  if (lock_) return;
  lock_ = std::make_unique<TFileLock>(fileName_);
  // A pipe or device holds no file to read back: the text is what was read before.
  if (lock_->IsStream()) return;
  try {
    // Another process may have written since our last read, even without a visible change
    // of the stamp, so the file is always read afresh under the lock.
    std::string text;
    loaded_ = false;
    ReadFileContents(fileName_, text, stamp_);
    document_.Parse(text);
    loaded_ = true;
  } catch (...) {
    ReleaseLock();
    throw;
  }
}

template <class Change>
void TIniFile::ApplyWrite(Change&& change) {
  PrepareWrite();
  try {
    if (change()) dirty_ = true;
    if (updateDepth_ == 0 && dirty_) Flush();
  } catch (...) {
    if (updateDepth_ == 0) {
      loaded_ = false;
      dirty_ = false;
      ReleaseLock();
    }
    throw;
  }
  if (updateDepth_ == 0) ReleaseLock();
}

void TIniFile::Flush() {
  try {
    if (fileErased_) {
      DeleteFileIfExists(*lock_);
      stamp_ = GetFileStamp(fileName_);
    } else {
      stamp_ = ReplaceFileContents(*lock_, document_.Text());
    }
  } catch (...) {
    loaded_ = false;  // memory no longer matches the file: read it again next time
    dirty_ = false;
    fileErased_ = false;
    throw;
  }
  dirty_ = false;
  fileErased_ = false;
}

void TIniFile::ReleaseLock() noexcept { lock_.reset(); }

const std::string* TIniFile::FindValue(std::string_view section, std::string_view key) {
  Refresh();
  return document_.Find(section, key);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) {
  const std::string* value = FindValue(section, key);
  return value ? *value : std::string(defaultValue);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) {
  return FindValue(section, key) != nullptr;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  TIniDocument::CheckWrite(fileName_, section, key, value);
  ApplyWrite([&] {
    fileErased_ = false;
    return document_.Set(section, key, value);
  });
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) {
  const std::string* text = FindValue(section, key);
  int32_t value;
  return text && TryStrToInt(*text, value) ? value : defaultValue;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, IntToStr(value));
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key,
                           double defaultValue) {
  const std::string* text = FindValue(section, key);
  double value;
  return text && TryStrToFloat(*text, value) ? value : defaultValue;
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FloatToStr(value));
}

void TIniFile::ReadSection(std::string_view section, TStrings& list) {
  Refresh();
  document_.ReadSection(section, list);
}

void TIniFile::ReadSections(TStrings& list) {
  Refresh();
  document_.ReadSections(list);
}

void TIniFile::EraseSection(std::string_view section) {
  if (NothingToRemove()) return;
  ApplyWrite([&] { return document_.EraseSection(section); });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (NothingToRemove()) return;
  ApplyWrite([&] { return document_.DeleteKey(section, key); });
}

bool TIniFile::NothingToRemove() {
  if (lock_ || GetFileStamp(fileName_).Exists) return false;
  Refresh();
  return true;
}

void TIniFile::EraseFile() {
  if (NothingToRemove()) {
    document_.Clear();
    return;
  }
  ApplyWrite([&] {
    document_.Clear();
    fileErased_ = true;
    return true;
  });
}

void TIniFile::BeginUpdate() { ++updateDepth_; }

void TIniFile::LockForUpdate() {
  if (updateDepth_ > 0) PrepareWrite();
}

void TIniFile::EndUpdate() {
  if (updateDepth_ == 0 || --updateDepth_ > 0) return;
  checkedInUpdate_ = false;
  try {
    if (dirty_) Flush();
  } catch (...) {
    ReleaseLock();
    throw;
  }
  ReleaseLock();
}

void TIniFile::EndUpdateAfterFailure() noexcept {
  try {
    EndUpdate();
  } catch (...) {
    // The exception that ended the group is the one the caller sees.
  }
}

}  // namespace nw
