#include <map>

#include "common/text.h"
#include "common/version.h"
#include "report/report.h"
#include "sql/batch.h"
#include "sql/catalogue.h"
#include "sql/discovery.h"

namespace ferrule {

namespace {

// One call of sqlcmd a running instance, whatever its databases: the
// default data folder, every database with its files' sizes, and the
// product's version of each database that holds the product's tables. The
// database names never leave the server: the third batch composes its
// queries there with QUOTENAME and doubled quotes, and only databases that
// can be read are asked, so that one offline database does not end the
// batch for the others; the second says which those are, so that a
// database that is not asked is not taken for one without the product's
// tables. Every result set's first column names what it holds.
constexpr char kInstanceBatch[] =
    "select N'server' as kind, convert(nvarchar(260), SERVERPROPERTY('InstanceDefaultDataPath')) as datapath|"
    "go|"
    "select N'database' as kind, d.name, d.state_desc, d.recovery_model_desc, f.size, HAS_DBACCESS(d.name) as dbaccess "
    "from sys.databases d "
    "left join sys.master_files f on f.database_id = d.database_id where d.database_id > 4 order by d.name|"
    "go|"
    "declare @q nvarchar(max)|"
    "set @q = N''|"
    "select @q = @q + N'if OBJECT_ID(N''' + replace(quotename(name) + N'.dbo.[$ndo$dbproperty]', N'''', N'''''') + "
    "N''') is not null select N''release'' as kind, N''' + replace(name, N'''', N'''''') + "
    "N''' as name, databaseversionno from ' + quotename(name) + N'.dbo.[$ndo$dbproperty];' "
    "from sys.databases where database_id > 4 and state_desc = N'ONLINE' and HAS_DBACCESS(name) = 1|"
    "exec (@q)|"
    "go|";

std::string SizeInMb(long long pages) {
  // sys.master_files counts 8 KB pages.
  return std::to_string((pages * 8 + 1023) / 1024);
}

// The release of a database the batch did not ask: why it could not.
std::string ReleaseNotAsked(const std::string& state, const std::string& access) {
  if (state != "ONLINE") return NotReadable("the database is " + state);
  if (access != "1") return NotReadable("the login has no access to the database");
  return "";
}

void ReadInstance(Host& host, const ReportOptions& options, ReportedSqlServer& server) {
  const std::string computer = host.p.sys.GetEnv("computername");
  SqlTarget target;
  target.server = LocalServerName(computer, server.instance, "MSSQLSERVER");
  target.sqlAuthentication = options.sqlAuthentication;
  target.login = options.login;
  target.password = options.password;
  if (!IsPlainServerName(target.server)) {
    server.dataFolder = NotReadable("the server name " + target.server + " does not fit on sqlcmd's command line");
    server.databasesNote = server.dataFolder;
    return;
  }
  LogLine(host, "Reading SQL Server " + target.server + " with sqlcmd" +
                    (target.sqlAuthentication ? ", as SQL login " + target.login : ""));
  const std::vector<std::string> output = RunSql(host, target, kInstanceBatch, false);
  if (!SqlAnswered(output)) {
    server.dataFolder = NotReadable("sqlcmd: " + SqlErrorText(output));
    server.databasesNote = server.dataFolder;
    return;
  }
  server.dataFolder = NotReadable("SQL Server does not name it");
  std::map<std::string, long long> pages;
  for (const SqlTable& table : ParseSqlTables(output, 6)) {
    for (const SqlRow& row : table) {
      if (row.size() >= 2 && row[0] == "server" && row[1] != "NULL") {
        server.dataFolder = row[1];
      } else if (row.size() >= 6 && row[0] == "database") {
        if (server.databases.empty() || server.databases.back().name != row[1])
          server.databases.push_back({row[1], row[2], row[3], "", ReleaseNotAsked(row[2], row[5])});
        if (row[4] != "NULL") pages[row[1]] += LeadingNumber(row[4]);
      } else if (row.size() >= 3 && row[0] == "release") {
        for (ReportedDatabase& database : server.databases)
          if (database.name == row[1]) database.release = row[2];
      }
    }
  }
  for (ReportedDatabase& database : server.databases)
    database.sizeMb = pages.count(database.name) ? SizeInMb(pages[database.name]) : NotReadable("no files listed");
  if (server.databases.empty()) server.databasesNote = "no user databases";
}

}  // namespace

ReportSection<ReportedSqlServer> ReadSqlServers(Host& host, const ReportOptions& options) {
  ReportSection<ReportedSqlServer> section;
  for (const SqlService& service : ListSqlServices(host, "SQL Server (")) {
    ReportedSqlServer server;
    server.instance = service.instance;
    server.service = service.service;
    server.version = service.version.empty() ? NotReadable("its program has no version") : service.version;
    server.state = service.running ? "running" : "stopped";
    if (service.running) ReadInstance(host, options, server);
    else server.databasesNote = "the instance is stopped";
    section.items.push_back(std::move(server));
  }
  if (section.items.empty()) section.note = "no SQL Server service on this machine";
  return section;
}

}  // namespace ferrule
