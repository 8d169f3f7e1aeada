#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <knownfolders.h>
#include <bcrypt.h>

#include <cwchar>

#include "platform/win32/libraries.h"
#include "platform/win32/platform_win32.h"
#include "platform/win32/text.h"

namespace ferrule::win32 {

namespace {

// Calls a Win32 function that reports the length it needs (including the
// terminator) when the buffer is too small, until the answer fits.
template <typename Fill>
std::wstring GrowingBuffer(Fill fill, DWORD first = MAX_PATH) {
  std::wstring buf(first, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD n = fill(buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.assign(n + 1, L'\0');
  }
  return {};
}

// The system's text for an error code, in the user's language.
std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n && text ? std::wstring(text, n) : L"";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
    message.pop_back();
  return Utf8(message) + " (" + std::to_string(error) + ")";
}

std::string ToCodePage(const std::wstring& text, UINT codePage) {
  if (text.empty()) return {};
  // Without WC_NO_BEST_FIT_CHARS a character the code page lacks may become
  // a look-alike: a fullwidth apostrophe or quote turns into ' or " and would
  // end the string it was quoted into. With it, it becomes "?". No ANSI code
  // page refuses the flag; a code page that does is converted without it.
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  int n = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    n = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                            nullptr);
  }
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::wstring FromCodePage(const std::string& text, UINT codePage) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::wstring OwnExecutable() {
  // GetModuleFileNameW truncates silently and returns the buffer size then.
  std::wstring buf(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.assign(buf.size() * 2, L'\0');
  }
  return {};
}

}  // namespace

std::string Win32System::GetEnv(const std::string& name) {
  std::wstring wname = Wide(name);
  return Utf8(GrowingBuffer(
      [&](wchar_t* buf, DWORD size) { return GetEnvironmentVariableW(wname.c_str(), buf, size); }, 256));
}

std::optional<std::string> Win32System::ExpandEnvironment(const std::string& text) {
  if (text.empty()) return std::string();
  std::wstring wtext = Wide(text);
  // ExpandEnvironmentStringsW counts the terminator in what it returns.
  std::wstring buf(wtext.size() + 256, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD n = ExpandEnvironmentStringsW(wtext.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    if (n <= buf.size()) {
      buf.resize(n - 1);
      return Utf8(buf);
    }
    buf.assign(n, L'\0');
  }
  return std::nullopt;
}

LocalTime Win32System::Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

std::uint64_t Win32System::TickMs() { return GetTickCount64(); }

void Win32System::Sleep(int ms) { ::Sleep(ms < 0 ? 0 : static_cast<DWORD>(ms)); }

OsVersion Win32System::WindowsVersion() {
  // GetVersionEx lies to programs that do not declare the newest Windows in
  // their manifest; the kernel's own answer does not.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (rtlGetVersion && rtlGetVersion(&info) == 0) {
      return OsVersion{static_cast<int>(info.dwMajorVersion), static_cast<int>(info.dwMinorVersion),
                       static_cast<int>(info.dwBuildNumber)};
    }
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&info)) return {};
#pragma GCC diagnostic pop
  return OsVersion{static_cast<int>(info.dwMajorVersion), static_cast<int>(info.dwMinorVersion),
                   static_cast<int>(info.dwBuildNumber)};
}

bool Win32System::IsAdmin() {
  using CheckTokenMembershipFn = BOOL(WINAPI*)(HANDLE, PSID, PBOOL);
  OwnedLibrary advapi(LoadSystemLibrary(L"advapi32.dll"));
  if (!advapi) return false;
  auto check = reinterpret_cast<CheckTokenMembershipFn>(
      reinterpret_cast<void*>(GetProcAddress(advapi.get(), "CheckTokenMembership")));
  bool admin = false;
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (check && AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                        DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
    BOOL member = FALSE;
    // A null token checks the caller's effective token, so a filtered
    // (not elevated) token counts as not administrator.
    admin = check(nullptr, administrators, &member) && member;
    FreeSid(administrators);
  }
  return admin;
}

