// A whole program that loads a settings tree through our XML, INI or registry storage, for
// timing start-up and measuring peak memory from outside, next to the same program on
// pugixml (pugixml_process), on SimpleIni (simpleini_process) and on plain SQLite
// (sqlite_process, which writes its own table). It also writes the files the first two read.
//
//   settings_process write xml|ini|reg FILE GROUPS   writes GROUPS groups of 100 settings
//   settings_process load xml|ini|reg FILE GROUPS    loads them, checks them, prints its memory
//
// For the registry FILE is the registry store's database file.
//
// GROUPS is 2 (200 settings, the start-up figure) or 10000 (1,000,000 settings, memory).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchTree.h"
#include "ProcessFigures.h"
#include "nw/MyXML.h"
#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsReg.h"

using namespace nw;
using namespace nwbench;

namespace {

// The storage of FORMAT on FILE; for the registry FILE is the store's database file.
IPtr<ISettingsStorage> StorageFor(const std::string& format, const std::string& file) {
  if (format == "xml")
    return IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file));
  if (format == "reg") {
    setenv("NWSETTINGS_REGISTRY", file.c_str(), 1);
    return IPtr<ISettingsStorage>(new TRegSettingsStorage(HKEY_CURRENT_USER, "\\Software\\Bench"));
  }
  return IPtr<ISettingsStorage>(new TIniSettingsStorage(file));
}

const char* StorageName(const std::string& format) {
  return format == "xml" ? "XML storage" : format == "reg" ? "registry storage" : "INI storage";
}

template <class Tree>
int Run(bool write, const std::string& format, const std::string& file) {
  Tree tree;
  if (write) {
    tree.Fill(0);
    StorageFor(format, file)->SaveAll(tree.Top());
    return 0;
  }
  double before = ResidentBytes();
  StorageFor(format, file)->LoadAll(tree.Top());
  if (!tree.Holds(0)) {
    std::fprintf(stderr, "%s: loaded the wrong values\n", file.c_str());
    return 1;
  }
  PrintMemory(StorageName(format), before, file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool good = argc == 5 && (!std::strcmp(argv[1], "write") || !std::strcmp(argv[1], "load")) &&
              (!std::strcmp(argv[2], "xml") || !std::strcmp(argv[2], "ini") ||
               !std::strcmp(argv[2], "reg")) &&
              (!std::strcmp(argv[4], "2") || !std::strcmp(argv[4], "10000"));
  if (!good) {
    std::fprintf(stderr, "usage: %s write|load xml|ini|reg FILE 2|10000\n", argv[0]);
    return 2;
  }
  FormatSettings().DecimalSeparator = '.';  // the peers read floats in the C locale
  bool write = !std::strcmp(argv[1], "write");
  try {
    if (!std::strcmp(argv[4], "2"))
      return Run<TBenchTree<2, kProcessSettings>>(write, argv[2], argv[3]);
    return Run<TBenchTree<10000, kProcessSettings>>(write, argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
