// How a caller gets into a server of the state: a SQL login with its
// password, or the Windows account the program runs as, through its own
// login or through the login of a Windows group its token holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sqlstate.h"

namespace sim {

// A caller inside a server.
struct SqlEntry {
  // The name the session goes by (SUSER_SNAME()): the login's, or the
  // Windows account's own name when it came in through a group.
  std::string login;
  // The group logins whose Windows groups the caller's token holds.
  std::vector<std::string> groups;

  // Whether the login, or one of its groups, is a member of the server role.
  bool IsMember(const Server& server, const std::string& role) const;
};

// The SQL login of that name when the password is its own; without one, the
// running Windows account. Nothing when the server lets neither in; refused
// then names the login the server's message names.
std::optional<SqlEntry> EnterServer(const Server& server, const std::optional<std::string>& sqlLogin,
                                    const std::string& password, std::string& refused);

// The security identifiers ("S-1-5-32-544") of the groups the running
// process's token holds enabled; a group held for deny only (the
// administrators of a start without elevation) lets no one in.
const std::vector<std::string>& CallerGroupSids();

// With the profile's "sysadmin group", the Windows account has no login of
// its own on the local instances that gave it one: the administrators'
// group (BUILTIN\Administrators, as the machine's language names it) is a
// sysadmin there instead, as on a machine whose SQL Server was set up with
// that group as its administrators. Done once: an instance that has the
// group's login already is left as it is, so that a login made for the
// account afterwards stays.
void ApplySysadminGroup(SqlState& state, const std::string& account);

}  // namespace sim
