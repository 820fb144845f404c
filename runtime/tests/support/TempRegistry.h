// Test helper: gives the tests a registry of their own for the lifetime of the object, so
// they never touch the user's settings.
// - Off Windows it points the embedded store at a database file in a fresh temporary folder.
// - On Windows it redirects HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE of this process to
//   fresh, empty keys below HKEY_CURRENT_USER\Software\NwSettingsTests, removed afterwards.
//   Another program (such as "reg query") finds them under BranchPath().
#pragma once

#include <gmock/gmock.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "nw/platform/Registry.h"

#ifdef _WIN32
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "WindowsHeaders.h"
#endif

namespace nw {
// Shows a registry value in test failures as its type code and data bytes in hex.
inline void PrintTo(const TRegValue& value, std::ostream* out) {
  static const char kDigits[] = "0123456789abcdef";
  *out << "type " << uint32_t(value.Type) << " data [";
  for (unsigned char c : value.Data) *out << kDigits[c >> 4] << kDigits[c & 15] << ' ';
  *out << ']';
}
}  // namespace nw

namespace nw::test {

// Runs `action` and returns the message of the `Exception` it raises, or a note that it
// raised none.
template <class Exception, class Action>
std::string ErrorOf(Action action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

#ifndef _WIN32
// Owns the temporary folder (removed with everything in it) and restores the previous
// NWSETTINGS_REGISTRY on destruction.
class TTempRegistry {
 public:
  TTempRegistry() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nwreg-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    if (const char* old = getenv("NWSETTINGS_REGISTRY")) previous_ = old;
    setenv("NWSETTINGS_REGISTRY", File().c_str(), 1);
  }
  ~TTempRegistry() {
    if (previous_)
      setenv("NWSETTINGS_REGISTRY", previous_->c_str(), 1);
    else
      unsetenv("NWSETTINGS_REGISTRY");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TTempRegistry(const TTempRegistry&) = delete;
  TTempRegistry& operator=(const TTempRegistry&) = delete;

  const std::string& Folder() const { return folder_; }
  std::string File() const { return folder_ + "/registry.db"; }

 private:
  std::string folder_;
  std::optional<std::string> previous_;
};

// In a child process (see ChildProcess.h): the registry of the parent's TTempRegistry. A
// forked child shares it already.
class TParentRegistry {};
#else
// Owns the two redirected branches (deleted with everything below them) and ends the
// redirection on destruction. Child processes find the branch in NW_TEST_REGISTRY.
class TTempRegistry {
 public:
  TTempRegistry() : owner_(true) {
    static std::atomic<unsigned> counter{0};
    branch_ = "Software\\NwSettingsTests\\" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(counter++);
    // Every branch is made in the real HKEY_CURRENT_USER before any redirection starts.
    for (size_t i = 0; i < kRoots.size(); ++i)
      RegDeleteTreeW(Predefined(nw::HKEY_CURRENT_USER), Wide(BranchPath(kRoots[i].name)).c_str());
    Redirect();
    SetEnvironmentVariableA("NW_TEST_REGISTRY", branch_.c_str());
  }
  ~TTempRegistry() {
    for (size_t i = 0; i < kRoots.size(); ++i) {
      RegOverridePredefKey(kRoots[i].key, nullptr);
      RegCloseKey(keys_[i]);
    }
    if (!owner_) return;
    SetEnvironmentVariableA("NW_TEST_REGISTRY", nullptr);
    RegDeleteTreeW(Predefined(nw::HKEY_CURRENT_USER), Wide(branch_).c_str());
  }
  TTempRegistry(const TTempRegistry&) = delete;
  TTempRegistry& operator=(const TTempRegistry&) = delete;

  // Where the redirected root key (named "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE") lies in
  // the real registry, below HKEY_CURRENT_USER.
  std::string BranchPath(const std::string& rootName) const { return branch_ + "\\" + rootName; }

 private:
  friend class TParentRegistry;
  // Redirects to the branch a parent process made, and leaves it in place afterwards.
  explicit TTempRegistry(const std::string& branch) : branch_(branch), owner_(false) { Redirect(); }

  // Opens (creating) the branches in the real HKEY_CURRENT_USER, then redirects to them.
  void Redirect() {
    for (size_t i = 0; i < kRoots.size(); ++i)
      RegCreateKeyExW(Predefined(nw::HKEY_CURRENT_USER), Wide(BranchPath(kRoots[i].name)).c_str(),
                      0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &keys_[i], nullptr);
    for (size_t i = 0; i < kRoots.size(); ++i) RegOverridePredefKey(kRoots[i].key, keys_[i]);
  }

  struct Root {
    HKEY key;
    const char* name;
  };
  // The Win32 handle of a predefined key: its 32-bit code sign-extended.
  static HKEY Predefined(uint32_t code) {
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(int32_t(code))));
  }
  static inline const std::array<Root, 2> kRoots{
      {{Predefined(nw::HKEY_CURRENT_USER), "HKEY_CURRENT_USER"},
       {Predefined(nw::HKEY_LOCAL_MACHINE), "HKEY_LOCAL_MACHINE"}}};
  static std::wstring Wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

