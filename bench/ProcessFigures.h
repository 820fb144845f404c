// What the whole-process benchmark programs share: the figures a process prints about
// itself (its resident size before loading and at its peak, over the file's size) and the
// plain group a peer program loads the settings into. Needs nothing of our library.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchValues.h"

namespace nwbench {

// The settings per group of the process benchmarks' trees.
constexpr int kProcessSettings = 100;

// Resident size now, in bytes.
inline double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The largest resident size so far, in bytes.
inline double PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) * 1024.0;
}

// Prints the peak over the file's size, and what the load added to the resident size
// (the peak less the size before it) over the file's size.
inline void PrintMemory(const char* who, double beforeLoad, const std::string& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0 || info.st_size == 0) return;
  double size = double(info.st_size), peak = PeakResidentBytes();
  std::printf(
      "%s: file %.1f MB, peak resident %.1f MB (%.2fx the file), the load added %.1f MB (%.2fx)\n",
      who, size / 1e6, peak / 1e6, peak / size, (peak - beforeLoad) / 1e6,
      (peak - beforeLoad) / size);
}

// A peer program's group: the same vectors as our settings groups hold.
struct TPlainGroup {
  std::vector<int32_t> ints = std::vector<int32_t>(kProcessSettings);
  std::vector<double> floats = std::vector<double>(kProcessSettings);
  std::vector<std::string> texts = std::vector<std::string>(kProcessSettings);
};

// The group count named on a peer program's command line; exits with a usage text when
// the arguments are not "FILE GROUPS".
inline int GroupsArgument(int argc, char** argv) {
  int groups = argc == 3 ? std::atoi(argv[2]) : 0;
  if (groups <= 0) {
    std::fprintf(stderr,
                 "usage: %s FILE GROUPS\n  loads GROUPS groups of %d settings from FILE "
                 "(written by settings_process) and prints its memory figures\n",
                 argv[0], kProcessSettings);
    std::exit(2);
  }
  return groups;
}

}  // namespace nwbench
