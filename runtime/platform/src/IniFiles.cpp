// The INI engine: TIniDocument, the text model of one file, and TIniFile, which binds it
// to the file on disk with change detection, the cross-process lock and atomic writes.
#include "nw/platform/IniFiles.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "nw/platform/Ascii.h"
#include "nw/platform/NameIndex.h"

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

// What a line of a section is. A repeated key (its name came earlier in the section) is
// written back as it stands and never read, but deleting the key deletes it too.
enum class LineKind : uint8_t { lkOther, lkKey, lkRepeatedKey };

// One line of the file, as a place in the document's text: in the file's text as it was
// read, or, once the line was written, in the document's store of written lines. The name
// and value of a key line are read from its text when asked for, so a line costs twelve
// bytes however long it is.
struct IniLine {
  static constexpr uint16_t kFarEquals = 0xFFFF;

  uint32_t begin = 0;
  uint32_t size = 0;
  uint16_t equals = 0;  // key lines: where the first "=" is, or kFarEquals when that is far
  LineKind kind : 2 = LineKind::lkOther;
  LineEnd end : 2 = LineEnd::lDefault;
  bool written : 1 = false;  // the text is in the store of written lines

  bool IsKey() const { return kind == LineKind::lkKey; }
  bool Named() const { return kind != LineKind::lkOther; }
};
static_assert(sizeof(IniLine) == 12);

namespace {

size_t EqualsIn(std::string_view line, uint16_t equals) {
  return equals != IniLine::kFarEquals ? equals : line.find('=');
}
// The trimmed name of a key line's text.
std::string_view KeyOfLine(std::string_view line, uint16_t equals) {
  return TrimView(line.substr(0, EqualsIn(line, equals)));
}
// The value of a key line's text: trimmed, without one pair of surrounding quotes.
std::string_view ValueOfLine(std::string_view line, uint16_t equals) {
  std::string_view value = TrimView(line.substr(EqualsIn(line, equals) + 1));
  return IsQuotedPair(value) ? value.substr(1, value.size() - 2) : value;
}
uint16_t EqualsMark(size_t at) {
  return at < IniLine::kFarEquals ? uint16_t(at) : IniLine::kFarEquals;
}

}  // namespace

// Index of the key lines of one section (or of the sections) by name, ASCII letter case
// ignored: positions in the section's lines in the library's name table. It holds no
// copies of the names (`keyAt` gives the name of a position).
class KeyTable {
 public:
  static constexpr size_t npos = std::string_view::npos;

  // The position of the key line named `key`, or npos.
  template <class KeyAt>
  size_t Find(std::string_view key, KeyAt&& keyAt) const {
    const int64_t at = index_.Any(HashOf(key), Named(key, keyAt));
    return at < 0 ? npos : size_t(at);
  }
  // Adds the key line at `position`. REQUIRES: its name is not in the table yet.
  template <class KeyAt>
  void Insert(size_t position, KeyAt&& keyAt) {
    index_.Add(HashOf(keyAt(position)), uint32_t(position));
  }
  // Adds the key line at `position` unless a line of its name is in the table already;
  // returns whether it was added.
  template <class KeyAt>
  bool InsertNew(size_t position, KeyAt&& keyAt) {
    const std::string_view key = keyAt(position);
    return index_.Insert(HashOf(key), uint32_t(position), Named(key, keyAt)) < 0;
  }
  // Empties the table and makes room for `keys` names, so that filling it grows nothing.
  void Reset(size_t keys) {
    index_.Clear();
    index_.Reserve(keys);
  }

 private:
  static uint32_t HashOf(std::string_view key) { return uint32_t(HashTextAscii(key)); }
  // The test of a position whose key is `key`.
  template <class KeyAt>
  static auto Named(std::string_view key, KeyAt& keyAt) {
    return [key, &keyAt](uint32_t at) { return SameTextAscii(keyAt(at), key); };
  }

  TNameIndex index_;
};

