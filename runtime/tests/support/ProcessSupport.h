// Running programs from tests: a shell command with its output, and a small C++ program
// compiled in a temporary folder against the runtime library that this build made.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace nw::test {

// Runs a shell command; returns its exit status and, in `output`, what it printed.
inline int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  return pclose(pipe);
}

// `text` between apostrophes for the shell, each apostrophe in it written as '\''.
inline std::string ShellQuoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

#if defined(NW_CXX_COMPILER)
// The compiler options " -I'dir'" for each folder of the runtime's headers.
inline std::string RuntimeIncludeOptions() {
  const std::string includes = NW_RUNTIME_INCLUDES;
  std::string options;
  for (size_t start = 0; start <= includes.size();) {
    size_t end = includes.find('|', start);
    if (end == std::string::npos) end = includes.size();
    if (end > start) options += " -I" + ShellQuoted(includes.substr(start, end - start));
    start = end + 1;
  }
  return options;
}

// A temporary folder, removed with the object, in which C++ programs are compiled with
// the build's compiler and flags (warnings are errors) against the runtime's headers and
// library, and run. NW_CXX_COMPILER, NW_CXX_FLAGS, NW_RUNTIME_INCLUDES ("|"-separated)
// and NW_RUNTIME_LIBRARY come from the build.
class TCppProgramDir {
 public:
  TCppProgramDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nwcppXXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~TCppProgramDir() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  TCppProgramDir(const TCppProgramDir&) = delete;
  TCppProgramDir& operator=(const TCppProgramDir&) = delete;

  const std::filesystem::path& Path() const { return dir_; }
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Compiles `main.cpp` of the folder into `program`; true on success, else the
  // compiler's messages in `output`.
  bool Compile(std::string& output) const {
    std::string command =
        std::string(NW_CXX_COMPILER) + " " + NW_CXX_FLAGS + RuntimeIncludeOptions();
    const std::string library = NW_RUNTIME_LIBRARY;
    const std::string libraryDir = std::filesystem::path(library).parent_path().string();
    command += " " + ShellQuoted((dir_ / "main.cpp").string()) + " -o " +
               ShellQuoted((dir_ / "program").string()) + " " + ShellQuoted(library) +
               " -Wl,-rpath," + ShellQuoted(libraryDir);
    return RunCommand(command, output) == 0;
  }
  // Runs the compiled program in the folder; returns its exit status.
  int Run(std::string& output, const std::string& environment = "") const {
    return RunCommand("cd " + ShellQuoted(dir_.string()) + " && " + environment + " ./program",
                      output);
  }

 private:
  std::filesystem::path dir_;
};
#endif

}  // namespace nw::test
