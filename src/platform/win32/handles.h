// Owners of what the system hands out and wants back: each closes its handle
// when it goes, also on every early return, with the closer the system names
// for that kind.
#pragma once

#include <windows.h>

namespace ferrule::win32 {

template <typename Kind>
class Owned {
 public:
  using Handle = typename Kind::Handle;

  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  ~Owned() { Reset(); }
  Owned(Owned&& other) noexcept : handle_(other.Release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Kind::None(); }

  // Closes what is held and takes the new handle.
  void Reset(Handle handle = Kind::None()) {
    if (handle_ != Kind::None()) Kind::Close(handle_);
    handle_ = handle;
  }
  // Hands the handle over; the owner holds nothing afterwards.
  Handle Release() {
    Handle handle = handle_;
    handle_ = Kind::None();
    return handle;
  }
  // Where a call that hands out a handle through a pointer puts it.
  Handle* Receive() {
    Reset();
    return &handle_;
  }

 private:
  Handle handle_ = Kind::None();
};

// A kernel object (process, thread, job, pipe, event): null when none.
struct KernelObject {
  using Handle = HANDLE;
  static HANDLE None() { return nullptr; }
  static void Close(HANDLE h) { CloseHandle(h); }
};

// What CreateFile opens: INVALID_HANDLE_VALUE when none.
struct OpenFile {
  using Handle = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};

// A search of FindFirstFile.
struct FileSearch {
  using Handle = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { FindClose(h); }
};

struct RegistryKey {
  using Handle = HKEY;
  static HKEY None() { return nullptr; }
  static void Close(HKEY h) { RegCloseKey(h); }
};

// The service control manager or one service.
struct ServiceObject {
  using Handle = SC_HANDLE;
  static SC_HANDLE None() { return nullptr; }
  static void Close(SC_HANDLE h) { CloseServiceHandle(h); }
};

struct LoadedLibrary {
  using Handle = HMODULE;
  static HMODULE None() { return nullptr; }
  static void Close(HMODULE h) { FreeLibrary(h); }
};

struct Font {
  using Handle = HFONT;
  static HFONT None() { return nullptr; }
  static void Close(HFONT h) { DeleteObject(h); }
};

using OwnedHandle = Owned<KernelObject>;
using OwnedFile = Owned<OpenFile>;
using OwnedFind = Owned<FileSearch>;
using OwnedKey = Owned<RegistryKey>;
using OwnedService = Owned<ServiceObject>;
using OwnedLibrary = Owned<LoadedLibrary>;
using OwnedFont = Owned<Font>;

}  // namespace ferrule::win32
