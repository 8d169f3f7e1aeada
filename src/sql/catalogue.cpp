#include "sql/catalogue.h"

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

}  // namespace ferrule
