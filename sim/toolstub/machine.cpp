/*
 * Wraps the Win32 calls the played tools need, taking and returning UTF-8 and converting to UTF-16
 * at the calls. It covers environment, services, files, folder trees, drive letters and console
 * output, and failures come back as return values. File and console writes share WriteAll. Tree
 * work recurses and builds on the small existence and attribute helpers. DefineCdDrive and
 * RemoveDrive fill the same request structure and send it to Wine's mount manager, then ask the
 * system whether the drive really came or went.
 */
#include "machine.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <random>
#include <vector>

#include "text.h"

namespace sim {

std::optional<std::string> Env(const char* name) {
  std::wstring wname = Wide(name);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  // Only ERROR_ENVVAR_NOT_FOUND means unset; another zero result counts as a variable that is set
  // but empty.
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // The first call counts the terminating null and the second does not: for "abc" they return 4
  // and 3, so the resize cuts the null off.
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  return Utf8(value);
}

std::string ComputerName() {
  // Wine takes the name from the host name, which may be longer than the
  // 15 characters Windows allows.
  wchar_t name[256];
  DWORD n = 256;
  if (GetComputerNameW(name, &n) && n > 0) return Utf8(std::wstring_view(name, n));
  return Env("COMPUTERNAME").value_or("LOCALHOST");
}

std::string WindowsLogin() {
  std::string domain = Env("USERDOMAIN").value_or("");
  // An empty USERDOMAIN is treated like a missing one, and the machine's name takes its place, as
  // for a local account.
  if (domain.empty()) domain = ComputerName();
  std::string user = Env("USERNAME").value_or("");
  if (user.empty()) {
    wchar_t name[256];
    DWORD n = 256;
    // GetUserNameW includes the terminating null in its count, which GetComputerNameW does not,
    // hence n - 1.
    if (GetUserNameW(name, &n) && n > 0) user = Utf8(std::wstring_view(name, n - 1));
  }
  return Upper(domain + "\\" + user);
}

std::string CurrentFolder() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(n, L'\0');
  n = GetCurrentDirectoryW(n, folder.data());
  folder.resize(n);
  return Utf8(folder);
}

// False covers a missing service and a refused query as well as states such as START_PENDING; only
// SERVICE_RUNNING counts.
bool IsServiceRunning(const std::string& serviceName) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  bool running = false;
  std::wstring name = Wide(serviceName);
  if (SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS status{};
    running = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return running;
}

