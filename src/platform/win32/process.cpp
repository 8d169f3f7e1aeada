// A program started through the shell, and one whose output we read.
#include "platform/win32/platform_win32.h"  // first: it tames <windows.h>

#include "platform/win32/jobs.h"

namespace ferrule::win32 {

namespace {

// What one read takes at most. The window shows each read's lines in one
// insertion before it looks at its queue again, and Wine's log control takes
// some 3 ms per KB inserted: the pipe's full 64 KB held the window for 0.2 to
// 1 s when a tool wrote much. With 8 KB the rest waits in the pipe for the
// next read, which comes at once; the window answers within 100 ms, and the
// log even takes more lines a second.
constexpr DWORD kReadBytes = 8192;

}  // namespace

// ---------------------------------------------------------------- Process

bool Win32Process::HasEnded() {
  DWORD code = 0;
  if (!GetExitCodeProcess(process_.get(), &code)) return false;
  if (code != STILL_ACTIVE) return true;
  // A program may really return 259; its handle is signalled all the same.
  return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
}

void Win32Process::End() { EndProgram(job_.get(), process_.get()); }

// -------------------------------------------------------- CapturedProcess

Win32CapturedProcess::Win32CapturedProcess(OwnedHandle process, OwnedHandle job, OwnedHandle readEnd)
    : process_(std::move(process)),
      job_(std::move(job)),
      pipe_(std::move(readEnd)),
      readDone_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      buffer_(kReadBytes) {}

Win32CapturedProcess::~Win32CapturedProcess() {
  // The system writes into the buffer until the read has stopped.
  std::string ignored;
  CancelRead(ignored);
}

bool Win32CapturedProcess::StartRead() {
  if (!readDone_) return false;
  overlapped_ = OVERLAPPED{};
  overlapped_.hEvent = readDone_.get();
  // Done at once or under way: either way its result comes through the
  // overlapped record. Anything else (a broken pipe) means every writer has
  // closed its end and nothing is left.
  reading_ = ::ReadFile(pipe_.get(), buffer_.data(), kReadBytes, nullptr, &overlapped_) ||
             GetLastError() == ERROR_IO_PENDING;
  return reading_;
}

void Win32CapturedProcess::CancelRead(std::string& out) {
  if (!reading_) return;
  CancelIoEx(pipe_.get(), &overlapped_);
  DWORD got = 0;
  if (GetOverlappedResult(pipe_.get(), &overlapped_, &got, TRUE)) out.append(buffer_.data(), got);
  reading_ = false;
}

ReadResult Win32CapturedProcess::Read(std::string& out, int timeoutMs) {
  if (finished_) return ReadResult::Finished;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (!reading_ && !StartRead()) break;
    // Ask whether the program has ended before looking at the read: what
    // it wrote before it ended has reached the read by then.
    const bool ended = WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
    DWORD got = 0;
    if (GetOverlappedResult(pipe_.get(), &overlapped_, &got, FALSE)) {
      reading_ = false;
      if (got == 0) continue;  // a write of nothing
      out.append(buffer_.data(), got);
      return ReadResult::Data;
    }
    if (GetLastError() != ERROR_IO_INCOMPLETE) {
      reading_ = false;  // every writer has closed its end and the pipe is drained
      break;
    }
    if (ended) {
      // The program has ended and its output is drained. A program it
      // started may have inherited the pipe and keep it open for ever; it is
      // not ours to wait for. What came in the last instant still counts.
      const size_t before = out.size();
      CancelRead(out);
      if (out.size() > before) return ReadResult::Data;
      break;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return ReadResult::Quiet;
    // Wakes for output and for the program's end alike.
    const HANDLE events[] = {readDone_.get(), process_.get()};
    WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(deadline - now));
  }
  finished_ = true;
  return ReadResult::Finished;
}

void Win32CapturedProcess::End() { EndProgram(job_.get(), process_.get()); }

}  // namespace ferrule::win32
