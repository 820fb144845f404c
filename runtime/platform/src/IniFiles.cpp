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

// How a line ends in the file. lDefault is the file's usual line end, for lines added by a
// write and for a last line that had none.
enum class LineEnd : uint8_t { lDefault, lLf, lCrLf, lCr };

// One line of the file. Key lines hold the trimmed name and the value as read; `text` is
// the line as it stood when that differs from how the key would be written now, so that an
// unchanged line is written back unchanged. A repeated key (its name came earlier in the
// section) keeps its name, so that deleting the key deletes it too, but counts as text.
// Other lines (comments, blanks, anything that is no key) hold only their text.
struct IniLine {
  bool isKey = false;
  bool repeatedKey = false;
  std::string key;
  std::string value;
  std::string text;
  LineEnd end = LineEnd::lDefault;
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

// One block of a section: its header, its lines in file order and an index of its keys.
// A section whose header occurs more than once has one block per header, each where it
// stands in the file; the first block lists the later ones, and every key name is a key
// line in exactly one of them (later spellings are repeated keys).
struct IniSection {
  std::string name;
  std::string header;  // the header line as it stood, when it differs from "[" + name + "]"
  LineEnd headerEnd = LineEnd::lDefault;
  std::vector<IniLine> lines;
  KeyTable keys;
  size_t keyEnd = 0;   // one past the last key line; new keys are inserted there
  size_t next = 0;     // the line after the last key found: callers mostly go in file order
  bool isRepeat = false;        // a later block of a section named before
  std::vector<size_t> repeats;  // first block only: the indices of the later blocks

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
  // Indexes the key lines again after lines were removed.
  void Reindex() {
    keys.Rebuild(lines);
    keyEnd = 0;
    next = 0;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].isKey) keyEnd = i + 1;
  }
  bool IsKeyAt(size_t at, std::string_view key) const {
    return at < lines.size() && lines[at].isKey && SameTextAscii(lines[at].key, key);
  }
};

// The text encodings a file is read in and written back in.
enum class TextEncoding : uint8_t { teUtf8, teUtf8Bom, teUtf16Le, teUtf16Be };

struct TIniDocument::Impl {
  std::vector<IniLine> preamble;  // lines before the first section header
  std::vector<IniSection> sections;
  NameIndex index;                // section name -> index of its first block in `sections`
  std::string_view lineEnd = "\n";  // the file's first line end: the one new lines get
  bool finalBreak = true;         // the text ended with a line end (or was empty)
  TextEncoding encoding = TextEncoding::teUtf8;

  size_t lastSection = 0;         // the section found last; most calls ask for it again

