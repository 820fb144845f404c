// Test helper: points the registry store at a database file in a fresh temporary folder
// for the lifetime of the object, so tests never touch the user's own store.
//
// On Windows the registry is the system's and cannot be redirected: there the tests that
// need a store skip themselves (NW_REQUIRE_TEMP_REGISTRY) instead of changing it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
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

// Owns a fresh temporary folder (removed with everything in it) and, where the store can
// be redirected, points NWSETTINGS_REGISTRY into it until destruction, then restores it.
class TTempRegistry {
 public:
  TTempRegistry() {
    std::random_device random;
    std::filesystem::path folder;
    do {
      folder = std::filesystem::temp_directory_path() / ("nwreg-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(folder));
    folder_ = folder.string();
#ifndef _WIN32
    if (const char* old = getenv("NWSETTINGS_REGISTRY")) previous_ = old;
    setenv("NWSETTINGS_REGISTRY", File().c_str(), 1);
#endif
  }
  ~TTempRegistry() {
#ifndef _WIN32
    if (previous_)
      setenv("NWSETTINGS_REGISTRY", previous_->c_str(), 1);
    else
      unsetenv("NWSETTINGS_REGISTRY");
#endif
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TTempRegistry(const TTempRegistry&) = delete;
  TTempRegistry& operator=(const TTempRegistry&) = delete;

  // Whether the registry facility uses the temporary store on this system.
  static constexpr bool Redirects() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
  }
  const std::string& Folder() const { return folder_; }
  std::string File() const { return folder_ + "/registry.db"; }

 private:
  std::string folder_;
  std::optional<std::string> previous_;
};

}  // namespace nw::test

// Skips the current test where the registry cannot be redirected to a temporary store.
#define NW_REQUIRE_TEMP_REGISTRY()                                                  \
  if (!::nw::test::TTempRegistry::Redirects())                                      \
  GTEST_SKIP() << "needs a registry store of its own; on Windows it would change the " \
                  "user's registry"
