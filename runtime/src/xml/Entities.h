// Attribute values in XML text: the five entity texts and numeric character references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace nw::detail {

// starts_with for the short tokens of the syntax, without a library call per test.
inline bool StartsWith(std::string_view text, std::string_view token) noexcept {
  if (text.size() < token.size()) return false;
  for (size_t i = 0; i < token.size(); ++i)
    if (text[i] != token[i]) return false;
  return true;
}

// Appends the text with the five special characters as entity texts and every character
// below code 32 (tab, line breaks, ...) as a decimal character reference, so that a value
// survives a file round trip in which line breaks become blanks.
void AppendEncoded(std::string& out, std::string_view text);

// Copies `n` bytes. Names and values are mostly short: up to 16 bytes they are copied as
// two overlapping words each, without a library call.
inline void CopyBytes(char* to, const char* from, size_t n) noexcept {
  auto words = [&](auto word) {
    constexpr size_t w = sizeof word;
    decltype(word) first, last;
    std::memcpy(&first, from, w);
    std::memcpy(&last, from + n - w, w);
    std::memcpy(to, &first, w);
    std::memcpy(to + n - w, &last, w);
  };
  if (n >= 8 && n <= 16) return words(uint64_t{});
  if (n >= 4 && n < 8) return words(uint32_t{});
  if (n < 4) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
    return;
  }
  std::memcpy(to, from, n);
}

// A text that, unlike a string, is not filled with zeros when it is made longer: for a
// text that is written once and then only read, such as a document's file. Filled through
// a TTextSink.
class TRawText {
 public:
  std::string_view View() const noexcept { return {data_.get(), size_}; }

 private:
  friend class TTextSink;
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A text written at the end of a string (or a raw text) through a pointer: the text is
// made longer ahead of the writing (Ensure), and cut to what was written at the end
// (Finish). Writing many short pieces so costs no call per piece.
class TTextSink {
 public:
  explicit TTextSink(std::string& out, size_t room = 0) : string_(&out) {
    const size_t start = out.size();
    out.resize(start + room);
    w_ = out.data() + start;
    end_ = out.data() + out.size();
  }
  explicit TTextSink(TRawText& out, size_t room = 0) : raw_(&out) {
    if (out.capacity_ - out.size_ < room) Reallocate(out.size_ + room);
    w_ = out.data_.get() + out.size_;
    end_ = out.data_.get() + out.capacity_;
  }
  // Room for `n` more bytes at W().
  void Ensure(size_t n) {
    if (size_t(end_ - w_) < n) Grow(n);
  }
  char*& W() noexcept { return w_; }
  void Put(std::string_view text) noexcept {
    CopyBytes(w_, text.data(), text.size());
    w_ += text.size();
  }
  void Finish() {
    if (string_)
      string_->resize(size_t(w_ - string_->data()));
    else
      raw_->size_ = size_t(w_ - raw_->data_.get());
  }

 private:
  void Grow(size_t n);
  // Moves the raw text to a block of `capacity` bytes.
  void Reallocate(size_t capacity);

  std::string* string_ = nullptr;
  TRawText* raw_ = nullptr;
  char* w_;
  char* end_;
};

// Writes the text as AppendEncoded does.
void WriteEncoded(TTextSink& sink, std::string_view text);

// The value with the five entity texts and numeric character references replaced by their
// characters, left to right; what a replacement gives is never read again, so the text
// "&amp;lt;" gives "&lt;". An ampersand that starts nothing known stays as it is.
std::string DecodeEntities(std::string_view text);

}  // namespace nw::detail
