// Saving files: every save path under a failure injected at each of its file operations,
// every reader under a failing and a short read, the lock (bounded wait, the lock files
// left), temporary files of killed saves, and, on POSIX systems, links (those planted in
// shared folders among them), pipes, devices and sockets, owners, modes, extended
// attributes, hard links, users who may not write, and locks that other users hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "ChildProcess.h"
#include "FaultyFileSystem.h"
#include "TempRegistry.h"
#include "TestFiles.h"
#include "TestGroups.h"
#include "nw/MyXML.h"
#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/IniFiles.h"
#include "nw/platform/RegText.h"
#include "nw/platform/Registry.h"

using namespace nw;
using nw::testing::ReadText;
using nw::testing::TTempDir;
using nw::testing::WriteText;
using ::testing::HasSubstr;

namespace {

// A group with two settings, under a top group, for the storages' save paths.
class TWindow : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindow, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t Left = 7;
  std::string Caption = "new";
  static void Publish(TPublisher<TWindow>& p) {
    p.Field("Left", &TWindow::Left).Field("Caption", &TWindow::Caption);
  }
};

struct TTree {
  nw::testing::TGroupTree groups;
  TWindow* top = groups.Add<TWindow>("Top", nullptr);
  TWindow* window = groups.Add<TWindow>("Window", top);
};

// The state of a folder: its entries and the text of the file under test (none when it
// is missing).
struct TFolderState {
  std::vector<std::string> entries;
  std::optional<std::string> text;
  friend bool operator==(const TFolderState&, const TFolderState&) = default;
};

TFolderState StateOf(const TTempDir& dir, const std::string& file) {
  TFolderState state{dir.Entries(), std::nullopt};
  if (GetFileStamp(file).Exists) state.text = ReadText(file);
  return state;
}

std::ostream& operator<<(std::ostream& out, const TFolderState& state) {
  out << "entries {";
  for (const std::string& entry : state.entries) out << ' ' << entry;
  return out << " } text " << (state.text ? "\"" + *state.text + "\"" : "(missing)");
}

// The file system a save is given: the current one when null.
using TFileSystemPtr = std::shared_ptr<TFileSystem>;

// One way of saving: what the folder holds before, and the save of `file` through the
// file system it is given.
struct TSavePath {
  const char* id;
  std::function<void(const TTempDir& dir, const std::string& file)> prepare;
  std::function<void(const std::string& file, const TFileSystemPtr& fs)> save;
};

const char* const kOldIni = "; kept\n[A]\nx=1\n\n[B]\ny=2\n";

void PrepareIni(const TTempDir&, const std::string& file) { WriteText(file, kOldIni); }
void PrepareIniTree(const TTempDir&, const std::string& file) {
  WriteText(file, "[\\]\nLeft=1\n\n[Window]\nLeft=2\n\n[Other]\nk=v\n");
}
void PrepareNothing(const TTempDir&, const std::string&) {}
void PrepareXml(const TTempDir&, const std::string& file) {
  WriteText(file, "<Top Left=\"1\" Caption=\"old\"><Window Left=\"2\" Caption=\"old\" /></Top>");
}

IPtr<ISettingsStorage> XmlStorage(const std::string& file) {
  return IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file));
}
IPtr<ISettingsStorage> XmlStorageThrough(const TFileSystemPtr& fs, const std::string& file) {
  return IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file, fs));
}

