// Test helper: sets (or, with no value, removes) an environment variable for one scope and
// puts back what it was afterwards, on POSIX systems and on Windows alike.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace nw::test {

class TEnvScope {
 public:
  TEnvScope(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) saved_ = old;
    Set(value);
  }
  ~TEnvScope() { Set(saved_); }
  TEnvScope(const TEnvScope&) = delete;
  TEnvScope& operator=(const TEnvScope&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name_, value ? value->c_str() : "");  // "" removes the variable
#else
    if (value)
      setenv(name_, value->c_str(), 1);
    else
      unsetenv(name_);
#endif
  }

  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace nw::test
