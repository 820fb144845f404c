// .reg import and export of one big binary value (1, 2.5, 5 and 10 MB), to show that the
// cost grows linearly with the size of the value. The repetitions of every size in every
// form take turns in random order: text in memory (ImportRegText / ExportRegText) and a file in a
// disk folder (ImportRegFile / ExportRegFile, version 5.00 in UTF-16; the export flushes its file
// to disk, the store commits in WAL mode without waiting for the disk). After the runs it prints
// the median time per size and the median of the per-repetition ratios of the cost per megabyte
// against the 1 MB case: 1.0 is linear, 10 would be quadratic at 10 MB.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "nw/platform/FileUtils.h"
#include "nw/platform/RegText.h"

namespace {

using namespace nw;

constexpr int64_t kMegabyte = 1 << 20;
// Value sizes in tenths of a megabyte.
constexpr int kTenths[] = {10, 25, 50, 100};

// A folder on disk (not /dev/shm) for the store and the .reg files; NW_BENCH_DIR picks
// another one.
const std::string& Folder() {
  static std::string folder = [] {
    const char* base = std::getenv("NW_BENCH_DIR");
    std::string pattern =
        std::string(base && *base ? base : std::filesystem::current_path().c_str()) +
        "/nwregtext-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
  }();
  return folder;
}

std::string KeyPath(int64_t tenths) { return "\\Software\\Bench" + std::to_string(tenths); }

// The .reg text of one key holding a binary value of `tenths` / 10 megabytes.
const std::string& SourceText(int64_t tenths) {
  static std::map<int64_t, std::string> texts;
  std::string& text = texts[tenths];
  if (text.empty()) {
    std::string bytes(size_t(tenths * kMegabyte / 10), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131) ^ (i >> 8));
    TRegistry registry;
    registry.OpenKey(KeyPath(tenths), true);
    registry.WriteBinaryData("Blob", bytes.data(), int(bytes.size()));
    registry.CloseKey();
    text = ExportRegText(HKEY_CURRENT_USER, KeyPath(tenths));
  }
  return text;
}

std::string FileFor(int64_t tenths) { return Folder() + "/blob" + std::to_string(tenths) + ".reg"; }

void ImportText(benchmark::State& state) {
  const std::string& text = SourceText(state.range(0));
  for (auto _ : state) ImportRegText(text);
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMegabyte / 10);
}

void ExportText(benchmark::State& state) {
  SourceText(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(ExportRegText(HKEY_CURRENT_USER, KeyPath(state.range(0))));
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMegabyte / 10);
}

void ExportFile(benchmark::State& state) {
  SourceText(state.range(0));
  for (auto _ : state)
    ExportRegFile(FileFor(state.range(0)), HKEY_CURRENT_USER, KeyPath(state.range(0)));
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMegabyte / 10);
}

void ImportFile(benchmark::State& state) {
  SourceText(state.range(0));
  const std::string file = FileFor(state.range(0));
  if (!GetFileStamp(file).Exists) ExportRegFile(file, HKEY_CURRENT_USER, KeyPath(state.range(0)));
  for (auto _ : state) ImportRegFile(file);
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMegabyte / 10);
}

// Prints the runs as usual and keeps each repetition's time per iteration.
class TGrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds_[run.run_name.function_name][std::stoi(run.run_name.args)].push_back(
            run.real_accumulated_time / double(run.iterations));
  }
  // Per operation and size: the time of each repetition, in order.
  std::map<std::string, std::map<int, std::vector<double>>> seconds_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("NWSETTINGS_REGISTRY", (Folder() + "/registry.db").c_str(), 1);
  const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {{"import/text", ImportText},
                                                                       {"export/text", ExportText},
                                                                       {"export/file", ExportFile},
                                                                       {"import/file", ImportFile}};
  for (auto [name, function] : cases)
    for (int tenths : kTenths)
      benchmark::RegisterBenchmark(name, function)
          ->Arg(tenths)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(2)
          ->Repetitions(5);
  // Repetitions of all sizes and forms take turns, so that a slow moment of the machine
  // falls on every contender alike.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  TGrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-12s %8s %10s %18s\n", "operation", "MB", "median ms", "cost/MB vs 1 MB");
  for (auto& [name, bySize] : reporter.seconds_) {
    const std::vector<double>& base = bySize[kTenths[0]];
    for (auto& [tenths, times] : bySize) {
      std::vector<double> ratios;
      for (size_t i = 0; i < times.size() && i < base.size(); ++i)
        ratios.push_back((times[i] / tenths) / (base[i] / kTenths[0]));
      std::printf("%-12s %8.1f %10.1f %18.2f\n", name.c_str(), tenths / 10.0, Median(times) * 1e3,
                  Median(ratios));
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  return 0;
}
