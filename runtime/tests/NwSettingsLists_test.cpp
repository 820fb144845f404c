// List settings (std::vector<T> properties) beyond the storage contract (which holds every
// storage to the list round trips): Int64 lists, the on-disk INI form, and which vectors
// are lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "StorageKinds.h"
#include "TempRegistry.h"
#include "TestFiles.h"
#include "TestGroups.h"

namespace demo {
enum class TMode : uint8_t { mdOff, mdOn, mdAuto };
NW_ENUM(TMode, mdOff, mdOn, mdAuto)
}  // namespace demo

using namespace nw;
using namespace nw::test;
using demo::TMode;
using nw::testing::TRecent;
using nw::testing::TRecentTree;

namespace {

// Int64 lists, in the storages that hold Int64 values.
class TBigs : public TSettingsGroup {
  NW_SETTINGS_GROUP(TBigs, TSettingsGroup)
  TBigs() : TSettingsGroup("Settings", nullptr) {}
  static void Publish(TPublisher<TBigs>& p) { p.Field("Big", &TBigs::Big); }
  std::vector<int64_t> Big;
};

TEST(Lists, Int64ListsRoundTripInTheIniAndRegistryStorages) {
  nw::testing::TTempDir dir;
  TTempRegistry registry;
  for (const char* kind : {"Ini", "Registry"}) {
    SCOPED_TRACE(kind);
    TBigs saved;
    saved.Big = {INT64_MIN, -1, INT64_MAX};
    KindNamed(kind).Make(dir.Path().string())->SaveAll(&saved);
    TBigs loaded;
    KindNamed(kind).Make(dir.Path().string())->LoadAll(&loaded);
    EXPECT_EQ(loaded.Big, saved.Big);
  }
}

TEST(Lists, TheIniFileHoldsOneNumberedKeyPerElement) {
  nw::testing::TTempDir dir;
  const std::string file = dir.File("app.ini");
  TRecentTree tree;
  tree.Recent.File = {"a.txt", "b,c.txt", "c"};
  IPtr<ISettingsStorage>(new TIniSettingsStorage(file))->SaveAll(&tree);
  tree.Recent.File.pop_back();
  IPtr<ISettingsStorage>(new TIniSettingsStorage(file))->SaveAll(&tree);
  EXPECT_EQ(nw::testing::ReadText(file), "[Recent]\nFile1=a.txt\nFile2=b,c.txt\n");

  tree.Recent.File.clear();
  IPtr<ISettingsStorage>(new TIniSettingsStorage(file))->SaveAll(&tree);
  EXPECT_EQ(nw::testing::ReadText(file), "[Recent]\nFile=\n");
}

// Vectors of element types that lists do not hold stay arrays, which cannot be published.
class TNames : public TSettingsGroup {
  NW_SETTINGS_GROUP(TNames, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TNames>& p) { p.Field("Names", &TNames::Names); }
  std::vector<std::string> Names;
};

TEST(Lists, OnlyVectorsOfTheListElementTypesAreLists) {
  static_assert(detail::KindOf<std::vector<TSet<TMode>>>() == TTypeKind::tkArray);
  static_assert(detail::KindOf<std::vector<std::vector<int>>>() == TTypeKind::tkArray);
  static_assert(detail::KindOf<std::vector<uint64_t>>() == TTypeKind::tkArray);
  static_assert(detail::KindOf<std::vector<char>>() == TTypeKind::tkArray);
  const TPropInfo& names = *TNames::ClassPropList().Find("Names");
  EXPECT_EQ(names.Kind(), TTypeKind::tkList);
  EXPECT_EQ(names.ElementKind(), TTypeKind::tkLString);
}

}  // namespace