const std::vector<TSavePath>& SavePaths() {
  static const std::vector<TSavePath> paths = {
      {"INI write into a file", PrepareIni,
       [](const std::string& file, const TFileSystemPtr& fs) {
         TIniFile(file, fs).WriteString("A", "x", "changed");
       }},
      {"INI write making the file", PrepareNothing,
       [](const std::string& file, const TFileSystemPtr& fs) {
         TIniFile(file, fs).WriteString("A", "x", "1");
       }},
      {"INI update group", PrepareIni,
       [](const std::string& file, const TFileSystemPtr& fs) {
         TIniFile ini(file, fs);
         ini.Update([&] {
           ini.WriteString("A", "x", "2");
           ini.DeleteKey("B", "y");
           ini.WriteString("C", "z", "3");
         });
       }},
      {"INI erase file", PrepareIni,
       [](const std::string& file, const TFileSystemPtr& fs) { TIniFile(file, fs).EraseFile(); }},
      {"INI write beside a stale temporary file",
       [](const TTempDir& dir, const std::string& file) {
         PrepareIni(dir, file);
         WriteText(dir.File(".test.dat.0123abcd.tmp"), "left by a killed save");
       },
       [](const std::string& file, const TFileSystemPtr& fs) {
         TIniFile(file, fs).WriteString("A", "x", "changed");
       }},
#ifndef _WIN32
      {"INI write in place (a second hard link)",
       [](const TTempDir& dir, const std::string& file) {
         PrepareIni(dir, file);
         ASSERT_EQ(::link(file.c_str(), dir.File("other.dat").c_str()), 0);
       },
       [](const std::string& file, const TFileSystemPtr& fs) {
         TIniFile(file, fs).WriteString("A", "x", "changed");
       }},
#endif
      {"INI storage SaveAll", PrepareIni,
       [](const std::string& file, const TFileSystemPtr& fs) {
         TTree tree;
         IPtr<ISettingsStorage> storage(new TIniSettingsStorage(file, fs));
         storage->SaveAll(tree.top);
       }},
      {"INI storage DeleteAll of a group", PrepareIniTree,
       [](const std::string& file, const TFileSystemPtr& fs) {
         TTree tree;
         IPtr<ISettingsStorage>(new TIniSettingsStorage(file, fs))->DeleteAll(tree.top);
       }},
      {"XML document SaveToFile", PrepareXml,
       [](const std::string& file, const TFileSystemPtr& fs) {
         IPtr<IMyXMLDocument> doc = NewXMLDocument(fs);
         doc->SetAsString("<Top Left=\"5\"><Window Caption=\"a &amp; b\" /></Top>");
         doc->SaveToFile(file);
       }},
      {"XML storage SaveAll", PrepareXml,
       [](const std::string& file, const TFileSystemPtr& fs) {
         TTree tree;
         XmlStorageThrough(fs, file)->SaveAll(tree.top);
       }},
      {"XML storage SaveAll making the file", PrepareNothing,
       [](const std::string& file, const TFileSystemPtr& fs) {
         TTree tree;
         XmlStorageThrough(fs, file)->SaveAll(tree.top);
       }},
      {"XML storage DeleteAll of a sub-group", PrepareXml,
       [](const std::string& file, const TFileSystemPtr& fs) {
         TTree tree;
         IPtr<ISettingsStorage> storage = XmlStorageThrough(fs, file);
         storage->LoadAll(tree.top);
         storage->DeleteAll(tree.window);
       }},
      {"registry file export", PrepareIni,
       [](const std::string& file, const TFileSystemPtr& fs) {
         ExportRegFile(file, HKEY_CURRENT_USER, "\\Software\\NwFaults", TRegFileFormat::rfVersion5,
                       fs);
       }},
  };
  return paths;
}

class FileSavingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey("\\Software\\NwFaults", true));
    registry.WriteString("Caption", "exported");
    registry.WriteInteger("Count", 3);
    registry.CloseKey();
  }
  test::TTempRegistry registry_;
};

bool Raises(const std::function<void()>& action, std::string& message) {
  try {
    action();
  } catch (const std::exception& e) {
    message = e.what();
    return true;
  }
  return false;
}

}  // namespace

// Each file operation of each save fails in turn. After every failure the file is the
// old one or the new one, whole; nothing else is left in the folder; and a failure of a
// step that the save needs is raised. Only closing a handle that was already done with
// and removing a leftover may fail without the save failing.
TEST_F(FileSavingTest, EveryFailingOperationOfEverySaveLeavesTheOldOrTheNewFile) {
  for (const TSavePath& path : SavePaths()) {
    SCOPED_TRACE(path.id);
    TFolderState before, after;
    {
      TTempDir dir;
      const std::string file = dir.File("test.dat");
      path.prepare(dir, file);
      before = StateOf(dir, file);
      path.save(file, nullptr);
      after = StateOf(dir, file);
    }
    ASSERT_NE(before, after) << "the save changes nothing";
    int failAt = 1;
    for (;; ++failAt) {
      TTempDir dir;
      const std::string file = dir.File("test.dat");
      path.prepare(dir, file);
      std::string message, operation;
      bool raised;
      {
        auto faulty = std::make_shared<test::TFaultyFileSystem>(failAt);
        raised = Raises([&] { path.save(file, faulty); }, message);
        if (!faulty->Injected()) {
          EXPECT_FALSE(raised) << message;
          break;
        }
        operation = faulty->FailedOperation();
      }
      SCOPED_TRACE("operation " + std::to_string(failAt) + " (" + operation + ") failed");
      TFolderState state = StateOf(dir, file);
      if (raised) {
        EXPECT_TRUE(state.text == before.text || state.text == after.text) << state;
        EXPECT_THAT(message, HasSubstr("test.dat"));
      } else {
        EXPECT_TRUE(operation == "Close" || operation == "Delete") << message;
        EXPECT_EQ(state.text, after.text);
      }
      EXPECT_TRUE(state.entries == before.entries || state.entries == after.entries) << state;
    }
    EXPECT_GT(failAt, 4) << "the save made too few file operations to be tested";
  }
}

// Every save made through a file system of its own uses only that one: the current file
// system (which the objects given none use) sees none of its operations.
TEST_F(FileSavingTest, ASaveGivenAFileSystemUsesNoOther) {
  test::TFaultyFileSystem current(1);
  struct TCurrent {
    TFileSystem* previous;
    ~TCurrent() { SetFileSystem(previous == &DefaultFileSystem() ? nullptr : previous); }
  } installed{SetFileSystem(&current)};
  for (const TSavePath& path : SavePaths()) {
    SCOPED_TRACE(path.id);
    TTempDir dir;
    const std::string file = dir.File("test.dat");
    path.prepare(dir, file);
    auto own = std::make_shared<test::TFaultyFileSystem>(0);
    std::string message;
    EXPECT_FALSE(Raises([&] { path.save(file, own); }, message)) << message;
    EXPECT_GT(own->Operations(), 4);
  }
  EXPECT_EQ(current.Operations(), 0);
}

