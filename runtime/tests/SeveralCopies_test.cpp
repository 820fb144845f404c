// Several copies of an application on one medium, in every storage: real processes that
// each own a setting and save it hundreds of times, processes that all change one shared
// setting, copies that start on a missing medium in turn, a tree moved to another file,
// and savers killed at random moments. No copy ever undoes another's save.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "ChildProcess.h"
#include "StorageKinds.h"
#include "TempRegistry.h"
#include "TestFiles.h"
#include "nw/NwSettingsCascade.h"

using namespace nw;
using nw::test::KindNamed;
using nw::test::TStorageKind;

namespace {

constexpr int kCounters = 8;
#ifdef _WIN32
constexpr int kManySaves = 50;  // each child is a program started anew under Wine
#else
constexpr int kManySaves = 200;
#endif

// Eight counters, one per copy, one setting all copies change, and a caption.
class TCounters : public TSettingsGroup {
  NW_SETTINGS_GROUP(TCounters, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t C0 = 0, C1 = 0, C2 = 0, C3 = 0, C4 = 0, C5 = 0, C6 = 0, C7 = 0;
  int32_t Shared = 0;
  std::string Caption = "none";
  std::vector<std::string> Recent;
  static void Publish(TPublisher<TCounters>& p) {
    p.Field("C0", &TCounters::C0).Field("C1", &TCounters::C1).Field("C2", &TCounters::C2);
    p.Field("C3", &TCounters::C3).Field("C4", &TCounters::C4).Field("C5", &TCounters::C5);
    p.Field("C6", &TCounters::C6).Field("C7", &TCounters::C7);
    p.Field("Shared", &TCounters::Shared).Field("Caption", &TCounters::Caption);
    p.Field("Recent", &TCounters::Recent);
  }
  int32_t& C(int i) {
    int32_t* all[kCounters] = {&C0, &C1, &C2, &C3, &C4, &C5, &C6, &C7};
    return *all[i];
  }
};

// Counters whose Saved hook removes C3, as another program might.
class TRemover : public TCounters {
  NW_SETTINGS_GROUP(TRemover, TCounters)
  using TCounters::TCounters;
  void Saved(const IPtr<ISettingsStorage>& storage) override {
    IPtr<ISettingsStorageDelete> remove;
    if (Supports(storage, remove)) remove->DeleteSetting("C3");
  }
};

// A top group with the counters in a sub-group between two siblings, so that a missing
// medium is a missing group too (XML element, registry key), and loads open key after key
// below one parent, as trees of many groups do.
class TCopyTree : public TSettingsGroup {
  NW_SETTINGS_GROUP(TCopyTree, TSettingsGroup)
  TCopyTree() : TSettingsGroup("Settings", nullptr) {}
  TCounters Before{"Before", this};
  TCounters Counters{"Counters", this};
  TCounters After{"After", this};
};

// Waits for the file `go` to exist, so that all children start at once.
void WaitForGo(const std::string& go) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(go)) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no go");
    test::SleepMicros(200);
  }
}

// Child: args kind, folder, go file, counter index, saves, and "own", "reload" or
// "shared". Loads once (with "reload": before every round, checking that it sees its own
// last save and that no other counter goes back), then each round sets its own counter
// (or the shared setting, to index * 10000 + round) and saves the whole tree.
NW_CHILD_MAIN(SaveOwnSetting) {
  [[maybe_unused]] const test::TParentRegistry registry;
  const TStorageKind& kind = KindNamed(args.at(0));
  const int me = std::stoi(args.at(3)), saves = std::stoi(args.at(4));
  const std::string mode = args.at(5);
  TCopyTree tree;
  IPtr<TSettingsStorage> storage = kind.Make(args.at(1));
  WaitForGo(args.at(2));
  storage->LoadAll(&tree);
  int32_t seen[kCounters] = {};
  for (int round = 1; round <= saves; ++round) {
    if (mode == "reload") {
      storage->LoadAll(&tree);
      for (int i = 0; i < kCounters; ++i) {
        const int32_t expected = i == me ? round - 1 : seen[i];
        if (i == me ? tree.Counters.C(i) != expected : tree.Counters.C(i) < expected)
          throw std::runtime_error("round " + std::to_string(round) + ": C" + std::to_string(i) +
                                   " loaded as " + std::to_string(tree.Counters.C(i)) + " after " +
                                   std::to_string(expected));
        seen[i] = tree.Counters.C(i);
      }
    }
    if (mode == "shared")
      tree.Counters.Shared = me * 10000 + round;
    else
      tree.Counters.C(me) = round;
    storage->SaveAll(&tree);
  }
}

