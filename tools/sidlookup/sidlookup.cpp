// Answers "<tool> "<account name or SID>" /accepteula" on standard output:
// for an account name a heading line and the SID alone on the next line;
// for a SID a heading line and "<kind of account>: DOMAIN\name". The
// heading repeats the argument, so a reader that skips lines holding the
// argument keeps only the answer. Errors go to standard error.
#include <windows.h>
#include <sddl.h>

#include <cwchar>
#include <string>

namespace {

void Write(HANDLE handle, const std::wstring& text) {
  // Output in UTF-8, whatever the machine's code pages: an account's name in
  // any language reaches the reader of the redirected file as it is.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void Out(const std::wstring& text) { Write(GetStdHandle(STD_OUTPUT_HANDLE), text + L"\r\n"); }
void Err(const std::wstring& text) { Write(GetStdHandle(STD_ERROR_HANDLE), text + L"\r\n"); }

const wchar_t* KindOf(SID_NAME_USE use) {
  switch (use) {
    case SidTypeUser: return L"User";
    case SidTypeGroup: return L"Group";
    case SidTypeDomain: return L"Domain";
    case SidTypeAlias: return L"Alias";
    case SidTypeWellKnownGroup: return L"Well Known Group";
    case SidTypeDeletedAccount: return L"Deleted Account";
    case SidTypeComputer: return L"Computer";
    default: return L"Account";
  }
}

std::wstring ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

int NameOfSid(const std::wstring& text) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(text.c_str(), &sid)) {
    Err(L"Invalid SID: " + text);
    return 1;
  }
  wchar_t name[256] = {}, domain[256] = {};
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use = SidTypeUnknown;
  const BOOL found = LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use);
  LocalFree(sid);
  if (!found) {
    Err(L"No account is mapped to " + text + L" (error " + std::to_wstring(GetLastError()) + L")");
    return 1;
  }
  Out(L"");
  Out(L"Account for " + ComputerName() + L"\\" + text + L":");
  std::wstring account = domain[0] ? std::wstring(domain) + L"\\" + name : std::wstring(name);
  Out(std::wstring(KindOf(use)) + L": " + account);
  return 0;
}

bool LookUpName(const std::wstring& account, BYTE* sid, DWORD sidSize) {
  wchar_t domain[256] = {};
  DWORD domainSize = 256;
  SID_NAME_USE use = SidTypeUnknown;
  return LookupAccountNameW(nullptr, account.c_str(), sid, &sidSize, domain, &domainSize, &use) != FALSE;
}

// Account names compare without regard to case. Where the system's lookup
// holds to the case of the user name, the current user is found under the
// spelling the system gives it.
std::wstring AsCurrentUser(const std::wstring& account) {
  wchar_t user[257] = {};
  DWORD size = 257;
  if (!GetUserNameW(user, &size)) return account;
  const size_t slash = account.find(L'\\');
  const std::wstring name = slash == std::wstring::npos ? account : account.substr(slash + 1);
  if (_wcsicmp(name.c_str(), user) != 0) return account;
  return slash == std::wstring::npos ? std::wstring(user) : account.substr(0, slash + 1) + user;
}

int SidOfName(const std::wstring& account) {
  BYTE sidBuffer[SECURITY_MAX_SID_SIZE] = {};
  const DWORD sidSize = sizeof sidBuffer;
  if (!LookUpName(account, sidBuffer, sidSize) && !LookUpName(AsCurrentUser(account), sidBuffer, sidSize)) {
    Err(L"No SID is mapped to " + account + L" (error " + std::to_wstring(GetLastError()) + L")");
    return 1;
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sidBuffer, &text)) {
    Err(L"The SID of " + account + L" cannot be written as text");
    return 1;
  }
  Out(L"");
  Out(L"SID for " + account + L":");
  Out(text);
  LocalFree(text);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring argument;
  for (int i = 1; i < argc; ++i) {
    if (_wcsicmp(argv[i], L"/accepteula") == 0 || _wcsicmp(argv[i], L"-accepteula") == 0) continue;
    if (argument.empty()) argument = argv[i];
  }
  if (argument.empty()) {
    Err(L"Usage: PsGetSid \"<account name or SID>\" [/accepteula]");
    return 2;
  }
  const bool isSid = (argument[0] == L'S' || argument[0] == L's') && argument.size() > 2 && argument[1] == L'-';
  return isSid ? NameOfSid(argument) : SidOfName(argument);
}