// ---- reading -----------------------------------------------------------------------------

namespace {

// One way of reading a file: what it holds, and what the read gives (the values loaded).
struct TReadPath {
  const char* id;
  std::function<void(const TTempDir& dir, const std::string& file)> prepare;
  std::function<std::string(const std::string& file, const TFileSystemPtr& fs)> read;
  // Whether a file that cannot be read raises; otherwise it reads as empty, and the read
  // gives `empty`.
  bool raises;
  const char* empty;
};

std::string LeftValues(const TTree& tree) {
  return std::to_string(tree.top->Left) + " " + std::to_string(tree.window->Left);
}

std::string ExportedCaption() {
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKeyReadOnly("\\Software\\NwFaults")) return "(no key)";
  return registry.ReadString("Caption");
}

const std::vector<TReadPath>& ReadPaths() {
  static const std::vector<TReadPath> paths = {
      {"INI file ReadString", PrepareIni,
       [](const std::string& file, const TFileSystemPtr& fs) {
         return TIniFile(file, fs).ReadString("A", "x", "none");
       },
       false, "none"},
      {"INI storage LoadAll", PrepareIniTree,
       [](const std::string& file, const TFileSystemPtr& fs) {
         TTree tree;
         IPtr<ISettingsStorage>(new TIniSettingsStorage(file, fs))->LoadAll(tree.top);
         return LeftValues(tree);
       },
       false, "7 7"},
      {"XML document LoadFromFile", PrepareXml,
       [](const std::string& file, const TFileSystemPtr& fs) {
         IPtr<IMyXMLDocument> doc = NewXMLDocument(fs);
         doc->LoadFromFile(file);
         return doc->GetAsString();
       },
       true, ""},
      {"XML storage LoadAll", PrepareXml,
       [](const std::string& file, const TFileSystemPtr& fs) {
         TTree tree;
         XmlStorageThrough(fs, file)->LoadAll(tree.top);
         return LeftValues(tree);
       },
       true, ""},
      {"registry file import",
       [](const TTempDir&, const std::string& file) {
         TRegistry registry;
         registry.SetRootKey(HKEY_CURRENT_USER);
         ASSERT_TRUE(registry.OpenKey("\\Software\\NwFaults", false));
         registry.WriteString("Caption", "exported");
         registry.CloseKey();
         ExportRegFile(file, HKEY_CURRENT_USER, "\\Software\\NwFaults");
         ASSERT_TRUE(registry.OpenKey("\\Software\\NwFaults", false));
         registry.WriteString("Caption", "changed since");
         registry.CloseKey();
       },
       [](const std::string& file, const TFileSystemPtr& fs) {
         ImportRegFile(file, fs);
         return ExportedCaption();
       },
       true, ""},
  };
  return paths;
}

// What a read gives, or "raised: " and the message of what it raised.
std::string Outcome(const TReadPath& path, const std::string& file, const TFileSystemPtr& fs) {
  try {
    return path.read(file, fs);
  } catch (const std::exception& e) {
    return std::string("raised: ") + e.what();
  }
}

}  // namespace

// A read that fails with an input/output error is reported as any file that cannot be
// read is: the INI file and storage read it as empty, the XML document and storage and
// the .reg import raise EInOutError naming the file. Reads that come in short pieces give
// the whole file all the same.
TEST_F(FileSavingTest, AFailingOrShortReadOfEveryReaderIsReportedOrReadWhole) {
  for (const TReadPath& path : ReadPaths()) {
    SCOPED_TRACE(path.id);
    TTempDir dir;
    const std::string file = dir.File("test.dat");
    path.prepare(dir, file);
    const std::string whole = Outcome(path, file, nullptr);
    ASSERT_THAT(whole, ::testing::Not(HasSubstr("raised")));
    path.prepare(dir, file);

    auto failing = std::make_shared<test::TFaultyFileSystem>(1, "Read");
    const std::string failed = Outcome(path, file, failing);
    EXPECT_TRUE(failing->Injected());
    if (path.raises)
      EXPECT_THAT(failed, ::testing::StartsWith("raised: Cannot read '" + file + "': "));
    else
      EXPECT_EQ(failed, path.empty);
    path.prepare(dir, file);

    for (size_t most : {size_t(1), size_t(7)}) {
      SCOPED_TRACE("reads of at most " + std::to_string(most) + " bytes");
      auto shortReads = std::make_shared<test::TShortReadingFileSystem>(most);
      EXPECT_EQ(Outcome(path, file, shortReads), whole);
      EXPECT_GT(size_t(shortReads->Reads()), ReadText(file).size() / most);
      path.prepare(dir, file);
    }
  }
}

// ---- the lock ---------------------------------------------------------------------------

