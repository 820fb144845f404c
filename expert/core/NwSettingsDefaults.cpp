#include "NwSettingsDefaults.h"

#include <cstdint>
#include <limits>

#include "NwSettingsCppWriter.h"
#include "nw/platform/Ascii.h"
#include "nw/platform/SysUtils.h"

namespace nw {

namespace {

// A source's value read as a setting's type.
struct TParsedValue {
  enum class TKind { Integer, Float, Boolean, Char, Text, WideText } Kind;
  int64_t Integer = 0;
  double Float = 0;
  bool Boolean = false;
  std::string Text{};  // Char, Text and WideText (UTF-8)
};

// The value or the reason it is none; Reason names the type as the editor shows it.
struct TParseResult {
  std::optional<TParsedValue> Value;
  std::string Reason;
};

TParseResult ParseInteger(TPropType type, std::string_view text, int64_t low, int64_t high) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value) || value < low || value > high)
    return {std::nullopt, "is no " + GetTypeName(type)};
  return {TParsedValue{.Kind = TParsedValue::TKind::Integer, .Integer = value}, {}};
}

TParseResult Parse(TPropType type, std::string_view text) {
  using TKind = TParsedValue::TKind;
  constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
  constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
  switch (type) {
    case TPropType::ptByte:
      return ParseInteger(type, text, 0, 255);
    case TPropType::ptWord:
      return ParseInteger(type, text, 0, 65535);
    case TPropType::ptInteger:
    case TPropType::ptEnum:
      return ParseInteger(type, text, kInt32Min, kInt32Max);
    case TPropType::ptCardinal: {
      // The storages keep a Cardinal in the 32 bits of an Integer and read it as one: the
      // stored form -1 is 4294967295. The plain number is taken as well.
      TParseResult stored =
          ParseInteger(type, text, kInt32Min, std::numeric_limits<uint32_t>::max());
      if (stored.Value) stored.Value->Integer = int64_t(uint32_t(int32_t(stored.Value->Integer)));
      return stored;
    }
    case TPropType::ptInt64:
      return ParseInteger(type, text, std::numeric_limits<int64_t>::min(),
                          std::numeric_limits<int64_t>::max());
    case TPropType::ptDouble: {
      double value = 0;
      if (!TryStrToFloatAnySeparator(text, value) || value != value ||
          value == std::numeric_limits<double>::infinity() ||
          value == -std::numeric_limits<double>::infinity())
        return {std::nullopt, "is no finite Double"};
      return {TParsedValue{.Kind = TKind::Float, .Float = value}, {}};
    }
    case TPropType::ptBoolean: {
      const std::string lower = LowerCaseAscii(text);
      if (lower == "1" || lower == "true")
        return {TParsedValue{.Kind = TKind::Boolean, .Boolean = true}, {}};
      if (lower == "0" || lower == "false")
        return {TParsedValue{.Kind = TKind::Boolean, .Boolean = false}, {}};
      return {std::nullopt, "is no Boolean (0, 1, True or False)"};
    }
    case TPropType::ptChar: {
      // The storages keep a character as its code, as they keep every ordinal.
      TParseResult code = ParseInteger(type, text, 0, 255);
      if (!code.Value) return {std::nullopt, "is no Char code (0 to 255)"};
      return {TParsedValue{.Kind = TKind::Char,
                           .Text = std::string(1, static_cast<char>(code.Value->Integer))},
              {}};
    }
    case TPropType::ptPChar:
    case TPropType::ptString:
      return {TParsedValue{.Kind = TKind::Text, .Text = std::string(text)}, {}};
    case TPropType::ptWideString:
      return {TParsedValue{.Kind = TKind::WideText, .Text = std::string(text)}, {}};
    case TPropType::ptUnknown:
      break;
  }
  return {std::nullopt, "has no type to be read as"};
}

// The double in the shortest text that reads back to it, with "." and an exponent where
// the runtime writes one; a fraction part is added so that C++ reads a double.
std::string DoubleText(double value, bool needFraction) {
  TFormatSettings dot;
  dot.DecimalSeparator = '.';
  std::string text = FloatToStr(value, dot);
  if (needFraction && text.find_first_of(".E") == std::string::npos) text += ".0";
  return text;
}

std::string CppCharLiteral(char c) {
  const unsigned char code = static_cast<unsigned char>(c);
  if (c == '\'' || c == '\\') return std::string("'\\") + c + "'";
  if (code >= 32 && code < 127) return std::string("'") + c + "'";
  std::string literal = "'\\";
  literal += static_cast<char>('0' + (code >> 6));
  literal += static_cast<char>('0' + ((code >> 3) & 7));
  literal += static_cast<char>('0' + (code & 7));
  return literal + "'";
}

