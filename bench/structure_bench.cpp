// Building the expert's structure from sources with many sibling groups: an INI file with
// N sections, an XML file with N sibling elements of distinct names and one with N
// elements of one name (the numbered type names), each holding one setting. The cost per
// group must stay flat from 1,000 to 100,000 groups; after the runs the program prints the
// time per group at each size and the ratio of the largest size to the smallest.
//
// Only reading is measured; nothing is written or flushed. The files go to $NW_BENCH_DIR,
// or else /dev/shm when it exists, or else the temporary folder; run it once with
// NW_BENCH_DIR set to a disk folder to see the figures with the file read from disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "NwSettingsStructureGenerators.h"

using namespace nw;

namespace {

std::filesystem::path BenchDir() {
  if (const char* dir = std::getenv("NW_BENCH_DIR")) return dir;
  if (std::filesystem::is_directory("/dev/shm")) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

enum TSourceKind { kIni, kXmlNames, kXmlRepeated };
constexpr const char* kKindNames[] = {"ini", "xml-names", "xml-repeated"};

// Writes the source of `kind` with `groups` sibling groups once and returns its file.
std::string SourceFile(TSourceKind kind, int groups) {
  const std::string file = (BenchDir() / ("nw_structure_bench_" + std::string(kKindNames[kind]) +
                                          "_" + std::to_string(groups) + (kind == kIni ? ".ini" : ".xml")))
                               .string();
  if (std::filesystem::exists(file)) return file;
  std::ofstream out(file, std::ios::binary);
  if (kind == kIni) {
    out << "[\\]\nTitle=Main\n";
    for (int i = 0; i < groups; ++i) out << "[Group" << i << "]\nValue=" << i << "\n";
  } else {
    out << "<Config Title=\"Main\">";
    for (int i = 0; i < groups; ++i)
      out << (kind == kXmlNames ? "<Group" + std::to_string(i) : std::string("<Item")) << " Value=\""
          << i << "\"/>";
    out << "</Config>\n";
  }
  return file;
}

std::unique_ptr<TStructureGenerator> NewReader(TSourceKind kind, const std::string& file) {
  if (kind == kIni) return std::make_unique<TIniStructureGenerator>(file);
  return std::make_unique<TXMLStructureGenerator>(file, true);
}

// Nanoseconds per group, by kind and size, from the last repetition of each run.
std::map<std::pair<int, int>, double> perGroup;

void BM_BuildStructure(benchmark::State& state) {
  const auto kind = static_cast<TSourceKind>(state.range(0));
  const int groups = static_cast<int>(state.range(1));
  const std::string file = SourceFile(kind, groups);
  std::unique_ptr<TStructureGenerator> reader = NewReader(kind, file);
  for (auto _ : state) {
    reader->BuildStructure();
    benchmark::DoNotOptimize(reader->GroupTypeCount());
  }
  state.SetItemsProcessed(state.iterations() * groups);
  state.SetLabel(kKindNames[kind]);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int kind : {kIni, kXmlNames, kXmlRepeated})
    for (int groups : {1000, 10000, 100000}) b->Args({kind, groups});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_BuildStructure)->Apply(Sizes)->MinTime(0.5);

// Collects the time per group of every run, then prints the growth from 1,000 to 100,000.
class TGrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      int kind = 0, groups = 0;
      if (std::sscanf(name.c_str(), "BM_BuildStructure/%d/%d", &kind, &groups) != 2) continue;
      perGroup[{kind, groups}] = run.GetAdjustedRealTime() * 1e6 / groups;  // ms -> ns
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TGrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime per group (ns) and growth from 1,000 to 100,000 groups (goal: at most 2x):\n");
  for (int kind : {kIni, kXmlNames, kXmlRepeated}) {
    auto small = perGroup.find({kind, 1000}), large = perGroup.find({kind, 100000});
    if (small == perGroup.end() || large == perGroup.end()) continue;
    std::printf("  %-13s %8.0f at 1,000  %8.0f at 10,000  %8.0f at 100,000  growth %.2fx\n",
                kKindNames[kind], small->second, perGroup[{kind, 10000}], large->second,
                large->second / small->second);
  }
  benchmark::Shutdown();
  return 0;
}
