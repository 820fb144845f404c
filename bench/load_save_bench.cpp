// LoadAll and SaveAll of a tree of 100,000 settings (1,000 groups of 100) in each storage:
// INI file, XML file and registry store. The same program is built against two versions
// of the library to compare them, so it uses nothing but the storages' LoadAll and SaveAll.
//
//   LoadAll        a fresh tree and a fresh storage load the whole medium
//   SaveAllNew     a fresh storage saves the tree onto an empty medium: every value written
//   SaveAllLoaded  a storage that loaded the tree saves it again after one setting changed
//                  (the shutdown of an application)
//
// The files and the registry store go to $NW_BENCH_DIR, or else /dev/shm when it exists, or
// else the temporary folder. Every save of the INI and XML storages replaces its file
// through a flushed temporary file (fsync); the registry store commits each group's key.
// When REMEMBERED_BYTES is defined, LoadAll also reports the memory the storage keeps of
// the values it loaded ("remembered") beside the size of the stored text ("stored").
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsReg.h"

using namespace nw;

namespace {

// Bytes in use on the heap.
size_t LiveBytes() { return mallinfo2().uordblks; }

constexpr int kGroups = 1000;
constexpr int kSettings = 100;

// A group of 100 settings: in every four, one text, one double and two integers.
class TLoadSaveGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TLoadSaveGroup, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  std::vector<int32_t> ints = std::vector<int32_t>(kSettings);
  std::vector<double> reals = std::vector<double>(kSettings);
  std::vector<std::string> texts = std::vector<std::string>(kSettings);

  static void Publish(TPublisher<TLoadSaveGroup>& p) {
    for (int i = 0; i < kSettings; ++i) {
      const auto at = size_t(i);
      const std::string name = "Value" + std::to_string(i);
      if (i % 4 == 0)
        p.Property(
            name, [at](const TLoadSaveGroup& g) { return g.texts[at]; },
            [at](TLoadSaveGroup& g, std::string v) { g.texts[at] = std::move(v); });
      else if (i % 4 == 1)
        p.Property(
            name, [at](const TLoadSaveGroup& g) { return g.reals[at]; },
            [at](TLoadSaveGroup& g, double v) { g.reals[at] = v; });
      else
        p.Property(
            name, [at](const TLoadSaveGroup& g) { return g.ints[at]; },
            [at](TLoadSaveGroup& g, int32_t v) { g.ints[at] = v; });
    }
  }
};

// The top group over the 1,000 groups, with values that differ from setting to setting.
class TLoadSaveTree {
 public:
  TLoadSaveTree() : top_("Settings", nullptr) {
    for (int g = 0; g < kGroups; ++g) {
      groups_.push_back(std::make_unique<TLoadSaveGroup>("Group" + std::to_string(g), &top_));
      TLoadSaveGroup& group = *groups_.back();
      for (size_t i = 0; i < size_t(kSettings); ++i) {
        group.texts[i] = "text " + std::to_string(g) + "-" + std::to_string(i);
        group.reals[i] = double(g * 131 + int(i)) / 7.0;
        group.ints[i] = g * 1000 + int(i);
      }
    }
  }
  TSettingsGroup* Top() { return &top_; }
  TLoadSaveGroup& First() { return *groups_.front(); }

 private:
  TSettingsGroup top_;
  std::vector<std::unique_ptr<TLoadSaveGroup>> groups_;
};

std::string BenchDir() {
  if (const char* dir = std::getenv("NW_BENCH_DIR")) return dir;
  if (std::filesystem::is_directory("/dev/shm")) return "/dev/shm";
  return std::filesystem::temp_directory_path().string();
}

const std::string& Folder() {
  static const std::string folder = [] {
    std::string path = BenchDir() + "/nw-load-save-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(path);
    setenv("NWSETTINGS_REGISTRY", (path + "/registry.db").c_str(), 1);
    return path;
  }();
  return folder;
}

enum TMedium { kIni, kXml, kRegistry };

IPtr<TSettingsStorage> NewStorage(TMedium medium) {
  switch (medium) {
    case kIni:
      return new TIniSettingsStorage(Folder() + "/bench.ini");
    case kXml:
      return new TXMLSettingsStorage(NewXMLDocument(), Folder() + "/bench.xml");
    default:
      Folder();  // names the store in the environment before the registry is first used
      return new TRegSettingsStorage(HKEY_CURRENT_USER, "\\Software\\NwLoadSaveBench\\");
  }
}

// Removes what the medium holds.
void ClearMedium(TMedium medium) {
  TLoadSaveTree tree;
  NewStorage(medium)->DeleteAll(medium == kRegistry ? tree.Top() : nullptr);
}

// The stored text's size: the file's, or for the registry the store's.
double StoredBytes(TMedium medium) {
  const char* names[] = {"/bench.ini", "/bench.xml", "/registry.db"};
  return double(std::filesystem::file_size(Folder() + names[medium]));
}

#ifdef REMEMBERED_BYTES
// Reaches the storage's protected ForgetValues, to measure what it remembers.
struct TForgetAccess : TSettingsStorage {
  static constexpr auto Forget =
      static_cast<void (TSettingsStorage::*)() noexcept>(&TForgetAccess::ForgetValues);
};

void Remembered(benchmark::State& state, TMedium medium) {
  TLoadSaveTree tree;
  IPtr<TSettingsStorage> storage = NewStorage(medium);
  storage->LoadAll(tree.Top());
  const size_t before = LiveBytes();
  (storage.get()->*TForgetAccess::Forget)();
  state.counters["remembered"] = double(before - LiveBytes());
  state.counters["stored"] = StoredBytes(medium);
}
#endif

void BM_LoadAll(benchmark::State& state, TMedium medium) {
  ClearMedium(medium);
  {
    TLoadSaveTree tree;
    NewStorage(medium)->SaveAll(tree.Top());
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<TLoadSaveTree>();
    IPtr<TSettingsStorage> storage = NewStorage(medium);
    state.ResumeTiming();
    storage->LoadAll(tree->Top());
    state.PauseTiming();
    storage.reset();
    tree.reset();
    state.ResumeTiming();
  }
#ifdef REMEMBERED_BYTES
  Remembered(state, medium);
#endif
  state.SetItemsProcessed(state.iterations() * kGroups * kSettings);
}

void BM_SaveAllNew(benchmark::State& state, TMedium medium) {
  TLoadSaveTree tree;
  for (auto _ : state) {
    state.PauseTiming();
    ClearMedium(medium);
    IPtr<TSettingsStorage> storage = NewStorage(medium);
    state.ResumeTiming();
    storage->SaveAll(tree.Top());
  }
  state.SetItemsProcessed(state.iterations() * kGroups * kSettings);
}

void BM_SaveAllLoaded(benchmark::State& state, TMedium medium) {
  ClearMedium(medium);
  {
    TLoadSaveTree tree;
    NewStorage(medium)->SaveAll(tree.Top());
  }
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<TLoadSaveTree>();
    IPtr<TSettingsStorage> storage = NewStorage(medium);
    storage->LoadAll(tree->Top());
    tree->First().ints[2] = ++round;
    state.ResumeTiming();
    storage->SaveAll(tree->Top());
    state.PauseTiming();
    storage.reset();
    tree.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kGroups * kSettings);
}

BENCHMARK_CAPTURE(BM_LoadAll, Ini, kIni)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAll, Xml, kXml)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAll, Registry, kRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveAllNew, Ini, kIni)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveAllNew, Xml, kXml)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveAllNew, Registry, kRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveAllLoaded, Ini, kIni)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveAllLoaded, Xml, kXml)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveAllLoaded, Registry, kRegistry)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