std::optional<std::string> ReadBytes(const std::string& path) {
  // Sharing read, write and delete lets the open succeed while another process holds the file open
  // for one of these.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

namespace {

// WriteFile may take less than asked, so the loop goes on from what was written. Pieces stay
// within 1 MiB to fit a DWORD, and a write of zero bytes fails rather than repeating forever.
// Empty input succeeds without a call.
bool WriteAll(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(file, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  std::wstring target = Wide(path);
  // The temporary file sits beside the target, so the move stays on one volume and is a rename.
  // The process id keeps two processes apart: process 1234 writes "iis.txt.tmp1234".
  std::wstring temp = target + L".tmp" + std::to_wstring(GetCurrentProcessId());
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The data is flushed before the move, so that the target's name does not come to stand for
  // content not yet on disk.
  bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
  // The handle shares nothing, so the file could not be moved or deleted while it is open.
  CloseHandle(file);
  if (ok) ok = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  // The target keeps its former content when a step before the move fails; only the temporary file
  // has to go.
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
  // With append access alone, each write lands at the current end of the file, even if another
  // process has added to it since the open. OPEN_ALWAYS creates a missing file.
  HANDLE file = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(file, bytes);
  CloseHandle(file);
  return ok;
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test a
  // missing path would pass for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FullPath(const std::string& path) {
  std::wstring wpath = Wide(path);
  DWORD n = GetFullPathNameW(wpath.c_str(), 0, nullptr, nullptr);
  // The path need not exist to be resolved; if it cannot be resolved, it comes back unchanged.
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wpath.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return Utf8(full);
}

bool CreateFolders(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (FolderExists(folder)) return true;
  size_t slash = folder.find_last_of("\\/");
  // Parents are made first, and slash > 2 stops the recursion at the drive root. "C:\a\b" has its
  // last slash at 4 and recurses to "C:\a", whose slash at 2 ends it.
  if (slash != std::string::npos && slash > 2 && !CreateFolders(folder.substr(0, slash))) return false;
  // The second look accepts a folder that another process created between the check above and this
  // call.
  return CreateDirectoryW(Wide(folder).c_str(), nullptr) || FolderExists(folder);
}

namespace {

// The entries of a folder, without "." and "..".
std::vector<WIN32_FIND_DATAW> FolderEntries(const std::string& folder) {
  // The list is complete and the search handle closed before a caller acts on it, so DeleteTree
  // does not change a folder during its enumeration or hold it open while removing it.
  std::vector<WIN32_FIND_DATAW> entries;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Wide(folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0) entries.push_back(data);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return entries;
}

void ClearReadOnly(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

}  // namespace

bool DeleteTree(const std::string& path) {
  std::wstring wpath = Wide(path);
  DWORD attributes = GetFileAttributesW(wpath.c_str());
  // Nothing to delete counts as success, so callers need not check first.
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // Windows refuses to delete a read-only file, so the attribute goes first.
  ClearReadOnly(wpath);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(wpath.c_str()) != FALSE;
  // The children's results can be ignored: a child that stays leaves the folder non-empty, and
  // RemoveDirectoryW then fails and reports it.
  for (const WIN32_FIND_DATAW& entry : FolderEntries(path)) DeleteTree(path + "\\" + Utf8(entry.cFileName));
  return RemoveDirectoryW(wpath.c_str()) != FALSE;
}

// The source keeps its last name below the destination: "C:\a\b" into "D:\x" becomes "D:\x\b". The
// copy stops at the first failure, leaves what was already copied, and sets failed to the target
// for a folder but to the source for a file.
bool CopyInto(const std::string& source, const std::string& destination, std::string& failed) {
  std::string from = source;
  while (from.size() > 3 && from.back() == '\\') from.pop_back();
  // For a name without a backslash, npos + 1 wraps to 0 and the whole string is taken.
  std::string name = from.substr(from.find_last_of("\\") + 1);
  std::string to = destination;
  while (!to.empty() && to.back() == '\\') to.pop_back();
  to += "\\" + name;
  if (FolderExists(from)) {
    if (!CreateFolders(to)) {
      failed = to;
      return false;
    }
    // The new folder is passed as the destination, as each level appends its own entry's name.
    for (const WIN32_FIND_DATAW& entry : FolderEntries(from))
      if (!CopyInto(from + "\\" + Utf8(entry.cFileName), to, failed)) return false;
    return true;
  }
  std::wstring target = Wide(to);
  // CopyFileW cannot overwrite a read-only file, and it copies attributes too, so an earlier copy
  // of a read-only file would block this one.
  ClearReadOnly(target);
  if (!CopyFileW(Wide(from).c_str(), target.c_str(), FALSE)) {
    failed = from;
    return false;
  }
  return true;
}

std::string SimFolder() { return "C:\\ferrule-sim"; }

std::string UnixPath(const std::string& windowsPath) {
  // Wine exports this from kernel32; Windows does not have it.
  using UnixFileName = char*(CDECL*)(const wchar_t*);
  auto convert = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return "";
  char* unixPath = convert(Wide(windowsPath).c_str());
  if (!unixPath) return "";
  std::string result = unixPath;
  // Wine allocates the string on the process heap, so it is released there, after result has taken
  // its copy.
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

namespace {

// The request with which Wine's mount manager defines a drive letter for a
// Unix folder (or, with the type DRIVE_NO_ROOT_DIR, takes it away); Wine's
// own configuration program defines its drives this way. The strings follow
// the fixed part, their places given as offsets from its start.
struct WineUnixDrive {
  ULONG size;
  ULONG type;
  ULONG fsType;
  DWORD serial;
  ULONGLONG unixDevice;
  WCHAR letter;
  USHORT mountPointOffset;
  USHORT deviceOffset;
  USHORT labelOffset;
};
constexpr DWORD kWineDefineUnixDrive =
    CTL_CODE(0x6D /* the mount manager's device type */, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr ULONG kWineIso9660 = 1;

bool SendDriveRequest(const std::string& request) {
  HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(manager, kWineDefineUnixDrive, const_cast<char*>(request.data()),
                            static_cast<DWORD>(request.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(manager);
  return ok != FALSE;
}

std::wstring DriveRoot(char letter) { return std::wstring{static_cast<wchar_t>(letter), L':', L'\\'}; }

}  // namespace

bool DefineCdDrive(char letter, const std::string& folder, std::string& reason) {
  std::string unixFolder = UnixPath(folder);
  if (unixFolder.empty()) {
    reason = "no Unix path for " + folder + " (not running under Wine?)";
    return false;
  }
  WineUnixDrive drive{};
  drive.type = DRIVE_CDROM;
  drive.fsType = kWineIso9660;
  drive.letter = static_cast<WCHAR>(Lower(std::string(1, letter))[0]);
  // The mount point is the first string after the fixed part, so its offset is the size of that
  // part.
  drive.mountPointOffset = sizeof drive;
  // Room for the fixed part comes first because its size field covers the strings and is known
  // only after they are appended. With a fixed part of 32 bytes, "/tmp/cd" and its null make 40.
  // The finished structure is then copied over the zeros.
  std::string request(sizeof drive, '\0');
  request += unixFolder;
  request += '\0';
  drive.size = static_cast<ULONG>(request.size());
  std::copy_n(reinterpret_cast<const char*>(&drive), sizeof drive, request.begin());
  if (!SendDriveRequest(request)) {
    reason = "Wine's mount manager refused drive " + std::string(1, letter) + ": (error " +
             std::to_string(GetLastError()) + ")";
    return false;
  }
  // An accepted request is not enough; the letter must also resolve before callers may use the
  // drive.
  if (GetDriveTypeW(DriveRoot(letter).c_str()) == DRIVE_NO_ROOT_DIR) {
    reason = "drive " + std::string(1, letter) + ": did not appear";
    return false;
  }
  return true;
}

bool RemoveDrive(char letter) {
  WineUnixDrive drive{};
  // Removal needs no strings, so the request is the fixed part alone.
  drive.size = sizeof drive;
  drive.type = DRIVE_NO_ROOT_DIR;
  drive.letter = static_cast<WCHAR>(Lower(std::string(1, letter))[0]);
  std::string request(reinterpret_cast<const char*>(&drive), sizeof drive);
  return SendDriveRequest(request) && GetDriveTypeW(DriveRoot(letter).c_str()) == DRIVE_NO_ROOT_DIR;
}

char FreeDriveLetter(char after) {
  DWORD used = GetLogicalDrives();
  // The search starts behind the given letter but never before D: 0 gives D, 'E' gives F, and 'Z'
  // ends it at once with 0.
  for (char letter = std::max('D', static_cast<char>(after + 1)); letter <= 'Z'; ++letter) {
    // Bit 0 stands for A, so D is bit 3. A letter must also pass the two tests below, which catch
    // names missing from this mask.
    if (used & (1u << (letter - 'A'))) continue;
    if (GetDriveTypeW(DriveRoot(letter).c_str()) != DRIVE_NO_ROOT_DIR) continue;
    // A name the system still resolves is taken, whether or not it leads anywhere.
    wchar_t target[MAX_PATH];
    const std::wstring device{static_cast<wchar_t>(letter), L':'};
    if (QueryDosDeviceW(device.c_str(), target, MAX_PATH) != 0) continue;
    return letter;
  }
  return 0;
}

unsigned long long RandomBits() {
  std::random_device device;
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  // Two draws fill the upper and lower 32 bits. The counter is mixed in so that the result does
  // not rest on the device alone; the unsigned product simply wraps.
  unsigned long long bits = (static_cast<unsigned long long>(device()) << 32) ^ device();
  return bits ^ static_cast<unsigned long long>(counter.QuadPart) * 0x9E3779B97F4A7C15ull;
}

unsigned ConsoleInputCodePage() {
  // GetConsoleCP returns 0 in a process without a console, for instance a detached one; the
  // system's OEM code page then stands in.
  const UINT cp = GetConsoleCP();
  return cp != 0 ? cp : GetOEMCP();
}

unsigned ConsoleOutputCodePage() {
  const UINT cp = GetConsoleOutputCP();
  return cp != 0 ? cp : GetOEMCP();
}

bool IsKnownCodePage(unsigned codePage) { return IsValidCodePage(codePage) != FALSE; }

std::string EncodeText(std::string_view utf8, unsigned codePage) {
  if (codePage == CP_UTF8) return std::string(utf8);
  std::wstring w = Wide(utf8);
  // WideCharToMultiByte treats a length of 0 as an error, so empty text returns before it.
  if (w.empty()) return {};
  // The first call only measures and the second fills the buffer. Text that cannot be converted at
  // all gives an empty string.
  int n = WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string ConsoleText(std::string_view utf8) { return EncodeText(utf8, ConsoleOutputCodePage()); }

void WriteStdout(const std::string& bytes) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // The handle is null when the process has no standard output, and the text is then dropped
  // without an error.
  if (out && out != INVALID_HANDLE_VALUE) WriteAll(out, bytes);
}

void WriteStderr(const std::string& bytes) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err && err != INVALID_HANDLE_VALUE) WriteAll(err, bytes);
}

std::string FindFileBelow(const std::string& folder, const std::string& name) {
  std::string top = folder;
  while (top.size() > 3 && top.back() == '\\') top.pop_back();
  // A file directly in the folder wins over one deeper down. Below that the search goes depth
  // first, in the order the system lists the subfolders, and stops at the first hit.
  if (FileExists(top + "\\" + name)) return top + "\\" + name;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Wide(top + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return "";
  std::string found;
  do {
    const std::string entry = Utf8(data.cFileName);
    if (entry != "." && entry != ".." && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      found = FindFileBelow(top + "\\" + entry, name);
  } while (found.empty() && FindNextFileW(find, &data));
  FindClose(find);
  return found;
}

}  // namespace sim