// One block of a section: its header, its lines in file order and an index of its keys.
// A section whose header occurs more than once has one block per header, each where it
// stands in the file; the first block lists the later ones, and every key name is a key
// line in exactly one of them (later spellings are repeated keys).
struct IniSection {
  std::string name;
  IniLine header;
  std::vector<IniLine> lines;
  KeyTable keys;
  uint32_t keyEnd = 0;    // one past the last key line; new keys are inserted there
  uint32_t next = 0;      // the line after the last key found: callers mostly go in file order
  bool isRepeat = false;  // a later block of a section named before
  std::vector<uint32_t> repeats;  // first block only: the indices of the later blocks
};

// The text encodings a file is read in and written back in.
enum class TextEncoding : uint8_t { teUtf8, teUtf8Bom, teUtf16Le, teUtf16Be };

// The document: the file's text kept whole as it was read, lines as places in it, and the
// lines written since in a store of their own. A changed line that fits where its old text
// stood is written over it; the store is compacted when most of it is text no line uses.
struct TIniDocument::Impl {
  std::string text;               // the file's text as read, as UTF-8 without a byte-order mark
  std::string written;            // the text of lines written since
  size_t unused = 0;              // bytes of `written` that no line uses any more
  std::vector<IniLine> preamble;  // lines before the first section header
  std::vector<IniSection> sections;
  KeyTable index;                   // section names -> the index of each first block in `sections`
  std::string_view lineEnd = "\n";  // the file's first line end: the one new lines get
  bool finalBreak = true;           // the text ended with a line end (or was empty)
  TextEncoding encoding = TextEncoding::teUtf8;

  size_t lastSection = 0;  // the section found last; most calls ask for it again

  // The last Find, as it was asked and answered: a storage asks whether a key exists and
  // then reads it. Any change of the document forgets it.
  struct {
    bool valid = false;
    std::string section, key;
    std::optional<std::string_view> value;
  } lastFind;

  std::string_view TextOf(const IniLine& line) const {
    return std::string_view(line.written ? written : text).substr(line.begin, line.size);
  }
  std::string_view KeyOf(const IniLine& line) const { return KeyOfLine(TextOf(line), line.equals); }
  // Whether `view` lies in the document's text, which a write may move or overwrite.
  bool Holds(std::string_view view) const {
    auto inside = [&](const std::string& store) {
      std::less_equal<const char*> notAfter;
      return !view.empty() && notAfter(store.data(), view.data()) &&
             !notAfter(store.data() + store.size(), view.data());
    };
    return inside(text) || inside(written);
  }

  // The name of the block at a position of `sections`, as the section index looks it up.
  auto SectionNameAt() const {
    return [this](size_t at) { return std::string_view(sections[at].name); };
  }
  // The first block of the section, or null.
  IniSection* FindSection(std::string_view name) {
    if (lastSection < sections.size() && !sections[lastSection].isRepeat &&
        SameTextAscii(sections[lastSection].name, name))
      return &sections[lastSection];
    const size_t at = index.Find(name, SectionNameAt());
    if (at == KeyTable::npos) return nullptr;
    lastSection = at;
    return &sections[at];
  }

