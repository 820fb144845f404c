// Links in shared folders. Saves follow the links of a file's name themselves, to keep a
// link a link, so the system's own protection for links in sticky folders that every user
// may write (where it has one, and where it is switched on) never applies to them: the
// same rule is applied here, to every link of the name, on every system.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "FileGuardsPosix.h"
#include "nw/platform/SysUtils.h"

namespace nw::detail {

namespace {

// The most links one name may pass through, as the system allows.
constexpr int kMaxLinks = 40;

// The text of the link `path`, or false when it cannot be read.
bool LinkText(const std::string& path, std::string& text) {
  text.assign(256, '\0');
  for (;;) {
    ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return false;
    if (size_t(length) < text.size()) {
      text.resize(size_t(length));
      return true;
    }
    text.resize(text.size() * 2);
  }
}

// Puts the names of `path`, separated by slashes, in front of those still to be walked
// (`pending` holds them last one first).
void PushNames(const std::string& path, std::vector<std::string>& pending) {
  size_t end = path.size();
  while (end > 0) {
    size_t slash = path.rfind('/', end - 1);
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (end > start) pending.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

// `name` inside `folder`, where "" stands for the current folder.
std::string Inside(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Whether a link owned by `linkOwner` in the folder `folder` (its stat) is one that only
// its owner, the folder's owner and root can have put there: any link outside a sticky
// folder that every user may write, or one that this process's user or the folder's
// owner owns.
bool MayFollow(const struct stat& folder, uid_t linkOwner) {
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  return (folder.st_mode & kShared) != kShared || linkOwner == folder.st_uid ||
         linkOwner == ::geteuid();
}

}  // namespace

void RefuseLinksPlantedInSharedFolders(const std::string& fileName) {
  // The folder reached so far holds no link in its path, so the system finds it as it is
  // written, ".." included.
  std::string folder = !fileName.empty() && fileName.front() == '/' ? "/" : "";
  std::vector<std::string> pending;
  PushNames(fileName, pending);
  for (int links = 0; !pending.empty();) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    const std::string path = Inside(folder, name);
    if (name == "..") {
      folder = path;
      continue;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISDIR(st.st_mode)) return;
      folder = path;
      continue;
    }
    // The links of /proc name open files and processes, not paths.
    if (path.rfind("/proc/", 0) == 0 || ++links > kMaxLinks) return;
    struct stat in;
    if (::stat(folder.empty() ? "." : folder.c_str(), &in) != 0) return;
    if (!MayFollow(in, st.st_uid))
      throw ESharedFolderLink("Cannot write '" + fileName + "': the link '" + path +
                                  "' lies in a shared folder (sticky, and every user may write "
                                  "it) and belongs neither to the folder's owner nor to this "
                                  "user, so it is not followed",
                              EACCES);
    std::string text;
    if (!LinkText(path, text) || text.empty()) return;
    if (text.front() == '/') folder.assign(1, '/');
    PushNames(text, pending);
  }
}

}  // namespace nw::detail
