/*
 * Prints a built structure by walking its group links depth first, with names and paths escaped on
 * the way out so that no node breaks its line.
 */
#include "StructureTree.h"

#include <ostream>

#include "NwSettingsStructure.h"

namespace nw::cli {

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so bytes from 128 up (UTF-8 text) pass unchanged instead of comparing as negative. A
  // tab, 9, becomes \x09.
  for (unsigned char c : text) {
    if (c < 32 || c == 127) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

void WriteLink(const TGroupLink& link, int depth, std::ostream& out) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  const TGroupType* type = link.GroupType();
  out << indent << Printable(link.Name()) << " : " << (type ? Printable(type->Name()) : "?")
      << ", path \"" << Printable(link.Path()) << "\"\n";
  // A link without a type shows "?" and has no children to descend into.
  if (type == nullptr) return;
  for (int i = 0; i < type->GroupLinks().Count(); ++i)
    WriteLink(*type->GroupLinks().GetElems(i), depth + 1, out);
  for (int i = 0; i < type->Settings().Count(); ++i) {
    const TSetting& setting = *type->Settings().GetElems(i);
    out << indent << "  " << Printable(setting.Name()) << " : " << SettingTypeText(setting) << "\n";
  }
}

}  // namespace

void WriteStructureTree(TStructureGenerator& generator, std::ostream& out) {
  // The root link is dereferenced unchecked, so BuildStructure must have run.
  WriteLink(*generator.Structure(), 0, out);
}

}  // namespace nw::cli