  bool IsKeyAt(const IniSection& block, size_t at, std::string_view key) const {
    return at < block.lines.size() && block.lines[at].IsKey() &&
           SameTextAscii(KeyOf(block.lines[at]), key);
  }
  auto KeysOf(const IniSection& block) const {
    return [this, &block](size_t at) { return KeyOf(block.lines[at]); };
  }
  // Position in the block's lines of the key, or npos. Tries the line after the last one
  // found, and that one itself (asked whether a key exists, a caller reads it next),
  // before the table, so that reading a section in file order needs no hashing.
  size_t FindKey(IniSection& block, std::string_view key) {
    size_t at;
    if (IsKeyAt(block, block.next, key))
      at = block.next;
    else if (block.next > 0 && IsKeyAt(block, block.next - 1, key))
      return block.next - 1;
    else if ((at = block.keys.Find(key, KeysOf(block))) == KeyTable::npos)
      return KeyTable::npos;
    block.next = uint32_t(at + 1);
    return at;
  }
  // The block and position of the key line of `key` in the section of first block `first`.
  std::pair<IniSection*, size_t> LocateKey(IniSection& first, std::string_view key) {
    size_t at = FindKey(first, key);
    if (at != KeyTable::npos) return {&first, at};
    for (uint32_t repeat : first.repeats)
      if ((at = FindKey(sections[repeat], key)) != KeyTable::npos) return {&sections[repeat], at};
    return {nullptr, KeyTable::npos};
  }
  // Indexes the key lines of a block whose lines are all in place: a name already indexed
  // in the section (in this block or an earlier one) makes the line a repeated key.
  void IndexBlock(IniSection& block, const IniSection& first) {
    size_t candidates = 0;
    for (const IniLine& line : block.lines) candidates += line.IsKey();
    block.keys.Reset(candidates);
    block.keyEnd = 0;
    block.next = 0;
    auto indexed = [&](const IniSection& in, std::string_view key) {
      return in.keys.Find(key, KeysOf(in)) != KeyTable::npos;
    };
    for (size_t i = 0; i < block.lines.size(); ++i) {
      IniLine& line = block.lines[i];
      if (!line.IsKey()) continue;
      bool repeated = false;
      if (&block != &first) {
        std::string_view key = KeyOf(line);
        repeated = indexed(first, key);
        for (size_t r = 0; !repeated && r < first.repeats.size(); ++r) {
          const IniSection& earlier = sections[first.repeats[r]];
          if (&earlier == &block) break;
          repeated = indexed(earlier, key);
        }
      }
      if (repeated || !block.keys.InsertNew(i, KeysOf(block))) {
        line.kind = LineKind::lkRepeatedKey;
        continue;
      }
      block.keyEnd = uint32_t(i + 1);
    }
  }

