// A built settings structure as an indented tree for a person to read.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace nw {
class TStructureGenerator;
}

namespace nw::cli {

// Writes the structure of `generator`: one line per group link ("Name : TType, path
// "Path"") with its sub-groups, then its settings ("Name : Type"), two blanks deeper per
// level. Control characters in names are shown as \xNN so every node stays on its line.
void WriteStructureTree(TStructureGenerator& generator, std::ostream& out);

// `text` with every byte below 32 and 127 written as \xNN.
std::string Printable(std::string_view text);

}  // namespace nw::cli
