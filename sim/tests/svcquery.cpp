// Asks the service control manager about a service the way the program does
// (ControlService with SERVICE_CONTROL_INTERROGATE into a zeroed record) and
// prints the state the record then holds and the call's error:
//   svcquery NAME  ->  "RUNNING 0", "STOPPED 1062", "NONE 1060", ...

#include <windows.h>

#include <cstdio>

namespace {

const char* StateName(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return "STOPPED";
    case SERVICE_START_PENDING: return "START_PENDING";
    case SERVICE_STOP_PENDING: return "STOP_PENDING";
    case SERVICE_RUNNING: return "RUNNING";
    case SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
    case SERVICE_PAUSED: return "PAUSED";
    default: return "NONE";
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: svcquery NAME\n", stderr);
    return 2;
  }
  SERVICE_STATUS status{};
  DWORD error = 0;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  SC_HANDLE service = manager ? OpenServiceW(manager, argv[1], SERVICE_ALL_ACCESS) : nullptr;
  if (!service || !ControlService(service, SERVICE_CONTROL_INTERROGATE, &status)) error = GetLastError();
  if (service) CloseServiceHandle(service);
  if (manager) CloseServiceHandle(manager);
  std::printf("%s %lu\n", StateName(status.dwCurrentState), static_cast<unsigned long>(error));
  return 0;
}
