// One run of the program on a machine: a named mutex in the global
// namespace says that one runs, a small shared page beside it says which.
#include <windows.h>

#include <cstring>
#include <memory>

#include "platform/win32/platform_win32.h"
#include "platform/win32/text.h"

namespace ferrule::win32 {

namespace {

const wchar_t kRunMutex[] = L"Global\\Ferrule.OneRun";
const wchar_t kRunHolder[] = L"Global\\Ferrule.OneRun.Holder";
constexpr DWORD kHolderBytes = 1024;

class Win32RunClaim final : public RunClaim {
 public:
  Win32RunClaim(OwnedHandle mutex, OwnedHandle page) : mutex_(std::move(mutex)), page_(std::move(page)) {}
  ~Win32RunClaim() override { ReleaseMutex(mutex_.get()); }

 private:
  OwnedHandle mutex_;
  OwnedHandle page_;  // open as long as the claim: the holder's text lives with it
};

std::string ReadHolder() {
  OwnedHandle page(OpenFileMappingW(FILE_MAP_READ, FALSE, kRunHolder));
  if (!page) return "another Ferrule";
  const void* view = MapViewOfFile(page.get(), FILE_MAP_READ, 0, 0, kHolderBytes);
  if (!view) return "another Ferrule";
  const char* text = static_cast<const char*>(view);
  std::string holder(text, strnlen(text, kHolderBytes));
  UnmapViewOfFile(view);
  return holder.empty() ? "another Ferrule" : holder;
}

OwnedHandle WriteHolder(const std::string& who) {
  OwnedHandle page(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kHolderBytes, kRunHolder));
  if (!page) return page;
  if (void* view = MapViewOfFile(page.get(), FILE_MAP_WRITE, 0, 0, kHolderBytes)) {
    const std::string text = who + " (process " + std::to_string(GetCurrentProcessId()) + ")";
    std::memcpy(view, text.data(), std::min<std::size_t>(text.size(), kHolderBytes - 1));
    UnmapViewOfFile(view);
  }
  return page;
}

}  // namespace

std::unique_ptr<RunClaim> Win32System::ClaimOnlyRun(const std::string& who, std::string* holder) {
  OwnedHandle mutex(CreateMutexW(nullptr, FALSE, kRunMutex));
  if (!mutex) {
    // Not even opened (access denied to a mutex of another account's run):
    // one runs all the same.
    if (holder) *holder = "another Ferrule";
    return nullptr;
  }
  const DWORD waited = WaitForSingleObject(mutex.get(), 0);
  // A run that died without letting go leaves the mutex abandoned: ours now.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    if (holder) *holder = ReadHolder();
    return nullptr;
  }
  OwnedHandle page = WriteHolder(who);
  return std::make_unique<Win32RunClaim>(std::move(mutex), std::move(page));
}

void Win32System::ShowRunningWindow() {
  HWND window = FindWindowW(kMainWindowClass, nullptr);
  if (!window) return;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

}  // namespace ferrule::win32
