#include "nw/NwConfigFiles.h"

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "nw/NwSettings.h"
#include "nw/platform/FileUtils.h"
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

// The folder without separators at its end (a root keeps its one).
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  return folder;
}

// True when `path` is `folder` or lies below it.
bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  return path.starts_with(folder) &&
         (path.size() == folder.size() || IsSeparator(path[folder.size()]) ||
          (!folder.empty() && IsSeparator(folder.back())));
}

// The folder that must exist before CreateFileFolder makes anything for a file in the
// user's configuration folder: %APPDATA% itself; the folder that holds $XDG_CONFIG_HOME;
// else the home folder, which holds .config. Empty when the configuration folder is unknown.
std::string UserConfigBase() {
  if (!PortableConfigDir().empty()) return ProgramFolder();
#ifdef _WIN32
  std::string appData = Environment(L"APPDATA");
  return IsAbsolute(appData) ? WithoutTrailingSeparators(appData) : std::string();
#else
  std::string config = Environment("XDG_CONFIG_HOME");
  if (IsAbsolute(config)) {
    config = WithoutTrailingSeparators(config);
    size_t slash = config.find_last_of('/');
    return slash == 0 ? std::string("/") : config.substr(0, slash);
  }
  std::string home = Environment("HOME");
  return IsAbsolute(home) ? WithoutTrailingSeparators(home) : std::string();
#endif
}

bool IsFolder(const std::string& folder) {
#ifdef _WIN32
  std::u16string wide = Utf8ToUtf16(folder);
  DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

}  // namespace

std::string UserConfigDir() {
  if (const std::string& portable = PortableConfigDir(); !portable.empty()) return portable;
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
  // A file in the user's configuration folder: folders are made only below the folder
  // that holds it (the home folder, say), which must exist; a home folder named by a
  // mistyped $HOME is never made.
  std::string base = UserConfigBase();
  if (!base.empty() && !IsAtOrBelow(folder, WithoutTrailingSeparators(UserConfigDir())))
    base.clear();
  if (!base.empty() && !IsFolder(base))
    throw EInOutError::FromErrno("Cannot create the folder", folder, ENOENT);
  // Each folder from the top down; those that exist are passed over.
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && !IsSeparator(folder[i])) continue;
    const std::string step = folder.substr(0, i);
    if (step.size() == 2 && step[1] == ':') continue;           // a drive letter
    if (!base.empty() && step.size() <= base.size()) continue;  // the base and above
    int error = 0;
    if (!MakeFolder(step, error))
      throw EInOutError::FromErrno("Cannot create the folder", step, error);
  }
}

}  // namespace nw