  // Appends a block for a header named `name`: a new section, or a later block of one.
  size_t AddBlock(std::string_view name) {
    size_t at = sections.size();
    IniSection& block = sections.emplace_back();
    block.name = std::string(name);
    const size_t first = index.Find(name, SectionNameAt());
    if (first == KeyTable::npos) {
      index.Insert(at, SectionNameAt());
    } else {
      block.isRepeat = true;
      sections[first].repeats.push_back(uint32_t(at));
    }
    return at;
  }
  IniSection& AddSection(std::string_view name) {
    std::vector<IniLine>& last = sections.empty() ? preamble : sections.back().lines;
    bool endsBlank =
        last.empty() || (!last.back().Named() && TrimView(TextOf(last.back())).empty());
    if (!endsBlank) last.push_back(IniLine{});  // a blank line before the new header
    IniSection& section = sections[AddBlock(name)];
    std::string header = "[" + section.name + "]";
    section.header = Write(header);
    return section;
  }
  // Builds the index and the block lists again after sections were removed.
  void RebuildIndex() {
    index.Reset(sections.size());
    lastSection = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
      sections[i].repeats.clear();
      const size_t first = index.Find(sections[i].name, SectionNameAt());
      sections[i].isRepeat = first != KeyTable::npos;
      if (first == KeyTable::npos)
        index.Insert(i, SectionNameAt());
      else
        sections[first].repeats.push_back(uint32_t(i));
    }
  }
  // The section's first block followed by its later ones.
  template <class Visit>
  void ForEachBlock(IniSection& first, Visit&& visit) {
    visit(first);
    for (uint32_t repeat : first.repeats) visit(sections[repeat]);
  }
  template <class Visit>
  void ForEachLine(Visit&& visit) {
    for (IniLine& line : preamble) visit(line);
    for (IniSection& section : sections) {
      visit(section.header);
      for (IniLine& line : section.lines) visit(line);
    }
  }

  // Notes that a line's text is no longer used (its line was removed or rewritten).
  void Discard(const IniLine& line) {
    if (line.written) unused += line.size;
  }
  void CheckStoreSize(size_t size) const {
    if (size > UINT32_MAX)
      throw EIniFileException("An INI document cannot hold more than 4 GiB of text");
  }
  // A line of `text`, stored in the store of written lines.
  IniLine Write(std::string_view lineText) {
    CheckStoreSize(written.size() + lineText.size());
    IniLine line;
    line.begin = uint32_t(written.size());
    line.size = uint32_t(lineText.size());
    line.written = true;
    written += lineText;
    return line;
  }
  // A new key line in the store of written lines. `key` and `value` lie outside it.
  IniLine WriteKeyLine(std::string_view key, std::string_view value) {
    CheckStoreSize(written.size() + key.size() + value.size() + 3);
    IniLine line;
    line.begin = uint32_t(written.size());
    AppendKeyLine(written, key, value);
    line.size = uint32_t(written.size() - line.begin);
    line.equals = EqualsMark(key.size());
    line.kind = LineKind::lkKey;
    line.written = true;
    return line;
  }
  // Gives the key line the text `key` "=" `value` (quoted as needed), over its old text
  // when that is long enough. `key` may be the line's own name; `value` lies outside.
  void Rewrite(IniLine& line, std::string_view key, std::string_view value) {
    const bool quoted = NeedsQuotes(value);
    const size_t size = key.size() + 1 + value.size() + (quoted ? 2 : 0);
    if (size <= line.size) {
      char* at = (line.written ? written : text).data() + line.begin;
      std::memmove(at, key.data(), key.size());
      at += key.size();
      *at++ = '=';
      if (quoted) *at++ = '"';
      std::memcpy(at, value.data(), value.size());
      if (quoted) at[value.size()] = '"';
      if (line.written) unused += line.size - size;
      line.size = uint32_t(size);
      line.equals = EqualsMark(key.size());
      return;
    }
    std::string keyCopy(key);  // the line's name may lie in the store that grows
    CheckStoreSize(written.size() + size);
    Discard(line);
    line.begin = uint32_t(written.size());
    line.size = uint32_t(size);
    line.equals = EqualsMark(keyCopy.size());
    line.written = true;
    AppendKeyLine(written, keyCopy, value);
    CompactIfWasteful();
  }
  // Rewrites the store of written lines without the text no line uses, once that text is
  // most of it.
  void CompactIfWasteful() {
    if (unused < 4096 || 2 * unused < written.size()) return;
    std::string kept;
    kept.reserve(written.size() - unused);
    ForEachLine([&](IniLine& line) {
      if (!line.written) return;
      std::string_view lineText = TextOf(line);
      line.begin = uint32_t(kept.size());
      kept += lineText;
    });
    written = std::move(kept);
    unused = 0;
  }
};

namespace {

// Turns `text` into UTF-8 without a byte-order mark and tells the encoding it came in, by
// its byte-order mark.
TextEncoding DecodeText(std::string& text, std::string_view name) {
  if (std::string_view(text).substr(0, 3) == "\xEF\xBB\xBF") {
    text.erase(0, 3);
    return TextEncoding::teUtf8Bom;
  }
  // A UTF-32 byte-order mark; the little-endian one would otherwise read as UTF-16 text
  // that begins with a NUL character, and a save would write the file back mangled.
  const std::string_view head = std::string_view(text).substr(0, 4);
  if (head == std::string_view("\xFF\xFE\0\0", 4) || head == std::string_view("\0\0\xFE\xFF", 4))
    throw EIniFileException("INI file '" + std::string(name) +
                            "' begins with a UTF-32 byte-order mark: UTF-32 is an encoding "
                            "that INI files are not read in (UTF-8 and UTF-16 are)");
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
  std::string().swap(text);  // the bytes as read go before their UTF-8 text is made
  text = Utf16ToUtf8(units);
  return little ? TextEncoding::teUtf16Le : TextEncoding::teUtf16Be;
}

// The UTF-8 `text` as UTF-16 in `encoding`, with its byte-order mark.
std::string EncodeUtf16(std::string_view text, TextEncoding encoding) {
  const bool little = encoding == TextEncoding::teUtf16Le;
  std::u16string units = Utf8ToUtf16(text);
  std::string bytes;
  bytes.reserve(2 * units.size() + 2);
  bytes = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t unit : units) {
    char low = char(unit & 0xFF), high = char(unit >> 8);
    bytes += little ? low : high;
    bytes += little ? high : low;
  }
  return bytes;
}

