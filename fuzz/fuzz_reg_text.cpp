// .reg text import: no input may crash it, a rejected input leaves the store as it was,
// and once a text is imported, what the store exports is stable: importing that export
// into an empty store exports it again unchanged. An export may refuse what registry text
// cannot carry (a line break in a name, text that is no UTF-8), with its own message.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "nw/platform/RegText.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The database file of the store; each input starts from an empty one.
std::string& StoreFile() {
  static std::string file;
  return file;
}

void ClearStore() {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(StoreFile() + suffix);
}

// Every root key's whole tree, one text per root key. Raises ERegistryException when the
// store holds what the text cannot carry.
std::vector<std::string> ExportAll() {
  std::vector<std::string> texts;
  for (nw::TRootKey root = nw::HKEY_CLASSES_ROOT; root <= nw::HKEY_DYN_DATA; ++root)
    texts.push_back(nw::ExportRegText(root, "\\"));
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string folder =
      (std::filesystem::temp_directory_path() / ("fuzz_reg_text-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(folder);
  StoreFile() = folder + "/registry.db";
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(StoreFile()).parent_path(), ignored);
  });
  setenv("NWSETTINGS_REGISTRY", StoreFile().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  ClearStore();
  static const std::vector<std::string> empty = ExportAll();
  try {
    nw::ImportRegText(input);
  } catch (const nw::ERegistryException&) {
    Check(ExportAll() == empty);
    return 0;
  }
  std::vector<std::string> exported;
  try {
    exported = ExportAll();
  } catch (const nw::ERegistryException& e) {
    Check(e.Message().starts_with("Cannot export the registry key "));
    return 0;
  }
  ClearStore();
  for (const std::string& text : exported) nw::ImportRegText(text);
  Check(ExportAll() == exported);
  return 0;
}