class SeveralCopies : public ::testing::TestWithParam<TStorageKind> {
 protected:
  IPtr<TSettingsStorage> Storage() { return GetParam().Make(Folder()); }
  std::string Folder() const { return dir_.Path().string(); }

  // Runs `copies` children of SaveOwnSetting at once; every one must succeed.
  void RunCopies(int copies, int saves, const char* mode) {
    static int runs = 0;
    const std::string go = dir_.File("go-" + std::to_string(++runs));
    std::vector<std::unique_ptr<test::TChildProcess>> children;
    for (int i = 0; i < copies; ++i)
      children.push_back(std::make_unique<test::TChildProcess>(
          "SaveOwnSetting",
          std::vector<std::string>{GetParam().Name, Folder(), go, std::to_string(i),
                                   std::to_string(saves), mode}));
    nw::testing::WriteText(go, "go");
    for (auto& child : children) EXPECT_EQ(child->Wait(), 0) << "see the child's message above";
  }

  nw::testing::TTempDir dir_;
  test::TTempRegistry registry_;
};

// Every copy starts on a missing medium, as on the first start of two copies.
TEST_P(SeveralCopies, EachCopysOwnSettingEndsAtItsLastSave) {
  for (int copies : {4, 8}) {
    SCOPED_TRACE(std::to_string(copies) + " copies");
    for (const char* mode : {"own", "reload"}) {
      SCOPED_TRACE(mode);
      TCopyTree empty;
      Storage()->DeleteAll(&empty);
      constexpr int kSaves = kManySaves;
      RunCopies(copies, kSaves, mode);
      TCopyTree final;
      Storage()->LoadAll(&final);
      for (int i = 0; i < copies; ++i) EXPECT_EQ(final.Counters.C(i), kSaves) << "C" << i;
      for (int i = copies; i < kCounters; ++i) EXPECT_EQ(final.Counters.C(i), 0) << "C" << i;
    }
  }
}

TEST_P(SeveralCopies, ASettingAllCopiesChangeEndsAtOneCopysLastSave) {
  constexpr int kCopies = 4, kSaves = 100;
  RunCopies(kCopies, kSaves, "shared");
  TCopyTree final;
  Storage()->LoadAll(&final);
  std::set<int32_t> lastSaves;
  for (int i = 0; i < kCopies; ++i) lastSaves.insert(i * 10000 + kSaves);
  EXPECT_TRUE(lastSaves.contains(final.Counters.Shared)) << final.Counters.Shared;
}

// Two copies in turn, in one process: each loads the missing medium, changes its own
// setting and saves; neither the first save's defaults nor the second's undo the other.
TEST_P(SeveralCopies, TwoCopiesOnAMissingMediumKeepEachOthersFirstSave) {
  TCopyTree a, b;
  IPtr<TSettingsStorage> first = Storage(), second = Storage();
  first->LoadAll(&a);
  second->LoadAll(&b);
  a.Counters.C0 = 1;
  first->SaveAll(&a);
  b.Counters.C1 = 1;
  second->SaveAll(&b);
  a.Counters.C2 = 1;  // and the first copy again, still holding C1 = 0
  first->SaveAll(&a);
  b.Counters.Recent = {"b.txt", "a.txt"};  // a list is one setting too
  second->SaveAll(&b);
  a.Counters.C3 = 1;
  first->SaveAll(&a);
  TCopyTree final;
  Storage()->LoadAll(&final);
  EXPECT_EQ(final.Counters.C0, 1);
  EXPECT_EQ(final.Counters.C1, 1);
  EXPECT_EQ(final.Counters.C2, 1);
  EXPECT_EQ(final.Counters.C3, 1);
  EXPECT_EQ(final.Counters.Recent, (std::vector<std::string>{"b.txt", "a.txt"}));
}

