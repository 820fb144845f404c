#include "Entities.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace nw::detail {

namespace {

// Characters that a value cannot hold as they are: the five specials and every character
// below code 32.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 32; ++c) table[size_t(c)] = true;
  for (unsigned char c : std::string_view("&<>\"'")) table[c] = true;
  return table;
}();

}  // namespace

void TTextSink::Grow(size_t n) {
  if (string_) {
    const size_t at = size_t(w_ - string_->data());
    string_->resize(std::max(2 * string_->size(), at + n));
    w_ = string_->data() + at;
    end_ = string_->data() + string_->size();
    return;
  }
  const size_t at = size_t(w_ - raw_->data_.get());
  raw_->size_ = at;
  Reallocate(std::max(2 * raw_->capacity_, at + n));
  w_ = raw_->data_.get() + at;
  end_ = raw_->data_.get() + raw_->capacity_;
}

void TTextSink::Reallocate(size_t capacity) {
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (raw_->size_ > 0) std::memcpy(data.get(), raw_->data_.get(), raw_->size_);
  raw_->data_ = std::move(data);
  raw_->capacity_ = capacity;
}

void WriteEncoded(TTextSink& sink, std::string_view text) {
  // Room for the text as it stands; each escape makes room for itself and the rest.
  sink.Ensure(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    const char* plain = p;
    while (p != end && !kNeedsEscape[static_cast<unsigned char>(*p)]) ++p;
    sink.Put(std::string_view(plain, size_t(p - plain)));
    if (p == end) break;
    sink.Ensure(6 + size_t(end - p - 1));
    switch (*p) {
      case '&':
        sink.Put("&amp;");
        break;
      case '<':
        sink.Put("&lt;");
        break;
      case '>':
        sink.Put("&gt;");
        break;
      case '"':
        sink.Put("&quot;");
        break;
      case '\'':
        sink.Put("&apos;");
        break;
      default: {  // below 32: one or two decimal digits
        unsigned code = static_cast<unsigned char>(*p);
        char*& w = sink.W();
        *w++ = '&';
        *w++ = '#';
        if (code >= 10) *w++ = char('0' + code / 10);
        *w++ = char('0' + code % 10);
        *w++ = ';';
      }
    }
    ++p;
  }
}

void AppendEncoded(std::string& out, std::string_view text) {
  TTextSink sink(out);
  WriteEncoded(sink, text);
  sink.Finish();
}

namespace {

// Writes the UTF-8 form of a code point at `out`; returns the number of bytes.
size_t WriteUtf8(char* out, uint32_t code) {
  if (code < 0x80) {
    out[0] = char(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = char(0xC0 | (code >> 6));
    out[1] = char(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = char(0xE0 | (code >> 12));
    out[1] = char(0x80 | ((code >> 6) & 0x3F));
    out[2] = char(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (code >> 18));
  out[1] = char(0x80 | ((code >> 12) & 0x3F));
  out[2] = char(0x80 | ((code >> 6) & 0x3F));
  out[3] = char(0x80 | (code & 0x3F));
  return 4;
}

// Reads a numeric character reference "&#N;" or "&#xH;" at the start of `text`. On success
// writes the character's UTF-8 form at `out`, adds the bytes written to `written` and
// returns the length of the reference; returns 0 for anything else (no digits, no ";", a
// surrogate, beyond U+10FFFF), which the caller keeps as it stands.
// The character is never longer than its reference.
size_t DecodeCharacterReference(std::string_view text, char* out, size_t& written) {
  if (text.size() < 4 || text[1] != '#') return 0;
  bool hex = text[2] == 'x';
  size_t i = hex ? 3 : 2;
  size_t digitsStart = i;
  uint32_t code = 0;
  for (; i < text.size() && i - digitsStart < 8; ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = unsigned(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = unsigned(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = unsigned(c - 'A' + 10);
    else
      break;
    code = code * (hex ? 16 : 10) + digit;
  }
  if (i == digitsStart || i >= text.size() || text[i] != ';') return 0;
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  written += WriteUtf8(out, code);
  return i + 1;
}

// One of the five entity texts of attribute values: the character it stands for and the
// length of its text; a length of 0 when the text is none of them.
struct TEntity {
  char Character = 0;
  size_t Length = 0;
};

inline TEntity MatchEntity(std::string_view text, std::string_view entity, char character) {
  return StartsWith(text, entity) ? TEntity{character, entity.size()} : TEntity{};
}

// The entity text that `text` (which starts with "&") starts with. The letter after the
// ampersand selects the one entity that can match.
TEntity EntityAt(std::string_view text) {
  if (text.size() < 4) return {};
  switch (text[1]) {
    case 'a':
      return text[2] == 'm' ? MatchEntity(text, "&amp;", '&') : MatchEntity(text, "&apos;", '\'');
    case 'l':
      return MatchEntity(text, "&lt;", '<');
    case 'g':
      return MatchEntity(text, "&gt;", '>');
    case 'q':
      return MatchEntity(text, "&quot;", '"');
    default:
      return {};
  }
}

}  // namespace

std::string DecodeEntities(std::string_view text) {
  std::string out(text);
  const char* read = static_cast<const char*>(std::memchr(text.data(), '&', text.size()));
  if (!read) return out;
  // The text before the first ampersand is in place already. Every replacement is shorter
  // than what it replaces, so the decoded text fits in the copy.
  const char* const end = text.data() + text.size();
  char* write = out.data() + (read - text.data());
  while (read != end) {
    if (*read != '&') {
      *write++ = *read++;
      continue;
    }
    std::string_view rest(read, size_t(end - read));
    size_t length = 0;
    if (TEntity entity = EntityAt(rest); entity.Length > 0) {
      *write++ = entity.Character;
      length = entity.Length;
    } else {
      size_t written = 0;
      length = DecodeCharacterReference(rest, write, written);
      write += written;
    }
    if (length == 0) {
      *write++ = '&';
      length = 1;
    }
    read += length;
  }
  out.resize(size_t(write - out.data()));
  return out;
}

}  // namespace nw::detail
