// The file helpers beneath the INI engine and the XML documents: atomic replacement that
// keeps what the file system holds about the file, and file names beyond ASCII.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ReadLimitScope.h"
#include "TestFiles.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/SysUtils.h"

using namespace nw;
using nw::testing::ReadText;
using nw::testing::TTempDir;
using nw::testing::WriteText;

namespace {

class FileUtilsTest : public ::testing::Test {
 protected:
  TTempDir dir;
  // This uses dir, so dir must stay declared above it: members are initialised in the order they
  // are declared.
  std::string file = dir.File("test.ini");
};

}  // namespace

#ifndef _WIN32
TEST_F(FileUtilsTest, ReplacingKeepsPermissionsFollowsLinksAndLeavesNoTemporaryFile) {
  WriteText(file, "[A]\nx=1\n");
  // 0640 is neither the 0644 a new file gets under the common umask 022 nor the 0600 of a typical
  // temporary file, so a replacement that forgets to copy the mode shows up below.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  std::string link = dir.File("link.ini");
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

  // The write goes through the link. A plain rename over the given name would turn the link into a
  // regular file and leave test.ini with x=1; lstat then looks at the link itself, stat at the
  // file behind it.
  ReplaceFileContents(link, "[A]\nx=2\n");
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadText(file), "[A]\nx=2\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.ini", "test.ini"}));
}
#else
// Windows: the file keeps its attributes, a read-only file refuses the replacement and
// keeps its text, and no temporary file is left beside it.
TEST_F(FileUtilsTest, ReplacingKeepsAttributesRefusesReadOnlyAndLeavesNoTemporaryFile) {
  WriteText(file, "[A]\nx=1\n");
  const std::wstring wide = std::filesystem::path(file).wstring();
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ReplaceFileContents(file, "[A]\nx=2\n");
  EXPECT_EQ(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(ReadText(file), "[A]\nx=2\n");

  // This call sets the whole attribute set, so the hidden flag from above is gone and only
  // read-only stands in the way of the write.
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_THROW(ReplaceFileContents(file, "[A]\nx=3\n"), EInOutError);
  EXPECT_EQ(ReadText(file), "[A]\nx=2\n");
  // Windows does not delete a read-only file with a plain delete, so the attribute is lifted
  // before the folder is done with.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"test.ini"}));
}
#endif

// File names are UTF-8 on every system; on Windows they become the wide-character names
// the file system keeps, so other programs see the very same name.
TEST_F(FileUtilsTest, FileNamesBeyondAsciiAreKeptExactly) {
  const std::string name = "\xC3\x84rger \xE4\xB8\xAD.ini";
  // u8string gives UTF-8 whatever the system's narrow encoding is; its characters are char8_t,
  // hence the copy into a std::string by iterators.
  const std::u8string folder = dir.Path().u8string();
  const std::string fileName = std::string(folder.begin(), folder.end()) + "/" + name;
  ReplaceFileContents(fileName, "[A]\nx=1\n");
  std::string contents;
  TFileStamp stamp;
  ASSERT_TRUE(ReadFileContents(fileName, contents, stamp));
  EXPECT_EQ(contents, "[A]\nx=1\n");
  EXPECT_TRUE(stamp.Exists);
  EXPECT_TRUE(GetFileStamp(fileName).Exists);

  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::u8string entryName = entry.path().filename().u8string();
    listed.emplace_back(entryName.begin(), entryName.end());
  }
  // A directory iterator promises no order. Sorted, the name comes before the same name with
  // ".lock" added.
  std::sort(listed.begin(), listed.end());
#ifdef _WIN32
  EXPECT_EQ(listed, (std::vector<std::string>{name}));
#else
  EXPECT_EQ(listed, (std::vector<std::string>{name, name + ".lock"}));
#endif
  // The result tells whether there was a file to delete: true here, false for the second call,
  // which finds nothing and raises no error.
  EXPECT_TRUE(DeleteFileIfExists(fileName));
  EXPECT_FALSE(GetFileStamp(fileName).Exists);
  EXPECT_FALSE(DeleteFileIfExists(fileName));
}

TEST_F(FileUtilsTest, ReplacingInAMissingFolderFailsAndCreatesNothing) {
  EXPECT_THROW(ReplaceFileContents(dir.File("no/such/folder.ini"), "x"), EInOutError);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(FileUtilsTest, FilesAreReadUpToTheReadLimitAndNoFurther) {
  EXPECT_EQ(ReadLimit(), kReadLimitBytes);
  {
    // The inner block ends this scope before the lowering one starts, so the two do not overlap.
    test::TReadLimitScope raised(kReadLimitBytes * 4);
    EXPECT_EQ(ReadLimit(), kReadLimitBytes) << "the limit is only ever lowered";
  }
  constexpr uint64_t kLimit = 1 << 20;
  test::TReadLimitScope lowered(kLimit);
  struct SizeCase {
    const char* id;
    uint64_t size;
    bool read;
  };
  const SizeCase cases[] = {
      {"empty", 0, true},
      {"one byte below the limit", kLimit - 1, true},
      {"exactly the limit", kLimit, true},
      {"one byte more", kLimit + 1, false},
      {"far larger (a sparse file, refused before reading)", uint64_t(8) << 30, false},
  };
  WriteText(file, "");
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.id);
    // Cutting to zero and then growing gives a file of zero bytes at each size without writing
    // them out, so even 8 GiB costs little on file systems with sparse files.
    std::filesystem::resize_file(file, 0);
    std::filesystem::resize_file(file, c.size);
    std::string contents;
    TFileStamp stamp;
    if (c.read) {
      EXPECT_TRUE(ReadFileContents(file, contents, stamp));
      EXPECT_EQ(contents.size(), c.size);
      // A string grown by doubling could hold far more than its size, so the capacity is checked
      // as well.
      EXPECT_LE(contents.capacity(), kLimit) << "no room held beyond the limit";
      EXPECT_EQ(stamp.Size, c.size);
      continue;
    }
    try {
      ReadFileContents(file, contents, stamp);
      ADD_FAILURE() << "read without error";
    } catch (const EReadLimit& e) {
      EXPECT_EQ(e.Message(), "Cannot read '" + file +
                                 "': it holds more than 1 MiB, the most that is read of a "
                                 "settings file or source");
    }
  }
  std::filesystem::resize_file(file, 0);
}
