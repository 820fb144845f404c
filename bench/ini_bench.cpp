// Saving and loading whole settings trees through the INI storage, against SimpleIni
// (set every value and save; load and get every value) and inih (parse) on the same file.
// Two trees: 1,000 settings in 100 groups and 100,000 settings in 1,000 groups. After the
// runs it prints each figure, the ratio to each peer, and how the cost grows with size.
//
// The files go to $NW_BENCH_DIR, or else /dev/shm when it exists (so that the figures
// compare the engines rather than the disk's flush), or else the temporary folder.
#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nw/NwSettingsIni.h"
#include "nw/platform/FileUtils.h"

using namespace nw;

namespace {

// A group of N settings: in every four, one string, one float and two integers.
template <int N>
class TBenchGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TBenchGroup, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  std::vector<int32_t> ints = std::vector<int32_t>(N);
  std::vector<double> floats = std::vector<double>(N);
  std::vector<std::string> texts = std::vector<std::string>(N);

  static std::string NameOf(int i) { return "Setting" + std::to_string(i); }
  static void Publish(TPublisher<TBenchGroup>& p) {
    for (int i = 0; i < N; ++i) {
      const auto at = size_t(i);
      if (i % 4 == 0)
        p.Property(NameOf(i), [at](const TBenchGroup& g) { return g.texts[at]; },
                   [at](TBenchGroup& g, std::string v) { g.texts[at] = std::move(v); });
      else if (i % 4 == 1)
        p.Property(NameOf(i), [at](const TBenchGroup& g) { return g.floats[at]; },
                   [at](TBenchGroup& g, double v) { g.floats[at] = v; });
      else
        p.Property(NameOf(i), [at](const TBenchGroup& g) { return g.ints[at]; },
                   [at](TBenchGroup& g, int32_t v) { g.ints[at] = v; });
    }
  }
};

// A top group without settings over Groups groups of Settings settings each. Rounds 0 and
// 1 give every setting a different value, so that every save changes every value.
template <int Groups, int Settings>
class TBenchTree {
 public:
  using TGroup = TBenchGroup<Settings>;
  static constexpr int GroupCount = Groups;
  static constexpr int Total = Groups * Settings;

  TBenchTree() : top_("Settings", nullptr) {
    for (int g = 0; g < Groups; ++g) {
      groups_.push_back(std::make_unique<TGroup>("Group" + std::to_string(g), &top_));
      sections_.push_back("Group" + std::to_string(g));
    }
    for (int i = 0; i < Settings; ++i) keys_.push_back(TGroup::NameOf(i));
  }
  void Fill(int round) {
    for (size_t g = 0; g < groups_.size(); ++g)
      for (size_t i = 0; i < size_t(Settings); ++i) {
        TGroup& group = *groups_[g];
        group.texts[i] = "text " + std::to_string(g) + "-" + std::to_string(i) + (round ? "b" : "a");
        group.floats[i] = double(g * 131 + i + size_t(round)) / 7.0;
        group.ints[i] = int32_t(g * 1000 + i) - round * 7;
      }
  }
  TSettingsGroup* Top() { return &top_; }
  TGroup& Group(size_t g) { return *groups_[g]; }
  const std::string& Section(size_t g) const { return sections_[g]; }
  const std::string& Key(size_t i) const { return keys_[i]; }

 private:
  TSettingsGroup top_;
  std::vector<std::unique_ptr<TGroup>> groups_;
  std::vector<std::string> sections_, keys_;
};

using TSmallTree = TBenchTree<100, 10>;
using TLargeTree = TBenchTree<1000, 100>;

std::string BenchFolder() {
  if (const char* dir = std::getenv("NW_BENCH_DIR")) return dir;
  if (std::filesystem::is_directory("/dev/shm")) return "/dev/shm";
  return std::filesystem::temp_directory_path().string();
}

template <class Tree>
std::string FileFor(const char* who) {
  return BenchFolder() + "/nw_ini_bench_" + std::to_string(Tree::Total) + "_" + who + ".ini";
}

// Our file of the tree, written once by the INI storage; every load reads it.
template <class Tree>
const std::string& SharedFile() {
  static const std::string file = [] {
    std::string name = FileFor<Tree>("shared");
    DeleteFileIfExists(name);
    Tree tree;
    tree.Fill(0);
    IPtr<TIniSettingsStorage> storage(new TIniSettingsStorage(name));
    storage->SaveAll(tree.Top());
    return name;
  }();
  return file;
}

