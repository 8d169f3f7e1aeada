#include "sql/catalogue.h"

#include "common/text.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "sql/batch.h"

namespace ferrule {

std::string ListDatabases(App& app) {
  return ParseSqlTable(RunSql(app,
                              "Select name from master.dbo.sysdatabases where HAS_DBACCESS(name)=1 and name not "
                              "in('master','tempdb','model','msdb') order by name;|go",
                              false),
                       3);
}

void RefreshDatabaseList(App& app, bool force) {
  Ui& ui = app.p.ui;
  SetStatus(app, kStatusActivity, "Reading list of databases");
  const std::string id = ui.GetText(kInstallationId);
  const std::string selection = ui.GetText(kSqlInstance);
  if (force || selection != app.sql.lastReadSelection) {
    app.sql.lastReadSelection = selection;
    const std::string names = ReplaceAll(ListDatabases(app), "|", "");
    ui.ClearItems(kInstallationId);
    ui.ClearRows(kDatabaseList);
    int position = 0;
    for (const std::string& name : Split(names, "~")) {
      if (name.empty()) continue;
      ui.AddItem(kInstallationId, name);
      ui.InsertRow(kDatabaseList, position++, {name}, kDefaultRowColour);
    }
  }
  ui.SetText(kInstallationId, id);
}

std::string DefaultDataAndLogPaths(App& app) {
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
  return RunSql(app, kBatch, true);
}

std::string SqlRootPath(App& app) {
  return ListField(RunSql(app,
                          "Declare @SmoRoot nvarchar(512)|"
                          "exec master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', "
                          "N'SOFTWARE\\Microsoft\\MSSQLServer\\Setup', N'SQLPath',  @SmoRoot OUTPUT|"
                          "print @Smoroot|",
                          true),
                   0);
}

}  // namespace ferrule
