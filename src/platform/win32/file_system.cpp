#include <windows.h>

#include <algorithm>

#include "platform/win32/handles.h"
#include "platform/win32/libraries.h"
#include "platform/win32/long_path.h"
#include "platform/win32/platform_win32.h"
#include "platform/win32/text.h"

namespace ferrule::win32 {

namespace {

// Every path goes to Windows in the form that works at any length.
std::wstring ApiPath(const std::string& path) { return FileApiPath(Wide(path)); }

DWORD Attributes(const std::string& path) { return GetFileAttributesW(ApiPath(path).c_str()); }

bool WriteAll(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, part, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

class Win32AppendFile final : public AppendFile {
 public:
  explicit Win32AppendFile(OwnedFile file) : file_(std::move(file)) {}
  bool Append(const std::string& bytes) override { return WriteAll(file_.get(), bytes); }

 private:
  OwnedFile file_;
};

}  // namespace

std::vector<DirEntry> Win32FileSystem::ListFolder(const std::string& folder, const std::string& pattern) {
  std::vector<DirEntry> entries;
  std::wstring query = Wide(folder);
  if (!query.empty() && query.back() != L'\\' && query.back() != L'/') query += L'\\';
  query += Wide(pattern);
  query = FileApiPath(query);
  // Media indexes list tens of thousands of files: skip the short 8.3 names
  // nobody reads and fetch in large batches.
  WIN32_FIND_DATAW found;
  OwnedFind find(FindFirstFileExW(query.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return entries;
  do {
    std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    entries.push_back(DirEntry{Utf8(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                               (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (FindNextFileW(find.get(), &found));
  return entries;
}

bool Win32FileSystem::FileExists(const std::string& path) {
  DWORD attr = Attributes(path);
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32FileSystem::FolderExists(const std::string& path) {
  DWORD attr = Attributes(path);
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::uint64_t> Win32FileSystem::FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(ApiPath(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool Win32FileSystem::CanOpenForReading(const std::string& path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, which is
  // what callers want; sharing only reading fails while a writer holds it.
  OwnedFile file(CreateFileW(ApiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(file);
}

std::optional<std::string> Win32FileSystem::ReadFile(const std::string& path) {
  OwnedFile file(CreateFileW(ApiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  LARGE_INTEGER size;
  if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) bytes.reserve(static_cast<size_t>(size.QuadPart));
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), chunk, sizeof(chunk), &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  return bytes;
}

bool Win32FileSystem::WriteFile(const std::string& path, const std::string& bytes) {
  OwnedFile file(CreateFileW(ApiPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (!file) return false;
  return WriteAll(file.get(), bytes);
}

bool Win32FileSystem::DeleteFile(const std::string& path) { return ::DeleteFileW(ApiPath(path).c_str()) != FALSE; }

std::unique_ptr<AppendFile> Win32FileSystem::OpenForAppend(const std::string& path) {
  // Append-only access writes at the end whatever else has grown the file;
  // write-through puts each line on the disk before the call returns. Others
  // may read it, but no one deletes it while it is being written.
  OwnedFile file(CreateFileW(ApiPath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!file) return nullptr;
  return std::make_unique<Win32AppendFile>(std::move(file));
}

bool Win32FileSystem::CopyFile(const std::string& from, const std::string& to, bool overwrite) {
  return ::CopyFileW(ApiPath(from).c_str(), ApiPath(to).c_str(), overwrite ? FALSE : TRUE) != FALSE;
}

bool Win32FileSystem::MoveFile(const std::string& from, const std::string& to) {
  return ::MoveFileW(ApiPath(from).c_str(), ApiPath(to).c_str()) != FALSE;
}

bool Win32FileSystem::ClearReadOnly(const std::string& path) {
  return ::SetFileAttributesW(ApiPath(path).c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
}

bool Win32FileSystem::CreateFolder(const std::string& path) {
  return CreateDirectoryW(ApiPath(path).c_str(), nullptr) != FALSE;
}

bool Win32FileSystem::RemoveFolder(const std::string& path) {
  const std::wstring wide = ApiPath(path);
  const DWORD attr = GetFileAttributesW(wide.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(wide.c_str(), attr & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  // A directory symbolic link or junction goes as a link: its target stays.
  return RemoveDirectoryW(wide.c_str()) != FALSE;
}

std::string Win32FileSystem::VersionResource(const std::string& path) {
  // version.dll is taken at run time so that the executable imports only
  // what every Windows loads anyway.
  using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  OwnedLibrary version(LoadSystemLibrary(L"version.dll"));
  if (!version) return {};
  auto getSize =
      reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(version.get(), "GetFileVersionInfoSizeW")));
  auto getInfo = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(version.get(), "GetFileVersionInfoW")));
  std::string block;
  if (getSize && getInfo) {
    std::wstring wpath = ApiPath(path);
    DWORD handle = 0;
    DWORD size = getSize(wpath.c_str(), &handle);
    if (size > 0) {
      block.assign(size, '\0');
      if (!getInfo(wpath.c_str(), 0, size, block.data())) block.clear();
    }
  }
  return block;
}

}  // namespace ferrule::win32