  // The first block of the section, or null.
  IniSection* FindSection(std::string_view name) {
    if (lastSection < sections.size() && !sections[lastSection].isRepeat &&
        SameTextAscii(sections[lastSection].name, name))
      return &sections[lastSection];
    auto it = index.find(name);
    if (it == index.end()) return nullptr;
    lastSection = it->second;
    return &sections[it->second];
  }
  // The block and position of the key line of `key` in the section of first block `first`.
  std::pair<IniSection*, size_t> LocateKey(IniSection& first, std::string_view key) {
    size_t at = first.FindKey(key);
    if (at != KeyTable::npos) return {&first, at};
    for (size_t repeat : first.repeats)
      if ((at = sections[repeat].FindKey(key)) != KeyTable::npos) return {&sections[repeat], at};
    return {nullptr, KeyTable::npos};
  }
  // Appends a block for a header named `name`: a new section, or a later block of one.
  size_t AddBlock(std::string_view name) {
    size_t at = sections.size();
    IniSection& block = sections.emplace_back();
    block.name = std::string(name);
    auto [it, added] = index.emplace(block.name, at);
    if (!added) {
      block.isRepeat = true;
      sections[it->second].repeats.push_back(at);
    }
    return at;
  }
  IniSection& AddSection(std::string_view name) {
    std::vector<IniLine>& last = sections.empty() ? preamble : sections.back().lines;
    bool endsBlank = last.empty() || (!last.back().isKey && TrimView(last.back().text).empty());
    if (!endsBlank) last.push_back(IniLine{});  // a blank line before the new header
    return sections[AddBlock(name)];
  }
  // Builds the index and the block lists again after sections were removed.
  void RebuildIndex() {
    index.clear();
    lastSection = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
      sections[i].repeats.clear();
      auto [it, added] = index.emplace(sections[i].name, i);
      sections[i].isRepeat = !added;
      if (!added) sections[it->second].repeats.push_back(i);
    }
  }
  void AddParsedKey(size_t block, size_t first, std::string_view line, std::string_view key,
                    std::string_view value, LineEnd end) {
    IniSection& section = sections[block];
    if (LocateKey(sections[first], key).first != nullptr) {
      // A repeated key: the first one counts, this line is kept as it stands.
      section.lines.push_back(IniLine{false, true, std::string(key), {}, std::string(line), end});
      return;
    }
    IniLine& added = section.lines.emplace_back();
    added.isKey = true;
    added.key = std::string(key);
    added.value = std::string(value);
    added.end = end;
    if (!IsWrittenForm(line, key, value)) added.text = std::string(line);
    section.keys.Insert(section.lines, section.lines.size() - 1);
    section.keyEnd = section.lines.size();
  }
  // The section's first block followed by its later ones.
  template <class Visit>
  void ForEachBlock(IniSection& first, Visit&& visit) {
    visit(first);
    for (size_t repeat : first.repeats) visit(sections[repeat]);
  }
};

namespace {

// The text as UTF-8 and the encoding it came in, told by its byte-order mark.
TextEncoding DecodeText(std::string_view& text, std::string& decoded, std::string_view name) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
    return TextEncoding::teUtf8Bom;
  }
  if (text.size() < 2) return TextEncoding::teUtf8;
  bool little = uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE;
  bool big = uint8_t(text[0]) == 0xFE && uint8_t(text[1]) == 0xFF;
  if (!little && !big) return TextEncoding::teUtf8;
  std::u16string units;
  units.reserve(text.size() / 2);
  for (size_t i = 2; i + 1 < text.size(); i += 2) {
    uint8_t low = uint8_t(text[little ? i : i + 1]), high = uint8_t(text[little ? i + 1 : i]);
    units += char16_t(low | (high << 8));
  }
  if (text.size() % 2 != 0 || !IsValidUtf16(units))
    throw EIniFileException("INI file '" + std::string(name) +
                            "' begins with a UTF-16 byte-order mark but is no valid UTF-16 "
                            "text (an odd number of bytes or an unpaired surrogate)");
  decoded = Utf16ToUtf8(units);
  text = decoded;
  return little ? TextEncoding::teUtf16Le : TextEncoding::teUtf16Be;
}

// `text` (UTF-8) in `encoding`, with its byte-order mark.
std::string EncodeText(std::string text, TextEncoding encoding) {
  if (encoding == TextEncoding::teUtf8) return text;
  if (encoding == TextEncoding::teUtf8Bom) return "\xEF\xBB\xBF" + text;
  const bool little = encoding == TextEncoding::teUtf16Le;
  std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t unit : Utf8ToUtf16(text)) {
    char low = char(unit & 0xFF), high = char(unit >> 8);
    bytes += little ? low : high;
    bytes += little ? high : low;
  }
  return bytes;
}

std::string_view LineEndText(LineEnd end, std::string_view usual) {
  switch (end) {
    case LineEnd::lLf: return "\n";
    case LineEnd::lCrLf: return "\r\n";
    case LineEnd::lCr: return "\r";
    case LineEnd::lDefault: break;
  }
  return usual;
}

