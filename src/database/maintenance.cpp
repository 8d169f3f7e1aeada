#include "database/maintenance.h"

#include "common/quote.h"
#include "common/text.h"
#include "deploy/files.h"
#include "shell/busy.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "shell/sqlselection.h"
#include "database/checks.h"
#include "shell/prechecks.h"
#include "sql/batch.h"
#include "sql/databasename.h"

namespace ferrule {

std::string NormaliseTargetFolder(const std::string& folder) {
  std::string result = folder + "\\";
  // Every doubled backslash once, as the folder texts are joined by hand.
  while (result.find("\\\\") != std::string::npos) result = ReplaceAll(result, "\\\\", "\\");
  return result;
}

std::string CreateDatabaseBatch(const DatabaseName& database, const std::string& dataFolder,
                                const std::string& logFolder) {
  const std::string name = database.identifier();
  const std::string literal = SingleQuoted(database.text());
  const std::string data = SingleQuoted(dataFolder);
  const std::string log = SingleQuoted(logFolder);
  return "USE [master]|go|"
         "create database " + name + " on primary|"
         "( NAME = N'" + literal + "_Data',|"
         "FILENAME = N'" + data + literal + "_data.mdf', SIZE = 167872KB , MAXSIZE = UNLIMITED, FILEGROWTH = 16384KB )|"
         "LOG ON|"
         "( NAME = N'" + literal + "_Log',|"
         "FILENAME = N'" + log + literal + "_Log.ldf' , SIZE = 2048KB , MAXSIZE = 2048GB , FILEGROWTH = 16384KB ) |"
         "go|"
         "Alter database " + name + "|"
         "COLLATE Latin1_General_100_CI_AS|"
         "go|";
}

std::string DropDatabaseBatch(const DatabaseName& database) {
  const std::string name = database.identifier();
  return "USE [master]|go|"
         "SET nocount on|Declare @databasename varchar(100)|declare @query varchar(max)|set @query=''|"
         "set @databasename=" + database.literal() + "|"
         "Select @query=coalesce(@query,',' )+'kill '+convert(varchar,spid)+';'|"
         "from master..sysprocesses where dbid=db_id(@databasename)|"
         "if len(@query) > 0|begin|print @query|exec(@query)|end|go|"
         "ALTER DATABASE " + name + " SET SINGLE_USER WITH ROLLBACK IMMEDIATE|go|"
         "DROP DATABASE " + name + "|go";
}

std::string SimpleRecoveryBatch(const DatabaseName& database) {
  const std::string name = database.identifier();
  return "USE " + name + ";|GO|ALTER DATABASE " + name + "|SET RECOVERY SIMPLE|GO|DBCC SHRINKFILE(2, TRUNCATEONLY);|GO";
}

void CreateDatabase(App& app, const DatabaseName& database, const std::string& dataFolder,
                    const std::string& logFolder) {
  if (!IsBatchSafe(app, "data folder", dataFolder) || !IsBatchSafe(app, "log folder", logFolder)) return;
  DropDatabase(app, database);
  const std::string data = NormaliseTargetFolder(dataFolder);
  std::string log = NormaliseTargetFolder(logFolder);
  if (log == "\\") log = data;
  if (!CreateFolderPath(app, data)) {
    LogLine(app, "Creation of directory " + data + " failed");
    return;
  }
  RunSql(app, SqlTargetOf(app), "GRANT VIEW SERVER STATE TO [public]|go", true);
  RunSql(app, SqlTargetOf(app), CreateDatabaseBatch(database, data, log), true);
}

void DropDatabase(App& app, const DatabaseName& database) {
  RunSql(app, SqlTargetOf(app), DropDatabaseBatch(database), true);
}

void SetSimpleRecoveryAndShrink(App& app, const DatabaseName& database) {
  RunSql(app, SqlTargetOf(app), SimpleRecoveryBatch(database), true);
}

std::string SelectedDatabase(App& app) {
  const int row = app.p.ui.SelectedRow(kDatabaseList);
  return row < 0 ? "" : app.p.ui.RowCell(kDatabaseList, row, 0);
}

void OnDatabaseSelected(App& app) {
  const bool none = app.p.ui.SelectedRow(kDatabaseList) < 0;
  for (int id : {kDeleteDatabase, kRecoverySimple, kAddWindowsUser, kDeleteAllUsers}) DisableControl(app, id, none);
}

void OnRecoverySimple(App& app) {
  SetStatus(app, kStatusActivity, "Alter recoverymodel to simple and shrink logfile");
  const std::string database = SelectedDatabase(app);
  // No row selected, no database: SQL Server rejects "USE []".
  if (database.empty()) {
    LogLine(app, "No database is selected; nothing was changed");
    return;
  }
  if (!RequireSqlServer(app, "Set recovery to simple")) return;
  const std::optional<DatabaseName> name = DatabaseName::Checked(app, database);
  if (!name) return LogResult(app, NotChecked("nothing was changed"));
  SetSimpleRecoveryAndShrink(app, *name);
  LogResult(app, CheckSimpleRecovery(app, SqlTargetOf(app), database));
}

}  // namespace ferrule