template <class Tree>
void OursSave(benchmark::State& state) {
  Tree tree;
  std::string file = FileFor<Tree>("ours");
  IPtr<TIniSettingsStorage> storage(new TIniSettingsStorage(file));
  int round = 0;
  tree.Fill(round);
  storage->SaveAll(tree.Top());
  for (auto _ : state) {
    state.PauseTiming();
    tree.Fill(round ^= 1);
    state.ResumeTiming();
    storage->SaveAll(tree.Top());
  }
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

template <class Tree>
void SimpleIniSave(benchmark::State& state) {
  Tree tree;
  tree.Fill(0);
  std::string file = FileFor<Tree>("simpleini");
  for (auto _ : state) {
    CSimpleIniA ini;
    for (size_t g = 0; g < size_t(Tree::GroupCount); ++g) {
      auto& group = tree.Group(g);
      const char* section = tree.Section(g).c_str();
      for (size_t i = 0; i < group.ints.size(); ++i) {
        const char* key = tree.Key(i).c_str();
        if (i % 4 == 0)
          ini.SetValue(section, key, group.texts[i].c_str());
        else if (i % 4 == 1)
          ini.SetDoubleValue(section, key, group.floats[i]);
        else
          ini.SetLongValue(section, key, group.ints[i]);
      }
    }
    if (ini.SaveFile(file.c_str()) < 0) state.SkipWithError("SimpleIni could not save");
  }
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

template <class Tree>
void OursLoad(benchmark::State& state) {
  Tree tree;
  const std::string& file = SharedFile<Tree>();
  for (auto _ : state) {
    IPtr<TIniSettingsStorage> storage(new TIniSettingsStorage(file));
    storage->LoadAll(tree.Top());
  }
  if (tree.Group(0).ints[2] != 2) state.SkipWithError("loaded the wrong value");
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

template <class Tree>
void SimpleIniLoad(benchmark::State& state) {
  Tree tree;
  const std::string& file = SharedFile<Tree>();
  for (auto _ : state) {
    CSimpleIniA ini;
    if (ini.LoadFile(file.c_str()) < 0) state.SkipWithError("SimpleIni could not load");
    for (size_t g = 0; g < size_t(Tree::GroupCount); ++g) {
      auto& group = tree.Group(g);
      const char* section = tree.Section(g).c_str();
      for (size_t i = 0; i < group.ints.size(); ++i) {
        const char* key = tree.Key(i).c_str();
        if (i % 4 == 0)
          group.texts[i] = ini.GetValue(section, key, "");
        else if (i % 4 == 1)
          group.floats[i] = ini.GetDoubleValue(section, key, 0);
        else
          group.ints[i] = int32_t(ini.GetLongValue(section, key, 0));
      }
    }
  }
  if (tree.Group(0).ints[2] != 2) state.SkipWithError("loaded the wrong value");
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

int CountValue(void* user, const char*, const char*, const char*) {
  ++*static_cast<long*>(user);
  return 1;
}

template <class Tree>
void InihParse(benchmark::State& state) {
  const std::string& file = SharedFile<Tree>();
  long values = 0;
  for (auto _ : state) {
    values = 0;
    if (ini_parse(file.c_str(), CountValue, &values) != 0) state.SkipWithError("inih failed");
  }
  if (values != Tree::Total) state.SkipWithError("inih saw the wrong number of values");
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

// Keeps the real time of every run by name, besides printing it as usual: of a single run
// its mean per iteration, of repeated runs (--benchmark_repetitions) their median.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      millis_[BaseName(run.run_name.str())] = run.GetAdjustedRealTime() /
                                              benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
    }
  }
  // The registered name, without the "/real_time" the library appends.
  static std::string BaseName(std::string name) {
    size_t suffix = name.find("/real_time");
    return suffix == std::string::npos ? name : name.substr(0, suffix);
  }
  double Millis(const std::string& name) const {
    auto it = millis_.find(name);
    return it == millis_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> millis_;
};

void Register(const char* name, void (*fn)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void PrintSummary(const TRatioReporter& r) {
  std::printf("\nINI trees in %s (times in ms, ratio = ours / peer; below 1 is faster)\n",
              BenchFolder().c_str());
  for (const char* size : {"1000", "100000"}) {
    auto ms = [&](const char* what) { return r.Millis(std::string(what) + "/" + size); };
    std::printf("%7s settings: SaveAll %.3f, SimpleIni set+save %.3f, ratio %.2f\n", size,
                ms("save/ours"), ms("save/simpleini"), ms("save/ours") / ms("save/simpleini"));
    std::printf("%7s settings: LoadAll %.3f, SimpleIni load+get %.3f, ratio %.2f; "
                "inih parse %.3f, ratio %.2f\n",
                size, ms("load/ours"), ms("load/simpleini"), ms("load/ours") / ms("load/simpleini"),
                ms("load/inih"), ms("load/ours") / ms("load/inih"));
  }
  for (const char* what : {"save/ours", "load/ours"})
    std::printf("growth of %s from 1,000 to 100,000 settings: %.1f times (linear: 100)\n", what,
                r.Millis(std::string(what) + "/100000") / r.Millis(std::string(what) + "/1000"));
}

}  // namespace

int main(int argc, char** argv) {
  FormatSettings().DecimalSeparator = '.';  // SimpleIni reads floats in the C locale
  Register("save/ours/1000", OursSave<TSmallTree>);
  Register("save/simpleini/1000", SimpleIniSave<TSmallTree>);
  Register("load/ours/1000", OursLoad<TSmallTree>);
  Register("load/simpleini/1000", SimpleIniLoad<TSmallTree>);
  Register("load/inih/1000", InihParse<TSmallTree>);
  Register("save/ours/100000", OursSave<TLargeTree>);
  Register("save/simpleini/100000", SimpleIniSave<TLargeTree>);
  Register("load/ours/100000", OursLoad<TLargeTree>);
  Register("load/simpleini/100000", SimpleIniLoad<TLargeTree>);
  Register("load/inih/100000", InihParse<TLargeTree>);
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  for (const auto& entry : std::filesystem::directory_iterator(BenchFolder()))
    if (entry.path().filename().string().starts_with("nw_ini_bench_"))
      std::filesystem::remove(entry.path());
  return 0;
}