// A u"" literal of the UTF-16 units of `text`: printable ASCII as itself ("\"", "\\" and
// a "?" after a "?" escaped), units up to 0777 as octal escapes, the other units of the
// Basic Multilingual Plane as \u and surrogate pairs as one \U escape.
std::string CppWideLiteral(std::string_view text) {
  const std::u16string units = Utf8ToUtf16(text);
  std::string literal = "u\"";
  auto hex = [](uint32_t value, int digits) {
    std::string result(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
      result[static_cast<size_t>(i)] = "0123456789abcdef"[value & 15];
    return result;
  };
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit == u'"' || unit == u'\\') {
      literal += '\\';
      literal += static_cast<char>(unit);
    } else if (unit == u'?') {
      literal += literal.back() == '?' ? "\\?" : "?";
    } else if (unit >= 32 && unit < 127) {
      literal += static_cast<char>(unit);
    } else if (unit <= 0777) {
      literal += '\\';
      literal += static_cast<char>('0' + ((unit >> 6) & 7));
      literal += static_cast<char>('0' + ((unit >> 3) & 7));
      literal += static_cast<char>('0' + (unit & 7));
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
               units[i + 1] <= 0xDFFF) {
      const uint32_t code = 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      literal += "\\U" + hex(code, 8);
      ++i;
    } else {
      literal += "\\u" + hex(unit, 4);
    }
  }
  return literal + "\"";
}

// An Object Pascal expression of the WideString `text`: runs of ASCII as string
// constants, every other UTF-16 unit as WideChar(n), joined by "+".
std::string PascalWideLiteral(std::string_view text) {
  const std::u16string units = Utf8ToUtf16(text);
  std::string expression;
  std::string run;
  auto append = [&expression](const std::string& part) {
    expression += (expression.empty() ? "" : " + ") + part;
  };
  for (char16_t unit : units) {
    if (unit < 128) {
      run += static_cast<char>(unit);
      continue;
    }
    if (!run.empty()) append(PascalStringLiteral(run));
    run.clear();
    append("WideChar(" + std::to_string(unit) + ")");
  }
  if (!run.empty() || expression.empty()) append(PascalStringLiteral(run));
  return expression;
}

// How one language writes each kind of literal.
struct TLiteralForms {
  // The lowest 64-bit number, which has no literal of its own in either language.
  std::string_view LowestInt64;
  // True: a whole double gets ".0", so that it reads as a double.
  bool DoubleFraction;
  std::string_view True, False;
  std::string (*Char)(char);
  std::string (*Text)(std::string_view);
  std::string (*WideText)(std::string_view);
};

const TLiteralForms kCppForms = {
    "-9223372036854775807 - 1", true,          "true", "false", CppCharLiteral,
    CppStringLiteral,           CppWideLiteral};
const TLiteralForms kPascalForms = {
    "Low(Int64)",
    false,
    "True",
    "False",
    [](char c) { return PascalStringLiteral(std::string_view(&c, 1)); },
    PascalStringLiteral,
    PascalWideLiteral};

TDefaultLiteral DefaultLiteral(TPropType type, std::string_view text, const TLiteralForms& forms) {
  using TKind = TParsedValue::TKind;
  TParseResult parsed = Parse(type, text);
  if (!parsed.Value) return {std::nullopt, parsed.Reason};
  const TParsedValue& value = *parsed.Value;
  switch (value.Kind) {
    case TKind::Integer:
      if (value.Integer == std::numeric_limits<int64_t>::min())
        return {std::string(forms.LowestInt64), {}};
      return {IntToStr(value.Integer), {}};
    case TKind::Float:
      return {DoubleText(value.Float, forms.DoubleFraction), {}};
    case TKind::Boolean:
      return {std::string(value.Boolean ? forms.True : forms.False), {}};
    case TKind::Char:
      return {forms.Char(value.Text[0]), {}};
    case TKind::Text:
      return {forms.Text(value.Text), {}};
    case TKind::WideText:
      return {forms.WideText(value.Text), {}};
  }
  return {};
}

}  // namespace

TDefaultLiteral CppDefaultLiteral(TPropType type, std::string_view text) {
  return DefaultLiteral(type, text, kCppForms);
}

TDefaultLiteral PascalDefaultLiteral(TPropType type, std::string_view text) {
  return DefaultLiteral(type, text, kPascalForms);
}

TDefaultLiteral CppDefaultOf(const TSetting& setting) {
  if (!setting.SourceValue()) return {};
  return CppDefaultLiteral(setting.PropType(), *setting.SourceValue());
}

TDefaultLiteral PascalDefaultOf(const TSetting& setting) {
  if (!setting.SourceValue()) return {};
  return PascalDefaultLiteral(setting.PropType(), *setting.SourceValue());
}

}  // namespace nw
