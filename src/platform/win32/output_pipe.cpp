#include "platform/win32/output_pipe.h"

#include <atomic>
#include <string>

namespace ferrule::win32 {

namespace {

constexpr DWORD kPipeBufferBytes = 65536;

// CreatePipe gives no overlapped ends; a named pipe does. The name only has
// to be new: one instance, taken by our own write end at once.
std::wstring NewPipeName() {
  static std::atomic<unsigned> counter{0};
  return L"\\\\.\\pipe\\ferrule-output-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter) + L"-" + std::to_wstring(GetTickCount64());
}

// Connecting the server end only confirms that our write end is there.
bool Connected(HANDLE readEnd) {
  OVERLAPPED overlapped{};
  OwnedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) return false;
  overlapped.hEvent = done.get();
  if (ConnectNamedPipe(readEnd, &overlapped)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_PIPE_CONNECTED) return true;
  if (error == ERROR_IO_PENDING) {
    CancelIoEx(readEnd, &overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(readEnd, &overlapped, &ignored, TRUE);
  }
  return false;
}

}  // namespace

std::optional<OutputPipe> CreateOutputPipe() {
  const std::wstring name = NewPipeName();
  HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                   kPipeBufferBytes, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return std::nullopt;
  OutputPipe pipe;
  pipe.readEnd.Reset(server);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE client = CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (client == INVALID_HANDLE_VALUE) return std::nullopt;
  pipe.writeEnd.Reset(client);
  if (!Connected(pipe.readEnd.get())) return std::nullopt;
  return pipe;
}

}  // namespace ferrule::win32
