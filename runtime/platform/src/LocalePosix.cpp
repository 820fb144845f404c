// Decimal separator of the environment's locale on POSIX systems. The locale is looked up
// with newlocale/nl_langinfo_l, which never changes the process's global locale.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "PlatformDetail.h"

namespace nw::detail {

namespace {
// Languages whose locales write a decimal comma; used when the named locale is not
// installed on this machine.
bool LanguageUsesDecimalComma(const std::string& name) {
  static const char* const kCommaLanguages[] = {
      "af", "az", "be", "bg", "bs", "ca", "cs", "da", "de", "el", "es", "et",
      "eu", "fi", "fo", "fr", "gl", "hr", "hu", "hy", "id", "is", "it", "ka",
      "kk", "ky", "lt", "lv", "mk", "mn", "nb", "nl", "nn", "no", "pl", "pt",
      "ro", "ru", "sk", "sl", "sq", "sr", "sv", "tr", "uk", "uz", "vi"};
  std::string lang = name.substr(0, name.find_first_of("_.@"));
  for (const char* code : kCommaLanguages)
    if (lang == code) return true;
  return false;
}
}  // namespace

char PlatformDecimalSeparator() {
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // The C locale, under any of its names, writes a decimal point: known without looking
  // the name up in the locale files, which a process would otherwise read at its start.
  const std::string_view chosen(name == nullptr ? "C" : name);
  if (chosen == "C" || chosen == "POSIX" || chosen.starts_with("C.")) return '.';
  if (locale_t loc = newlocale(LC_NUMERIC_MASK, name, nullptr)) {
    const char* point = nl_langinfo_l(RADIXCHAR, loc);
    char separator = (point != nullptr && point[0] != '\0' && point[1] == '\0') ? point[0] : '.';
    freelocale(loc);
    return separator;
  }
  return LanguageUsesDecimalComma(name) ? ',' : '.';
}

}  // namespace nw::detail
