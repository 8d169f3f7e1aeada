// The releases of sqlcmd a simulated machine may have. Each real release is
// a program of its own, installed by its own setup into its own folder, so
// the played sqlcmd knows which one it is from the folder it was started
// from: its banner, the client library behind it, the options it takes and
// whether it encrypts the connection unless told otherwise.
//
// machine_sqlcmd (machine-lib.sh) installs a release into the same folder
// and registers it as that release's setup does; the two tables name the
// same folders.
#pragma once

#include <string>

namespace sim {

struct SqlcmdRelease {
  const char* name;       // as machine_sqlcmd names it: 2005, 2019, 2025
  const char* folder;     // below C:\Program Files\Microsoft SQL Server\, with the final backslash
  const char* version;    // the banner's second line after "Version "
  const char* copyright;  // the banner's third line
  // The client library in the error lines: "Microsoft ODBC Driver 17 for SQL
  // Server"; SQL Server 2005's sqlcmd goes through OLE DB and SQL Native Client.
  const char* driver;
  int odbcMajor;          // the ODBC driver's major version; 0 for SQL Native Client
  // The option letters it takes (without "?"); any other letter is
  // "Unknown Option". -N takes the letters after the bar attached (-No).
  const char* options;
  const char* encryptLevels;  // "" when -N is a bare switch
  // -N[s|m|o] with m the default: every connection is encrypted unless -No.
  // Otherwise only -N encrypts.
  bool encryptsByDefault;
  const char* usage;          // what -? prints after the banner and an empty line
};

// The release installed in that folder (a full path, any case, with or
// without the final backslash); nullptr when no release lives there.
const SqlcmdRelease* SqlcmdReleaseInFolder(const std::string& folder);

// The release of the running program, by the folder its file is in; nullptr
// when it runs from a folder where no release of sqlcmd lives.
const SqlcmdRelease* RunningSqlcmdRelease();

// The folder of the running program's file, as Windows gives it.
std::string RunningProgramFolder();

// The release whose options a reader assumes when the program runs from
// elsewhere: the machine's default, SQL Server 2019's.
const SqlcmdRelease& DefaultSqlcmdRelease();

}  // namespace sim
