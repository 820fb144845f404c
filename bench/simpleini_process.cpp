// The start-up and memory program of settings_process on SimpleIni: loads the INI file
// that settings_process wrote into plain groups, getting each value by section and key,
// converts the values, checks them and prints its memory figures.
#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProcessFigures.h"

using namespace nwbench;

int main(int argc, char** argv) {
  const int groups = GroupsArgument(argc, argv);
  std::vector<TPlainGroup> tree(static_cast<size_t>(groups));
  double before = ResidentBytes();
  CSimpleIniA ini;
  if (ini.LoadFile(argv[1]) < 0) {
    std::fprintf(stderr, "%s: SimpleIni could not load it\n", argv[1]);
    return 1;
  }
  for (size_t g = 0; g < tree.size(); ++g) {
    std::string section = "Group" + std::to_string(g);
    for (size_t i = 0; i < size_t(kProcessSettings); ++i) {
      std::string key = SettingName(i);
      switch (KindOf(i)) {
        case TKind::kText:
          tree[g].texts[i] = ini.GetValue(section.c_str(), key.c_str(), "");
          break;
        case TKind::kFloat:
          tree[g].floats[i] = ini.GetDoubleValue(section.c_str(), key.c_str(), 0);
          break;
        case TKind::kInt:
          tree[g].ints[i] = int32_t(ini.GetLongValue(section.c_str(), key.c_str(), 0));
          break;
      }
    }
    if (!GroupHolds(tree[g], g, 0)) {
      std::fprintf(stderr, "%s: loaded the wrong values\n", argv[1]);
      return 1;
    }
  }
  PrintMemory("SimpleIni", before, argv[1]);
  return 0;
}
