#include "sql/catalogue.h"

#include <cstdlib>

#include "common/quote.h"
#include "common/text.h"
#include "sql/batch.h"

namespace ferrule {

std::vector<std::string> ListDatabases(Host& host, const SqlTarget& target) {
  return SqlColumn(ParseSqlTable(RunSql(host, target,
                                        "Select name from master.dbo.sysdatabases where HAS_DBACCESS(name)=1 and "
                                        "name not in('master','tempdb','model','msdb') order by name;|go",
                                        false),
                                 3),
                   0);
}

TargetFolders DefaultDataAndLogPaths(Host& host, const SqlTarget& target) {
  static const char kBatch[] =
      "If EXISTS(Select 1 FROM [master].[sys].[databases] WHERE [name] = 'zzTempDBForDefaultPath')|"
      "BEGIN|DROP DATABASE zzTempDBForDefaultPath|End;|"
      "CREATE DATABASE zzTempDBForDefaultPath;|"
      "Declare @Default_Data_Path VARCHAR(512),@Default_Log_Path VARCHAR(512);|"
      "Select @Default_Data_Path =  |"
      "(   Select Left(physical_name,Len(physical_name)-CHARINDEX('\\',REVERSE(physical_name))+1)|"
      "FROM sys.master_files mf |"
      "INNER JOIN sys.[databases] d |"
      "ON mf.[database_id] = d.[database_id]   |"
      "WHERE d.[name] = 'zzTempDBForDefaultPath' And type = 0); |"
      "Select @Default_Log_Path =    |"
      "(   Select Left(physical_name,Len(physical_name)-CHARINDEX('\\',REVERSE(physical_name))+1)   |"
      "FROM sys.master_files mf  |"
      "INNER JOIN sys.[databases] d   |"
      "ON mf.[database_id] = d.[database_id]   |"
      "WHERE d.[name] = 'zzTempDBForDefaultPath' And type = 1); |"
      "IF EXISTS(Select 1 FROM [master].[sys].[databases] WHERE [name] = 'zzTempDBForDefaultPath')   |"
      "BEGIN|DROP DATABASE zzTempDBForDefaultPath|End; |"
      "PRINT    @Default_Data_Path;|"
      "PRINT    @Default_Log_Path;|";
  const std::vector<std::string> lines = RunSql(host, target, kBatch, true);
  return {lines.size() > 0 ? lines[0] : "", lines.size() > 1 ? lines[1] : ""};
}

std::string SqlRootPath(Host& host, const SqlTarget& target) {
  const std::vector<std::string> lines = RunSql(host, target,
                          "Declare @SmoRoot nvarchar(512)|"
                          "exec master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', "
                          "N'SOFTWARE\\Microsoft\\MSSQLServer\\Setup', N'SQLPath',  @SmoRoot OUTPUT|"
                          "print @Smoroot|",
                          true);
  return lines.empty() ? "" : lines.front();
}

bool SqlAnswered(const std::vector<std::string>& output) {
  // A result set's header stands above its separator of "-" runs, whether it
  // holds rows or none, in every language and with NOCOUNT on; the count of
  // rows sqlcmd prints after it ("(3 rows affected)", "(3 Zeilen betroffen)")
  // is neither.
  return !ParseSqlTables(output, 1).empty();
}

std::vector<int> SqlErrorNumbers(const std::vector<std::string>& output) {
  // "Msg 208, Level 16, State 1, Server X, Line 1" or, in German,
  // "Meldung 208, Ebene 16, Status 1, Server X, Zeile 1": a word and a number
  // three times over, each followed by a comma.
  std::vector<int> numbers;
  for (const std::string& line : output) {
    std::size_t at = 0;
    int first = -1;
    int parts = 0;
    for (; parts < 3; ++parts) {
      const std::size_t blank = line.find(' ', at);
      if (blank == std::string::npos || blank == at) break;
      std::size_t end = blank + 1;
      while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
      if (end == blank + 1 || end + 1 >= line.size() || line[end] != ',' || line[end + 1] != ' ') break;
      if (parts == 0) first = std::atoi(line.substr(blank + 1, end - blank - 1).c_str());
      at = end + 2;
    }
    if (parts == 3) numbers.push_back(first);
  }
  return numbers;
}

std::string SqlErrorText(const std::vector<std::string>& output) {
  std::string text;
  for (const std::string& line : output) {
    const std::string trimmed = TrimWhite(line);
    if (trimmed.empty()) continue;
    if (!text.empty()) text += " ";
    text += trimmed;
  }
  return text.empty() ? "no answer" : text;
}

std::string SqlServerProblem(Host& host, const SqlTarget& target) {
  if (target.server.empty()) return "No SQL Server is selected";
  const std::vector<std::string> output = RunSql(host, target, "select @@ServiceName", false);
  if (SqlAnswered(output)) return "";
  return "SQL Server " + target.server + " does not answer: " + SqlErrorText(output);
}

std::string DatabaseStateQuery(const std::string& database) {
  return "select d.state_desc, d.recovery_model_desc, f.type_desc, f.physical_name from sys.databases d "
         "left join sys.master_files f on f.database_id = d.database_id where d.name = N" +
         SqlLiteral(database);
}

DatabaseOnServer ReadDatabaseOnServer(Host& host, const SqlTarget& target, const std::string& database) {
  DatabaseOnServer found;
  const std::vector<std::string> output = RunSql(host, target, DatabaseStateQuery(database), false);
  found.answered = SqlAnswered(output);
  if (!found.answered) {
    found.error = target.server.empty() ? "no SQL Server is selected" : SqlErrorText(output);
    return found;
  }
  for (const SqlRow& row : ParseSqlTable(output, 4)) {
    if (row.size() < 4) continue;
    found.exists = true;
    found.state = row[0];
    found.recovery = row[1];
    if (!row[3].empty() && row[3] != "NULL") found.files.push_back({row[2], row[3]});
  }
  return found;
}

}  // namespace ferrule
