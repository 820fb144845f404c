/*
 * Converts a variant's value according to the alternative held in value_: 0 empty, 1 integer, 2
 * double, 3 UTF-8 text, 4 UTF-16 text. AsString is the common route: text passes through it to
 * become a number, and everything but UTF-16 text passes through it to become wide text. Empty
 * reads as zero or empty text, and a failed conversion throws through RaiseCast.
 */
#include "nw/platform/Variants.h"

#include <cmath>
#include <limits>

namespace nw {

const char* TVariant::TypeName() const noexcept {
  switch (type_) {
    case TVarType::varEmpty:
      return "Empty";
    case TVarType::varShortInt:
      return "ShortInt";
    case TVarType::varSmallint:
      return "Smallint";
    case TVarType::varInteger:
      return "Integer";
    case TVarType::varDouble:
      return "Double";
    case TVarType::varString:
      return "String";
    case TVarType::varOleStr:
      return "OleStr";
  }
  return "Unknown";
}

void TVariant::RaiseCast(const char* target) const {
  throw EVariantError(std::string("Could not convert variant of type (") + TypeName() +
                      ") into type (" + target + ")");
}

std::string TVariant::AsString() const {
  switch (value_.index()) {
    case 0:
      return std::string();
    case 1:
      return IntToStr(std::get<int32_t>(value_));
    case 2:
      return FloatToStr(std::get<double>(value_));
    case 3:
      return std::get<std::string>(value_);
    default:
      return Utf16ToUtf8(std::get<std::u16string>(value_));
  }
}

int32_t TVariant::AsInteger() const {
  switch (value_.index()) {
    case 0:
      return 0;
    case 1:
      return std::get<int32_t>(value_);
    case 2: {
      // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
      // 4.
      double rounded = std::nearbyint(std::get<double>(value_));
      // The negated test also refuses NaN, which fails every comparison. It must precede the cast,
      // which is undefined out of range.
      if (!(rounded >= double(std::numeric_limits<int32_t>::min()) &&
            rounded <= double(std::numeric_limits<int32_t>::max())))
        RaiseCast("Integer");
      return int32_t(rounded);
    }
    default: {
      // Text must be an integer itself: "2.5" is refused although the double 2.5 is rounded.
      int32_t value;
      if (!TryStrToInt(AsString(), value)) RaiseCast("Integer");
      return value;
    }
  }
}

double TVariant::AsFloat() const {
  switch (value_.index()) {
    case 0:
      return 0.0;
    case 1:
      return double(std::get<int32_t>(value_));
    case 2:
      return std::get<double>(value_);
    default: {
      double value;
      if (!TryStrToFloat(AsString(), value)) RaiseCast("Double");
      return value;
    }
  }
}

std::u16string TVariant::AsWideString() const {
  // Returned directly, since the detour through UTF-8 would turn unpaired surrogates into '?'.
  if (value_.index() == 4) return std::get<std::u16string>(value_);
  return Utf8ToUtf16(AsString());
}

}  // namespace nw