// A setting another copy removed stays removed, and one it changed keeps its value.
TEST_P(SeveralCopies, RemovalsAndChangesOfAnotherCopyAreKept) {
  TCopyTree seed;
  seed.Counters.C3 = 3;
  Storage()->SaveAll(&seed);
  TCopyTree a;
  IPtr<TSettingsStorage> first = Storage();
  first->LoadAll(&a);
  {
    TSettingsGroup top("Settings", nullptr);
    TRemover other("Counters", &top);
    IPtr<TSettingsStorage> storage = Storage();
    storage->Load(&other);
    other.C4 = 4;
    storage->Save(&other);
  }
  a.Counters.C5 = 5;
  first->SaveAll(&a);
  TCopyTree final;
  Storage()->LoadAll(&final);
  EXPECT_EQ(final.Counters.C3, 0) << "a removed setting came back";
  EXPECT_EQ(final.Counters.C4, 4);
  EXPECT_EQ(final.Counters.C5, 5);
}

// Deleting one group makes only that group new: the next save writes it whole, and the
// other groups still keep what another copy saved.
TEST_P(SeveralCopies, DeletingAGroupRewritesOnlyThatGroup) {
  TCopyTree tree;
  tree.After.C1 = 5;
  IPtr<TSettingsStorage> storage = Storage();
  storage->SaveAll(&tree);
  storage->LoadAll(&tree);
  {
    TCopyTree other;
    IPtr<TSettingsStorage> otherStorage = Storage();
    otherStorage->LoadAll(&other);
    other.Before.C0 = 9;
    otherStorage->SaveAll(&other);
  }
  storage->DeleteAll(&tree.After);
  storage->SaveAll(&tree);
  TCopyTree final;
  IPtr<TSettingsStorage> check = Storage();
  check->LoadAll(&final);
  EXPECT_EQ(final.Before.C0, 9) << "another copy's save was undone";
  EXPECT_EQ(final.After.C1, 5) << "the deleted group was not written whole";
}

// Loading from another medium never leaves the first one's values in the tree, and the
// next save does not carry them across.
TEST_P(SeveralCopies, SwitchingToAnotherMediumCarriesNoValueAcross) {
  nw::testing::TTempDir other;
  auto profileA = [&]() -> IPtr<TSettingsStorage> {
    if (std::string(GetParam().Name) == "Registry")
      return new TRegSettingsStorage(HKEY_CURRENT_USER, "\\Software\\ProfileA");
    return GetParam().Make(other.Path().string());
  };
  TCopyTree saved;
  saved.Counters.Caption = "ProfileA";
  saved.Counters.C6 = 6;
  profileA()->SaveAll(&saved);
  TCopyTree tree;
  profileA()->LoadAll(&tree);
  EXPECT_EQ(tree.Counters.Caption, "ProfileA");
  IPtr<TSettingsStorage> b = Storage();
  b->LoadAll(&tree);
  EXPECT_EQ(tree.Counters.Caption, "none");
  EXPECT_EQ(tree.Counters.C6, 0);
  tree.Counters.C7 = 7;
  b->SaveAll(&tree);
  TCopyTree final;
  Storage()->LoadAll(&final);
  EXPECT_EQ(final.Counters.Caption, "none");
  EXPECT_EQ(final.Counters.C6, 0);
  EXPECT_EQ(final.Counters.C7, 7);
}