TEST(FileLock, WaitsBoundedTimeAndNamesTheFile) {
  TTempDir dir;
  for (const std::string& file : {dir.File("there.ini"), dir.File("missing.ini")}) {
    SCOPED_TRACE(file);
    if (file.ends_with("there.ini")) WriteText(file, "[A]\n");
    TFileLock held(file);
    std::string message = test::ErrorOf<EInOutError>([&] { TFileLock(file, 300); });
    EXPECT_EQ(message, "Cannot lock '" + file + "': another program has held its lock for 300 ms");
  }
  // Nothing else is left but, on POSIX systems, the lock files, which stay beside their
  // files; on Windows the lock file goes with its last handle.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"there.ini"});
#ifdef _WIN32
  EXPECT_EQ(dir.Entries(true), std::vector<std::string>{});
#else
  EXPECT_EQ(dir.Entries(true), (std::vector<std::string>{"missing.ini.lock", "there.ini.lock"}));
#endif
}

TEST(FileLock, StaleTemporaryFilesOfTheFileAreRemovedOthersKept) {
  TTempDir dir;
  const std::string file = dir.File("app.ini");
  WriteText(file, "[A]\nx=1\n");
  for (const char* name : {".app.ini.0123abcd.tmp", ".app.ini.zzzzzzzz.tmp", ".app.ini.short.tmp",
                           ".app.ini.0123abcd.tmp.keep", ".other.ini.0123abcd.tmp"})
    WriteText(dir.File(name), "x");
  TIniFile(file).WriteString("A", "x", "2");
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{".app.ini.0123abcd.tmp.keep", ".app.ini.short.tmp",
                                      ".other.ini.0123abcd.tmp", "app.ini"}));
}

// ---- links, pipes, devices and sockets (POSIX) -------------------------------------------
#ifndef _WIN32

namespace {

// One writer of a whole file: writes `file` and returns the bytes it wrote.
struct TWriter {
  const char* id;
  std::function<std::string(const std::string& file)> write;
};

const std::vector<TWriter>& Writers() {
  static const std::vector<TWriter> writers = {
      {"INI file",
       [](const std::string& file) {
         TIniFile(file).WriteString("A", "x", "1");
         return std::string("[A]\nx=1\n");
       }},
      {"XML document",
       [](const std::string& file) {
         IPtr<IMyXMLDocument> doc = NewXMLDocument();
         doc->SetAsString("<Top Left=\"5\" />");
         doc->SaveToFile(file);
         return doc->GetAsString();
       }},
      {"registry file",
       [](const std::string& file) {
         ExportRegFile(file, HKEY_CURRENT_USER, "\\Software\\NwFaults");
         TTempDir dir;
         ExportRegFile(dir.File("plain.reg"), HKEY_CURRENT_USER, "\\Software\\NwFaults");
         return ReadText(dir.File("plain.reg"));
       }},
  };
  return writers;
}

// Something that is no regular file, made at a path, with a reader that collects what is
// written into it.
class TStream {
 public:
  enum TKind { kFifo, kSocket, kTerminal };
  TStream(TKind kind, const std::string& path) : kind_(kind), path_(path) {
    if (kind == kFifo) {
      EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
      reader_ = std::thread([this] { received_ = ReadText(path_); });
    } else if (kind == kSocket) {
      listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      EXPECT_EQ(::listen(listener_, 1), 0);
      reader_ = std::thread([this] {
        int peer = ::accept(listener_, nullptr, nullptr);
        ReadUntilEnd(peer);
        ::close(peer);
      });
    } else {
      master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(master_, 0);
      ::grantpt(master_);
      ::unlockpt(master_);
      terminal_ = ::ptsname(master_);
      // The terminal's own end stays open and raw, so that text passes unchanged.
      slave_ = ::open(terminal_.c_str(), O_RDWR | O_NOCTTY);
      termios raw{};
      ::tcgetattr(slave_, &raw);
      ::cfmakeraw(&raw);
      ::tcsetattr(slave_, TCSANOW, &raw);
      EXPECT_EQ(::symlink(terminal_.c_str(), path.c_str()), 0);
    }
  }
  ~TStream() {
    if (listener_ >= 0) ::close(listener_);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  // What was written, once the writer is done with it.
  std::string Received(size_t expected) {
    if (kind_ == kTerminal) {
      while (received_.size() < expected) {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, 5000) <= 0) break;
        char buffer[4096];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        received_.append(buffer, size_t(n));
      }
    } else {
      reader_.join();
    }
    return received_;
  }
  // The path of the object itself: the terminal's device rather than the link to it.
  std::string Object() const { return kind_ == kTerminal ? terminal_ : path_; }

 private:
  void ReadUntilEnd(int fd) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) received_.append(buffer, size_t(n));
  }

  TKind kind_;
  std::string path_, terminal_, received_;
  std::thread reader_;
  int listener_ = -1, master_ = -1, slave_ = -1;
};

mode_t TypeOf(const std::string& path, bool follow) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return 0;
  return st.st_mode & S_IFMT;
}

}  // namespace

