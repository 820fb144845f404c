// Shrinking a long list setting: a list of N file names (10,000, 20,000, 40,000) is stored,
// loaded, set to empty and saved, in each storage. The save runs under the medium's lock,
// so its time is how long every other writer waits; it should grow in line with N, and
// the fit Google Benchmark prints (BigO, RMS) says whether it does. Only the save is timed;
// storing and loading the list again is set-up.
//
// The files and the registry store go to $NW_BENCH_DIR, or else /dev/shm when it exists, or
// else the temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsReg.h"

using namespace nw;

namespace {

// The group that holds the list.
class TRecent : public TSettingsGroup {
  NW_SETTINGS_GROUP(TRecent, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TRecent>& p) { p.Field("File", &TRecent::Files); }

 public:
  std::vector<std::string> Files;
};

std::string Folder() {
  static const std::string folder = [] {
    std::string base;
    if (const char* dir = std::getenv("NW_BENCH_DIR"))
      base = dir;
    else if (std::filesystem::is_directory("/dev/shm"))
      base = "/dev/shm";
    else
      base = std::filesystem::temp_directory_path().string();
    std::string path = base + "/nw-list-bench-" + std::to_string(::getpid());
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
      return new TIniSettingsStorage(Folder() + "/list.ini");
    case kXml:
      return new TXMLSettingsStorage(NewXMLDocument(), Folder() + "/list.xml");
    default:
      Folder();  // names the store in the environment before the registry is first used
      return new TRegSettingsStorage(HKEY_CURRENT_USER, "\\Software\\NwListBench\\");
  }
}

void BM_ShrinkListToEmpty(benchmark::State& state, TMedium medium) {
  const auto items = size_t(state.range(0));
  TRecent full("Recent", nullptr);
  for (size_t i = 0; i < items; ++i)
    full.Files.push_back("/home/user/Documents/project/file-" + std::to_string(i) + ".txt");
  for (auto _ : state) {
    state.PauseTiming();
    NewStorage(medium)->SaveAll(&full);
    TRecent tree("Recent", nullptr);
    IPtr<TSettingsStorage> storage = NewStorage(medium);
    storage->LoadAll(&tree);
    tree.Files.clear();
    state.ResumeTiming();
    storage->SaveAll(&tree);
  }
  state.SetComplexityN(state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();
}

}  // namespace

BENCHMARK_CAPTURE(BM_ShrinkListToEmpty, Ini, kIni)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ShrinkListToEmpty, Xml, kXml)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ShrinkListToEmpty, Registry, kRegistry)->Apply(Sizes);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
