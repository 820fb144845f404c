// The handler of settings failures that cannot be thrown (a guard's destructor, a guard
// that keeps the defaults): one process-wide handler, standard error by default.
#include <cstdio>
#include <mutex>

#include "nw/NwSettings.h"

namespace nw {

namespace {

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

TSettingsFailureHandler& Handler() {
  static TSettingsFailureHandler handler;
  return handler;
}

}  // namespace

void SetSettingsFailureHandler(TSettingsFailureHandler AHandler) {
  std::lock_guard lock(HandlerMutex());
  Handler() = std::move(AHandler);
}

void ReportSettingsFailure(const std::string& AMessage) noexcept {
  TSettingsFailureHandler handler;
  try {
    std::lock_guard lock(HandlerMutex());
    handler = Handler();
  } catch (...) {
  }
  if (handler) {
    try {
      handler(AMessage);
      return;
    } catch (...) {
      // A handler that throws has failed to report: the line goes to standard error.
    }
  }
  std::fprintf(stderr, "%s\n", AMessage.c_str());
  std::fflush(stderr);
}

}  // namespace nw
