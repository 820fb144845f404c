// TVariant: a tagged value of kind empty, integer (8, 16 or 32 bits), double, 8-bit string
// or wide string, with the conversions the XML library and storage rely on.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "nw/platform/SysUtils.h"

namespace nw {

enum class TVarType {
  varEmpty,
  varShortInt,
  varSmallint,
  varInteger,
  varDouble,
  varString,
  varOleStr
};

// Value type: copies are independent. Conversions that cannot be made raise EVariantError.
class NW_API TVariant {
 public:
  TVariant() = default;
  TVariant(int8_t v) : type_(TVarType::varShortInt), value_(int32_t(v)) {}
  TVariant(int16_t v) : type_(TVarType::varSmallint), value_(int32_t(v)) {}
  TVariant(int32_t v) : type_(TVarType::varInteger), value_(v) {}
  TVariant(double v) : type_(TVarType::varDouble), value_(v) {}
  TVariant(std::string v) : type_(TVarType::varString), value_(std::move(v)) {}
  TVariant(const char* v) : TVariant(std::string(v)) {}
  TVariant(std::u16string v) : type_(TVarType::varOleStr), value_(std::move(v)) {}
  TVariant(const char16_t* v) : TVariant(std::u16string(v)) {}

  TVarType VarType() const noexcept { return type_; }

  // Empty gives "", an integer its decimal digits, a double its locale text, a wide string
  // its UTF-8 text.
  std::string AsString() const;
  // Empty gives 0; text must be an integer; a double is rounded to nearest (ties to even)
  // and must fit 32 bits.
  int32_t AsInteger() const;
  // Empty gives 0; text is read in the user's locale.
  double AsFloat() const;
  std::u16string AsWideString() const;

  operator std::string() const { return AsString(); }
  // The 8-bit string a varString value holds, read without a copy; null for other kinds.
  const std::string* StringValue() const noexcept { return std::get_if<std::string>(&value_); }

  friend bool operator==(const TVariant& a, const TVariant& b) {
    return a.type_ == b.type_ && a.value_ == b.value_;
  }

 private:
  [[noreturn]] void RaiseCast(const char* target) const;
  const char* TypeName() const noexcept;

  TVarType type_ = TVarType::varEmpty;
  std::variant<std::monostate, int32_t, double, std::string, std::u16string> value_;
};

}  // namespace nw
