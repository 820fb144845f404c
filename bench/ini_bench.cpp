// Saving and loading whole settings trees through the INI storage, against SimpleIni (set
// every value and save; load and get every value), QSettings in its INI format (the same)
// and inih (parse only), on the same file. Two trees: 1,000 settings in 100 groups and
// 100,000 settings in 1,000 groups; each in a folder in memory (/dev/shm) and in a folder
// on disk, since our saves flush the file to the disk and SimpleIni's do not.
//
// The peers write the same lines as we do: "key=value", floats in the shortest text that
// reads back to the same double. The summary gives medians of per-round ratios (see
// BenchRounds.h); --benchmark_repetitions=N sets the number of rounds.
//
// The disk folder is $NW_BENCH_DIR, else the system's temporary folder.
#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <QSettings>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRounds.h"
#include "BenchTree.h"
#include "nw/NwSettingsIni.h"
#include "nw/platform/FileUtils.h"

using namespace nw;
using namespace nwbench;

namespace {

using TSmallTree = TBenchTree<100, 10>;
using TLargeTree = TBenchTree<1000, 100>;

// Where the files go: "shm" is a folder in memory, "disk" one on the disk.
std::string FolderOf(const std::string& place) {
  // "shm" is the one place name tested for; whatever else is passed takes the disk branch, where
  // the environment variable wins over the temporary folder.
  if (place == "shm") return "/dev/shm";
  if (const char* dir = std::getenv("NW_BENCH_DIR")) return dir;
  return std::filesystem::temp_directory_path().string();
}

// Asks the file system itself instead of trusting the place name, since the "disk" folder may turn
// out to be a tmpfs too. When statfs fails the answer is false, so the summary then says "on
// disk".
bool InMemory(const std::string& folder) {
  struct statfs info {};
  return statfs(folder.c_str(), &info) == 0 && info.f_type == 0x01021994;  // TMPFS_MAGIC
}

// The tree's total keeps the files of the two trees apart, and `who` those of the contenders: the
// small tree's "ours" in memory is /dev/shm/nw_ini_bench_1000_ours.ini. The cleanup at the end of
// main finds the files by the "nw_ini_bench_" prefix, so the two must change together.
template <class Tree>
std::string FileFor(const std::string& place, const char* who) {
  return FolderOf(place) + "/nw_ini_bench_" + std::to_string(Tree::Total) + "_" + who + ".ini";
}

// Our file of the tree, written once by the INI storage; every load reads it.
template <class Tree>
std::string SharedFile(const std::string& place) {
  // Lives as long as the process, because the library calls a benchmark function many times over
  // the rounds. insert() reports true for a new name only, so the file is written on the first
  // call for each tree and place.
  static std::set<std::string> written;
  std::string name = FileFor<Tree>(place, "shared");
  if (written.insert(name).second) {
    Tree tree;
    // Round 0 is what the load benchmarks check for with Holds(0).
    tree.Fill(0);
    IPtr<TIniSettingsStorage> storage(new TIniSettingsStorage(name));
    storage->SaveAll(tree.Top());
  }
  return name;
}

// Times SaveAll alone: one storage serves all iterations, and refilling the tree happens while the
// clock is stopped.
template <class Tree>
void OursSave(benchmark::State& state, std::string place) {
  Tree tree;
  std::string file = FileFor<Tree>(place, "ours");
  IPtr<TIniSettingsStorage> storage(new TIniSettingsStorage(file));
  int round = 0;
  // An untimed save of round 0 comes first, so that the timed saves, the first one included, meet
  // an existing file with other values.
  tree.Fill(round);
  storage->SaveAll(tree.Top());
  for (auto _ : state) {
    state.PauseTiming();
    // Flips between 0 and 1, so the first timed save writes round 1, the next round 0, and each
    // differs in every value from the one before.
    tree.Fill(round ^= 1);
    state.ResumeTiming();
    storage->SaveAll(tree.Top());
  }
  // Counts settings, not saves: 10 iterations over the small tree give 10,000 items.
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

// SimpleIni without spaces around "=", as we write.
template <class Tree>
void SimpleIniWrite(const Tree& tree, const std::string& file) {
  // Starts from an empty object on every call and never reads the old file, so a timed save covers
  // building all the sections as well as writing them.
  CSimpleIniA ini;
  ini.SetSpaces(false);
  for (size_t g = 0; g < size_t(Tree::GroupCount); ++g) {
    const auto& group = tree.Group(g);
    const char* section = tree.Section(g).c_str();
    for (size_t i = 0; i < size_t(Tree::SettingCount); ++i) {
      const char* key = tree.Key(i).c_str();
      switch (KindOf(i)) {
        case TKind::kText:
          ini.SetValue(section, key, group.texts[i].c_str());
          break;
        case TKind::kFloat:
          // Passed as ready text because SimpleIni's own SetDoubleValue would format the number in
          // its own way, and the files would no longer hold the same lines.
          ini.SetValue(section, key, ShortestText(group.floats[i]).c_str());
          break;
        case TKind::kInt:
          ini.SetLongValue(section, key, group.ints[i]);
          break;
      }
    }
  }
  // SimpleIni's error codes are negative; zero and above mean success.
  if (ini.SaveFile(file.c_str()) < 0) throw std::runtime_error("SimpleIni could not save " + file);
}

// Needs no change of values between iterations, unlike the other two savers: SimpleIniWrite writes
// the whole file whatever it held before.
template <class Tree>
void SimpleIniSave(benchmark::State& state, std::string place) {
  Tree tree;
  tree.Fill(0);
  std::string file = FileFor<Tree>(place, "simpleini");
  for (auto _ : state) SimpleIniWrite(tree, file);
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

template <class Tree>
void QSettingsWrite(const Tree& tree, const std::string& file) {
  QSettings ini(Q(file), QSettings::IniFormat);
  for (size_t g = 0; g < size_t(Tree::GroupCount); ++g) {
    const auto& group = tree.Group(g);
    ini.beginGroup(Q(tree.Section(g)));
    for (size_t i = 0; i < size_t(Tree::SettingCount); ++i) {
      QString key = Q(tree.Key(i));
      switch (KindOf(i)) {
        case TKind::kText:
          ini.setValue(key, Q(group.texts[i]));
          break;
        case TKind::kFloat:
          // Given as a string, so that the digits in the file are those of ShortestText and not
          // QSettings' own rendering of a double.
          ini.setValue(key, Q(ShortestText(group.floats[i])));
          break;
        case TKind::kInt:
          ini.setValue(key, group.ints[i]);
          break;
      }
    }
    // Groups nest in QSettings: without this the second section's keys would land under
    // Group0/Group1 instead of Group1.
    ini.endGroup();
  }
  // Forces the write now, inside the timed call. Left to the destructor, it would come too late
  // for the status check below to see a failure.
  ini.sync();
  if (ini.status() != QSettings::NoError)
    throw std::runtime_error("QSettings could not save " + file);
}

template <class Tree>
void QSettingsSave(benchmark::State& state, std::string place) {
  Tree tree;
  std::string file = FileFor<Tree>(place, "qsettings");
  int round = 0;
  tree.Fill(round);
  // Puts round 0 into the file untimed, so that round 1 in the first timed save is a real change.
  QSettingsWrite(tree, file);
  for (auto _ : state) {
    state.PauseTiming();
    tree.Fill(round ^= 1);  // QSettings writes nothing when no value changed
    state.ResumeTiming();
    QSettingsWrite(tree, file);
  }
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

// A new storage for every iteration puts opening and reading the file into the measured time. The
// values are checked once, after the loop, so the check costs no measured time.
template <class Tree>
void OursLoad(benchmark::State& state, std::string place) {
  Tree tree;
  const std::string file = SharedFile<Tree>(place);
  for (auto _ : state) {
    IPtr<TIniSettingsStorage> storage(new TIniSettingsStorage(file));
    storage->LoadAll(tree.Top());
  }
  if (!tree.Holds(0)) state.SkipWithError("loaded the wrong values");
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

template <class Tree>
void SimpleIniLoad(benchmark::State& state, std::string place) {
  Tree tree;
  const std::string file = SharedFile<Tree>(place);
  for (auto _ : state) {
    CSimpleIniA ini;
    if (ini.LoadFile(file.c_str()) < 0) state.SkipWithError("SimpleIni could not load");
    for (size_t g = 0; g < size_t(Tree::GroupCount); ++g) {
      auto& group = tree.Group(g);
      const char* section = tree.Section(g).c_str();
      for (size_t i = 0; i < size_t(Tree::SettingCount); ++i) {
        const char* key = tree.Key(i).c_str();
        switch (KindOf(i)) {
          case TKind::kText:
            // The fallbacks here and below are empty or zero, which no setting has in round 0 (the
            // smallest integer is 2, the smallest float 1/7). A key that no load finds therefore
            // fails the Holds check.
            group.texts[i] = ini.GetValue(section, key, "");
            break;
          case TKind::kFloat:
            group.floats[i] = ini.GetDoubleValue(section, key, 0);
            break;
          case TKind::kInt:
            // The narrowing loses nothing: the largest integer in the trees is 999 * 1000 + 99 =
            // 999,099.
            group.ints[i] = int32_t(ini.GetLongValue(section, key, 0));
            break;
        }
      }
    }
  }
  if (!tree.Holds(0)) state.SkipWithError("loaded the wrong values");
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

// QSettings keeps a parsed file in a cache while the file's time stamp stays the same; a
// new stamp before every load makes it read the file as the others do.
void NewTimeStamp(const std::string& file) {
  static long nanoseconds = 0;
  // The first entry is the access time, the second the modification time. The second's seconds
  // stay fixed and its nanoseconds go up by one per call, so two calls in a row never give the
  // same stamp; the remainder keeps them below 1,000,000,000, the limit for a valid timespec.
  timespec times[2] = {{0, UTIME_NOW},
                       {1700000000, (nanoseconds = (nanoseconds + 1) % 1000000000)}};
  utimensat(AT_FDCWD, file.c_str(), times, 0);
}

template <class Tree>
void QSettingsLoad(benchmark::State& state, std::string place) {
  Tree tree;
  const std::string file = SharedFile<Tree>(place);
  for (auto _ : state) {
    state.PauseTiming();
    NewTimeStamp(file);
    state.ResumeTiming();
    QSettings ini(Q(file), QSettings::IniFormat);
    for (size_t g = 0; g < size_t(Tree::GroupCount); ++g) {
      auto& group = tree.Group(g);
      ini.beginGroup(Q(tree.Section(g)));
      for (size_t i = 0; i < size_t(Tree::SettingCount); ++i) {
        // Values come back from an INI file as text, so the conversions below are part of the
        // measured load.
        QVariant value = ini.value(Q(tree.Key(i)));
        switch (KindOf(i)) {
          case TKind::kText:
            group.texts[i] = value.toString().toStdString();
            break;
          case TKind::kFloat:
            group.floats[i] = value.toDouble();
            break;
          case TKind::kInt:
            group.ints[i] = value.toInt();
            break;
        }
      }
      ini.endGroup();
    }
  }
  if (!tree.Holds(0)) state.SkipWithError("loaded the wrong values");
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

// inih calls this once per key. A nonzero result means the entry was accepted; zero would make
// ini_parse report an error.
int CountValue(void* user, const char*, const char*, const char*) {
  ++*static_cast<long*>(user);
  return 1;
}

// Stores nothing and converts nothing, so its time stands for the parsing alone, not for a full
// load.
template <class Tree>
void InihParse(benchmark::State& state, std::string place) {
  const std::string file = SharedFile<Tree>(place);
  long values = 0;
  for (auto _ : state) {
    // Reset for each parse; otherwise the count would grow with the iterations and fail the check
    // after the loop.
    values = 0;
    // Zero means a clean parse; a file that cannot be opened gives -1, and a bad line its line
    // number.
    if (ini_parse(file.c_str(), CountValue, &values) != 0) state.SkipWithError("inih failed");
  }
  if (values != Tree::Total) state.SkipWithError("inih saw the wrong number of values");
  state.SetItemsProcessed(state.iterations() * Tree::Total);
}

std::string ReadText(const std::string& file) {
  // Binary mode keeps the line endings as they are, which the byte for byte comparison depends on.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of `text` in sorted order, blank lines left out: the same for two files that
// hold the same lines in another order.
std::vector<std::string> SortedLines(const std::string& text) {
  // getline removes only the "\n", so a blank line ending in "\r\n" arrives as "\r" and has to be
  // left out as well. "b\n\na\n" gives {"a", "b"}.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line != "\r") lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Whether each peer wrote the same text as we did for the same values.
void CompareTexts(const std::string& place) {
  TSmallTree tree;
  tree.Fill(0);
  std::string ours = FileFor<TSmallTree>(place, "text_ours");
  std::string simple = FileFor<TSmallTree>(place, "text_simpleini");
  std::string qt = FileFor<TSmallTree>(place, "text_qsettings");
  // The temporary pointer is gone at the end of this statement, before the file is read back.
  IPtr<TIniSettingsStorage>(new TIniSettingsStorage(ours))->SaveAll(tree.Top());
  SimpleIniWrite(tree, simple);
  QSettingsWrite(tree, qt);
  std::string a = ReadText(ours), b = ReadText(simple), c = ReadText(qt);
  // The exact comparison is tried first; the sorted lines count only when it fails.
  std::printf("Same text as ours: SimpleIni %s; QSettings %s\n",
              a == b                             ? "byte for byte"
              : SortedLines(a) == SortedLines(b) ? "same lines, other blank lines"
                                                 : "NO",
              a == c                             ? "byte for byte"
              : SortedLines(a) == SortedLines(c) ? "same lines in its sorted order"
                                                 : "NO");
  for (const std::string& file : {ours, simple, qt}) std::filesystem::remove(file);
}

// These strings are parts of the case names. RegisterTree, Comparisons and PrintSummary each build
// the names anew, so a spelling that differs in one of them leaves a case without figures.
const char* kPlaces[] = {"shm", "disk"};
const char* kSizes[] = {"1000", "100000"};

template <class Tree>
void RegisterTree(const std::string& size) {
  auto add = [&](const std::string& name, void (*fn)(benchmark::State&, std::string),
                 const char* place) {
    // Gives names such as "save/ours/1000/shm". Real time is needed because waiting for the disk
    // in a flush uses hardly any CPU time; the "/real_time" it adds to the name is allowed for by
    // TRounds::Pattern and removed by CaseName.
    benchmark::RegisterBenchmark((name + "/" + size + "/" + place).c_str(), fn, std::string(place))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  for (const char* place : kPlaces) {
    add("save/ours", OursSave<Tree>, place);
    add("save/simpleini", SimpleIniSave<Tree>, place);
    add("save/qsettings", QSettingsSave<Tree>, place);
    add("load/ours", OursLoad<Tree>, place);
    add("load/simpleini", SimpleIniLoad<Tree>, place);
    add("load/qsettings", QSettingsLoad<Tree>, place);
    add("load/inih", InihParse<Tree>, place);
  }
}

// One comparison for each operation, size and place, eight in all. TRounds rotates the order
// inside a comparison, so the contenders whose ratio is taken must stand in the same list.
std::vector<std::vector<std::string>> Comparisons() {
  std::vector<std::vector<std::string>> all;
  for (const char* size : kSizes)
    for (const char* place : kPlaces) {
      std::string tail = std::string("/") + size + "/" + place;
      all.push_back({"save/ours" + tail, "save/simpleini" + tail, "save/qsettings" + tail});
      all.push_back({"load/ours" + tail, "load/simpleini" + tail, "load/qsettings" + tail,
                     "load/inih" + tail});
    }
  return all;
}

void PrintSummary(const TRounds& rounds) {
  std::printf(
      "\nINI trees, %d rounds; ratio = ours / peer, median (min-max) of per-round ratios; "
      "below 1 we are faster.\nFlushing: our SaveAll flushes the file to the disk (fsync) "
      "before it replaces the old one; QSettings replaces it through QSaveFile, which flushes too "
      "(fdatasync); SimpleIni "
      "writes without flushing.\n",
      rounds.Rounds());
  for (const char* place : kPlaces) {
    std::string folder = FolderOf(place);
    std::printf("\nfolder %s (%s)\n", folder.c_str(), InMemory(folder) ? "in memory" : "on disk");
    for (const char* size : kSizes) {
      std::string tail = std::string("/") + size + "/" + place;
      // Both helpers show "-" for a case that --benchmark_filter left out, since it has no rounds.
      auto ms = [&](const std::string& what) {
        return ShowSpread(rounds.Seconds(what + tail), "%.3f", 1e3);
      };
      auto ratio = [&](const char* op, const char* peer) {
        // With the tail "/1000/shm", ratio("save", "simpleini") divides the times of
        // save/ours/1000/shm by those of save/simpleini/1000/shm.
        return ShowSpread(
            rounds.Ratio(std::string(op) + "/ours" + tail, std::string(op) + "/" + peer + tail));
      };
      std::printf("%7s settings: SaveAll %s ms; vs SimpleIni %s, vs QSettings %s\n", size,
                  ms("save/ours").c_str(), ratio("save", "simpleini").c_str(),
                  ratio("save", "qsettings").c_str());
      std::printf(
          "%7s settings: LoadAll %s ms; vs SimpleIni %s, vs QSettings %s, vs inih parse %s\n", size,
          ms("load/ours").c_str(), ratio("load", "simpleini").c_str(),
          ratio("load", "qsettings").c_str(), ratio("load", "inih").c_str());
    }
    for (const char* what : {"save/ours", "load/ours"}) {
      // A median is 0 when the case did not run, and the growth line is then left out. This
      // divides two medians, not round by round: 2 ms and 240 ms print as 120.0 times.
      double small = rounds.Seconds(std::string(what) + "/1000/" + place).median;
      double large = rounds.Seconds(std::string(what) + "/100000/" + place).median;
      if (small > 0 && large > 0)
        std::printf("growth of %s from 1,000 to 100,000 settings: %.1f times (linear: 100)\n", what,
                    large / small);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  FormatSettings().DecimalSeparator = '.';  // the peers read floats in the C locale
  TRounds rounds(argc, argv, 5);
  // The text must equal the tree's Total and an entry of kSizes, or the names asked for in
  // Comparisons would not exist.
  RegisterTree<TSmallTree>("1000");
  RegisterTree<TLargeTree>("100000");
  // Runs whatever the filter chooses, before anything is timed, and removes its own files.
  for (const char* place : kPlaces) CompareTexts(place);
  rounds.Run(Comparisons());
  PrintSummary(rounds);
  benchmark::Shutdown();
  // Must wait until all rounds are over: SharedFile writes its file once per process, so a later
  // load would find it missing. Every file with the prefix goes, also one left by an earlier run.
  for (const char* place : kPlaces)
    for (const auto& entry : std::filesystem::directory_iterator(FolderOf(place)))
      if (entry.path().filename().string().starts_with("nw_ini_bench_"))
        std::filesystem::remove(entry.path());
  return 0;
}
