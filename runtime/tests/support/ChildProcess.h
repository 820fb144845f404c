// Test helper: runs part of a test in a process of its own, so tests can kill a writer at a
// random moment or let two writers race.
//
// The child's work is a function registered by name with NW_CHILD_MAIN, taking text
// arguments. On POSIX systems the child is forked and calls it directly. On Windows, which
// cannot fork, the test program is started again, running only the disabled test
// ChildProcess.DISABLED_Main, which finds the function and its arguments in the
// environment. Either way the child exits with 0 when the function returns and 1 when it
// raises.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "WindowsHeaders.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace nw::test {

using TChildMain = void (*)(const std::vector<std::string>& args);

// The registered child functions by name. Filled before main runs, read-only afterwards.
inline std::map<std::string, TChildMain>& ChildMains() {
  static std::map<std::string, TChildMain> mains;
  return mains;
}

// Registers `function` under `name` while the program starts.
struct TChildMainRegistration {
  TChildMainRegistration(const char* name, TChildMain function) { ChildMains()[name] = function; }
};

// Defines a child function: NW_CHILD_MAIN(Writer) { ... args ... }
#define NW_CHILD_MAIN(Name)                                                         \
  void Name(const std::vector<std::string>& args);                                  \
  static const ::nw::test::TChildMainRegistration Name##Registration(#Name, &Name); \
  void Name(const std::vector<std::string>& args)

// Runs the named child function; the exit status the child process ends with.
inline int RunChildMain(const std::string& name, const std::vector<std::string>& args) {
  auto found = ChildMains().find(name);
  if (found == ChildMains().end()) return 2;
  try {
    found->second(args);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child %s: %s\n", name.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "child %s: an exception\n", name.c_str());
  }
  return 1;
}

// Sleeps for the given number of microseconds.
inline void SleepMicros(long micros) {
  std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

// One child process; owns it until Wait has collected it. REQUIRES: Wait is called before
// the object goes.
class TChildProcess {
 public:
  // Starts the child running the function registered as `name` with `args`.
  TChildProcess(const std::string& name, const std::vector<std::string>& args);
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Whether the child has not ended yet.
  bool Running();
  // Ends the child at once, wherever it is.
  void Kill();
  // Waits for the child's end: its exit status, or kKilled when Kill ended it.
  int Wait();
  static constexpr int kKilled = -1;

 private:
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = -1;
  int status_ = -1;  // the status Running collected, when it saw the child end
#endif
};

#ifdef _WIN32
namespace detail {
// Arguments travel in one environment variable, separated by this character.
constexpr char kArgSeparator = '\x1f';
// The exit code Kill gives the child.
constexpr UINT kKillExitCode = 0xDEAD;
}  // namespace detail

inline TChildProcess::TChildProcess(const std::string& name, const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& arg : args) joined += arg + detail::kArgSeparator;
  SetEnvironmentVariableA("NW_CHILD_MAIN", name.c_str());
  SetEnvironmentVariableA("NW_CHILD_ARGS", joined.c_str());
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(exe) +
                         L"\" --gtest_filter=ChildProcess.DISABLED_Main"
                         L" --gtest_also_run_disabled_tests";
  // The child writes to the parent's standard output and error, so its messages are seen.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  BOOL started = CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                nullptr, nullptr, &startup, &info);
  SetEnvironmentVariableA("NW_CHILD_MAIN", nullptr);
  SetEnvironmentVariableA("NW_CHILD_ARGS", nullptr);
  if (!started) throw std::runtime_error("cannot start the child process");
  CloseHandle(info.hThread);
  process_ = info.hProcess;
}

inline bool TChildProcess::Running() { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

inline void TChildProcess::Kill() { TerminateProcess(process_, detail::kKillExitCode); }

inline int TChildProcess::Wait() {
  WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  return code == detail::kKillExitCode ? kKilled : int(code);
}

// The entry of a child process: runs the function the parent named, then ends the
// process without running the remaining tests. Disabled, so an ordinary run skips it.
TEST(ChildProcess, DISABLED_Main) {
  const char* name = std::getenv("NW_CHILD_MAIN");
  if (name == nullptr) return;
  std::vector<std::string> args;
  std::string joined = std::getenv("NW_CHILD_ARGS") ? std::getenv("NW_CHILD_ARGS") : "";
  for (size_t start = 0, end;
       (end = joined.find(detail::kArgSeparator, start)) != std::string::npos; start = end + 1)
    args.push_back(joined.substr(start, end - start));
  std::_Exit(RunChildMain(name, args));
}
#else
inline TChildProcess::TChildProcess(const std::string& name, const std::vector<std::string>& args) {
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork the child process");
  if (pid_ == 0) ::_exit(RunChildMain(name, args));
}

inline bool TChildProcess::Running() {
  if (status_ != -1) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = status;
  return false;
}

inline void TChildProcess::Kill() {
  if (status_ == -1) ::kill(pid_, SIGKILL);
}

inline int TChildProcess::Wait() {
  int status = status_;
  if (status == -1) ::waitpid(pid_, &status, 0);
  if (WIFSIGNALED(status)) return kKilled;
  return WIFEXITED(status) ? WEXITSTATUS(status) : status;
}
#endif

}  // namespace nw::test
