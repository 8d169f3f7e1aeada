#include <algorithm>

#include "common/text.h"
#include "report/report.h"

namespace ferrule {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Rows under their headers, each column as wide as its widest cell; an
// empty cell shows "-" so that the columns stay readable.
std::string Table(const std::vector<std::string>& headers, const Rows& rows, const std::string& indent) {
  std::vector<std::size_t> widths;
  for (const std::string& h : headers) widths.push_back(h.size());
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], row[i].empty() ? std::size_t{1} : row[i].size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text = indent;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const std::string cell = i < cells.size() && !cells[i].empty() ? cells[i] : "-";
      text += cell;
      if (i + 1 < widths.size()) text += std::string(widths[i] - cell.size() + 2, ' ');
    }
    return text + "\n";
  };
  std::string text = line(headers);
  for (const auto& row : rows) text += line(row);
  return text;
}

template <typename Item>
std::string Heading(const std::string& title, const ReportSection<Item>& section) {
  return "\n" + title + (section.items.empty() ? ": none (" + section.note + ")" : std::string(":")) + "\n";
}

std::string PortsText(const std::vector<ReportedPort>& ports) {
  std::string text;
  for (const ReportedPort& p : ports) text += (text.empty() ? "" : ", ") + p.port + " (" + p.key + ")";
  return text;
}

}  // namespace

std::string ReportText(const MachineReport& report) {
  std::string text = "What is on this machine\n";

  text += Heading("SQL Server instances", report.sqlServers);
  for (const ReportedSqlServer& s : report.sqlServers.items) {
    text += Table({"Instance", "Version", "State", "Default data folder"},
                  {{s.instance, s.version, s.state, s.dataFolder}}, "  ");
    if (s.databases.empty()) {
      text += "    Databases: none (" + s.databasesNote + ")\n";
      continue;
    }
    Rows rows;
    for (const ReportedDatabase& d : s.databases)
      rows.push_back({d.name, d.state, d.recovery, d.sizeMb, d.release.empty() ? "no product tables" : d.release});
    text += Table({"Database", "State", "Recovery", "Size MB", "Product release"}, rows, "    ");
  }

  text += Heading("Server instances of the product", report.serverInstances);
  for (const ReportedServerInstance& s : report.serverInstances.items) {
    text += Table({"Service", "State", "Start type", "Account", "Version"},
                  {{s.service, s.state, s.startType, s.account, s.version}}, "  ");
    const std::string settings = Table({"", ""},
                                       {{"Program folder", s.folder},
                                        {"Database server", s.databaseServer},
                                        {"Database instance", s.databaseInstance},
                                        {"Database name", s.databaseName},
                                        {"Credential type", s.credentialType},
                                        {"Ports", PortsText(s.ports)},
                                        {"Depends on", Joined(s.dependencies, ", ")}},
                                       "    ");
    // The settings have no header line.
    text += settings.substr(settings.find('\n') + 1);
  }

  text += Heading("Web clients", report.webClients);
  if (!report.webClients.items.empty()) {
    Rows rows;
    for (const ReportedWebClient& w : report.webClients.items)
      rows.push_back({w.application, w.physicalPath, w.server, w.serverInstance, w.port, w.sslBinding});
    text += Table({"IIS application", "Physical path", "Server", "Server instance", "Port", "SSL binding"}, rows, "  ");
  }

  text += Heading("Installed clients", report.clients);
  if (!report.clients.items.empty()) {
    Rows rows;
    for (const ReportedClient& c : report.clients.items) rows.push_back({c.name, c.version, c.view});
    text += Table({"Name", "Version", "Registry view"}, rows, "  ");
  }

  text += "\nFindings:" + std::string(report.findings.empty() ? " none\n" : "\n");
  for (const Finding& f : report.findings) text += "  " + f.what + ": " + f.todo + "\n";
  if (!report.unreadable.empty()) {
    text += "\nNot readable:\n";
    for (const std::string& part : report.unreadable) text += "  " + part + "\n";
  }
  return text;
}

}  // namespace ferrule
