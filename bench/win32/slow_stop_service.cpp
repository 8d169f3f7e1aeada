// A Windows service for the service wait benchmark: it runs until asked to
// stop, then reports "stop pending" for a while before it stops, as a server
// that closes its sessions does.
//
//   "slow_stop_service.exe" STOP_MS      (as the service's program)
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

SERVICE_STATUS_HANDLE handle = nullptr;
SERVICE_STATUS status{};
HANDLE stopAsked = nullptr;
DWORD stopMs = 3000;

void Report(DWORD state) {
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwWin32ExitCode = NO_ERROR;
  status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : stopMs + 1000;
  status.dwCheckPoint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : status.dwCheckPoint + 1;
  SetServiceStatus(handle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      Report(SERVICE_STOP_PENDING);
      SetEvent(stopAsked);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      SetServiceStatus(handle, &status);
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
  handle = RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", Control, nullptr);
  if (!handle) return;
  stopAsked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_RUNNING);
  WaitForSingleObject(stopAsked, INFINITE);
  // Stop pending for stopMs, telling the manager it goes on.
  const ULONGLONG until = GetTickCount64() + stopMs;
  for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
    Sleep(static_cast<DWORD>(until - now < 500 ? until - now : 500));
    Report(SERVICE_STOP_PENDING);
  }
  Report(SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) stopMs = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(L""), ServiceMain}, {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherW(table)) return 0;
  std::fputs("slow_stop_service runs as a Windows service only.\n", stderr);
  return 1;
}