// Takes the next line off `text`; CR LF, LF and CR alone each end a line.
std::string_view NextLine(std::string_view& text, LineEnd& end) {
  size_t at = 0;
  while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
  std::string_view line = text.substr(0, at);
  if (at == text.size()) {
    end = LineEnd::lDefault;
    text = {};
  } else if (text[at] == '\n') {
    end = LineEnd::lLf;
    text.remove_prefix(at + 1);
  } else if (at + 1 < text.size() && text[at + 1] == '\n') {
    end = LineEnd::lCrLf;
    text.remove_prefix(at + 2);
  } else {
    end = LineEnd::lCr;
    text.remove_prefix(at + 1);
  }
  return line;
}

}  // namespace

TIniDocument::TIniDocument() : impl_(std::make_unique<Impl>()) {}
TIniDocument::~TIniDocument() = default;
TIniDocument::TIniDocument(TIniDocument&&) noexcept = default;
TIniDocument& TIniDocument::operator=(TIniDocument&&) noexcept = default;

void TIniDocument::Clear() { *impl_ = Impl{}; }

void TIniDocument::Parse(std::string_view text, std::string_view fileName) {
  Clear();
  Impl& d = *impl_;
  std::string decoded;
  d.encoding = DecodeText(text, decoded, fileName);
  d.finalBreak = text.empty() || text.back() == '\n' || text.back() == '\r';

  constexpr size_t kNone = KeyTable::npos;
  size_t block = kNone, first = kNone;  // the block lines go to, and its section's first block
  bool sawLineEnd = false;
  while (!text.empty()) {
    LineEnd end;
    std::string_view line = NextLine(text, end);
    if (!sawLineEnd && end != LineEnd::lDefault) {
      d.lineEnd = LineEndText(end, "\n");
      sawLineEnd = true;
    }

    std::string_view trimmed = TrimView(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      std::string_view name = TrimView(trimmed.substr(1, trimmed.find(']') - 1));
      block = d.AddBlock(name);
      IniSection& added = d.sections[block];
      first = added.isRepeat ? d.index.find(name)->second : block;
      if (line != "[" + added.name + "]") added.header = std::string(line);
      added.headerEnd = end;
      continue;
    }
    size_t equals = trimmed.find('=');
    if (block == kNone || trimmed.empty() || trimmed.front() == ';' ||
        trimmed.front() == '#' || equals == trimmed.npos) {
      std::vector<IniLine>& lines = block == kNone ? d.preamble : d.sections[block].lines;
      lines.push_back(IniLine{false, false, {}, {}, std::string(line), end});
      continue;
    }
    std::string_view key = TrimView(trimmed.substr(0, equals));
    std::string_view value = TrimView(trimmed.substr(equals + 1));
    if (IsQuotedPair(value)) value = value.substr(1, value.size() - 2);
    d.AddParsedKey(block, first, line, key, value, end);
  }
}

std::string TIniDocument::Text() const {
  const Impl& d = *impl_;
  std::string out;
  size_t lastEnd = 0;  // length of the line end written last
  auto endLine = [&](LineEnd end) {
    std::string_view text = LineEndText(end, d.lineEnd);
    out += text;
    lastEnd = text.size();
  };
  auto appendLines = [&](const std::vector<IniLine>& lines) {
    for (const IniLine& line : lines) {
      if (line.isKey && line.text.empty())
        AppendKeyLine(out, line.key, line.value);
      else
        out += line.text;
      endLine(line.end);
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
    endLine(section.headerEnd);
    appendLines(section.lines);
  }
  // A file that ended without a line break still does.
  if (!d.finalBreak) out.resize(out.size() - lastEnd);
  return EncodeText(std::move(out), d.encoding);
}

const std::string* TIniDocument::Find(std::string_view section, std::string_view key) const {
  IniSection* s = impl_->FindSection(TrimView(section));
  if (s == nullptr) return nullptr;
  auto [block, at] = impl_->LocateKey(*s, TrimView(key));
  return block == nullptr ? nullptr : &block->lines[at].value;
}

bool TIniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = TrimView(section);
  key = TrimView(key);
  IniSection* s = impl_->FindSection(section);
  if (s == nullptr) s = &impl_->AddSection(section);
  if (auto [block, found] = impl_->LocateKey(*s, key); block != nullptr) {
    IniLine& line = block->lines[found];
    if (line.value == value) return false;
    line.value = std::string(value);
    line.text.clear();
    return true;
  }
  size_t at = s->keyEnd;
  IniLine line{true, false, std::string(key), std::string(value), {}, LineEnd::lDefault};
  s->lines.insert(s->lines.begin() + std::ptrdiff_t(at), std::move(line));
  // Lines after the insertion point are no key lines, so no indexed position moves.
  s->keys.Insert(s->lines, at);
  s->keyEnd = at + 1;
  return true;
}

