/*
 * Drains standard input into a string, and for readers that need a file name, lays that string
 * down in a freshly made folder whose lifetime is tied to one object.
 */
#include "StandardInput.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>

#include "nw/platform/SysUtils.h"

namespace nw::cli {

namespace fs = std::filesystem;

std::string ReadStandardInput() {
  std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  if (std::cin.bad()) throw EInOutError("Cannot read standard input", 0);
  return text;
}

namespace {

// A new, empty folder in the temporary folder, readable only by its owner.
fs::path NewPrivateFolder() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder = base / ("nwsettings-" + std::to_string(random()));
    // False means the name is taken, so another number is tried; other failures throw at once.
    if (fs::create_directory(folder)) {
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
      return folder;
    }
  }
  throw EInOutError("Cannot make a temporary folder for standard input", 0);
}

}  // namespace

TStandardInputCopy::TStandardInputCopy(const std::string& fileName) : name_(fileName) {
  // Read before the folder is made, so a failure here leaves nothing to remove.
  const std::string text = ReadStandardInput();
  const fs::path folder = NewPrivateFolder();
  folder_ = folder.string();
  path_ = (folder / fileName).string();
  std::ofstream copy(path_, std::ios::binary);
  copy << text;
  // Closing flushes the buffer, so the test below also sees errors of the last write.
  copy.close();
  if (!copy) {
    std::error_code ignored;
    // The destructor does not run when the constructor throws.
    fs::remove_all(folder_, ignored);
    throw EInOutError("Cannot keep standard input in " + path_, 0);
  }
}

TStandardInputCopy::~TStandardInputCopy() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

}  // namespace nw::cli
