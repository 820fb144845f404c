// Test helper: points the registry store at a database file in a fresh temporary folder
// for the lifetime of the object, so tests never touch the user's own store.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "nw/platform/Registry.h"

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

// Owns the temporary folder (removed with everything in it) and restores the previous
// NWSETTINGS_REGISTRY on destruction.
class TTempRegistry {
 public:
  TTempRegistry() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "nwreg-XXXXXX").string();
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

}  // namespace nw::test
