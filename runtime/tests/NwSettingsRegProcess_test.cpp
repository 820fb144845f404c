// The registry storage across processes: a saving process killed at random moments never
// leaves a group half saved or loses a committed save, and two processes saving into one
// registry at once lose nothing and never see a locked database.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "ChildProcess.h"
#include "TempRegistry.h"
#include "TestFiles.h"
#include "nw/Contnrs.h"
#include "nw/NwSettingsReg.h"

using namespace nw;

namespace {

// A group whose Saving hook stamps ValueCount values V0, V1, ... with Iteration (and, with
// KeepHistory, one more value per iteration), and whose Loaded hook reads back every value
// of its key into Values.
class TStampGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TStampGroup, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TStampGroup>& p) { p.Field("Iteration", &TStampGroup::Iteration); }

  int32_t Iteration = 0;
  int ValueCount = 0;
  bool KeepHistory = false;
  std::map<std::string, int32_t> Values;

  void Saving(const IPtr<ISettingsStorage>& storage) override {
    IPtr<ISettingsStorageWrite> write;
    if (!Supports(storage, write)) return;
    for (int i = 0; i < ValueCount; ++i) write->WriteInt("V" + std::to_string(i), Iteration);
    if (KeepHistory) write->WriteInt("Iter" + std::to_string(Iteration), Iteration);
  }
  void Loaded(const IPtr<ISettingsStorage>& storage) override {
    IPtr<ISettingsStorageQuery> query;
    IPtr<ISettingsStorageRead> read;
    if (!Supports(storage, query) || !Supports(storage, read)) return;
    TStringList names;
    query->GetSettingNames(names);
    Values.clear();
    for (int i = 0; i < names.Count(); ++i) Values[names[i]] = read->ReadInt(names[i]);
  }
};

IPtr<TRegSettingsStorage> Storage() {
  return IPtr<TRegSettingsStorage>(
      new TRegSettingsStorage(HKEY_CURRENT_USER, "\\Software\\Stress"));
}

#ifndef _WIN32
// The embedded store commits a key's values together when the key closes; the Windows
// registry writes each value at once and makes no such promise, so this test and its
// forked children belong to the embedded store.

// Runs `body` in a child process; the child's exit status is 0 when it returns, 1 (with
// the message on stderr) when it raises.
template <class Body>
pid_t Spawn(Body body) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int status = 0;
  try {
    body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child %d: %s\n", int(getpid()), e.what());
    status = 1;
  }
  _exit(status);
}

int ExitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RegStorageProcesses, KilledWhileSavingEveryGroupKeepsAllOldOrAllNewValues) {
  test::TTempRegistry temp;
  constexpr int kGroups = 5, kValuesPerGroup = 40, kKills = 120;
  unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(0, 25);
  int mixedGroups = 0;  // kills after which groups held different iterations
  std::vector<bool> savedBefore(kGroups, false);

  for (int kill = 0; kill < kKills; ++kill) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    int32_t start = kill * 100000;  // each run writes iterations no earlier run wrote
    pid_t child = Spawn([&] {
      close(report[0]);
      TStampGroup top("Top", nullptr);
      std::vector<std::unique_ptr<TStampGroup>> groups;
      for (int g = 0; g < kGroups; ++g) {
        groups.push_back(std::make_unique<TStampGroup>("G" + std::to_string(g), &top));
        groups.back()->ValueCount = kValuesPerGroup;
      }
      auto storage = Storage();
      for (int32_t iteration = start + 1;; ++iteration) {
        top.Iteration = iteration;
        for (auto& group : groups) group->Iteration = iteration;
        storage->SaveAll(&top);
        if (write(report[1], &iteration, sizeof iteration) != sizeof iteration) return;
      }
    });
    close(report[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ::kill(child, SIGKILL);
    ASSERT_EQ(ExitStatus(child), 128 + SIGKILL) << "the saving child failed";
    int32_t committed = 0;  // the last iteration whose SaveAll returned
    for (int32_t number; read(report[0], &number, sizeof number) == sizeof number;)
      committed = number;
    close(report[0]);

    TStampGroup top("Top", nullptr);
    std::vector<std::unique_ptr<TStampGroup>> groups;
    for (int g = 0; g < kGroups; ++g)
      groups.push_back(std::make_unique<TStampGroup>("G" + std::to_string(g), &top));
    Storage()->LoadAll(&top);
    std::set<int32_t> seen;
    for (int g = 0; g < kGroups; ++g) {
      TStampGroup* group = groups[g].get();
      if (group->Values.empty()) {
        EXPECT_EQ(committed, 0) << group->GetName() << " missing after a complete save";
        EXPECT_FALSE(savedBefore[g]) << group->GetName() << " disappeared after kill " << kill;
        continue;
      }
      savedBefore[g] = true;
      ASSERT_EQ(group->Values.size(), size_t(kValuesPerGroup) + 1) << group->GetName();
      for (const auto& [name, value] : group->Values)
        ASSERT_EQ(value, group->Iteration) << group->GetName() << "\\" << name << " after kill "
                                           << kill << ": a group holds values of two saves";
      if (committed != 0) {
        EXPECT_GE(group->Iteration, committed) << "a committed save was lost";
        EXPECT_LE(group->Iteration, committed + 1);
      }
      seen.insert(group->Iteration);
    }
    mixedGroups += seen.size() > 1;
  }
  // Not a requirement, but shows that kills landed in the middle of a SaveAll.
  RecordProperty("KillsBetweenGroups", mixedGroups);
}

#endif  // _WIN32

// Child: saves the group args[0] (ten values and one more per save) args[1] times, once
// the file args[2] exists, into the registry of the parent's test.
NW_CHILD_MAIN(SaveGroupRepeatedly) {
  [[maybe_unused]] const test::TParentRegistry registry;
  while (!std::filesystem::exists(args.at(2))) test::SleepMicros(100);
  TStampGroup group(args.at(0), nullptr);
  group.ValueCount = 10;
  group.KeepHistory = true;
  auto storage = Storage();
  for (int i = 1, saves = std::stoi(args.at(1)); i <= saves; ++i) {
    group.Iteration = i;
    storage->Save(&group);
  }
}

TEST(RegStorageProcesses, TwoProcessesSavingAtOnceLoseNothing) {
  test::TTempRegistry temp;
  nw::testing::TTempDir dir;
  constexpr int kSaves = 200;
  // The registry is still empty (off Windows its database does not exist yet): the
  // children race to create it.
  const std::string go = dir.File("go");
  test::TChildProcess first("SaveGroupRepeatedly", {"A", std::to_string(kSaves), go});
  test::TChildProcess second("SaveGroupRepeatedly", {"B", std::to_string(kSaves), go});
  nw::testing::WriteText(go, "go");  // both children start now
  EXPECT_EQ(first.Wait(), 0) << "see the child's message above";
  EXPECT_EQ(second.Wait(), 0) << "see the child's message above";

  for (const char* name : {"A", "B"}) {
    TStampGroup group(name, nullptr);
    Storage()->Load(&group);
    EXPECT_EQ(group.Iteration, kSaves) << name;
    EXPECT_EQ(group.Values.size(), size_t(1 + 10 + kSaves)) << name;
    for (int i = 1; i <= kSaves; ++i)
      EXPECT_EQ(group.Values["Iter" + std::to_string(i)], i) << name << " save " << i;
  }
}

}  // namespace
