#include "sqllogin.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>

#include "machine.h"
#include "profile.h"
#include "text.h"

namespace sim {

namespace {

constexpr char kAdministratorsSid[] = "S-1-5-32-544";

std::vector<std::string> TokenGroupSids() {
  std::vector<std::string> sids;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sids;
  DWORD size = 0;
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size > 0 && GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) {
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      const DWORD attributes = groups->Groups[i].Attributes;
      if (!(attributes & SE_GROUP_ENABLED) || (attributes & SE_GROUP_USE_FOR_DENY_ONLY)) continue;
      LPWSTR text = nullptr;
      if (ConvertSidToStringSidW(groups->Groups[i].Sid, &text)) {
        sids.push_back(Utf8(text));
        LocalFree(text);
      }
    }
  }
  CloseHandle(token);
  return sids;
}

// The group logins of the server whose groups the caller's token holds.
// Windows names a group by its identifier; the server knows the names of
// the built-in ones that the machine gives them.
std::vector<std::string> GroupLoginsOfCaller(const Server& server) {
  std::vector<std::string> groups;
  const std::vector<std::string>& held = CallerGroupSids();
  for (const Login& l : server.logins) {
    if (l.kind != "group") continue;
    const std::string sid = SidOfAccountName(l.name);
    if (!sid.empty() && std::find(held.begin(), held.end(), sid) != held.end()) groups.push_back(l.name);
  }
  return groups;
}

}  // namespace

bool SqlEntry::IsMember(const Server& server, const std::string& role) const {
  if (server.IsMember(role, login)) return true;
  for (const std::string& group : groups)
    if (server.IsMember(role, group)) return true;
  return false;
}

std::optional<SqlEntry> EnterServer(const Server& server, const std::optional<std::string>& sqlLogin,
                                    const std::string& password, std::string& refused) {
  if (sqlLogin) {
    const Login* login = server.FindLogin(*sqlLogin);
    refused = *sqlLogin;
    if (login && login->kind == "sql" && login->password == password) return SqlEntry{login->name, {}};
    return std::nullopt;
  }
  const std::string account = WindowsLogin();
  refused = account;
  const Login* own = server.FindLogin(account);
  SqlEntry entry{own && own->kind == "windows" ? own->name : account, GroupLoginsOfCaller(server)};
  if ((own && own->kind == "windows") || !entry.groups.empty()) return entry;
  return std::nullopt;
}

const std::vector<std::string>& CallerGroupSids() {
  static const std::vector<std::string> sids = TokenGroupSids();
  return sids;
}

void ApplySysadminGroup(SqlState& state, const std::string& account) {
  const std::string group = AccountNameOfSid(kAdministratorsSid);
  for (Server& server : state.servers) {
    if (server.remote || !server.FindLogin(account)) continue;
    const bool done = std::any_of(server.logins.begin(), server.logins.end(), [](const Login& l) {
      return l.kind == "group" && SidOfAccountName(l.name) == kAdministratorsSid;
    });
    if (done) continue;
    auto& logins = server.logins;
    logins.erase(std::remove_if(logins.begin(), logins.end(), [&](const Login& l) { return SameText(l.name, account); }),
                 logins.end());
    auto& roles = server.serverRoles;
    roles.erase(std::remove_if(roles.begin(), roles.end(),
                               [&](const RoleMember& m) { return SameText(m.member, account); }),
                roles.end());
    logins.push_back({"group", group, ""});
    roles.push_back({"sysadmin", group});
  }
}

}  // namespace sim
