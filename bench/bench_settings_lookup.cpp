// Property lookup by name: the descriptor list's case-insensitive hash index against a
// linear SameText scan over the same names, for small and large classes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "nw/NwSettings.h"

namespace {

// A list of `count` integer descriptors named Setting0, Setting1, ...
nw::TPropList MakeList(int count) {
  nw::TPropList list;
  for (int i = 0; i < count; ++i)
    list.Publish(
        std::make_shared<nw::TPropInfo>("Setting" + std::to_string(i), nw::TTypeKind::tkInteger));
  return list;
}

// Names to look up, in another letter case than declared, spread over the list.
std::vector<std::string> Queries(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; i += 1 + count / 16) names.push_back("SETTING" + std::to_string(i));
  return names;
}

void BM_HashIndex(benchmark::State& state) {
  const auto list = MakeList(static_cast<int>(state.range(0)));
  const auto names = Queries(static_cast<int>(state.range(0)));
  for (auto _ : state)
    for (const auto& name : names) benchmark::DoNotOptimize(list.Find(name));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void BM_LinearScan(benchmark::State& state) {
  const auto list = MakeList(static_cast<int>(state.range(0)));
  const auto names = Queries(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& name : names) {
      const nw::TPropInfo* found = nullptr;
      for (int i = 0; i < list.Count() && !found; ++i)
        if (nw::SameText(list[i].Name(), name)) found = &list[i];
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

BENCHMARK(BM_HashIndex)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_LinearScan)->Arg(8)->Arg(64)->Arg(512);

}  // namespace

BENCHMARK_MAIN();
