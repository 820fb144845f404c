// Where the running program lies, and the portable mode that a file beside it selects.
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "nw/platform/FileUtils.h"
#include "nw/platform/SysUtils.h"

namespace nw {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';

bool IsFile(const std::string& name) {
  std::u16string wide = Utf8ToUtf16(name);
  DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
#else
constexpr char kSeparator = '/';

bool IsFile(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
#endif

}  // namespace

std::string ProgramFolder() {
  std::string path;
#ifdef _WIN32
  std::u16string wide(32768, u'\0');
  DWORD length =
      GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(wide.data()), DWORD(wide.size()));
  if (length == 0 || length >= wide.size()) return {};
  wide.resize(length);
  path = Utf16ToUtf8(wide);
  const size_t end = path.find_last_of("\\/");
#else
  std::string buffer(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || size_t(length) >= buffer.size()) return {};
  path.assign(buffer.data(), size_t(length));
  const size_t end = path.rfind('/');
#endif
  if (end == std::string::npos) return {};
  return path.substr(0, end == 0 ? 1 : end);
}

const std::string& PortableConfigDir() {
  static const std::string folder = [] {
    std::string program = ProgramFolder();
    if (program.empty()) return std::string();
    if (program.back() != kSeparator) program += kSeparator;
    return IsFile(program + "portable") ? program + "config" : std::string();
  }();
  return folder;
}

}  // namespace nw