// Every writer writes into a pipe, a socket and a terminal, named directly or through one
// or two links; nothing is replaced, and the reader gets the whole text.
TEST_F(FileSavingTest, PipesSocketsAndTerminalsAreWrittenIntoThroughAnyLinks) {
  const struct {
    const char* id;
    TStream::TKind kind;
  } streams[] = {
      {"pipe", TStream::kFifo}, {"socket", TStream::kSocket}, {"terminal", TStream::kTerminal}};
  for (const TWriter& writer : Writers()) {
    for (const auto& stream : streams) {
      for (int links = 0; links <= 2; ++links) {
        // A terminal is reached through a link to its device in /dev/pts.
        if (stream.kind == TStream::kTerminal && links == 0) continue;
        SCOPED_TRACE(std::string(writer.id) + " into a " + stream.id + " through " +
                     std::to_string(links) + " links");
        TTempDir dir;
        TStream target(stream.kind, dir.File("object"));
        const mode_t type = TypeOf(target.Object(), false);
        std::string name = dir.File("object");
        for (int i = 0; i < links - (stream.kind == TStream::kTerminal ? 1 : 0); ++i) {
          const std::string link = dir.File("link" + std::to_string(i));
          ASSERT_EQ(::symlink(name.c_str(), link.c_str()), 0);
          name = link;
        }
        const std::string expected = writer.write(name);
        EXPECT_EQ(target.Received(expected.size()), expected);
        EXPECT_EQ(TypeOf(target.Object(), false), type);
        if (links > 0) {
          EXPECT_EQ(TypeOf(name, false), mode_t(S_IFLNK));
        }
      }
    }
  }
}

// A link to a file that does not exist yet (directly, through another link, or relative
// into a sub-folder) makes that file; the link stays a link and reads back the text.
TEST_F(FileSavingTest, DanglingLinksMakeTheirTarget) {
  const struct {
    const char* id;
    std::vector<std::pair<const char*, const char*>> links;  // link name -> what it names
    const char* made;                                        // the file that must appear
  } cases[] = {
      {"absolute", {{"link", "@target.dat"}}, "target.dat"},
      {"relative into a folder", {{"link", "sub/target.dat"}}, "sub/target.dat"},
      {"chain", {{"link", "link2"}, {"link2", "target.dat"}}, "target.dat"},
  };
  for (const TWriter& writer : Writers()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(writer.id) + ", " + c.id);
      TTempDir dir;
      std::filesystem::create_directory(dir.Path() / "sub");
      for (const auto& [name, target] : c.links) {
        std::string to = target[0] == '@' ? dir.File(target + 1) : target;
        ASSERT_EQ(::symlink(to.c_str(), dir.File(name).c_str()), 0);
      }
      const std::string expected = writer.write(dir.File("link"));
      EXPECT_EQ(TypeOf(dir.File("link"), false), mode_t(S_IFLNK));
      EXPECT_EQ(TypeOf(dir.File(c.made), false), mode_t(S_IFREG));
      EXPECT_EQ(ReadText(dir.File(c.made)), expected);
    }
  }
}

// Links that lead nowhere a file can be: each write fails with a message naming the
// file, and the links stay as they were.
TEST_F(FileSavingTest, LinksThatLeadNowhereAFileCanBeFailAndStay) {
  const struct {
    const char* id;
    const char* target;  // what "link" names
    const char* errorText;
  } cases[] = {
      {"loop", "link", "Too many levels of symbolic links"},
      {"folder", "sub", "Is a directory"},
      {"missing folder", "none/file.dat", "No such file or directory"},
  };
  for (const TWriter& writer : Writers()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(writer.id) + ", " + c.id);
      TTempDir dir;
      std::filesystem::create_directory(dir.Path() / "sub");
      const std::string link = dir.File("link");
      ASSERT_EQ(::symlink(c.target, link.c_str()), 0);
      std::string message = test::ErrorOf<EInOutError>([&] { writer.write(link); });
      EXPECT_THAT(message, HasSubstr("'" + link + "': " + c.errorText));
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link", "sub"}));
      EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "sub"));
    }
  }
}