bool TIniDocument::DeleteKey(std::string_view section, std::string_view key) {
  IniSection* s = impl_->FindSection(TrimView(section));
  if (s == nullptr) return false;
  key = TrimView(key);
  bool deleted = false;
  // Every line of the key goes, repeats included, so that none of them counts next time.
  impl_->ForEachBlock(*s, [&](IniSection& block) {
    auto named = [&](const IniLine& line) {
      return (line.isKey || line.repeatedKey) && SameTextAscii(line.key, key);
    };
    auto gone = std::remove_if(block.lines.begin(), block.lines.end(), named);
    if (gone == block.lines.end()) return;
    block.lines.erase(gone, block.lines.end());
    block.Reindex();
    deleted = true;
  });
  return deleted;
}

bool TIniDocument::EraseSection(std::string_view section) {
  Impl& d = *impl_;
  IniSection* s = d.FindSection(TrimView(section));
  if (s == nullptr) return false;
  std::vector<size_t> blocks = s->repeats;
  blocks.push_back(size_t(s - d.sections.data()));
  std::sort(blocks.begin(), blocks.end(), std::greater<>());
  for (size_t at : blocks) d.sections.erase(d.sections.begin() + std::ptrdiff_t(at));
  d.RebuildIndex();
  return true;
}

void TIniDocument::ReadSection(std::string_view section, TStrings& list) const {
  list.Clear();
  IniSection* s = impl_->FindSection(TrimView(section));
  if (s == nullptr) return;
  impl_->ForEachBlock(*s, [&](const IniSection& block) {
    for (const IniLine& line : block.lines)
      if (line.isKey) list.Add(line.key);
  });
}

void TIniDocument::ReadSections(TStrings& list) const {
  list.Clear();
  for (const IniSection& section : impl_->sections)
    if (!section.isRepeat) list.Add(section.name);
}

void TIniDocument::ReadAll(
    const std::function<void(const std::string&)>& section,
    const std::function<void(const std::string&, const std::string&)>& value) const {
  for (IniSection& first : impl_->sections) {
    if (first.isRepeat) continue;
    section(first.name);
    impl_->ForEachBlock(first, [&](const IniSection& block) {
      for (const IniLine& line : block.lines)
        if (line.isKey) value(line.key, line.value);
    });
  }
}

void TIniDocument::CheckEncodable(std::string_view fileName, std::string_view section,
                                  std::string_view key, std::string_view value) const {
  if (impl_->encoding != TextEncoding::teUtf16Le && impl_->encoding != TextEncoding::teUtf16Be)
    return;
  if (!IsValidUtf8(section) || !IsValidUtf8(key) || !IsValidUtf8(value))
    RaiseCannotStore(fileName, TrimView(section), TrimView(key),
                     "the file is UTF-16 text, so names and values must be UTF-8 text");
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
  loaded_ = false;
  document_.Parse(text, fileName_);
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
    document_.Parse(text, fileName_);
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
    document_.CheckEncodable(fileName_, section, key, value);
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

void TIniFile::ReadAll(const std::function<void(const std::string&)>& section,
                       const std::function<void(const std::string&, const std::string&)>& value) {
  Refresh();
  document_.ReadAll(section, value);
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
