#include "report/report.h"

#include "common/text.h"

namespace ferrule {

bool IsNotReadable(const std::string& value) { return StartsWith(value, "not readable: "); }

namespace {

void Note(std::vector<std::string>& unreadable, const std::string& where, const std::string& value) {
  if (IsNotReadable(value)) unreadable.push_back(where + ": " + value.substr(std::string("not readable: ").size()));
}

// Every value the report holds in place of one it could not read, named by
// where it stands.
std::vector<std::string> UnreadableParts(const MachineReport& r) {
  std::vector<std::string> parts;
  Note(parts, "SQL Server instances", r.sqlServers.note);
  for (const ReportedSqlServer& s : r.sqlServers.items) {
    const std::string where = "SQL Server " + s.instance;
    Note(parts, where + " version", s.version);
    Note(parts, where + " default data folder", s.dataFolder);
    if (s.databasesNote != s.dataFolder) Note(parts, where + " databases", s.databasesNote);
    for (const ReportedDatabase& d : s.databases) {
      Note(parts, where + " database " + d.name + " size", d.sizeMb);
      // No login reads the release of a database that is not online: its
      // state says why, and the report is whole without it. One the login
      // may not open, another login would read.
      if (d.state == "ONLINE") Note(parts, where + " database " + d.name + " release", d.release);
    }
  }
  Note(parts, "Server instances", r.serverInstances.note);
  for (const ReportedServerInstance& s : r.serverInstances.items) {
    const std::string where = "Server instance " + s.instance;
    Note(parts, where + " start type", s.startType);
    Note(parts, where + " program folder", s.folder);
    if (s.version != s.folder) Note(parts, where + " version", s.version);
    if (s.databaseName != s.folder) Note(parts, where + " settings", s.databaseName);
  }
  Note(parts, "Web clients", r.webClients.note);
  Note(parts, "Installed clients", r.clients.note);
  return parts;
}

}  // namespace

MachineReport ReadMachineReport(Host& host, const ReportOptions& options) {
  MachineReport report;
  report.sqlServers = ReadSqlServers(host, options);
  report.serverInstances = ReadServerInstances(host);
  report.webClients = ReadWebClients(host);
  report.clients = ReadInstalledClients(host);
  report.findings = FindProblems(report, host.p.sys.GetEnv("computername"), host.p.sys.GetEnv("USERDNSDOMAIN"));
  report.unreadable = UnreadableParts(report);
  return report;
}

MachineReport ReadMachineReport(Host& host) { return ReadMachineReport(host, ReportOptions{}); }

}  // namespace ferrule
