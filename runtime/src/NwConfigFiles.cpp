#include "nw/NwConfigFiles.h"

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "nw/NwSettings.h"
#include "nw/platform/SysUtils.h"

namespace nw {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';

// The environment variable as UTF-8, empty when it is unset.
std::string Environment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  if (value == nullptr) return {};
  std::u16string wide(reinterpret_cast<const char16_t*>(value));
  return Utf16ToUtf8(wide);
}

bool IsAbsolute(const std::string& path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
         path.starts_with("\\\\");
}

// Makes one folder; true when it was made or exists already.
bool MakeFolder(const std::string& folder, int& error) {
  std::u16string wide = Utf8ToUtf16(folder);
  if (CreateDirectoryW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr)) return true;
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) return true;
  error = code == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
  return false;
}
#else
constexpr char kSeparator = '/';

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool IsAbsolute(const std::string& path) { return path.starts_with('/'); }

bool MakeFolder(const std::string& folder, int& error) {
  if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  error = errno;
  return false;
}
#endif

bool IsSeparator(char c) { return c == '/' || c == kSeparator; }

// True for a name that stands for one entry of a folder and nothing else.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

std::string Join(std::string folder, std::string_view name) {
  if (!folder.empty() && !IsSeparator(folder.back())) folder += kSeparator;
  return folder.append(name);
}

}  // namespace

std::string UserConfigDir() {
#ifdef _WIN32
  std::string appData = Environment(L"APPDATA");
  if (IsAbsolute(appData)) return appData;
  throw ESettings("The user's configuration folder is unknown: %APPDATA% is not set");
#else
  std::string config = Environment("XDG_CONFIG_HOME");
  if (IsAbsolute(config)) return config;
  std::string home = Environment("HOME");
  if (IsAbsolute(home)) return Join(home, ".config");
  throw ESettings(
      "The user's configuration folder is unknown: neither $XDG_CONFIG_HOME nor $HOME is set");
#endif
}

std::vector<std::string> SystemConfigDirs() {
  std::vector<std::string> folders;
#ifdef _WIN32
  std::string programData = Environment(L"PROGRAMDATA");
  if (IsAbsolute(programData)) folders.push_back(programData);
#else
  const std::string list = Environment("XDG_CONFIG_DIRS");
  for (size_t start = 0; start <= list.size();) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    std::string folder = list.substr(start, colon - start);
    if (IsAbsolute(folder)) folders.push_back(std::move(folder));
    start = colon + 1;
  }
  if (folders.empty()) folders.push_back("/etc/xdg");
#endif
  return folders;
}

std::string UserConfigFile(std::string_view AApplication, std::string_view AFileName) {
  if (!IsPlainName(AApplication))
    throw ESettings("The application name '" + std::string(AApplication) +
                    "' is no folder name of its own");
  if (!IsPlainName(AFileName))
    throw ESettings("The settings file name '" + std::string(AFileName) +
                    "' is no file name of its own");
  return Join(Join(UserConfigDir(), AApplication), AFileName);
}

void CreateFileFolder(const std::string& AFileName) {
  // The folder part: everything before the last separator.
  size_t end = AFileName.size();
  while (end > 0 && !IsSeparator(AFileName[end - 1])) --end;
  while (end > 1 && IsSeparator(AFileName[end - 1])) --end;
  if (end == 0) return;
  const std::string folder = AFileName.substr(0, end);
  // Each folder from the top down; those that exist are passed over.
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && !IsSeparator(folder[i])) continue;
    const std::string step = folder.substr(0, i);
    if (step.size() == 2 && step[1] == ':') continue;  // a drive letter
    int error = 0;
    if (!MakeFolder(step, error))
      throw EInOutError::FromErrno("Cannot create the folder", step, error);
  }
}

}  // namespace nw
