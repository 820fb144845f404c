// List settings (std::vector<T> properties) in every storage: stored as the numbered
// values Name1 .. NameN, read up to the first gap, higher numbers removed by a shorter
// list, an empty list leaving no value, every element type, and the on-disk INI form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "StorageMedia.h"

namespace demo {
enum class TMode : uint8_t { mdOff, mdOn, mdAuto };
NW_ENUM(TMode, mdOff, mdOn, mdAuto)
}  // namespace demo

using namespace nw;
using namespace nw::test;
using demo::TMode;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// A top group with a list of every element type the XML storage holds (it has no Int64),
// a plain setting, and a hook that records the setting names stored for the group.
class TLists : public TSettingsGroup {
  NW_SETTINGS_GROUP(TLists, TSettingsGroup)
  TLists() : TSettingsGroup("Settings", nullptr) {}
  static void Publish(TPublisher<TLists>& p) {
    p.Field("File", &TLists::File).Field("Wide", &TLists::Wide).Field("Int", &TLists::Int);
    p.Field("Byte", &TLists::Byte).Field("Flag", &TLists::Flag).Field("Zoom", &TLists::Zoom);
    p.Field("Mode", &TLists::Mode).Field("Count", &TLists::Count);
  }
  std::vector<std::string> File;
  std::vector<std::u16string> Wide;
  std::vector<int32_t> Int;
  std::vector<uint8_t> Byte;
  std::vector<bool> Flag;
  std::vector<double> Zoom;
  std::vector<TMode> Mode;
  int32_t Count = 0;
  std::vector<std::string> Stored;

  void Loaded(const IPtr<ISettingsStorage>& storage) override {
    IPtr<ISettingsStorageQuery> query;
    ASSERT_TRUE(Supports(storage, query));
    TStringList names;
    query->GetSettingNames(names);
    Stored = names.ToVector();
  }
};

// The same group under a top group, so that the INI storage keeps it in a section of its
// own (the top group's section is shared with whatever else is in the file).
class TRecent : public TSettingsGroup {
  NW_SETTINGS_GROUP(TRecent, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TRecent>& p) { p.Field("File", &TRecent::File); }
  std::vector<std::string> File;
};

class TRecentTree : public TSettingsGroup {
  NW_SETTINGS_GROUP(TRecentTree, TSettingsGroup)
  TRecentTree() : TSettingsGroup("Settings", nullptr), Recent("Recent", this) {}
  TRecent Recent;
};

// The names of the File list's values among those stored for the group.
std::vector<std::string> StoredFileNames(const TLists& group) {
  std::vector<std::string> names;
  for (const std::string& name : group.Stored)
    if (name.starts_with("File")) names.push_back(name);
  return names;
}

class ListsTest : public ::testing::TestWithParam<TMediumKind> {
 protected:
  TStorageMedium medium_{GetParam()};

  void Save(TSettingsGroup& group) { medium_.Open()->SaveAll(&group); }
  void Load(TSettingsGroup& group) { medium_.Open()->LoadAll(&group); }
};

TEST_P(ListsTest, StringListsRoundTripEmptyOneManyAndTextWithSeparators) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"only"},
      {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt", "h.txt", "i.txt", "j.txt",
       "k.txt", "l.txt"},
      {"a,b", "x;y", "k=v", " padded ", "[section]", "C:\\dir\\file", "\"quoted\"", "",
       "caf\xC3\xA9", "#hash"},
  };
  for (const auto& values : cases) {
    SCOPED_TRACE(values.size());
    TLists saved;
    saved.File = values;
    Save(saved);
    TLists loaded;
    loaded.File = {"stale"};
    Load(loaded);
    EXPECT_EQ(loaded.File, values);
  }
}

TEST_P(ListsTest, EveryElementTypeRoundTrips) {
  TLists saved;
  saved.Wide = {u"\u4e2d\u6587", u"plain"};
  saved.Int = {-2147483647 - 1, 0, 2147483647};
  saved.Byte = {0, 255, 7};
  saved.Flag = {true, false, true};
  saved.Zoom = {1.25, -0.1, 1e300};
  saved.Mode = {TMode::mdAuto, TMode::mdOff};
  Save(saved);
  for (bool enumNames : {false, true}) {
    SCOPED_TRACE(enumNames);
    IPtr<ISettingsStorage> storage = medium_.Open();
    dynamic_cast<TSettingsStorage&>(*storage).SetUseEnumNames(enumNames);
    storage->SaveAll(&saved);
    TLists loaded;
    IPtr<ISettingsStorage> reader = medium_.Open();
    dynamic_cast<TSettingsStorage&>(*reader).SetUseEnumNames(enumNames);
    reader->LoadAll(&loaded);
    EXPECT_EQ(loaded.Wide, saved.Wide);
    EXPECT_EQ(loaded.Int, saved.Int);
    EXPECT_EQ(loaded.Byte, saved.Byte);
    EXPECT_EQ(loaded.Flag, saved.Flag);
    EXPECT_EQ(loaded.Zoom, saved.Zoom);
    EXPECT_EQ(loaded.Mode, saved.Mode);
  }
}