std::string_view LineEndText(LineEnd end, std::string_view usual) {
  switch (end) {
    case LineEnd::lLf:
      return "\n";
    case LineEnd::lCrLf:
      return "\r\n";
    case LineEnd::lCr:
      return "\r";
    case LineEnd::lDefault:
      break;
  }
  return usual;
}

// The end of the line that starts at `at`: where its line end begins, and which it is.
// Searches for LF, then for a CR before it, with memchr rather than byte by byte.
size_t LineEndAt(std::string_view text, size_t at, LineEnd& end) {
  const char* line = text.data() + at;
  const auto* lf = static_cast<const char*>(std::memchr(line, '\n', text.size() - at));
  const size_t size = lf ? size_t(lf - line) : text.size() - at;
  if (const auto* cr = static_cast<const char*>(std::memchr(line, '\r', size))) {
    const size_t stop = at + size_t(cr - line);
    end = stop + 1 < text.size() && text[stop + 1] == '\n' ? LineEnd::lCrLf : LineEnd::lCr;
    return stop;
  }
  end = lf ? LineEnd::lLf : LineEnd::lDefault;
  return at + size;
}

}  // namespace

TIniDocument::TIniDocument() : impl_(std::make_unique<Impl>()) {}
TIniDocument::~TIniDocument() = default;
TIniDocument::TIniDocument(TIniDocument&&) noexcept = default;
TIniDocument& TIniDocument::operator=(TIniDocument&&) noexcept = default;

void TIniDocument::Clear() { *impl_ = Impl{}; }

void TIniDocument::Parse(std::string text, std::string_view fileName) {
  Clear();
  Impl& d = *impl_;
  d.encoding = DecodeText(text, fileName);
  if (text.size() > UINT32_MAX)
    throw EIniFileException("INI file '" + std::string(fileName) +
                            "' is too large: it holds 4 GiB of text or more");
  d.text = std::move(text);
  const std::string_view all = d.text;
  d.finalBreak = all.empty() || all.back() == '\n' || all.back() == '\r';

  constexpr size_t kNone = KeyTable::npos;
  size_t block = kNone, first = kNone;  // the block lines go to, and its section's first block
  std::vector<IniLine> lines;           // the lines of that block so far
  // A block's lines are kept in a vector of exactly their number, then indexed.
  auto finishBlock = [&] {
    if (block == kNone) {
      d.preamble.assign(lines.begin(), lines.end());
    } else {
      IniSection& done = d.sections[block];
      done.lines.assign(lines.begin(), lines.end());
      d.IndexBlock(done, d.sections[first]);
    }
    lines.clear();
  };
  bool sawLineEnd = false;
  for (size_t at = 0; at < all.size();) {
    IniLine line;
    LineEnd end;
    const size_t stop = LineEndAt(all, at, end);
    line.begin = uint32_t(at);
    line.size = uint32_t(stop - at);
    line.end = end;
    at = stop + (end == LineEnd::lDefault ? 0 : end == LineEnd::lCrLf ? 2 : 1);
    if (!sawLineEnd && end != LineEnd::lDefault) {
      d.lineEnd = LineEndText(end, "\n");
      sawLineEnd = true;
    }

    const std::string_view lineText = d.TextOf(line);
    std::string_view trimmed = TrimView(lineText);
    if (!trimmed.empty() && trimmed.front() == '[') {
      finishBlock();
      std::string_view name = TrimView(trimmed.substr(1, trimmed.find(']') - 1));
      block = d.AddBlock(name);
      IniSection& added = d.sections[block];
      first = added.isRepeat ? d.index.Find(name, d.SectionNameAt()) : block;
      added.header = line;
      continue;
    }
    if (block != kNone && !trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#') {
      size_t equals = lineText.find('=');
      if (equals != lineText.npos) {
        line.kind = LineKind::lkKey;
        line.equals = EqualsMark(equals);
      }
    }
    lines.push_back(line);
  }
  finishBlock();
}

