#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/win32/handles.h"
#include "platform/win32/platform_win32.h"
#include "platform/win32/text.h"

namespace ferrule::win32 {

namespace {

// The manager and the service, both closed again when the call is done,
// also when it fails.
struct OpenedService {
  OpenedService(const std::string& name, DWORD managerAccess)
      : manager(OpenSCManagerW(nullptr, nullptr, managerAccess)),
        service(manager ? OpenServiceW(manager.get(), Wide(name).c_str(), SERVICE_ALL_ACCESS) : nullptr) {}
  OwnedService manager;
  OwnedService service;
};

// One look at a service's state on a thread of its own. The thread and the
// asker share the answer; whichever lets go last frees it, so that an asker
// that stopped waiting (a manager that never answers) leaves the thread
// nothing dangling to write into.
struct AskedState {
  std::string name;
  std::optional<int> state;
  OwnedHandle answered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

class Win32ServiceQuery final : public ServiceQuery {
 public:
  explicit Win32ServiceQuery(std::shared_ptr<AskedState> asked) : asked_(std::move(asked)) {}
  bool Wait(int timeoutMs) override {
    return WaitForSingleObject(asked_->answered.get(), static_cast<DWORD>(std::max(timeoutMs, 0))) == WAIT_OBJECT_0;
  }
  std::optional<int> State() override { return asked_->state; }

 private:
  std::shared_ptr<AskedState> asked_;
};

DWORD WINAPI AskOnItsThread(void* parameter) {
  const std::unique_ptr<std::shared_ptr<AskedState>> asked(static_cast<std::shared_ptr<AskedState>*>(parameter));
  (*asked)->state = Win32ServiceManager().QueryServiceState((*asked)->name);
  SetEvent((*asked)->answered.get());
  return 0;
}

}  // namespace

std::optional<std::vector<ServiceStatusEntry>> Win32ServiceManager::EnumerateServices() {
  OwnedService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return std::nullopt;
  std::vector<ServiceStatusEntry> services;
  DWORD needed = 0;
  DWORD count = 0;
  DWORD resume = 0;
  // Asked first without a buffer to learn the size; a list that grew
  // meanwhile is fetched on from where the last call stopped.
  EnumServicesStatusW(manager.get(), SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &count, &resume);
  while (needed > 0) {
    std::vector<unsigned char> buffer(needed);
    auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data());
    count = 0;
    BOOL ok = EnumServicesStatusW(manager.get(), SERVICE_WIN32, SERVICE_STATE_ALL, entries, needed, &needed,
                                  &count, &resume);
    for (DWORD i = 0; i < count; ++i) {
      services.push_back(ServiceStatusEntry{Utf8(entries[i].lpServiceName),
                                            static_cast<int>(entries[i].ServiceStatus.dwCurrentState)});
    }
    if (ok || GetLastError() != ERROR_MORE_DATA) break;
  }
  return services;
}

bool Win32ServiceManager::StartService(const std::string& name) {
  OpenedService s(name, SC_MANAGER_ALL_ACCESS);
  return s.service && StartServiceW(s.service.get(), 0, nullptr);
}

bool Win32ServiceManager::StopService(const std::string& name) {
  OpenedService s(name, SC_MANAGER_ALL_ACCESS);
  SERVICE_STATUS status{};
  return s.service && ControlService(s.service.get(), SERVICE_CONTROL_STOP, &status);
}

std::optional<int> Win32ServiceManager::QueryServiceState(const std::string& name) {
  OpenedService s(name, SC_MANAGER_CREATE_SERVICE);
  if (!s.service) return std::nullopt;
  // An interrogation asks the service itself; a stopped one cannot answer,
  // and the call fails with the record still saying SERVICE_STOPPED.
  SERVICE_STATUS status{};
  ControlService(s.service.get(), SERVICE_CONTROL_INTERROGATE, &status);
  if (status.dwCurrentState == 0) {
    // Nothing filled in (a manager that leaves the record alone on
    // failure): the manager's own bookkeeping is the next best answer.
    SERVICE_STATUS known{};
    if (QueryServiceStatus(s.service.get(), &known)) status.dwCurrentState = known.dwCurrentState;
  }
  return static_cast<int>(status.dwCurrentState);
}

std::unique_ptr<ServiceQuery> Win32ServiceManager::AskServiceState(const std::string& name) {
  auto asked = std::make_shared<AskedState>();
  asked->name = name;
  auto* handed = new std::shared_ptr<AskedState>(asked);
  // A small stack: the thread makes three calls to the manager and ends.
  HANDLE thread = asked->answered ? CreateThread(nullptr, 64 * 1024, AskOnItsThread, handed,
                                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                                  : nullptr;
  if (thread) {
    CloseHandle(thread);
  } else {
    // No thread (or no event to tell of the answer): asked here, answered at once.
    delete handed;
    asked->state = QueryServiceState(name);
    if (!asked->answered) asked->answered.Reset(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    else SetEvent(asked->answered.get());
  }
  return std::make_unique<Win32ServiceQuery>(std::move(asked));
}

bool Win32ServiceManager::DeleteService(const std::string& name) {
  OpenedService s(name, SC_MANAGER_ALL_ACCESS);
  return s.service && ::DeleteService(s.service.get());
}

}  // namespace ferrule::win32
