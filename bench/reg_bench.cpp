// Registry storage against plain SQLite: SaveAll into an empty store, SaveAll over stored
// values, and LoadAll of trees of 1,000 and 100,000 settings, next to the same rows
// written and read with plain SQLite calls in one transaction per group. After the runs
// it prints the storage/plain ratios and how the cost per setting grows with the tree.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "nw/NwSettingsReg.h"

namespace {

using namespace nw;

// Ten settings of the usual kinds.
class TBenchGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TBenchGroup, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TBenchGroup>& p) {
    p.Field("Left", &TBenchGroup::Left).Field("Top", &TBenchGroup::Top);
    p.Field("Width", &TBenchGroup::Width).Field("Height", &TBenchGroup::Height);
    p.Field("Caption", &TBenchGroup::Caption).Field("Path", &TBenchGroup::Path);
    p.Field("Font", &TBenchGroup::Font).Field("Zoom", &TBenchGroup::Zoom);
    p.Field("Ratio", &TBenchGroup::Ratio).Field("Stamp", &TBenchGroup::Stamp);
  }
  int32_t Left = 10, Top = 20, Width = 640, Height = 480;
  std::string Caption = "Main window", Path = "/home/user/documents/report.txt", Font = "Sans";
  double Zoom = 1.25, Ratio = 0.618;
  int64_t Stamp = 1700000000123;
};

constexpr int kSettingsPerGroup = 10;

// A tree of settingCount / 10 groups: a top group, sections below it, and ten groups in
// each section. Owns its groups.
class TBenchTree {
 public:
  explicit TBenchTree(int settingCount) : top_("Bench", nullptr) {
    int groups = settingCount / kSettingsPerGroup;
    all_.push_back(&top_);
    for (int s = 0; int(all_.size()) < groups; ++s) {
      owned_.push_back(std::make_unique<TBenchGroup>("Section" + std::to_string(s), &top_));
      TBenchGroup* section = owned_.back().get();
      all_.push_back(section);
      for (int g = 0; g < 10 && int(all_.size()) < groups; ++g) {
        owned_.push_back(std::make_unique<TBenchGroup>("Group" + std::to_string(g), section));
        all_.push_back(owned_.back().get());
      }
    }
  }
  TBenchGroup& Top() { return top_; }
  const std::vector<TBenchGroup*>& Groups() const { return all_; }

 private:
  TBenchGroup top_;
  std::vector<std::unique_ptr<TBenchGroup>> owned_;
  std::vector<TBenchGroup*> all_;
};

std::string& Folder() {
  static std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "nwregbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
  }();
  return folder;
}

void RemoveDatabase(const std::string& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
}

// ---- the storage ---------------------------------------------------------------------

std::string RegistryFile() { return Folder() + "/registry.db"; }

IPtr<TRegSettingsStorage> NewStorage() {
  return IPtr<TRegSettingsStorage>(new TRegSettingsStorage(HKEY_CURRENT_USER, "\\Software\\Bench"));
}