std::string TIniDocument::Text() const {
  Impl& d = *impl_;
  const bool bom = d.encoding == TextEncoding::teUtf8Bom;
  size_t size = bom ? 3 : 0;
  d.ForEachLine(
      [&](const IniLine& line) { size += line.size + LineEndText(line.end, d.lineEnd).size(); });
  std::string out;
  out.reserve(size);
  if (bom) out = "\xEF\xBB\xBF";
  size_t lastEnd = 0;  // length of the line end written last
  d.ForEachLine([&](const IniLine& line) {
    std::string_view end = LineEndText(line.end, d.lineEnd);
    out += d.TextOf(line);
    out += end;
    lastEnd = end.size();
  });
  // A file that ended without a line break still does.
  if (!d.finalBreak) out.resize(out.size() - lastEnd);
  if (d.encoding == TextEncoding::teUtf16Le || d.encoding == TextEncoding::teUtf16Be)
    return EncodeUtf16(out, d.encoding);
  return out;
}

std::optional<std::string_view> TIniDocument::Find(std::string_view section,
                                                   std::string_view key) const {
  Impl& d = *impl_;
  if (d.lastFind.valid && d.lastFind.section == section && d.lastFind.key == key)
    return d.lastFind.value;
  std::optional<std::string_view> value;
  if (IniSection* s = d.FindSection(TrimView(section))) {
    if (auto [block, at] = d.LocateKey(*s, TrimView(key)); block != nullptr) {
      const IniLine& line = block->lines[at];
      value = ValueOfLine(d.TextOf(line), line.equals);
    }
  }
  if (d.lastFind.section != section) d.lastFind.section = section;
  d.lastFind.key = key;
  d.lastFind.value = value;
  d.lastFind.valid = true;
  return value;
}

bool TIniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  Impl& d = *impl_;
  d.lastFind.valid = false;
  section = TrimView(section);
  key = TrimView(key);
  // Text read from this document moves or is overwritten when the document changes.
  std::string ownSection, ownKey, ownValue;
  if (d.Holds(section)) section = ownSection = section;
  if (d.Holds(key)) key = ownKey = key;
  if (d.Holds(value)) value = ownValue = value;
  IniSection* s = d.FindSection(section);
  if (s == nullptr) s = &d.AddSection(section);
  if (auto [block, found] = d.LocateKey(*s, key); block != nullptr) {
    IniLine& line = block->lines[found];
    const std::string_view text = d.TextOf(line);
    if (ValueOfLine(text, line.equals) == value) return false;
    d.Rewrite(line, KeyOfLine(text, line.equals), value);
    return true;
  }
  IniLine line = d.WriteKeyLine(key, value);
  const size_t at = s->keyEnd;
  s->lines.insert(s->lines.begin() + std::ptrdiff_t(at), line);
  // Lines after the insertion point are no key lines, so no indexed position moves.
  s->keys.Insert(at, d.KeysOf(*s));
  s->keyEnd = uint32_t(at + 1);
  return true;
}

bool TIniDocument::DeleteKey(std::string_view section, std::string_view key) {
  Impl& d = *impl_;
  d.lastFind.valid = false;
  IniSection* s = d.FindSection(TrimView(section));
  if (s == nullptr) return false;
  key = TrimView(key);
  std::string ownKey;
  if (d.Holds(key)) key = ownKey = key;
  bool deleted = false;
  // Every line of the key goes, repeats included, so that none of them counts next time.
  d.ForEachBlock(*s, [&](IniSection& block) {
    auto named = [&](const IniLine& line) {
      if (!line.Named() || !SameTextAscii(d.KeyOf(line), key)) return false;
      d.Discard(line);
      return true;
    };
    auto gone = std::remove_if(block.lines.begin(), block.lines.end(), named);
    if (gone == block.lines.end()) return;
    block.lines.erase(gone, block.lines.end());
    d.IndexBlock(block, *s);
    deleted = true;
  });
  return deleted;
}

