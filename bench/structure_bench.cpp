// Building the expert's structure from sources with many sibling groups, one setting in
// each: an INI file with N sections, an XML file with N sibling elements of distinct
// names, one with N elements of one name (the numbered type names), and a registry key
// with N sub-keys. The cost per group must stay flat from 1,000 to 100,000 groups.
//
// Two measures: "build" makes the reader on the source (which parses the XML) and builds
// the structure once, as a run of the command line or the wizard does (freeing the
// structure is not timed); "rebuild" calls BuildStructure again on a reader that has built
// before, which frees the last structure and parses nothing. Nothing is written or flushed. The
// sources go to a fresh folder in $NW_BENCH_DIR, or else /dev/shm when it exists, or else the
// temporary folder; run it with NW_BENCH_DIR set to a disk folder to read the files and the
// registry's store from disk. The registry is a store of the program's own in that folder, never
// the user's.
//
// Every size of a kind runs once in every round, in an order rotated each round. After
// the rounds the program prints, per kind, the median time per group at each size and the
// growth of that time from 1,000 groups, taken round by round (median and range).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchRounds.h"
#include "NwSettingsStructureGenerators.h"
#include "nw/platform/RegText.h"

using namespace nw;
using namespace nwbench;

namespace {

enum TSourceKind { kIni, kXmlNames, kXmlRepeated, kRegistry };
constexpr const char* kKindNames[] = {"ini", "xml-names", "xml-repeated", "registry"};
constexpr int kSizes[] = {1000, 10000, 100000};

// The fresh folder that holds every source of this run; removed at the end.
const std::string& Folder() {
  static const std::string folder = [] {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    if (const char* dir = std::getenv("NW_BENCH_DIR"); dir && *dir)
      base = dir;
    else if (std::filesystem::is_directory("/dev/shm"))
      base = "/dev/shm";
    std::string pattern = (base / "nwstructbench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot make a folder in " + base.string());
    return pattern;
  }();
  return folder;
}

std::string RegistryKey(int groups) { return "\\Software\\Bench" + std::to_string(groups); }

// Writes the source of `kind` with `groups` sibling groups, once per run, and returns
// what the reader is given: the file, or the registry key text.
std::string MakeSource(TSourceKind kind, int groups) {
  if (kind == kRegistry) {
    const std::string key = "HKEY_CURRENT_USER" + RegistryKey(groups);
    static std::vector<int> made;
    if (std::find(made.begin(), made.end(), groups) == made.end()) {
      std::string text = "REGEDIT4\n\n[" + key + "]\n\"Title\"=\"Main\"\n";
      for (int i = 0; i < groups; ++i)
        text += "\n[" + key + "\\Group" + std::to_string(i) +
                "]\n\"Value\"=dword:" + std::to_string(10000000 + i) + "\n";
      ImportRegText(text);
      made.push_back(groups);
    }
    return key;
  }
  const std::string file = Folder() + "/" + kKindNames[kind] + "_" + std::to_string(groups) +
                           (kind == kIni ? ".ini" : ".xml");
  if (std::filesystem::exists(file)) return file;
  std::ofstream out(file, std::ios::binary);
  if (kind == kIni) {
    out << "[\\]\nTitle=Main\n";
    for (int i = 0; i < groups; ++i) out << "[Group" << i << "]\nValue=" << i << "\n";
  } else {
    out << "<Config Title=\"Main\">";
    for (int i = 0; i < groups; ++i)
      out << (kind == kXmlNames ? "<Group" + std::to_string(i) : std::string("<Item"))
          << " Value=\"" << i << "\"/>";
    out << "</Config>\n";
  }
  return file;
}

std::unique_ptr<TStructureGenerator> NewReader(TSourceKind kind, const std::string& source) {
  switch (kind) {
    case kIni:
      return std::make_unique<TIniStructureGenerator>(source);
    case kRegistry:
      return std::make_unique<TRegStructureGenerator>(source);
    default:
      return std::make_unique<TXMLStructureGenerator>(source, true);
  }
}

// What a run of the command line or the wizard does: makes the reader on the source (the
// XML is parsed then) and builds the structure once. Freeing the structure afterwards is
// not timed.
void ReadAndBuild(benchmark::State& state, TSourceKind kind, int groups) {
  const std::string source = MakeSource(kind, groups);
  int built = 0;
  for (auto _ : state) {
    std::unique_ptr<TStructureGenerator> reader = NewReader(kind, source);
    reader->BuildStructure();
    built = reader->GroupTypeCount();
    state.PauseTiming();
    reader.reset();
    state.ResumeTiming();
  }
  if (built != groups + 1) state.SkipWithError("the structure lacks groups");
  state.SetItemsProcessed(state.iterations() * groups);
}

// BuildStructure again on a reader that has built once: the previous structure is freed
// inside it, and the XML is not parsed again.
void Rebuild(benchmark::State& state, TSourceKind kind, int groups) {
  std::unique_ptr<TStructureGenerator> reader = NewReader(kind, MakeSource(kind, groups));
  for (auto _ : state) {
    reader->BuildStructure();
    benchmark::DoNotOptimize(reader->GroupTypeCount());
  }
  if (reader->GroupTypeCount() != groups + 1) state.SkipWithError("the structure lacks groups");
  state.SetItemsProcessed(state.iterations() * groups);
}

constexpr const char* kModes[] = {"build", "rebuild"};

std::string CaseName(const char* mode, int kind, int groups) {
  return std::string(mode) + "/" + kKindNames[kind] + "/" + std::to_string(groups);
}

void PrintSummary(const TRounds& rounds) {
  std::printf(
      "\nIn %s, %d rounds: time per group in ns, and its growth against 1,000 groups "
      "(goal: at most 2x at 100,000), median (min-max) over the rounds\n",
      Folder().c_str(), rounds.Rounds());
  for (const char* mode : kModes) {
    std::printf(
        "\n%s\n",
        std::string(mode) == "build"
            ? "build: the reader made on the source (XML parsed), one BuildStructure"
            : "rebuild: BuildStructure again on the same reader (frees the last structure)");
    std::printf("%-13s %20s %20s %20s %18s %18s\n", "source", "1,000", "10,000", "100,000",
                "growth 10,000", "growth 100,000");
    for (int kind = kIni; kind <= kRegistry; ++kind) {
      std::string perGroup[3];
      for (int i = 0; i < 3; ++i)
        perGroup[i] =
            ShowSpread(rounds.Seconds(CaseName(mode, kind, kSizes[i])), "%.0f", 1e9 / kSizes[i]);
      // The ratio of whole times, scaled by the ratio of sizes, is the ratio of the times
      // per group in the same round.
      const std::string small = CaseName(mode, kind, kSizes[0]);
      std::printf("%-13s %20s %20s %20s %18s %18s\n", kKindNames[kind], perGroup[0].c_str(),
                  perGroup[1].c_str(), perGroup[2].c_str(),
                  ShowSpread(rounds.Ratio(CaseName(mode, kind, kSizes[1]), small), "%.2f",
                             double(kSizes[0]) / kSizes[1])
                      .c_str(),
                  ShowSpread(rounds.Ratio(CaseName(mode, kind, kSizes[2]), small), "%.2f",
                             double(kSizes[0]) / kSizes[2])
                      .c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A shorter least time per case than the library's 0.5 s, so that seven rounds of all
  // cases stay within about two minutes; a --benchmark_min_time given on the command line
  // comes later and wins.
  std::vector<char*> args(argv, argv + argc);
  char minTime[] = "--benchmark_min_time=0.2";
  args.insert(args.begin() + 1, minTime);
  int count = int(args.size());
  TRounds rounds(count, args.data(), 7);
  // The folder is made once the command line was taken, so that --help leaves none behind.
  setenv("NWSETTINGS_REGISTRY", (Folder() + "/registry.db").c_str(), 1);
  std::vector<std::vector<std::string>> comparisons;
  for (const char* mode : kModes) {
    for (int kind = kIni; kind <= kRegistry; ++kind) {
      comparisons.emplace_back();
      for (int groups : kSizes) {
        const std::string name = CaseName(mode, kind, groups);
        benchmark::RegisterBenchmark(name.c_str(),
                                     std::string(mode) == "build" ? ReadAndBuild : Rebuild,
                                     TSourceKind(kind), groups)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        comparisons.back().push_back(name);
      }
    }
  }
  rounds.Run(comparisons);
  PrintSummary(rounds);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  return 0;
}