  std::string branch_;
  bool owner_;
  std::array<HKEY, 2> keys_{};
};

// In a child process (see ChildProcess.h): the registry of the parent's TTempRegistry,
// named by NW_TEST_REGISTRY, for as long as the object lives.
class TParentRegistry {
 public:
  TParentRegistry()
      : attached_(std::getenv("NW_TEST_REGISTRY") ? std::getenv("NW_TEST_REGISTRY") : "") {}

 private:
  TTempRegistry attached_;
};

// Runs `command` through the shell; returns its exit status and what it printed, without
// carriage returns. On a busy machine a program started through Wine's shell now and then
// fails to start and prints nothing; every "reg" operation prints a line, so a run that
// fails or prints nothing is tried again, three runs in all.
struct TToolRun {
  int Status = -1;
  std::string Output;
};
inline TToolRun RunTool(const std::string& command) {
  TToolRun run;
  for (int attempt = 0; attempt < 3 && (run.Status != 0 || run.Output.empty()); ++attempt) {
    run.Output.clear();
    FILE* pipe = _popen(command.c_str(), "r");
    if (pipe == nullptr) continue;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
      for (size_t i = 0; i < n; ++i)
        if (buffer[i] != '\r') run.Output += buffer[i];
    run.Status = _pclose(pipe);
  }
  return run;
}

// What another program, Windows's own "reg query" <key> <arguments>, prints about a key of
// the real registry; its error message when the query fails.
inline std::string RegQuery(const std::string& key, const std::string& arguments = "") {
  return RunTool("reg query \"HKEY_CURRENT_USER\\" + key + "\" " + arguments + " 2>&1").Output;
}

// Runs Windows's own "reg" tool with `arguments` (an operation and a key of the real
// registry, "HKCU\\..."); true when it succeeded.
inline bool RegTool(const std::string& arguments) {
  return RunTool("reg " + arguments + " 2>&1").Status == 0;
}

// The key of the real registry as Windows's own "reg export" writes it (a UTF-16 file),
// in UTF-8 with plain line breaks; empty when the export fails.
inline std::string RegExport(const std::string& key) {
  static std::atomic<unsigned> counter{0};
  const std::string file =
      (std::filesystem::temp_directory_path() / ("nwreg-" + std::to_string(GetCurrentProcessId()) +
                                                 "-" + std::to_string(counter++) + ".reg"))
          .string();
  std::u16string wide;
  if (RegTool("export \"HKCU\\" + key + "\" \"" + file + "\" /y")) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)  // after the byte-order mark
      wide += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
  }
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  std::string text;
  for (char c : nw::Utf16ToUtf8(wide))
    if (c != '\r') text += c;
  return text;
}

// Whether the program runs under Wine, whose registry lists a key's values alphabetically
// where Windows lists them in the order they were first written.
inline bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif

// Matches a key's value names against the order they were first written in, which is the
// order Windows and the embedded store list them in; under Wine, which sorts them, only
// the names themselves are compared.
inline ::testing::Matcher<std::vector<std::string>> ValueNamesInWrittenOrder(
    const std::vector<std::string>& names) {
#ifdef _WIN32
  if (RunningUnderWine()) return ::testing::UnorderedElementsAreArray(names);
#endif
  return ::testing::ElementsAreArray(names);
}

}  // namespace nw::test
