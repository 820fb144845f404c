// Generated headers compiled the way projects with strict warnings compile them: with g++
// and clang++, each in C++20 and C++23 (C++2b for a clang that does not know the name
// yet), every warning below an error. Only the syntax is checked: one compiler process per
// compiler and standard, however many headers the translation unit includes.
#pragma once

#include <string>

#include "ProcessSupport.h"

namespace nw::test {

// The warnings a strict project turns on, all made errors.
inline constexpr const char* kStrictWarnings =
    "-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Werror";

// A shell command that checks the translation unit `source` (a file name in the current
// folder) with each compiler and standard side by side, writing each one's messages to
// `source`.<compiler>.<standard>.log; it fails, printing the messages of the checks that
// failed, when any of them does or a compiler is missing.
inline std::string StrictSyntaxCheckCommand(const std::string& source) {
  const std::string options = std::string(" -fsyntax-only ") + kStrictWarnings + RuntimeIncludeOptions() + " " +
                              ShellQuoted(source);
  std::string command = "rm -f strict.failed; ";
  for (const char* compiler : {"g++", "clang++"}) {
    const std::string name = compiler;
    // Debian's clang 14 knows C++23 only as c++2b.
    const std::string latest = "$(" + name + " -std=c++23 -x c++ -fsyntax-only /dev/null 2>/dev/null && echo c++23 || echo c++2b)";
    for (const std::string standard : {std::string("c++20"), latest}) {
      const std::string log = ShellQuoted(source) + "." + name + "." + (standard == "c++20" ? "20" : "23") + ".log";
      command += "{ " + name + " -std=" + standard + options + " > " + log + " 2>&1 || { echo " + name + " " +
                 standard + " >> strict.failed; cat " + log + " >> strict.failed; }; } & ";
    }
  }
  return command + "wait; if [ -e strict.failed ]; then head -c 20000 strict.failed; exit 1; fi";
}

}  // namespace nw::test