// Deleting a whole INI or XML medium reached through a link deletes the file's data;
// the link stays, and the next save through it makes the file again.
TEST_F(FileSavingTest, DeletingTheWholeMediumThroughALinkDeletesTheTarget) {
  const struct {
    const char* id;
    std::function<IPtr<ISettingsStorage>(const std::string&)> storage;
    TSettingsGroup* (*whole)(TTree&);
  } cases[] = {
      {"INI",
       [](const std::string& f) { return IPtr<ISettingsStorage>(new TIniSettingsStorage(f)); },
       [](TTree&) -> TSettingsGroup* { return nullptr; }},
      {"XML", XmlStorage, [](TTree& tree) -> TSettingsGroup* { return tree.top; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TTempDir dir;
    const std::string target = dir.File("target.dat"), link = dir.File("link.dat");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    TTree tree;
    c.storage(link)->SaveAll(tree.top);
    ASSERT_TRUE(GetFileStamp(target).Exists);
    c.storage(link)->DeleteAll(c.whole(tree));
    EXPECT_FALSE(GetFileStamp(target).Exists);
    EXPECT_EQ(TypeOf(link, false), mode_t(S_IFLNK));
    c.storage(link)->SaveAll(tree.top);
    EXPECT_EQ(TypeOf(target, false), mode_t(S_IFREG));
  }
}

namespace {

// User ids that no account uses, for links, folders and processes of other users.
constexpr uid_t kOtherUser = 54321;
constexpr uid_t kFolderOwner = 54322;

// Every writer of a whole medium, the ones that delete it among them.
struct TMediumWriter {
  std::string id;
  std::function<void(const std::string& file)> write;
  bool deletes = false;
};

std::vector<TMediumWriter> MediumWriters() {
  std::vector<TMediumWriter> writers;
  for (const TWriter& writer : Writers())
    writers.push_back({writer.id, [&writer](const std::string& file) { writer.write(file); }});
  auto ini = [](const std::string& f) {
    return IPtr<ISettingsStorage>(new TIniSettingsStorage(f));
  };
  writers.push_back({"INI storage SaveAll", [ini](const std::string& file) {
                       TTree tree;
                       ini(file)->SaveAll(tree.top);
                     }});
  writers.push_back({"XML storage SaveAll", [](const std::string& file) {
                       TTree tree;
                       XmlStorage(file)->SaveAll(tree.top);
                     }});
  writers.push_back({"INI storage DeleteAll",
                     [ini](const std::string& file) { ini(file)->DeleteAll(nullptr); }, true});
  writers.push_back({"XML storage DeleteAll",
                     [](const std::string& file) {
                       TTree tree;
                       XmlStorage(file)->DeleteAll(tree.top);
                     },
                     true});
  return writers;
}

// The names in `folder`, sorted, lock files included.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A link in a sticky folder that every user may write (as /tmp) is followed only when the
// folder's owner or the user who saves owns it, wherever in the name it is: otherwise
// another user could plant it there and have root's save write or delete any file. Every
// writer refuses such a link with a message naming it and leaves the file it leads to as
// it was; the links that the rule allows are followed.
TEST_F(FileSavingTest, LinksThatAnotherUserPlantedInASharedFolderAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root";
  const struct {
    const char* id;
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    const char* link;   // the link in the shared folder
    const char* to;     // what it names, in the fixture's folder
    const char* saved;  // the name saved to; "@" names from the fixture's folder
    bool followed;
  } cases[] = {
      {"another user's link", 01777, 0, kOtherUser, "app.ini", "victim/important.txt",
       "shared/app.ini", false},
      {"another user's link to a folder, inside the name", 01777, 0, kOtherUser, "dir", "victim",
       "shared/dir/important.txt", false},
      {"another user's link reached through a link of the caller", 01777, 0, kOtherUser, "app.ini",
       "victim/important.txt", "@mine", false},
      {"the caller's link", 01777, 0, 0, "app.ini", "victim/important.txt", "shared/app.ini", true},
      {"the folder owner's link", 01777, kFolderOwner, kFolderOwner, "app.ini",
       "victim/important.txt", "shared/app.ini", true},
      {"another user's link in a folder that is not sticky", 0777, 0, kOtherUser, "app.ini",
       "victim/important.txt", "shared/app.ini", true},
  };
  const std::string kVictimText = "<Top Left=\"1\" />\n";
  for (const TMediumWriter& writer : MediumWriters()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(writer.id + ", " + c.id);
      TTempDir dir;
      const std::string shared = dir.File("shared"), link = shared + "/" + c.link;
      const std::string victim = dir.File("victim/important.txt");
      ASSERT_TRUE(std::filesystem::create_directory(shared));
      ASSERT_TRUE(std::filesystem::create_directory(dir.File("victim")));
      WriteText(victim, kVictimText);
      ASSERT_EQ(::symlink(dir.File(c.to).c_str(), link.c_str()), 0);
      ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
      ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
      ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
      ASSERT_EQ(::symlink(dir.File("shared/app.ini").c_str(), dir.File("mine").c_str()), 0);
      const std::string saved = c.saved[0] == '@' ? dir.File(c.saved + 1) : dir.File(c.saved);

      if (c.followed) {
        writer.write(saved);
        if (writer.deletes)
          EXPECT_FALSE(GetFileStamp(victim).Exists);
        else
          EXPECT_NE(ReadText(victim), kVictimText);
      } else {
        const std::string message = test::ErrorOf<ESharedFolderLink>([&] { writer.write(saved); });
        EXPECT_THAT(message, HasSubstr("the link '" + link + "'"));
        EXPECT_THAT(message, HasSubstr("is not followed"));
        EXPECT_EQ(ReadText(victim), kVictimText);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"mine", "shared", "victim"}));
        EXPECT_EQ(EntriesOf(dir.File("victim")), std::vector<std::string>{"important.txt"});
        EXPECT_EQ(EntriesOf(shared), std::vector<std::string>{c.link});
      }
      EXPECT_EQ(TypeOf(link, false), mode_t(S_IFLNK));
    }
  }
}

// ---- what the replaced file keeps (POSIX) ------------------------------------------------

