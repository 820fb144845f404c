// Test helpers for units that work on files: a scratch folder removed after the test, and
// whole-file text reading and writing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace nw::testing {

// A fresh folder under the system's temporary folder; removed with everything in it when
// the object goes.
class TTempDir {
 public:
  TTempDir() {
    std::random_device random;
    for (int attempt = 0; path_.empty(); ++attempt) {
      auto candidate = std::filesystem::temp_directory_path() /
                       ("nwtest." + std::to_string(random()) + std::to_string(attempt));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
      if (attempt == 100) throw std::runtime_error("cannot make a temporary folder");
    }
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The full name of `name` inside the folder.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // The names of the entries in the folder, sorted, without the lock files that saves make
  // beside their files once and leave there ("<file>.lock"); with ALockFiles, only those.
  std::vector<std::string> Entries(bool ALockFiles = false) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      std::string name = entry.path().filename().string();
      if (IsLockFile(name) == ALockFiles) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool IsLockFile(const std::string& name) {
    return name.size() > 5 && name.ends_with(".lock");
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteText(const std::string& fileName, const std::string& text) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace nw::testing
