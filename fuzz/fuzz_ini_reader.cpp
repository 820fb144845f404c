// INI reader: no input may crash it; the text it writes back reads to the same document;
// and a value stored into any document reads back exactly.
#include <cstdint>
#include <string>
#include <string_view>

#include "nw/platform/IniFiles.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every listed section and key is found, and setting a key to its own value changes nothing.
void CheckListings(nw::TIniDocument& doc) {
  nw::TStringList sections, keys;
  doc.ReadSections(sections);
  for (int s = 0; s < sections.Count(); ++s) {
    doc.ReadSection(sections[s], keys);
    for (int k = 0; k < keys.Count(); ++k) {
      std::optional<std::string_view> value = doc.Find(sections[s], keys[k]);
      Check(value.has_value());
      Check(!doc.Set(sections[s], keys[k], *value));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  nw::TIniDocument doc;
  try {
    doc.Parse(std::string(input));
  } catch (const nw::EIniFileException&) {
    return 0;  // text with a UTF-16 byte-order mark that is no valid UTF-16
  }
  std::string text = doc.Text();
  CheckListings(doc);

  nw::TIniDocument again;
  again.Parse(text);
  Check(again.Text() == text);

  // The input's first line, split at two tab characters, is also a section, key and value
  // to store into the document.
  std::string_view line = input.substr(0, input.find('\n'));
  size_t tab1 = line.find('\t');
  size_t tab2 = tab1 == line.npos ? line.npos : line.find('\t', tab1 + 1);
  if (tab2 != line.npos) {
    std::string section(line.substr(0, tab1));
    std::string key(line.substr(tab1 + 1, tab2 - tab1 - 1));
    std::string value(line.substr(tab2 + 1));
    try {
      nw::TIniDocument::CheckWrite("fuzz.ini", section, key, value);
      doc.CheckEncodable("fuzz.ini", section, key, value);
    } catch (const nw::EIniFileException&) {
      return 0;
    }
    doc.Set(section, key, value);
    nw::TIniDocument stored;
    stored.Parse(doc.Text());
    std::optional<std::string_view> back = stored.Find(section, key);
    Check(back && *back == value);
  }
  return 0;
}
