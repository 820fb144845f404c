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

// Shell commands, each run in the background, that check the translation unit `source` (a
// file name in the current folder) with each compiler and standard side by side; a check
// that fails (or finds no compiler) writes its compiler, standard and messages to the file
// kStrictFailures. The caller waits for them.
inline constexpr const char* kStrictFailures = "strict.failed";

inline std::string StrictSyntaxChecks(const std::string& source) {
  const std::string options = std::string(" -fsyntax-only ") + kStrictWarnings +
                              RuntimeIncludeOptions() + " " + ShellQuoted(source);
  std::string command = std::string("rm -f ") + kStrictFailures + "; ";
  for (const std::string compiler : {"g++", "clang++"}) {
    // Debian's clang 14 knows C++23 only as c++2b.
    const std::string latest =
        "$(" + compiler +
        " -std=c++23 -x c++ -fsyntax-only /dev/null 2>/dev/null && echo c++23 || echo c++2b)";
    for (const std::string& standard : {std::string("c++20"), latest}) {
      const std::string log =
          ShellQuoted(source + "." + compiler + (standard == "c++20" ? ".20" : ".23") + ".log");
      command += "{ " + compiler + " -std=" + standard + options + " > " + log +
                 " 2>&1 || { echo " + compiler + " -std=" + standard + "; head -c 8000 " + log +
                 "; } >> " + kStrictFailures + "; } & ";
    }
  }
  return command;
}

// The checks of StrictSyntaxChecks, waited for; fails printing what failed.
inline std::string StrictSyntaxCheckCommand(const std::string& source) {
  return StrictSyntaxChecks(source) + "wait; if [ -e " + kStrictFailures + " ]; then cat " +
         kStrictFailures + "; exit 1; fi";
}

}  // namespace nw::test
