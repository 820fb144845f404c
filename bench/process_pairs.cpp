// Times two whole programs against each other for start-up figures: each round runs both
// once, in an order that alternates from round to round, with their output thrown away,
// and takes the ratio first / second of the round's wall-clock and CPU times (user +
// system, from the kernel's account of the child). The summary prints the medians and
// ranges of those per-round ratios and of each program's own times.
//
//   process_pairs ROUNDS PROGRAM ARGS... -- PROGRAM ARGS...
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "BenchRounds.h"

namespace {

struct TTimes {
  double wall = 0, cpu = 0;
};

// Runs `argv` to its end with standard output and error on /dev/null; exits the whole
// program when it cannot be started or does not end with status 0.
TTimes RunOnce(const std::vector<char*>& argv) {
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("wait4");
    std::exit(1);
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s did not end with status 0 (status %d)\n", argv[0], status);
    std::exit(1);
  }
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9,
          seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> first, second;
  bool afterSeparator = false;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--" && !afterSeparator) {
      afterSeparator = true;
      continue;
    }
    (afterSeparator ? second : first).push_back(argv[i]);
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 0;
  if (rounds <= 0 || first.empty() || second.empty()) {
    std::fprintf(stderr,
                 "usage: %s ROUNDS PROGRAM ARGS... -- PROGRAM ARGS...\n"
                 "  runs both programs once per round, alternating which goes first, and prints\n"
                 "  the medians (and ranges) of the per-round ratios first / second\n",
                 argv[0]);
    return 2;
  }
  first.push_back(nullptr);
  second.push_back(nullptr);
  RunOnce(first);  // both once before the rounds: files and libraries in the page cache
  RunOnce(second);
  std::vector<double> wallRatio, cpuRatio, wallA, wallB, cpuA, cpuB;
  for (int round = 0; round < rounds; ++round) {
    TTimes a, b;
    if (round % 2 == 0) {
      a = RunOnce(first);
      b = RunOnce(second);
    } else {
      b = RunOnce(second);
      a = RunOnce(first);
    }
    wallRatio.push_back(a.wall / b.wall);
    wallA.push_back(a.wall);
    wallB.push_back(b.wall);
    if (a.cpu > 0 && b.cpu > 0) cpuRatio.push_back(a.cpu / b.cpu);
    cpuA.push_back(a.cpu);
    cpuB.push_back(b.cpu);
  }
  using nwbench::ShowSpread;
  using nwbench::SpreadOf;
  std::printf("%s: wall %s ms, cpu %s ms\n", first[0],
              ShowSpread(SpreadOf(wallA), "%.2f", 1e3).c_str(),
              ShowSpread(SpreadOf(cpuA), "%.2f", 1e3).c_str());
  std::printf("%s: wall %s ms, cpu %s ms\n", second[0],
              ShowSpread(SpreadOf(wallB), "%.2f", 1e3).c_str(),
              ShowSpread(SpreadOf(cpuB), "%.2f", 1e3).c_str());
  std::printf("first / second over %d rounds: wall %s, cpu %s\n", rounds,
              ShowSpread(SpreadOf(wallRatio)).c_str(), ShowSpread(SpreadOf(cpuRatio)).c_str());
  return 0;
}
