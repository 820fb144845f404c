// Windows implementation of TChangeWatch: a folder change notification (with the file's
// stamp telling whether the file itself changed), or RegNotifyChangeKeyValue on a key.
#include "nw/platform/ChangeWatch.h"

#include "Win32Support.h"
#include "nw/platform/FileUtils.h"

namespace nw {

struct TChangeWatch::Impl {
  // The file watch: the folder notification and the file's stamp when last looked at.
  HANDLE Folder = INVALID_HANDLE_VALUE;
  std::string FileName;
  TFileStamp Stamp;
  // The key watch: the key watched and the event its notification signals.
  HKEY Key = nullptr;
  HANDLE Event = nullptr;

  // Asks for the next change of the key (and every key below it) to signal Event.
  void ArmKey() {
    LONG rc = RegNotifyChangeKeyValue(
        Key, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, Event, TRUE);
    if (rc != ERROR_SUCCESS)
      throw ERegistryException("Cannot watch a registry key: " + detail::Win32ErrorText(DWORD(rc)));
  }
};

TChangeWatch::TChangeWatch(const std::string& fileName) : impl_(std::make_unique<Impl>()) {
  std::string folder = ExtractFilePath(fileName);
  if (folder.empty()) folder = ".";
  impl_->FileName = fileName;
  impl_->Stamp = GetFileStamp(fileName);
  impl_->Folder = FindFirstChangeNotificationW(
      detail::WideFromUtf8(folder).c_str(), FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
  if (impl_->Folder == INVALID_HANDLE_VALUE)
    throw detail::Win32FileError("Cannot watch the folder of", fileName, GetLastError());
}

TChangeWatch::TChangeWatch(TRootKey rootKey, const std::string& keyPath)
    : impl_(std::make_unique<Impl>()) {
  HKEY root =
      reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(int32_t(rootKey))));
  std::string path = keyPath;
  while (!path.empty() && path.front() == '\\') path.erase(0, 1);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  // The key, or while it does not exist the nearest key above it.
  for (;;) {
    LONG rc = RegOpenKeyExW(root, detail::WideFromUtf8(path).c_str(), 0, KEY_NOTIFY, &impl_->Key);
    if (rc == ERROR_SUCCESS) break;
    if (path.empty())
      throw ERegistryException("Cannot watch a registry key: " + detail::Win32ErrorText(DWORD(rc)));
    size_t divider = path.rfind('\\');
    path.erase(divider == std::string::npos ? 0 : divider);
  }
  impl_->Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (impl_->Event == nullptr) {
    RegCloseKey(impl_->Key);
    throw ERegistryException("Cannot watch a registry key: " +
                             detail::Win32ErrorText(GetLastError()));
  }
  try {
    impl_->ArmKey();
  } catch (...) {
    CloseHandle(impl_->Event);
    RegCloseKey(impl_->Key);
    throw;
  }
}

TChangeWatch::~TChangeWatch() {
  if (impl_->Folder != INVALID_HANDLE_VALUE) FindCloseChangeNotification(impl_->Folder);
  if (impl_->Key != nullptr) RegCloseKey(impl_->Key);
  if (impl_->Event != nullptr) CloseHandle(impl_->Event);
}

TWaitHandle TChangeWatch::Handle() const noexcept {
  return impl_->Key != nullptr ? impl_->Event : impl_->Folder;
}

bool TChangeWatch::TakeChanges() {
  if (WaitForSingleObject(Handle(), 0) != WAIT_OBJECT_0) return false;
  if (impl_->Key != nullptr) {
    ResetEvent(impl_->Event);
    impl_->ArmKey();
    return true;
  }
  FindNextChangeNotification(impl_->Folder);
  // The notification covers the whole folder: only a new stamp of the file counts.
  TFileStamp stamp = GetFileStamp(impl_->FileName);
  if (stamp == impl_->Stamp) return false;
  impl_->Stamp = stamp;
  return true;
}

bool TChangeWatch::Wait(int timeoutMs) {
  return WaitForSingleObject(Handle(), timeoutMs < 0 ? INFINITE : DWORD(timeoutMs)) ==
         WAIT_OBJECT_0;
}

}  // namespace nw
