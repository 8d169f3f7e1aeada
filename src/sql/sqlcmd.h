// The machine's sqlcmd: where it is, which release it is, and the options
// that release needs to reach a server.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sysaccess/host.h"

namespace ferrule {

// Where SQL Server's client tools may have put SQLCMD.EXE, best first: the
// folders the registry of each tools release names (the newest release
// first), then SQL Server's own folders below Program Files.
std::vector<std::string> SqlcmdCandidates(Host& host);

// The version a "sqlcmd -?" banner reports ("Version 15.0.4298.1 NT",
// "Version: 1.8.2"); "" when the output names none.
std::string SqlcmdVersionOf(const std::vector<std::string>& output);

// The sqlcmd this run uses, found and asked for its version once; no path
// when the machine has none. The first call says in the log what was found.
const FoundTool& MachineSqlcmd(Host& host);

// The SQL Server instance of this machine that a server name reaches, as
// SQL Server's clients resolve it: "", ".", "(local)", "localhost",
// "127.0.0.1", "::1", the computer's name (in any case) or, in a domain
// (dnsDomain, the USERDNSDOMAIN value), its full DNS name; with or without a
// protocol prefix ("tcp:", "np:", "lpc:", "admin:") and a ",port" suffix.
// "HOST\NAME" is the named instance NAME; a server without one takes
// instance (a server instance's DatabaseInstance, given apart). MSSQLSERVER
// stands for the default instance, named or not. Nothing when the server is
// another computer.
std::optional<std::string> LocalSqlInstanceOf(const std::string& server, const std::string& instance,
                                              const std::string& computerName, const std::string& dnsDomain = "");

// Whether the server names an instance of this machine (LocalSqlInstanceOf's
// rule).
bool IsLocalServer(const std::string& server, const std::string& computerName, const std::string& dnsDomain = "");

// The encryption options of a call: a sqlcmd whose driver encrypts by
// default refuses the self-signed certificate every SQL Server makes for
// itself, so the certificate of this machine's own instances is trusted
// ("-C"); another server's certificate is checked as the driver does. The
// sqlcmd of SQL Server 2005 knows no "-C" and does not encrypt.
std::string SqlcmdTrustOption(const std::string& version, bool localServer);

}  // namespace ferrule
