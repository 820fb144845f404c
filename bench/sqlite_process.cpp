// The start-up and memory program of settings_process on plain SQLite, the registry
// storage's peer: writes or loads a plain table of the same values, one transaction and
// one query per group, checks them and prints its memory figures.
//
//   sqlite_process write FILE GROUPS   writes GROUPS groups of 100 settings
//   sqlite_process FILE GROUPS         loads them, checks them, prints its memory
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "PlainSqlite.h"
#include "ProcessFigures.h"

using namespace nwbench;

namespace {

std::string GroupPath(size_t g) { return "\\Software\\Bench\\Group" + std::to_string(g); }

// Names of one group's settings, and each name's place, as an application's table has them.
struct TNames {
  std::vector<std::string> names;
  std::unordered_map<std::string_view, size_t> index;
  TNames() {
    for (size_t i = 0; i < size_t(kProcessSettings); ++i) names.push_back(SettingName(i));
    for (size_t i = 0; i < names.size(); ++i) index.emplace(names[i], i);
  }
};

int Write(const std::string& file, size_t groups) {
  TNames names;
  TPlainStore store(file);
  for (size_t g = 0; g < groups; ++g) {
    TPlainGroup group;
    for (size_t i = 0; i < size_t(kProcessSettings); ++i) {
      group.texts[i] = TextValue(g, i, 0);
      group.floats[i] = FloatValue(g, i, 0);
      group.ints[i] = IntValue(g, i, 0);
    }
    store.Save(GroupPath(g), names.names, group);
  }
  return 0;
}

int Load(const std::string& file, size_t groups) {
  std::vector<TPlainGroup> tree(groups);
  double before = ResidentBytes();
  TNames names;
  TPlainStore store(file);
  for (size_t g = 0; g < groups; ++g) {
    store.Load(GroupPath(g), names.index, tree[g]);
    if (!GroupHolds(tree[g], g, 0)) {
      std::fprintf(stderr, "%s: loaded the wrong values\n", file.c_str());
      return 1;
    }
  }
  PrintMemory("plain SQLite", before, file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool write = argc == 4 && !std::strcmp(argv[1], "write");
  int groups = write ? std::atoi(argv[3]) : argc == 3 ? std::atoi(argv[2]) : 0;
  if (groups <= 0) {
    std::fprintf(stderr, "usage: %s write FILE GROUPS | %s FILE GROUPS\n", argv[0], argv[0]);
    return 2;
  }
  try {
    return write ? Write(argv[2], size_t(groups)) : Load(argv[1], size_t(groups));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
