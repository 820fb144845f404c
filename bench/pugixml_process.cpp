// The start-up and memory program of settings_process on pugixml: loads the XML file that
// settings_process wrote into plain groups, finding each element and attribute by name,
// converts the values, checks them and prints its memory figures.
#include <cstdio>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ProcessFigures.h"

using namespace nwbench;

int main(int argc, char** argv) {
  const int groups = GroupsArgument(argc, argv);
  std::vector<TPlainGroup> tree(static_cast<size_t>(groups));
  double before = ResidentBytes();
  pugi::xml_document doc;
  if (!doc.load_file(argv[1])) {
    std::fprintf(stderr, "%s: pugixml could not load it\n", argv[1]);
    return 1;
  }
  pugi::xml_node root = doc.document_element();
  for (size_t g = 0; g < tree.size(); ++g) {
    pugi::xml_node element = root.child(("Group" + std::to_string(g)).c_str());
    for (size_t i = 0; element && i < size_t(kProcessSettings); ++i) {
      pugi::xml_attribute a = element.attribute(SettingName(i).c_str());
      if (!a) continue;
      switch (KindOf(i)) {
        case TKind::kText:
          tree[g].texts[i] = a.value();
          break;
        case TKind::kFloat:
          tree[g].floats[i] = a.as_double();
          break;
        case TKind::kInt:
          tree[g].ints[i] = a.as_int();
          break;
      }
    }
    if (!GroupHolds(tree[g], g, 0)) {
      std::fprintf(stderr, "%s: loaded the wrong values\n", argv[1]);
      return 1;
    }
  }
  PrintMemory("pugixml", before, argv[1]);
  return 0;
}
