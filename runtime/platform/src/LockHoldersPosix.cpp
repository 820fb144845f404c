// Who holds a lock. A user who may only read a settings file can still open it and lock
// it, and every save of its owner would then wait for that lock in vain; so when a lock
// is busy, its holders are looked up (Linux shows them in /proc/locks, each with the
// process that took it) and judged by whether they may write the file at all.
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "FileGuardsPosix.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/SysUtils.h"

namespace nw::detail {

namespace {

// The whole text of a file of /proc, or false when it cannot be read. It is the system's
// own table, asked of the system whatever file system the saves go through.
bool ProcText(const std::string& path, std::string& text) {
  try {
    TFileStamp stamp;
    return ReadFileContents(DefaultFileSystem(), path, text, stamp);
  } catch (const EInOutError&) {
    return false;
  }
}

// What decides whether a process may write a file: its file-system user and groups, and
// whether it may pass over the file's mode bits.
struct TCredentials {
  uid_t User = 0;
  gid_t Group = 0;
  std::vector<gid_t> Groups;
  bool OverridesModes = false;
};

// The numbers after "<field>:" on its line of a /proc/<pid>/status text. Looked up from
// the end, so that a process name made to look like such a line (the first line) is
// passed over.
std::vector<std::string> StatusField(const std::string& status, const std::string& field) {
  std::vector<std::string> values;
  size_t at = status.rfind("\n" + field + ":");
  if (at == std::string::npos) return values;
  size_t end = status.find('\n', at + 1);
  std::istringstream line(status.substr(at + field.size() + 2, end - at - field.size() - 2));
  for (std::string value; line >> value;) values.push_back(value);
  return values;
}

// The credentials of a process from its /proc/<pid>/status text; false when they are not
// all there.
bool ParseCredentials(const std::string& status, TCredentials& who) {
  const std::vector<std::string> uids = StatusField(status, "Uid"),
                                 gids = StatusField(status, "Gid"),
                                 capabilities = StatusField(status, "CapEff");
  if (uids.size() < 4 || gids.size() < 4 || capabilities.size() != 1) return false;
  try {
    who.User = uid_t(std::stoul(uids[3]));
    who.Group = gid_t(std::stoul(gids[3]));
    for (const std::string& group : StatusField(status, "Groups"))
      who.Groups.push_back(gid_t(std::stoul(group)));
    constexpr uint64_t kDacOverride = 1u << 1;  // CAP_DAC_OVERRIDE
    who.OverridesModes = (std::stoull(capabilities[0], nullptr, 16) & kDacOverride) != 0;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Whether a process with these credentials may write what `st` describes. An access ACL
// (`acl`) may let further users and groups write through the group class bits.
bool MayWrite(const TCredentials& who, const struct stat& st, bool acl) {
  if (who.OverridesModes) return true;
  if (who.User == st.st_uid) return (st.st_mode & S_IWUSR) != 0;
  if (acl && (st.st_mode & S_IWGRP) != 0) return true;
  bool inGroup = who.Group == st.st_gid;
  for (gid_t group : who.Groups) inGroup = inGroup || group == st.st_gid;
  return (st.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) != 0;
}

// The processes that took the flock locks now held on the file `st` (waiters left out);
// false when the system does not show them.
bool FlockHolders(const struct stat& st, std::vector<long>& pids) {
#ifdef __linux__
  std::string locks;
  if (!ProcText("/proc/locks", locks)) return false;
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", unsigned(major(st.st_dev)),
                unsigned(minor(st.st_dev)), static_cast<unsigned long long>(st.st_ino));
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter has "->" before its type.
  std::istringstream lines(locks);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string number, type, kind, access, pid, file;
    if (!(words >> number >> type >> kind >> access >> pid >> file)) continue;
    if (type != "FLOCK" || file != device) continue;
    try {
      pids.push_back(std::stol(pid));
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
#else
  (void)st;
  (void)pids;
  return false;
#endif
}

// How far the holder `pid` may write what `written` describes.
enum class THolder { kWriter, kNoWriter, kGone, kUnknown };

THolder JudgeHolder(long pid, const struct stat& written, bool acl) {
  // A process of another pid namespace shows as 0.
  if (pid <= 0) return THolder::kUnknown;
  if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return THolder::kGone;
  std::string status;
  TCredentials who;
  if (!ProcText("/proc/" + std::to_string(pid) + "/status", status) ||
      !ParseCredentials(status, who))
    return THolder::kUnknown;
  return MayWrite(who, written, acl) ? THolder::kWriter : THolder::kNoWriter;
}

}  // namespace

bool LockHeldOnlyByNonWriters(int fd, const std::string& written) {
  struct stat locked, target;
  if (::fstat(fd, &locked) != 0 || ::stat(written.c_str(), &target) != 0) return false;
  std::vector<long> pids;
  if (!FlockHolders(locked, pids) || pids.empty()) return false;
  const bool acl = ::getxattr(written.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
  for (long pid : pids) {
    const THolder holder = JudgeHolder(pid, target, acl);
    if (holder == THolder::kWriter || holder == THolder::kUnknown) return false;
  }
  return true;
}

}  // namespace nw::detail
