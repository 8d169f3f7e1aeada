// The machine profile: facts about the simulated Windows that the played
// tools read, from C:\ferrule-sim\profile.txt (one "name value" a line, "#"
// comments). A missing file or fact is the default: an English machine whose
// SQL Server counts rows. The tests set facts with profile_set
// (machine-lib.sh); the reset removes the file.
//
// Besides the facts, what depends on the machine's language lives here: the
// names Windows gives its built-in accounts, and the texts of the server
// messages the played SQL Server prints in German.
#pragma once

#include <string>

namespace sim {

struct MachineProfile {
  bool german = false;   // language de: Windows and SQL Server speak German
  bool nocount = false;  // nocount yes: the server's user options have NOCOUNT set
  // collation N: the code page of the server's default collation (1252 for
  // the Latin1 collations setup proposes on Western machines, 1250 for the
  // Czech ones). A string literal without N is text in that code page.
  unsigned collationCodePage = 1252;
  // sysadmin group: the Windows account has no login of its own on the
  // local instances; it gets in, as a sysadmin, through the login of the
  // administrators' group (sqllogin.h). sysadmin direct: its own login is a
  // sysadmin.
  bool sysadminThroughGroup = false;
};

// Read once per call.
const MachineProfile& Profile();

// The name Windows gives the built-in account of that security identifier
// ("S-1-5-20") in the machine's language; "" for one it has no name for.
std::string AccountNameOfSid(const std::string& sid);

// Whether the name is that of a built-in account in a language other than
// the machine's (NT AUTHORITY\SYSTEM on a German machine): Windows does not
// know such an account, as it knows its accounts by their own names only.
bool IsForeignAccountName(const std::string& name);

// The security identifier of a built-in account the machine knows by that
// name (with or without its authority: "Network Service" as well as
// "NT AUTHORITY\NETWORK SERVICE"); "" when the name resolves to none.
std::string SidOfAccountName(const std::string& name);

// The server message in the machine's language: the English text, which
// the played server composes, is matched against the table's English form
// of that message and its inserts are put into the German form. A message
// the table does not have, or an English machine, keeps the English text.
// number 0: the server's lines without a message number (restore progress).
std::string ServerMessageText(int number, const std::string& english);

}  // namespace sim
