// How long a reader takes to stop at the read limit (256 MiB) of an endless source:
// /dev/zero, /dev/urandom, and a pipe that a writer thread never closes. Each iteration is
// one read that runs into the limit and raises EReadLimit, as a LoadAll or an nwsettings
// command given such a source does; the goal is well within a second.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "nw/platform/FileUtils.h"

namespace {

using namespace nw;

// Reads `source` until the limit stops it.
void ReadToTheLimit(benchmark::State& state, const std::string& source) {
  std::string contents;
  TFileStamp stamp;
  try {
    ReadFileContents(source, contents, stamp);
    state.SkipWithError("the source ended before the limit");
  } catch (const EReadLimit&) {
  }
}

void BM_DeviceStops(benchmark::State& state, const char* device) {
  for (auto _ : state) ReadToTheLimit(state, device);
  state.counters["MiB"] = double(ReadLimit() >> 20);
}

// A pipe whose writer goes on until the reader closes it.
void BM_EndlessPipeStops(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  const std::string block(65536, 'x');
  for (auto _ : state) {
    int ends[2];
    if (pipe(ends) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    std::thread writer([&] {
      while (write(ends[1], block.data(), block.size()) > 0) {
      }
      close(ends[1]);
    });
    ReadToTheLimit(state, "/dev/fd/" + std::to_string(ends[0]));
    close(ends[0]);
    writer.join();
  }
  state.counters["MiB"] = double(ReadLimit() >> 20);
}

BENCHMARK_CAPTURE(BM_DeviceStops, DevZero, "/dev/zero")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeviceStops, DevUrandom, "/dev/urandom")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndlessPipeStops)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