bool TIniDocument::DeleteKeys(std::string_view section, const std::vector<std::string>& keys) {
  Impl& d = *impl_;
  d.lastFind.valid = false;
  IniSection* s = d.FindSection(TrimView(section));
  if (s == nullptr || keys.empty()) return false;
  const std::unordered_set<std::string, TAsciiCaseHash, TAsciiCaseEqual> wanted(keys.begin(),
                                                                                keys.end());
  bool deleted = false;
  d.ForEachBlock(*s, [&](IniSection& block) {
    auto named = [&](const IniLine& line) {
      if (!line.Named() || !wanted.contains(d.KeyOf(line))) return false;
      d.Discard(line);
      return true;
    };
    auto gone = std::remove_if(block.lines.begin(), block.lines.end(), named);
    if (gone == block.lines.end()) return;
    block.lines.erase(gone, block.lines.end());
    d.IndexBlock(block, *s);
    deleted = true;
  });
  return deleted;
}

bool TIniDocument::EraseSection(std::string_view section) {
  Impl& d = *impl_;
  d.lastFind.valid = false;
  IniSection* s = d.FindSection(TrimView(section));
  if (s == nullptr) return false;
  std::vector<size_t> blocks(s->repeats.begin(), s->repeats.end());
  blocks.push_back(size_t(s - d.sections.data()));
  std::sort(blocks.begin(), blocks.end(), std::greater<>());
  for (size_t at : blocks) {
    IniSection& gone = d.sections[at];
    d.Discard(gone.header);
    for (const IniLine& line : gone.lines) d.Discard(line);
    d.sections.erase(d.sections.begin() + std::ptrdiff_t(at));
  }
  d.RebuildIndex();
  return true;
}

bool TIniDocument::EraseSectionIfEmpty(std::string_view section) {
  Impl& d = *impl_;
  IniSection* s = d.FindSection(TrimView(section));
  if (s == nullptr) return false;
  bool empty = true;
  d.ForEachBlock(*s, [&](const IniSection& block) {
    for (const IniLine& line : block.lines)
      if (line.Named() || !TrimView(d.TextOf(line)).empty()) empty = false;
  });
  return empty && EraseSection(section);
}

void TIniDocument::ReadSection(std::string_view section, TStrings& list) const {
  Impl& d = *impl_;
  list.Clear();
  IniSection* s = d.FindSection(TrimView(section));
  if (s == nullptr) return;
  d.ForEachBlock(*s, [&](const IniSection& block) {
    for (const IniLine& line : block.lines)
      if (line.IsKey()) list.Add(std::string(d.KeyOf(line)));
  });
}

void TIniDocument::ReadSections(TStrings& list) const {
  list.Clear();
  for (const IniSection& section : impl_->sections)
    if (!section.isRepeat) list.Add(section.name);
}

