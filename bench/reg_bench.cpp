// Registry storage against plain SQLite: SaveAll into an empty store, SaveAll over stored
// values (every value changes), and LoadAll, of a tree of 1,000 settings (100 groups of 10)
// and one of 100,000 settings (1,000 groups of 100), next to the same values written and
// read with plain SQLite calls, one transaction and one query per group, in the same
// journal and sync modes (WAL, synchronous NORMAL: neither side flushes at a commit) and
// the same connection setup (no connection mutex, every statement prepared once).
//
// Every round runs each contender once, in rotating order; the summary gives medians of
// per-round ratios (see BenchRounds.h); --benchmark_repetitions=N sets the number of
// rounds. The files go to $NW_BENCH_DIR, else the system's temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRounds.h"
#include "BenchTree.h"
#include "PlainSqlite.h"
#include "nw/NwSettingsReg.h"

namespace {

using namespace nw;
using namespace nwbench;

using TSmallTree = TBenchTree<100, 10>;
using TLargeTree = TBenchTree<1000, 100>;

// The folder is made on the first call and the same path is returned afterwards. mkdtemp
// overwrites the six X characters in the buffer of `pattern` itself, so the returned string is the
// real, unique folder name. Failure throws, since no benchmark can run without a folder.
std::string& Folder() {
  static std::string folder = [] {
    const char* dir = std::getenv("NW_BENCH_DIR");
    std::string base = dir ? dir : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/nwregbench-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
  }();
  return folder;
}

// In WAL mode SQLite keeps a -wal and a -shm file beside the database, and a fresh start needs all
// three gone. Removing a name that does not exist is no error, so this also works before the first
// save.
void RemoveDatabase(const std::string& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
}

// ---- the storage ---------------------------------------------------------------------

std::string RegistryFile() { return Folder() + "/registry.db"; }

IPtr<TRegSettingsStorage> NewStorage() {
  return IPtr<TRegSettingsStorage>(new TRegSettingsStorage(HKEY_CURRENT_USER, "\\Software\\Bench"));
}

// Deleting the old store and building the storage happen off the clock. The storage goes out of
// scope at the end of each iteration with the clock running, so its release counts towards the
// time.
template <class Tree>
void StorageSaveFresh(benchmark::State& state) {
  Tree tree;
  tree.Fill(0);
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDatabase(RegistryFile());
    auto storage = NewStorage();
    state.ResumeTiming();
    storage->SaveAll(tree.Top());
  }
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

template <class Tree>
void StorageSaveOver(benchmark::State& state) {
  Tree tree;
  int round = 0;
  tree.Fill(round);
  RemoveDatabase(RegistryFile());
  NewStorage()->SaveAll(tree.Top());
  for (auto _ : state) {
    state.PauseTiming();
    // `round` flips between 0 and 1: the store starts with fill 0, the first iteration writes fill
    // 1, the second fill 0 again, so each save meets the values of the other fill.
    tree.Fill(round ^= 1);
    state.ResumeTiming();
    // The temporary storage lives until the end of this statement, so its construction and release
    // are timed with the save.
    NewStorage()->SaveAll(tree.Top());
  }
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

template <class Tree>
void StorageLoad(benchmark::State& state) {
  Tree tree;
  tree.Fill(0);
  RemoveDatabase(RegistryFile());
  NewStorage()->SaveAll(tree.Top());
  // Without this the check after the loop would pass on the values Fill left in the tree, even if
  // nothing had been loaded.
  tree.Clear();
  for (auto _ : state) NewStorage()->LoadAll(tree.Top());
  if (!tree.Holds(0)) state.SkipWithError("loaded the wrong values");
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

// ---- plain SQLite ----------------------------------------------------------------------

std::string PlainFile() { return Folder() + "/plain.db"; }

// The group paths and setting names, formed once like the storage forms its key paths.
template <class Tree>
struct TPlainLayout {
  std::vector<std::string> paths, names;
  // The keys are views into the strings of `names`, so `names` must not change once this is
  // filled. A copy of the layout would have an index that still points into the original's
  // strings.
  std::unordered_map<std::string_view, size_t> index;
  explicit TPlainLayout(const Tree& tree) {
    for (size_t g = 0; g < size_t(Tree::GroupCount); ++g)
      paths.push_back("\\Software\\Bench\\" + tree.Group(g).GetGroupPath());
    for (size_t i = 0; i < size_t(Tree::SettingCount); ++i) names.push_back(tree.Key(i));
    // This needs a loop of its own: a push_back that reallocates `names` moves its strings and
    // would leave views taken earlier dangling.
    for (size_t i = 0; i < names.size(); ++i) index.emplace(names[i], i);
  }
  // Position g in `paths` belongs to group g of the tree, so the tree must have the same shape as
  // the one the layout was built from.
  void Save(TPlainStore& store, const Tree& tree) const {
    for (size_t g = 0; g < paths.size(); ++g) store.Save(paths[g], names, tree.Group(g));
  }
};

template <class Tree>
void PlainSaveFresh(benchmark::State& state) {
  Tree tree;
  tree.Fill(0);
  TPlainLayout<Tree> layout(tree);
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDatabase(PlainFile());
    state.ResumeTiming();
    // Opened with the clock running and destroyed at the end of the iteration, so opening and
    // closing are both timed, and the store is gone before the next round deletes its files.
    TPlainStore store(PlainFile());
    layout.Save(store, tree);
  }
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

template <class Tree>
void PlainSaveOver(benchmark::State& state) {
  Tree tree;
  int round = 0;
  tree.Fill(round);
  TPlainLayout<Tree> layout(tree);
  RemoveDatabase(PlainFile());
  {
    // The inner scope ends this store before the loop, so the timed saves each work through a
    // store of their own.
    TPlainStore store(PlainFile());
    layout.Save(store, tree);
  }
  for (auto _ : state) {
    state.PauseTiming();
    tree.Fill(round ^= 1);
    state.ResumeTiming();
    TPlainStore store(PlainFile());
    layout.Save(store, tree);
  }
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

template <class Tree>
void PlainLoad(benchmark::State& state) {
  Tree tree;
  tree.Fill(0);
  TPlainLayout<Tree> layout(tree);
  RemoveDatabase(PlainFile());
  {
    TPlainStore store(PlainFile());
    layout.Save(store, tree);
  }
  tree.Clear();
  for (auto _ : state) {
    TPlainStore store(PlainFile());
    // One Load per group; `index` turns a stored name back into the setting's position, for
    // example the name at `names[3]` into 3.
    for (size_t g = 0; g < layout.paths.size(); ++g)
      store.Load(layout.paths[g], layout.index, tree.Group(g));
  }
  if (!tree.Holds(0)) state.SkipWithError("loaded the wrong values");
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

// These names and the sizes below must match what RegisterTree and main register, because
// PrintSummary and main rebuild the full names from them, such as "LoadAll/plain/1000".
const char* kOperations[] = {"SaveAll_empty", "SaveAll_over", "LoadAll"};
const char* kSizes[] = {"1000", "100000"};

template <class Tree>
void RegisterTree(const std::string& size) {
  // UseRealTime makes wall-clock time the measure, so time spent waiting for files counts as well
  // as CPU time.
  auto add = [&](const std::string& name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark((name + "/" + size).c_str(), fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  add("SaveAll_empty/storage", StorageSaveFresh<Tree>);
  add("SaveAll_empty/plain", PlainSaveFresh<Tree>);
  add("SaveAll_over/storage", StorageSaveOver<Tree>);
  add("SaveAll_over/plain", PlainSaveOver<Tree>);
  add("LoadAll/storage", StorageLoad<Tree>);
  add("LoadAll/plain", PlainLoad<Tree>);
}

void PrintSummary(const TRounds& rounds) {
  std::printf(
      "\nRegistry storage against plain SQLite in %s, %d rounds; ratio = storage / plain, "
      "median (min-max) of per-round ratios\n%-14s %8s %22s %22s %20s\n",
      Folder().c_str(), rounds.Rounds(), "operation", "settings", "storage ms", "plain ms",
      "ratio");
  for (const char* op : kOperations) {
    for (const char* size : kSizes) {
      std::string storage = std::string(op) + "/storage/" + size;
      std::string plain = std::string(op) + "/plain/" + size;
      std::printf("%-14s %8s %22s %22s %20s\n", op, size,
                  ShowSpread(rounds.Seconds(storage), "%.2f", 1e3).c_str(),
                  ShowSpread(rounds.Seconds(plain), "%.2f", 1e3).c_str(),
                  ShowSpread(rounds.Ratio(storage, plain)).c_str());
    }
    // Compares the cost of one setting in the two trees. With 2 ms for 1,000 settings and 300 ms
    // for 100,000, that is 0.003 / 0.002, printed as 1.50x; 1.00x means the cost grows in line
    // with the number of settings. A zero median prints no line, which also avoids dividing by
    // zero.
    double small = rounds.Seconds(std::string(op) + "/storage/1000").median;
    double large = rounds.Seconds(std::string(op) + "/storage/100000").median;
    if (small > 0 && large > 0)
      std::printf("%-14s growth of the storage's cost per setting, 1,000 -> 100,000: %.2fx\n", op,
                  (large / 100000) / (small / 1000));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the first storage is used, so that the registry store lands in the
  // benchmark's folder; RegistryFile creates that folder on the way.
  setenv("NWSETTINGS_REGISTRY", RegistryFile().c_str(), 1);
  TRounds rounds(argc, argv, 5);
  RegisterTree<TSmallTree>("1000");
  RegisterTree<TLargeTree>("100000");
  // Six pairs, three operations for each of two sizes, with the storage first and plain SQLite
  // second, the same order as the ratio in the summary.
  std::vector<std::vector<std::string>> comparisons;
  for (const char* size : kSizes)
    for (const char* op : kOperations)
      comparisons.push_back(
          {std::string(op) + "/storage/" + size, std::string(op) + "/plain/" + size});
  rounds.Run(comparisons);
  PrintSummary(rounds);
  benchmark::Shutdown();
  // With an error code, remove_all reports a failure here instead of throwing, so leftover files
  // do not turn a finished run into a failed one.
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  return 0;
}