TEST(FileReplacing, HardLinksStayOneFileAndExtendedAttributesCarryOver) {
  TTempDir dir;
  const std::string file = dir.File("app.ini"), other = dir.File("other.ini");
  WriteText(file, "[A]\nx=1\n");
  ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
  TIniFile(file).WriteString("A", "x", "2");
  EXPECT_EQ(ReadText(other), "[A]\nx=2\n");
  EXPECT_EQ(GetFileStamp(file).Inode, GetFileStamp(other).Inode);

  const std::string tagged = dir.File("tagged.ini");
  WriteText(tagged, "[A]\nx=1\n");
  ASSERT_EQ(::chmod(tagged.c_str(), 0640), 0);
  if (::setxattr(tagged.c_str(), "user.nw", "kept", 4, 0) != 0)
    GTEST_SKIP() << "the temporary folder's file system has no user extended attributes";
  const uint64_t inode = GetFileStamp(tagged).Inode;
  TIniFile(tagged).WriteString("A", "x", "2");
  EXPECT_NE(GetFileStamp(tagged).Inode, inode) << "replaced, not written in place";
  char value[16] = {};
  EXPECT_EQ(::getxattr(tagged.c_str(), "user.nw", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
  struct stat st {};
  ASSERT_EQ(::stat(tagged.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

namespace {

uid_t NobodyId() {
  const passwd* nobody = ::getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_uid : 65534;
}

// Drops to the unprivileged user, then writes one INI key into args[0].
NW_CHILD_MAIN(WriteAsNobody) {
  const uid_t nobody = NobodyId();
  if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
    throw std::runtime_error("cannot become nobody");
  TIniFile(args[0]).WriteString("A", "x", "2");
}

}  // namespace

// A user who is not root writes files of several owners and modes, in folders that take
// new files or do not. What the user may not write is refused and left as it was; what the
// user may write is written and keeps its owner and mode, in place where the replacement
// could not keep them; a lock file that another user left beside it is of no concern.
TEST(FileReplacing, AUserWritesWhatTheUserMayWriteAndKeepsOwnerAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const uid_t nobody = NobodyId();
  const struct {
    const char* id;
    mode_t folderMode;
    bool folderNobodys;
    mode_t fileMode;
    bool fileNobodys;
    bool strayLockFile;
    bool written;
  } cases[] = {
      {"own read-only file", 0755, true, 0444, true, false, false},
      {"root's file the user may only read", 0777, false, 0644, false, false, false},
      {"root's file everybody may write", 0777, false, 0666, false, false, true},
      {"own file in a folder that takes no new file", 0755, false, 0644, true, false, true},
      {"own file beside root's old lock file", 0755, true, 0644, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TTempDir dir;
    const std::string folder = dir.File("f"), file = folder + "/app.ini";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    WriteText(file, "[A]\nx=1\n");
    if (c.strayLockFile) WriteText(file + ".lock", "");
    ASSERT_EQ(::chown(file.c_str(), c.fileNobodys ? nobody : 0, c.fileNobodys ? nobody : 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folderNobodys ? nobody : 0, 0), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    if (c.strayLockFile) {
      ASSERT_EQ(::chmod((file + ".lock").c_str(), 0600), 0);
    }

    test::TChildProcess child("WriteAsNobody", {file});
    EXPECT_EQ(child.Wait(), c.written ? 0 : 1);
    EXPECT_EQ(ReadText(file), c.written ? "[A]\nx=2\n" : "[A]\nx=1\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.fileNobodys ? nobody : 0u);
    EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    // The lock file: root's stray one stays root's; otherwise the user makes one of its own
    // where the folder takes new files.
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    const bool lockFile = c.strayLockFile || (c.folderNobodys || c.folderMode == 0777);
    const std::vector<std::string> expected =
        lockFile ? std::vector<std::string>{"app.ini", "app.ini.lock"}
                 : std::vector<std::string>{"app.ini"};
    EXPECT_EQ(entries, expected);
    if (lockFile) {
      ASSERT_EQ(::stat((file + ".lock").c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.strayLockFile ? 0u : nobody);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
  }
}

// ---- locks that other users hold (POSIX) -------------------------------------------------

namespace {

// Becomes the user `uid` of group `gid`, with `extraGroup` as its only further group (none
// when it is "-").
void BecomeUser(const std::string& uid, const std::string& gid, const std::string& extraGroup) {
  const gid_t extra = extraGroup == "-" ? 0 : gid_t(std::stoul(extraGroup));
  if (::setgroups(extraGroup == "-" ? 0 : 1, &extra) != 0 ||
      ::setgid(gid_t(std::stoul(gid))) != 0 || ::setuid(uid_t(std::stoul(uid))) != 0)
    throw std::runtime_error("cannot become user " + uid);
}

// As the user args[0] of group args[1] (further group args[2]), opens the file or folder
// args[3] for reading (a file made with mode 0644 when missing) and takes its lock, then
// writes the number of the process that keeps it to the descriptor args[4] and waits to be
// killed. With args[5] "left to a child", a child keeps the lock and the process that took
// it ends.
NW_CHILD_MAIN(HoldLockAs) {
  BecomeUser(args[0], args[1], args[2]);
  int fd = ::open(args[3].c_str(), O_RDONLY);
  if (fd < 0 && errno == ENOENT) fd = ::open(args[3].c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + args[3]);
  if (args[5] == "left to a child" && ::fork() != 0) return;
  const std::string keeper = std::to_string(::getpid()) + "\n";
  if (::write(std::stoi(args[4]), keeper.data(), keeper.size()) != ssize_t(keeper.size()))
    throw std::runtime_error("cannot report the lock");
  for (;;) ::pause();
}

// As the user args[0] of group args[1], saves args[2] with the writer args[3]: "INI",
// "XML", or "lock", a bare lock with a wait of 300 ms and a save under it.
NW_CHILD_MAIN(SaveAs) {
  BecomeUser(args[0], args[1], "-");
  TTree tree;
  tree.top->Left = 2;
  if (args[3] == "INI") {
    IPtr<ISettingsStorage>(new TIniSettingsStorage(args[2]))->SaveAll(tree.top);
  } else if (args[3] == "XML") {
    XmlStorage(args[2])->SaveAll(tree.top);
  } else {
    TFileLock lock(args[2], 300);
    ReplaceFileContents(lock, "[\\]\nLeft=2\n");
  }
}

// A process of another user (HoldLockAs) that holds the lock of a file or folder until the
// object goes.
class TLockHolder {
 public:
  TLockHolder(uid_t uid, gid_t gid, std::optional<gid_t> extraGroup, const std::string& path,
              bool leftToAChild) {
    int report[2];
    if (::pipe(report) != 0) throw std::runtime_error("cannot make a pipe");
    taker_.emplace(
        "HoldLockAs",
        std::vector<std::string>{std::to_string(uid), std::to_string(gid),
                                 extraGroup ? std::to_string(*extraGroup) : "-", path,
                                 std::to_string(report[1]), leftToAChild ? "left to a child" : ""});
    ::close(report[1]);
    char text[32] = {};
    pollfd ready{report[0], POLLIN, 0};
    if (::poll(&ready, 1, 5000) == 1 && ::read(report[0], text, sizeof text - 1) > 0)
      keeper_ = std::atoi(text);
    ::close(report[0]);
    if (keeper_ <= 0) taker_->Kill();
    // The process that took a lock it left to a child is gone before the save.
    if (keeper_ <= 0 || leftToAChild) {
      taker_->Wait();
      taker_.reset();
    }
  }
  ~TLockHolder() {
    if (taker_) {
      taker_->Kill();
      taker_->Wait();
    } else if (keeper_ > 0) {
      ::kill(keeper_, SIGKILL);
    }
  }
  // Whether the lock is held.
  bool Holds() const { return keeper_ > 0; }

 private:
  std::optional<test::TChildProcess> taker_;  // while it is the keeper
  pid_t keeper_ = -1;
};

}  // namespace

// A lock on a settings file that a process holds which may not write the file (a user who
// may only read it) stops no save of the file's owner, nor does one that outlives the
// process that took it; so is a lock file that another user planted in a shared folder.
// A lock of a process that may write the file (the owner's own, a user of its group that
// may write it) is waited for, and the save fails when the wait ends.
TEST(FileLock, ALockThatNoWriterHoldsStopsNoSave) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t owner = NobodyId();
  const gid_t ownersGroup = nobody != nullptr ? nobody->pw_gid : 65534;
  const struct {
    const char* id;
    mode_t folderMode, fileMode;  // a file mode of 0: no file yet
    bool holderIsOwner, holderInGroup;
    const char* locked;  // what the holder locks, in the folder
    bool leftToAChild;
    bool saved;
  } cases[] = {
      {"another user who may only read the file", 0755, 0644, false, false, "app.ini", false, true},
      {"another user's lock left to a child", 0755, 0644, false, false, "app.ini", true, true},
      {"another user, on the folder while there is no file", 0755, 0, false, false, ".", false,
       true},
      {"another user's lock file in a shared folder", 01777, 0644, false, false, "app.ini.lock",
       false, true},
      {"a user of the file's group who may write it", 0755, 0664, false, true, "app.ini", false,
       false},
      {"another process of the file's owner", 0755, 0644, true, false, "app.ini", false, false},
  };
  for (const auto& c : cases) {
    for (const char* writer : {"INI", "XML", "lock"}) {
      // Saves that must wait are tried with the short wait only.
      if (!c.saved && std::string(writer) != "lock") continue;
      SCOPED_TRACE(std::string(c.id) + ", " + writer);
      TTempDir dir;
      std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
      const std::string folder = dir.File("f"), file = folder + "/app.ini";
      const std::string kOldText = "<Top Left=\"1\" />\n";
      ASSERT_TRUE(std::filesystem::create_directory(folder));
      ASSERT_EQ(::chown(folder.c_str(), c.folderMode == 01777 ? 0 : owner, 0), 0);
      ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
      if (c.fileMode != 0) {
        WriteText(file, std::string(writer) == "XML" ? kOldText : "[\\]\nLeft=1\n");
        ASSERT_EQ(::chown(file.c_str(), owner, ownersGroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
      }
      const std::string before = ReadText(file);
      TLockHolder holder(c.holderIsOwner ? owner : kOtherUser,
                         c.holderIsOwner ? ownersGroup : kOtherUser,
                         c.holderInGroup ? std::optional<gid_t>(ownersGroup) : std::nullopt,
                         folder + "/" + c.locked, c.leftToAChild);
      ASSERT_TRUE(holder.Holds());

      test::TChildProcess save("SaveAs",
                               {std::to_string(owner), std::to_string(ownersGroup), file, writer});
      EXPECT_EQ(save.Wait(), c.saved ? 0 : 1);
      if (c.saved)
        EXPECT_THAT(ReadText(file), ::testing::AnyOf(HasSubstr("Left=\"2\""), HasSubstr("Left=2")));
      else
        EXPECT_EQ(ReadText(file), before);
    }
  }
}

#endif
