// The form as the commands see it: read once when a command starts, into
// the request it is handed.
#pragma once

#include <string>

#include "product/request.h"
#include "shell/app.h"

namespace ferrule {

// The last item of the instance list, which asks for a server by name.
inline constexpr char kSelectManually[] = "<select manually>";

// The form's SQL part: the instance selection and the login.
struct SqlForm {
  std::string selection;  // the text of "SQL Server instance"
  bool sqlAuthentication = false;
  std::string login, password;  // only with SQL authentication
};
SqlForm ReadSqlForm(App& app);

// The server and instance sqlcmd's -S receives for the current selection.
std::string SqlServerName(App& app);
// The selected server with the authentication, login and password of the
// form; no server while none is running or the manual-entry item is selected.
SqlTarget SqlTargetOf(App& app);

// The database chosen in the Databases tab; "" when none.
std::string SelectedDatabase(App& app);

// Installation ID, credential suffix and shortcut folder, as each turn of
// the loop reads them.
void ReadTurnValues(App& app);

// Everything a command reads of the form and of what the program knows
// (media, settings, the copies of this run), read now.
Request ReadRequest(App& app);

}  // namespace ferrule