RelaunchOutcome Win32System::RelaunchElevated(const std::string& copyPath, const std::string& parameters) {
  std::wstring self = OwnExecutable();
  std::wstring target = self;
  if (!copyPath.empty()) {
    target = Wide(copyPath);
    CopyFileW(self.c_str(), target.c_str(), FALSE);  // an old copy may be in use; start what is there
  }
  std::wstring params = Wide(parameters);
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof(sei);
  sei.fMask = 0;
  sei.hwnd = GetForegroundWindow();
  sei.lpVerb = L"runas";
  sei.lpFile = target.c_str();
  sei.lpParameters = params.empty() ? nullptr : params.c_str();
  sei.lpDirectory = nullptr;
  sei.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&sei)) return {RelaunchOutcome::Started, ""};
  const DWORD error = GetLastError();
  if (error == ERROR_CANCELLED) return {RelaunchOutcome::Declined, ""};
  return {RelaunchOutcome::Failed, ErrorText(error)};
}

std::string Win32System::SystemFolder() {
  return Utf8(GrowingBuffer([](wchar_t* buf, DWORD size) { return GetSystemDirectoryW(buf, size); }));
}

std::string Win32System::ShellFolderPath(ShellFolder folder) {
  // The folder's path as its registry entry names it, of any length: a
  // Desktop redirected to a share (\\server\users\me\Desktop) comes back
  // as that share's path, where going through the shell's item list fails.
  const KNOWNFOLDERID& id = folder == ShellFolder::CommonDesktop ? FOLDERID_PublicDesktop : FOLDERID_Desktop;
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  const std::string text = SUCCEEDED(result) && path ? Utf8(path) : std::string();
  CoTaskMemFree(path);
  return text;
}

std::string Win32System::ExecutablePath() { return Utf8(OwnExecutable()); }

std::vector<std::string> Win32System::Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8(argv[i]));
    LocalFree(argv);
  }
  return arguments;
}

std::string Win32System::CurrentDirectory() {
  return Utf8(GrowingBuffer([](wchar_t* buf, DWORD size) { return GetCurrentDirectoryW(size, buf); }));
}

std::string Win32System::Utf8ToAnsi(const std::string& text) { return ToCodePage(Wide(text), CP_ACP); }

std::string Win32System::AnsiToUtf8(const std::string& text) { return Utf8(FromCodePage(text, CP_ACP)); }

std::string Win32System::OemToUtf8(const std::string& text) { return Utf8(FromCodePage(text, CP_OEMCP)); }

std::string Win32System::LanguageName(std::uint16_t languageId) {
  // version.dll is taken at run time, as for the version resources.
  using VerLanguageNameFn = DWORD(WINAPI*)(DWORD, LPWSTR, DWORD);
  OwnedLibrary version(LoadSystemLibrary(L"version.dll"));
  if (!version) return {};
  auto verLanguageName = reinterpret_cast<VerLanguageNameFn>(
      reinterpret_cast<void*>(GetProcAddress(version.get(), "VerLanguageNameW")));
  wchar_t name[128] = {};
  DWORD n = verLanguageName ? verLanguageName(languageId, name, 128) : 0;
  // What the call returns is not the length on every system; the
  // terminator is.
  return n ? Utf8(std::wstring_view(name, wcsnlen(name, 127))) : std::string();
}

std::string Win32System::RandomBytes(std::size_t count) {
  // bcrypt.dll is no Known DLL: taken at run time from System32.
  using GenRandomFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);
  std::string bytes(count, '\0');
  if (count == 0) return bytes;
  const OwnedLibrary bcrypt(LoadSystemLibrary(L"bcrypt.dll"));
  const auto genRandom = bcrypt ? reinterpret_cast<GenRandomFn>(
                                      reinterpret_cast<void*>(GetProcAddress(bcrypt.get(), "BCryptGenRandom")))
                                : nullptr;
  if (!genRandom || !BCRYPT_SUCCESS(genRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()),
                                              static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    bytes.clear();
  return bytes;
}

std::string Win32System::EmbeddedResource(const std::string& name) {
  const std::wstring wide = Wide(name);
  HRSRC found = FindResourceW(nullptr, wide.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!found) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const DWORD size = SizeofResource(nullptr, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size == 0) return {};
  return std::string(static_cast<const char*>(data), size);
}

}  // namespace ferrule::win32