void TIniDocument::ReadAll(const std::function<void(const std::string&)>& section,
                           const std::function<void(const std::string&, const std::string&)>& value,
                           const std::function<void(const std::string&)>& comment) const {
  Impl& d = *impl_;
  std::string keyText, valueText;  // reused for every key, so that reading allocates little
  std::string commentText;         // the comment lines met since the last key or blank line
  bool inComment = false;
  for (IniSection& first : d.sections) {
    if (first.isRepeat) continue;
    section(first.name);
    d.ForEachBlock(first, [&](const IniSection& block) {
      inComment = false;
      for (const IniLine& line : block.lines) {
        const std::string_view text = d.TextOf(line);
        if (!line.IsKey()) {
          if (!comment) continue;
          const std::string_view trimmed = TrimView(text);
          if (line.kind != LineKind::lkOther || trimmed.empty() ||
              (trimmed.front() != ';' && trimmed.front() != '#')) {
            inComment = false;
            continue;
          }
          std::string_view words = trimmed.substr(1);
          if (!words.empty() && words.front() == ' ') words.remove_prefix(1);
          if (!inComment)
            commentText.clear();
          else
            commentText += '\n';
          commentText += words;
          inComment = true;
          continue;
        }
        keyText.assign(KeyOfLine(text, line.equals));
        valueText.assign(ValueOfLine(text, line.equals));
        if (inComment) comment(commentText);
        inComment = false;
        value(keyText, valueText);
      }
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

TIniFile::TIniFile(std::string fileName, std::shared_ptr<TFileSystem> fileSystem)
    : fileName_(std::move(fileName)), fileSystem_(std::move(fileSystem)) {}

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
  // An unreadable file reads as empty; writes still fail on it (PrepareWrite). One that
  // holds more than the read limit is no settings file to read as empty: that is raised.
  auto read = [this](std::string& text) {
    try {
      ReadFileContents(FileSystem(), fileName_, text, stamp_);
    } catch (const EReadLimit&) {
      throw;
    } catch (const EInOutError&) {
      text.clear();
      stamp_ = FileSystem().Stamp(fileName_);
    }
  };
  std::string text;
  if (loaded_ && FileSystem().Stamp(fileName_) == stamp_) {
    // The same stamp may still be another file (see ContentsPrint): the contents tell. The
    // document holds the file as last read or written; its print is taken once, here.
    if (!print_) print_ = ContentsPrint(document_.Text());
    read(text);
    const uint64_t now = ContentsPrint(text);
    if (now == *print_) return;
    loaded_ = false;
    document_.Clear();
    print_ = now;
  } else {
    // The old text goes before the new one is read, so that the two are never held at once.
    loaded_ = false;
    document_.Clear();
    read(text);
    print_.reset();
  }
  document_.Parse(std::move(text), fileName_);
  loaded_ = true;
}

void TIniFile::PrepareWrite() {
  if (lock_) return;
  lock_ = std::make_unique<TFileLock>(FileSystem(), fileName_);
  // A pipe or device holds no file to read back: the text is what was read before.
  if (lock_->IsStream()) return;
  try {
    // Another process may have written since our last read, even without a visible change
    // of the stamp, so the file is always read afresh under the lock.
    std::string text;
    loaded_ = false;
    document_.Clear();
    ReadFileContents(FileSystem(), fileName_, text, stamp_);
    print_.reset();
    document_.Parse(std::move(text), fileName_);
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
      stamp_ = FileSystem().Stamp(fileName_);
      print_.reset();
    } else {
      stamp_ = ReplaceFileContents(*lock_, document_.Text());
      print_.reset();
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

std::optional<std::string_view> TIniFile::FindValue(std::string_view section,
                                                    std::string_view key) {
  Refresh();
  return document_.Find(section, key);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) {
  std::optional<std::string_view> value = FindValue(section, key);
  return std::string(value ? *value : defaultValue);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) {
  return FindValue(section, key).has_value();
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  TIniDocument::CheckWrite(fileName_, section, key, value);
  ApplyWrite([&] {
    document_.CheckEncodable(fileName_, section, key, value);
    fileErased_ = false;
    return document_.Set(section, key, value);
  });
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) {
  std::optional<std::string_view> text = FindValue(section, key);
  int32_t value;
  return text && TryStrToInt(*text, value) ? value : defaultValue;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, IntToStr(value));
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) {
  std::optional<std::string_view> text = FindValue(section, key);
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
                       const std::function<void(const std::string&, const std::string&)>& value,
                       const std::function<void(const std::string&)>& comment) {
  Refresh();
  document_.ReadAll(section, value, comment);
}

void TIniFile::EraseSection(std::string_view section) {
  if (NothingToRemove()) return;
  ApplyWrite([&] { return document_.EraseSection(section); });
}

void TIniFile::EraseSectionIfEmpty(std::string_view section) {
  if (NothingToRemove()) return;
  ApplyWrite([&] { return document_.EraseSectionIfEmpty(section); });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (NothingToRemove()) return;
  ApplyWrite([&] { return document_.DeleteKey(section, key); });
}

void TIniFile::DeleteKeys(std::string_view section, const std::vector<std::string>& keys) {
  if (NothingToRemove()) return;
  ApplyWrite([&] { return document_.DeleteKeys(section, keys); });
}

bool TIniFile::NothingToRemove() {
  if (lock_ || FileSystem().Stamp(fileName_).Exists) return false;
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
