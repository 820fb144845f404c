#include "NwSettingsWriter.h"

#include "nw/Contnrs.h"
#include "nw/platform/SysUtils.h"

namespace nw {

std::string TSettingsWriter::Text() const {
  std::string text;
  for (int i = 0; i < lines_.Count(); ++i) {
    text += lines_[i];
    text += lineEnd_;
  }
  return text;
}

void TSettingsWriter::RequireStructure() const {
  if (generator_ == nullptr || generator_->Structure()->GroupType() == nullptr)
    throw ESettingsCodeWriter("There is no settings structure to write: build it first");
}

std::string TSettingsWriter::BaseName() const {
  return ChangeFileExt(ExtractFileName(fileName_), "");
}

void TSettingsWriter::WriteIndented(std::string_view text, std::string_view indentUnit,
                                    int indent) {
  if (text.empty()) {
    lines_.Add("");
    return;
  }
  lines_.Add(DupeString(indentUnit, indent) + std::string(text));
}

std::string FillBlock(std::string_view block,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string text;
  for (size_t i = 0; i < block.size(); ++i) {
    const char c = block[i];
    const size_t end = c == '@' ? block.find('@', i + 1) : std::string_view::npos;
    if (end == std::string_view::npos) {
      text += c;
      continue;
    }
    const std::string_view name = block.substr(i + 1, end - i - 1);
    bool known = false;
    for (const auto& [key, value] : values)
      if (key == name) {
        text += value;
        known = true;
        break;
      }
    if (!known) throw Exception("The code block names no value @" + std::string(name) + "@");
    i = end;
  }
  return text;
}

void TSettingsWriter::WriteBlock(
    std::string_view block,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  const std::string text = FillBlock(block, values);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines_.Add(text.substr(start, end - start));
  if (start < text.size()) lines_.Add(text.substr(start));
}

}  // namespace nw
