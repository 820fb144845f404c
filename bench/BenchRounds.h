// Runs Google Benchmark cases in rounds, so that ratios between contenders can be trusted
// on a machine whose speed drifts: every round runs every contender of a comparison once,
// in an order rotated by one place each round, and a ratio is taken round by round (the
// contenders of one round ran close together) before the median over the rounds is taken.
//
// --benchmark_repetitions=N sets the number of rounds (the library's own repetitions would
// run one contender N times in a row, then the next). --benchmark_filter still chooses
// cases; every other flag is the library's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace nwbench {

// The spread of one figure over the rounds.
struct TSpread {
  double median = 0, min = 0, max = 0;
  size_t rounds = 0;
};

inline TSpread SpreadOf(std::vector<double> values) {
  TSpread spread;
  spread.rounds = values.size();
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  size_t mid = values.size() / 2;
  spread.median = values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  spread.min = values.front();
  spread.max = values.back();
  return spread;
}

// "1.23 (1.10-1.40)": the median and the range over the rounds.
// Each figure is multiplied by `scale` first (1e3 shows seconds as milliseconds).
inline std::string ShowSpread(const TSpread& spread, const char* format = "%.2f",
                              double scale = 1) {
  if (spread.rounds == 0) return "-";
  char median[32], low[32], high[32];
  std::snprintf(median, sizeof median, format, spread.median * scale);
  std::snprintf(low, sizeof low, format, spread.min * scale);
  std::snprintf(high, sizeof high, format, spread.max * scale);
  return std::string(median) + " (" + low + "-" + high + ")";
}

// Console output of the rounds: the machine's context once, every run as usual, and each
// run's real time per iteration kept by case name, one entry per round.
class TRoundReporter : public benchmark::ConsoleReporter {
 public:
  bool ReportContext(const Context& context) override {
    if (contextShown_) return true;
    contextShown_ = true;
    Context wide = context;
    wide.name_field_width = 40;
    return ConsoleReporter::ReportContext(wide);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      seconds_[CaseName(run.benchmark_name())].push_back(run.real_accumulated_time /
                                                         double(run.iterations));
    }
  }
  // The registered name, without the "/real_time" the library appends.
  static std::string CaseName(std::string name) {
    size_t suffix = name.find("/real_time");
    return suffix == std::string::npos ? name : name.substr(0, suffix);
  }
  const std::vector<double>& Seconds(const std::string& name) const {
    static const std::vector<double> none;
    auto found = seconds_.find(name);
    return found == seconds_.end() ? none : found->second;
  }

 private:
  bool contextShown_ = false;
  std::map<std::string, std::vector<double>> seconds_;
};

// The rounds of one benchmark program. Owns its reporter.
class TRounds {
 public:
  // Takes --benchmark_repetitions=N (N rounds, else `defaultRounds`) out of the command
  // line, then lets the library read the rest.
  TRounds(int& argc, char** argv, int defaultRounds) : rounds_(defaultRounds) {
    const char* flag = "--benchmark_repetitions=";
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
      if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
        rounds_ = std::max(1, std::atoi(argv[i] + std::strlen(flag)));
      else
        argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    std::string filter = benchmark::GetBenchmarkFilter();
    if (!filter.empty() && filter != "." && filter != "all") filter_ = filter;
  }

  int Rounds() const { return rounds_; }

  // Runs each comparison's cases once per round; in round r a comparison starts with its
  // case r places further on, so that each contender runs first, and last, as often as
  // the others.
  void Run(const std::vector<std::vector<std::string>>& comparisons) {
    for (int round = 0; round < rounds_; ++round) {
      for (const std::vector<std::string>& cases : comparisons) {
        for (size_t i = 0; i < cases.size(); ++i) {
          const std::string& name = cases[(i + size_t(round)) % cases.size()];
          if (Chosen(name)) benchmark::RunSpecifiedBenchmarks(&reporter_, Pattern(name));
        }
      }
    }
  }

  // The case's time per iteration over the rounds, in seconds.
  TSpread Seconds(const std::string& name) const { return SpreadOf(reporter_.Seconds(name)); }
  // The ratio of the two cases' times, taken round by round: a's time / b's.
  TSpread Ratio(const std::string& a, const std::string& b) const {
    const std::vector<double>& x = reporter_.Seconds(a);
    const std::vector<double>& y = reporter_.Seconds(b);
    std::vector<double> ratios;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
      if (y[i] > 0) ratios.push_back(x[i] / y[i]);
    return SpreadOf(ratios);
  }

 private:
  bool Chosen(const std::string& name) const {
    return filter_.empty() || std::regex_search(name, std::regex(filter_));
  }
  // The filter that matches this one case.
  static std::string Pattern(const std::string& name) {
    std::string pattern = "^";
    for (char c : name) {
      if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
      pattern += c;
    }
    pattern += "(/real_time)?$";
    return pattern;
  }

  int rounds_;
  std::string filter_;
  TRoundReporter reporter_;
};

}  // namespace nwbench