void StorageSaveFresh(benchmark::State& state) {
  TBenchTree tree(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDatabase(RegistryFile());
    auto storage = NewStorage();
    state.ResumeTiming();
    storage->SaveAll(&tree.Top());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StorageSaveOver(benchmark::State& state) {
  TBenchTree tree(int(state.range(0)));
  RemoveDatabase(RegistryFile());
  NewStorage()->SaveAll(&tree.Top());
  for (auto _ : state) NewStorage()->SaveAll(&tree.Top());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StorageLoad(benchmark::State& state) {
  TBenchTree tree(int(state.range(0)));
  RemoveDatabase(RegistryFile());
  NewStorage()->SaveAll(&tree.Top());
  for (auto _ : state) NewStorage()->LoadAll(&tree.Top());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- plain SQLite ----------------------------------------------------------------------

// One connection to a plain table of (group path, name, value) rows, in the same journal
// and sync modes as the registry store. Owns the connection and its statements.
class TPlainStore {
 public:
  explicit TPlainStore(const std::string& file) {
    Check(sqlite3_open(file.c_str(), &db_));
    Exec("PRAGMA journal_mode = WAL");
    Exec("PRAGMA synchronous = NORMAL");
    Exec("CREATE TABLE IF NOT EXISTS settings(grp TEXT NOT NULL, name TEXT NOT NULL, value,"
         " PRIMARY KEY(grp, name))");
    Check(sqlite3_prepare_v2(db_,
                             "INSERT INTO settings VALUES(?1, ?2, ?3) ON CONFLICT(grp, name) "
                             "DO UPDATE SET value = excluded.value",
                             -1, &insert_, nullptr));
    Check(sqlite3_prepare_v2(db_, "SELECT name, value FROM settings WHERE grp = ?1", -1, &select_,
                             nullptr));
  }
  ~TPlainStore() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(select_);
    sqlite3_close(db_);
  }

  void Save(const std::string& group, const TBenchGroup& g) {
    Exec("BEGIN IMMEDIATE");
    Int(group, "Left", g.Left), Int(group, "Top", g.Top);
    Int(group, "Width", g.Width), Int(group, "Height", g.Height);
    Text(group, "Caption", g.Caption), Text(group, "Path", g.Path), Text(group, "Font", g.Font);
    Real(group, "Zoom", g.Zoom), Real(group, "Ratio", g.Ratio), Int(group, "Stamp", g.Stamp);
    Exec("COMMIT");
  }

  void Load(const std::string& group, TBenchGroup& g) {
    Exec("BEGIN");
    sqlite3_bind_text(select_, 1, group.data(), int(group.size()), SQLITE_STATIC);
    while (sqlite3_step(select_) == SQLITE_ROW) {
      std::string name(reinterpret_cast<const char*>(sqlite3_column_text(select_, 0)));
      if (name == "Left") g.Left = sqlite3_column_int(select_, 1);
      else if (name == "Top") g.Top = sqlite3_column_int(select_, 1);
      else if (name == "Width") g.Width = sqlite3_column_int(select_, 1);
      else if (name == "Height") g.Height = sqlite3_column_int(select_, 1);
      else if (name == "Caption") g.Caption = ColumnText();
      else if (name == "Path") g.Path = ColumnText();
      else if (name == "Font") g.Font = ColumnText();
      else if (name == "Zoom") g.Zoom = sqlite3_column_double(select_, 1);
      else if (name == "Ratio") g.Ratio = sqlite3_column_double(select_, 1);
      else if (name == "Stamp") g.Stamp = sqlite3_column_int64(select_, 1);
    }
    sqlite3_reset(select_);
    Exec("COMMIT");
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errstr(rc));
  }
  void Exec(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
  template <class Bind>
  void Insert(const std::string& group, const char* name, Bind bind) {
    sqlite3_bind_text(insert_, 1, group.data(), int(group.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert_, 2, name, -1, SQLITE_STATIC);
    bind();
    if (sqlite3_step(insert_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(insert_);
  }
  void Int(const std::string& group, const char* name, int64_t v) {
    Insert(group, name, [&] { sqlite3_bind_int64(insert_, 3, v); });
  }
  void Real(const std::string& group, const char* name, double v) {
    Insert(group, name, [&] { sqlite3_bind_double(insert_, 3, v); });
  }
  void Text(const std::string& group, const char* name, const std::string& v) {
    Insert(group, name, [&] { sqlite3_bind_text(insert_, 3, v.data(), int(v.size()), SQLITE_STATIC); });
  }
  std::string ColumnText() {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(select_, 1)),
                       size_t(sqlite3_column_bytes(select_, 1)));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

std::string PlainFile() { return Folder() + "/plain.db"; }

// The group paths, formed once like the storage forms its key paths.
std::vector<std::string> Paths(const TBenchTree& tree) {
  std::vector<std::string> paths;
  for (const TBenchGroup* g : tree.Groups()) paths.push_back("\\Software\\Bench\\" + g->GetGroupPath());
  return paths;
}

void PlainSave(TPlainStore& store, const TBenchTree& tree, const std::vector<std::string>& paths) {
  for (size_t i = 0; i < paths.size(); ++i) store.Save(paths[i], *tree.Groups()[i]);
}

void PlainSaveFresh(benchmark::State& state) {
  TBenchTree tree(int(state.range(0)));
  std::vector<std::string> paths = Paths(tree);
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDatabase(PlainFile());
    state.ResumeTiming();
    TPlainStore store(PlainFile());
    PlainSave(store, tree, paths);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PlainSaveOver(benchmark::State& state) {
  TBenchTree tree(int(state.range(0)));
  std::vector<std::string> paths = Paths(tree);
  RemoveDatabase(PlainFile());
  {
    TPlainStore store(PlainFile());
    PlainSave(store, tree, paths);
  }
  for (auto _ : state) {
    TPlainStore store(PlainFile());
    PlainSave(store, tree, paths);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PlainLoad(benchmark::State& state) {
  TBenchTree tree(int(state.range(0)));
  std::vector<std::string> paths = Paths(tree);
  RemoveDatabase(PlainFile());
  {
    TPlainStore store(PlainFile());
    PlainSave(store, tree, paths);
  }
  for (auto _ : state) {
    TPlainStore store(PlainFile());
    for (size_t i = 0; i < paths.size(); ++i) store.Load(paths[i], *tree.Groups()[i]);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Prints the runs as usual and keeps each one's time per iteration for the summary.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.iterations > 0)
        seconds_[run.run_name.function_name + "/" + run.run_name.args] =
            run.real_accumulated_time / double(run.iterations);
  }
  double Seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("NWSETTINGS_REGISTRY", RegistryFile().c_str(), 1);
  const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
      {"SaveAll_empty/storage", StorageSaveFresh}, {"SaveAll_empty/plain", PlainSaveFresh},
      {"SaveAll_over/storage", StorageSaveOver},   {"SaveAll_over/plain", PlainSaveOver},
      {"LoadAll/storage", StorageLoad},            {"LoadAll/plain", PlainLoad}};
  const int sizes[] = {1000, 100000};
  for (auto [name, function] : cases)
    for (int size : sizes) {
      auto* bench = benchmark::RegisterBenchmark(name, function)->Arg(size)->Unit(benchmark::kMillisecond);
      if (size >= 100000) bench->Iterations(3);
    }
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-14s %8s %12s %12s %8s\n", "operation", "settings", "storage ms", "plain ms",
              "ratio");
  for (const char* op : {"SaveAll_empty", "SaveAll_over", "LoadAll"}) {
    for (int size : sizes) {
      std::string suffix = "/" + std::to_string(size);
      double storage = reporter.Seconds(std::string(op) + "/storage" + suffix);
      double plain = reporter.Seconds(std::string(op) + "/plain" + suffix);
      if (storage > 0 && plain > 0)
        std::printf("%-14s %8d %12.2f %12.2f %8.2f\n", op, size, storage * 1e3, plain * 1e3,
                    storage / plain);
    }
    double small = reporter.Seconds(std::string(op) + "/storage/1000");
    double large = reporter.Seconds(std::string(op) + "/storage/100000");
    if (small > 0 && large > 0)
      std::printf("%-14s growth of the storage's cost per setting, 1,000 -> 100,000: %.2fx\n", op,
                  (large / 100000) / (small / 1000));
  }
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  return 0;
}