TEST_P(ListsTest, ShrinkingRemovesTheHigherNumbersAndAnEmptyListLeavesOnlyItsMark) {
  TLists group;
  group.File = {"1", "2", "3", "4", "5"};
  group.Count = 3;
  Save(group);
  group.File = {"one", "two"};
  Save(group);
  TLists loaded;
  Load(loaded);
  EXPECT_EQ(loaded.File, (std::vector<std::string>{"one", "two"}));
  EXPECT_THAT(StoredFileNames(loaded), UnorderedElementsAre("File1", "File2"));

  group.File.clear();
  Save(group);
  loaded.File = {"stale"};
  Load(loaded);
  EXPECT_THAT(loaded.File, IsEmpty());
  // No numbered value is left; the empty list leaves its mark, the bare name.
  EXPECT_THAT(StoredFileNames(loaded), UnorderedElementsAre("File"));

  group.File = {"back"};
  Save(group);
  Load(loaded);
  EXPECT_THAT(loaded.File, ElementsAre("back"));
  EXPECT_THAT(StoredFileNames(loaded), UnorderedElementsAre("File1"));
}

// The top group of TLists in a later version, with a list added.
class TListsVersion2 : public TLists {
  NW_SETTINGS_GROUP(TListsVersion2, TLists)
  static void Publish(TPublisher<TListsVersion2>& p) { p.Field("Added", &TListsVersion2::Added); }
  std::vector<std::string> Added{"default.txt"};
};

TEST_P(ListsTest, AClearedListStaysClearedAndAListTheMediumLacksKeepsItsDefault) {
  TRecentTree cleared;
  cleared.Recent.File.clear();
  Save(cleared);
  TRecentTree loaded;
  loaded.Recent.File = {"default.txt"};
  Load(loaded);  // saved empty: the default does not come back
  EXPECT_THAT(loaded.Recent.File, IsEmpty());

  TLists version1;
  version1.Count = 7;
  Save(version1);
  TListsVersion2 version2;
  Load(version2);  // the group is stored, the new list is not
  EXPECT_EQ(version2.Count, 7);
  EXPECT_THAT(version2.Added, ElementsAre("default.txt"));
}

// Writes the numbered values File1, File2, File4 and file5 by hand, and no list.
class TGapWriter : public TSettingsGroup {
  NW_SETTINGS_GROUP(TGapWriter, TSettingsGroup)
  TGapWriter() : TSettingsGroup("Settings", nullptr) {}
  void Saving(const IPtr<ISettingsStorage>& storage) override {
    IPtr<ISettingsStorageWrite> write;
    ASSERT_TRUE(Supports(storage, write));
    for (const char* name : {"File1", "File2", "File4", "file5"}) write->WriteString(name, name);
  }
};

TEST_P(ListsTest, LoadingStopsAtTheFirstGap) {
  IPtr<ISettingsStorage> storage = medium_.Open();
  TGapWriter writer;
  storage->Save(&writer);
  TLists loaded;
  Load(loaded);
  EXPECT_THAT(loaded.File, ElementsAre("File1", "File2"));
}

// One plain string setting.
class TPlain : public TSettingsGroup {
  NW_SETTINGS_GROUP(TPlain, TSettingsGroup)
  TPlain() : TSettingsGroup("Settings", nullptr) {}
  static void Publish(TPublisher<TPlain>& p) { p.Field("Text", &TPlain::Text); }
  std::string Text = "two\nlines";
};

TEST_P(ListsTest, LineBreaksInAnElementAreTreatedAsInAPlainString) {
  TPlain plain;
  std::string plainError = ErrorOf<Exception>([&] { Save(plain); });

  TStorageMedium other(GetParam());
  TLists list;
  list.File = {"two\nlines"};
  std::string listError = ErrorOf<Exception>([&] { other.Open()->SaveAll(&list); });
  // Each storage refuses (or keeps) a line break in a list element as it does in a string.
  EXPECT_EQ(listError == "(no exception)", plainError == "(no exception)") << listError;
  if (listError == "(no exception)") {
    TLists loaded;
    other.Open()->LoadAll(&loaded);
    EXPECT_EQ(loaded.File, list.File);
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, ListsTest,
                         ::testing::Values(TMediumKind::mkIni, TMediumKind::mkXml,
                                           TMediumKind::mkRegistry),
                         MediumParamName);

// Int64 lists, in the storages that hold Int64 values.
class TBigs : public TSettingsGroup {
  NW_SETTINGS_GROUP(TBigs, TSettingsGroup)
  TBigs() : TSettingsGroup("Settings", nullptr) {}
  static void Publish(TPublisher<TBigs>& p) { p.Field("Big", &TBigs::Big); }
  std::vector<int64_t> Big;
};

TEST(Lists, Int64ListsRoundTripInTheIniAndRegistryStorages) {
  for (TMediumKind kind : {TMediumKind::mkIni, TMediumKind::mkRegistry}) {
    SCOPED_TRACE(MediumName(kind));
    TStorageMedium medium(kind);
    TBigs saved;
    saved.Big = {INT64_MIN, -1, INT64_MAX};
    medium.Open()->SaveAll(&saved);
    TBigs loaded;
    medium.Open()->LoadAll(&loaded);
    EXPECT_EQ(loaded.Big, saved.Big);
  }
}

TEST(Lists, TheIniFileHoldsOneNumberedKeyPerElement) {
  TStorageMedium medium(TMediumKind::mkIni);
  TRecentTree tree;
  tree.Recent.File = {"a.txt", "b,c.txt"};
  medium.Open()->SaveAll(&tree);
  EXPECT_EQ(nw::testing::ReadText(medium.FileName()), "[Recent]\nFile1=a.txt\nFile2=b,c.txt\n");

  tree.Recent.File.clear();
  medium.Open()->SaveAll(&tree);
  EXPECT_EQ(nw::testing::ReadText(medium.FileName()), "[Recent]\nFile=\n");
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