#ifndef _WIN32
// Savers killed at random moments: the medium always loads, and no save that a process
// had finished is lost. Each child reports every finished save through a pipe.
TEST_P(SeveralCopies, KilledSaversNeverLeaveABrokenMediumNorLoseAFinishedSave) {
  constexpr int kCopies = 4, kKills = 25;
  unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(1, 30);
  std::vector<int32_t> finished(kCopies, 0);  // the last save each copy finished
  const std::string folder = Folder();
  const TStorageKind& kind = GetParam();
  for (int kill = 0; kill < kKills; ++kill) {
    std::vector<pid_t> children;
    std::vector<int> reports;
    for (int me = 0; me < kCopies; ++me) {
      int report[2];
      ASSERT_EQ(pipe(report), 0);
      const int32_t start = finished[size_t(me)];
      pid_t pid = fork();
      if (pid == 0) {
        close(report[0]);
        int status = 0;
        try {
          TCopyTree tree;
          IPtr<TSettingsStorage> storage = kind.Make(folder);
          storage->LoadAll(&tree);
          if (tree.Counters.C(me) < start) throw std::runtime_error("a finished save was lost");
          for (int32_t round = start + 1;; ++round) {
            tree.Counters.C(me) = round;
            storage->SaveAll(&tree);
            if (write(report[1], &round, sizeof round) != sizeof round) break;
          }
        } catch (const std::exception& e) {
          std::fprintf(stderr, "child %d: %s\n", me, e.what());
          status = 1;
        }
        _exit(status);
      }
      close(report[1]);
      children.push_back(pid);
      reports.push_back(report[0]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    for (pid_t pid : children) ::kill(pid, SIGKILL);
    for (int me = 0; me < kCopies; ++me) {
      int status = 0;
      waitpid(children[size_t(me)], &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "copy " << me << " ended on its own: see its message";
      for (int32_t round; read(reports[size_t(me)], &round, sizeof round) == sizeof round;)
        finished[size_t(me)] = round;
      close(reports[size_t(me)]);
    }
    TCopyTree loaded;
    ASSERT_NO_THROW(Storage()->LoadAll(&loaded)) << "after kill " << kill;
    for (int me = 0; me < kCopies; ++me)
      ASSERT_GE(loaded.Counters.C(me), finished[size_t(me)])
          << "copy " << me << " after kill " << kill;
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(, SeveralCopies, ::testing::ValuesIn(test::kKinds), test::KindParamName);

#ifndef _WIN32
// Child: args system folder, user folder, go file, counter index, saves. Each round sets
// its own counter and saves through a cascade of the system-wide file and the user's.
NW_CHILD_MAIN(CascadeOwnSetting) {
  setenv("XDG_CONFIG_DIRS", args.at(0).c_str(), 1);
  setenv("XDG_CONFIG_HOME", args.at(1).c_str(), 1);
  const int me = std::stoi(args.at(3)), saves = std::stoi(args.at(4));
  TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
  TCopyTree tree;
  WaitForGo(args.at(2));
  cascade.LoadAll(&tree);
  for (int round = 1; round <= saves; ++round) {
    tree.Counters.C(me) = round;
    cascade.SaveAll(&tree);
  }
}

TEST(SeveralCopiesOfACascade, EachCopysOwnSettingEndsAtItsLastSave) {
  nw::testing::TTempDir dir;
  const std::string system = dir.File("system"), user = dir.File("user");
  std::filesystem::create_directories(system + "/App");
  nw::testing::WriteText(system + "/App/app.ini", "[Counters]\nC7=5\nCaption=admin\n");
  for (int copies : {4, 8}) {
    SCOPED_TRACE(std::to_string(copies) + " copies");
    std::filesystem::remove_all(user);
    constexpr int kSaves = 150;
    const std::string go = dir.File("go" + std::to_string(copies));
    std::vector<std::unique_ptr<test::TChildProcess>> children;
    for (int i = 0; i < copies; ++i)
      children.push_back(std::make_unique<test::TChildProcess>(
          "CascadeOwnSetting",
          std::vector<std::string>{system, user, go, std::to_string(i), std::to_string(kSaves)}));
    nw::testing::WriteText(go, "go");
    for (auto& child : children) EXPECT_EQ(child->Wait(), 0) << "see the child's message above";
    TCopyTree final;
    IPtr<ISettingsStorage>(new TIniSettingsStorage(user + "/App/app.ini"))->LoadAll(&final);
    for (int i = 0; i < copies; ++i) EXPECT_EQ(final.Counters.C(i), kSaves) << "C" << i;
    EXPECT_EQ(final.Counters.Caption, "none") << "the administrator's value was copied";
    if (copies < kCounters) {
      EXPECT_EQ(final.Counters.C7, 0) << "C7 was copied";
    }
  }
}
#endif

}  // namespace
