#include "sqlcmd_release.h"

#include <windows.h>

#include "text.h"

namespace sim {

namespace {

// The letters SQL Server 2005's sqlcmd takes; later releases add theirs.
#define SQLCMD_2005_OPTIONS "AabcdEefHhIikLlmoPpQqRrSstUuVvWwXxYyZz"
// -C trusts the server's certificate, -N encrypts (since SQL Server 2008);
// -K application intent, -M multi-subnet failover, -g column encryption, -G
// Entra authentication, -j raw error messages; -D is taken and ignored on
// Windows.
#define SQLCMD_ODBC17_OPTIONS SQLCMD_2005_OPTIONS "CNKMgGjD"

constexpr char kUsage2005[] =
    "usage: Sqlcmd            [-U login id]          [-P password]\n"
    "  [-S server]            [-H hostname]          [-E trusted connection]\n"
    "  [-d use database name] [-l login timeout]     [-t query timeout]\n"
    "  [-h headers]           [-s colseparator]      [-w screen width]\n"
    "  [-a packetsize]        [-e echo input]        [-I Enable Quoted Identifiers]\n"
    "  [-c cmdend]            [-L[c] list servers[clean output]]\n"
    "  [-q \"cmdline query\"]   [-Q \"cmdline query\" and exit]\n"
    "  [-m errorlevel]        [-V severitylevel]     [-W remove trailing spaces]\n"
    "  [-u unicode output]    [-r[0|1] msgs to stderr]\n"
    "  [-i inputfile]         [-o outputfile]        [-z new password]\n"
    "  [-f <codepage> | i:<codepage>[,o:<codepage>]] [-Z new password and exit]\n"
    "  [-k[1|2] remove[replace] control characters]\n"
    "  [-y variable length type display width]\n"
    "  [-Y fixed length type display width]\n"
    "  [-p[1] print statistics[colon format]]\n"
    "  [-R use client regional setting]\n"
    "  [-b On error batch abort]\n"
    "  [-v var = \"value\"...]  [-A dedicated admin connection]\n"
    "  [-X[1] disable commands, startup script, enviroment variables [and exit]]\n"
    "  [-x disable variable substitution]\n"
    "  [-? show syntax summary]\n";

constexpr char kUsage2019[] =
    "usage: Sqlcmd            [-U login id]          [-P password]\n"
    "  [-S server]            [-H hostname]          [-E trusted connection]\n"
    "  [-N Encrypt Connection][-C Trust Server Certificate]\n"
    "  [-d use database name] [-l login timeout]     [-t query timeout]\n"
    "  [-h headers]           [-s colseparator]      [-w screen width]\n"
    "  [-a packetsize]        [-e echo input]        [-I Enable Quoted Identifiers]\n"
    "  [-c cmdend]            [-L[c] list servers[clean output]]\n"
    "  [-q \"cmdline query\"]   [-Q \"cmdline query\" and exit]\n"
    "  [-m errorlevel]        [-V severitylevel]     [-W remove trailing spaces]\n"
    "  [-u unicode output]    [-r[0|1] msgs to stderr]\n"
    "  [-i inputfile]         [-o outputfile]        [-z new password]\n"
    "  [-f <codepage> | i:<codepage>[,o:<codepage>]] [-Z new password and exit]\n"
    "  [-k[1|2] remove[replace] control characters]\n"
    "  [-y variable length type display width]\n"
    "  [-Y fixed length type display width]\n"
    "  [-p[1] print statistics[colon format]]\n"
    "  [-R use client regional setting]\n"
    "  [-K application intent]\n"
    "  [-M multisubnet failover]\n"
    "  [-b On error batch abort]\n"
    "  [-v var = \"value\"...]  [-A dedicated admin connection]\n"
    "  [-X[1] disable commands, startup script, environment variables [and exit]]\n"
    "  [-x disable variable substitution]\n"
    "  [-j Print raw error messages]\n"
    "  [-g enable column encryption]\n"
    "  [-G use Azure Active Directory for authentication]\n"
    "  [-? show syntax summary]\n";

constexpr char kUsage2025[] =
    "usage: Sqlcmd            [-U login id]          [-P password]\n"
    "  [-S server]            [-H hostname]          [-E trusted connection]\n"
    "  [-N[s|m|o] Encrypt Connection]\n"
    "  [-C Trust Server Certificate]\n"
    "  [-F Hostname in certificate]\n"
    "  [-d use database name] [-l login timeout]     [-t query timeout]\n"
    "  [-h headers]           [-s colseparator]      [-w screen width]\n"
    "  [-a packetsize]        [-e echo input]        [-I Enable Quoted Identifiers]\n"
    "  [-c cmdend]            [-L[c] list servers[clean output]]\n"
    "  [-q \"cmdline query\"]   [-Q \"cmdline query\" and exit]\n"
    "  [-m errorlevel]        [-V severitylevel]     [-W remove trailing spaces]\n"
    "  [-u unicode output]    [-r[0|1] msgs to stderr]\n"
    "  [-i inputfile]         [-o outputfile]        [-z new password]\n"
    "  [-f <codepage> | i:<codepage>[,o:<codepage>]] [-Z new password and exit]\n"
    "  [-k[1|2] remove[replace] control characters]\n"
    "  [-y variable length type display width]\n"
    "  [-Y fixed length type display width]\n"
    "  [-p[1] print statistics[colon format]]\n"
    "  [-R use client regional setting]\n"
    "  [-K application intent]\n"
    "  [-M multisubnet failover]\n"
    "  [-b On error batch abort]\n"
    "  [-v var = \"value\"...]  [-A dedicated admin connection]\n"
    "  [-X[1] disable commands, startup script, environment variables [and exit]]\n"
    "  [-x disable variable substitution]\n"
    "  [-j Print raw error messages]\n"
    "  [-g enable column encryption]\n"
    "  [-G use Microsoft Entra ID for authentication]\n"
    "  [-? show syntax summary]\n";

// The folders are where each release's setup puts SQLCMD.EXE: SQL Server
// 2005's tools below its version folder, the ODBC-based command line
// utilities below the folder of the ODBC driver they need.
constexpr SqlcmdRelease kReleases[] = {
    {"2005", "90\\Tools\\Binn\\", "9.00.5000.00 NT x64", "Copyright (C) Microsoft Corporation.  All rights reserved.",
     "Microsoft SQL Native Client", 0, SQLCMD_2005_OPTIONS, "", false, kUsage2005},
    {"2019", "Client SDK\\ODBC\\170\\Tools\\Binn\\", "15.0.4298.1 NT",
     "Copyright (C) 2019 Microsoft Corporation. All rights reserved.", "Microsoft ODBC Driver 17 for SQL Server", 17,
     SQLCMD_ODBC17_OPTIONS, "", false, kUsage2019},
    {"2025", "Client SDK\\ODBC\\180\\Tools\\Binn\\", "17.0.1000.7 NT",
     "Copyright (C) 2025 Microsoft Corporation. All rights reserved.", "Microsoft ODBC Driver 18 for SQL Server", 18,
     SQLCMD_ODBC17_OPTIONS "F", "smo", true, kUsage2025},
};

std::string WithBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

const SqlcmdRelease* SqlcmdReleaseInFolder(const std::string& folder) {
  const std::string given = Lower(WithBackslash(folder));
  for (const SqlcmdRelease& release : kReleases) {
    const std::string own = Lower(std::string("\\Microsoft SQL Server\\") + release.folder);
    if (given.size() >= own.size() && given.compare(given.size() - own.size(), own.size(), own) == 0) return &release;
  }
  return nullptr;
}

std::string RunningProgramFolder() {
  wchar_t module[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  const std::string path = n > 0 && n < MAX_PATH * 4 ? Utf8(std::wstring(module, n)) : "";
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

const SqlcmdRelease* RunningSqlcmdRelease() {
  static const SqlcmdRelease* const release = SqlcmdReleaseInFolder(RunningProgramFolder());
  return release;
}

const SqlcmdRelease& DefaultSqlcmdRelease() {
  for (const SqlcmdRelease& release : kReleases)
    if (std::string(release.name) == "2019") return release;
  return kReleases[0];
}

}  // namespace sim
