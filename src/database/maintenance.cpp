#include "database/maintenance.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "database/checks.h"
#include "product/prechecks.h"
#include "sql/batch.h"
#include "sysaccess/folders.h"

namespace ferrule {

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
         "SET nocount on|Declare @databasename nvarchar(128)|declare @query varchar(max)|set @query=''|"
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

void CreateDatabase(Host& host, const SqlTarget& target, const DatabaseName& database, const std::string& dataFolder,
                    const std::string& logFolder) {
  if (!IsBatchSafe(host, "data folder", dataFolder) || !IsBatchSafe(host, "log folder", logFolder)) return;
  DropDatabase(host, target, database);
  const std::string data = NormaliseTargetFolder(dataFolder);
  std::string log = NormaliseTargetFolder(logFolder);
  if (log == "\\") log = data;
  if (!CreateFolderPath(host, data)) {
    LogLine(host, "Creation of directory " + data + " failed");
    return;
  }
  RunSql(host, target, "GRANT VIEW SERVER STATE TO [public]|go", true);
  RunSql(host, target, CreateDatabaseBatch(database, data, log), true);
}

void DropDatabase(Host& host, const SqlTarget& target, const DatabaseName& database) {
  RunSql(host, target, DropDatabaseBatch(database), true);
}

void SetSimpleRecoveryAndShrink(Host& host, const SqlTarget& target, const DatabaseName& database) {
  RunSql(host, target, SimpleRecoveryBatch(database), true);
}

CheckResult SetRecoveryToSimple(Host& host, const Request& request) {
  SetStatus(host, kStatusActivity, "Alter recoverymodel to simple and shrink logfile");
  const std::string& database = request.database;
  // No row selected, no database: SQL Server rejects "USE []".
  if (database.empty()) {
    LogLine(host, "No database is selected; nothing was changed");
    return Failed("no database is selected, nothing was changed");
  }
  if (auto missing = MissingSqlServer(host, request.sql, "Set recovery to simple")) return *missing;
  const std::optional<DatabaseName> name = DatabaseName::Checked(host, database);
  if (!name) return Failed("the database name was refused, nothing was changed");
  SetSimpleRecoveryAndShrink(host, request.sql, *name);
  return CheckSimpleRecovery(host, request.sql, database);
}

}  // namespace ferrule
