#include "database/restore.h"

#include <algorithm>
#include <cstdio>

#include "common/quote.h"
#include "common/text.h"
#include "database/maintenance.h"
#include "database/users.h"
#include "deploy/files.h"
#include "services/navpowershell.h"
#include "shell/busy.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "shell/sqlselection.h"
#include "sql/batch.h"
#include "sql/catalogue.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/powershell.h"

namespace ferrule {

namespace {

constexpr char kSystemAccount[] = "NT AUTHORITY\\SYSTEM";

// The extension of a path's file name, as written; "" when it has none.
std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

bool InTempFiles(App& app, const std::string& path) {
  for (const std::string& item : ListItems(app.env.tempFiles))
    if (EqualsNoCase(item, path)) return true;
  return false;
}

bool OverwriteConfirmed(App& app, const std::string& caption, const std::string& database) {
  if (!DatabaseListed(app, database)) return true;
  return app.p.ui.MessageBox(caption, "This will overwrite the current database " + database + ".\r\nContinue?",
                             MsgButtons::YesNo, MsgIcon::Warning) == MsgAnswer::Yes;
}

void GrantSystemAccount(App& app, const std::string& db) {
  RunSql(app, SqlTargetOf(app), "use [" + db + "]|EXEC sp_addrolemember 'db_owner', '" + kSystemAccount + "'|go", true);
  RunSql(app, SqlTargetOf(app), "use [" + db + "]|GO|Grant connect to [" + kSystemAccount + "]|GO", true);
}

// The Network Service and the system account own the database and may
// connect to it.
void GrantServiceAccounts(App& app, const std::string& db) {
  const std::string networkService = LookupAccount(app, "s-1-5-20");
  // An account that could not be looked up has no name to grant to (logged above).
  if (!networkService.empty())
    RunSql(app, SqlTargetOf(app), "use [" + db + "]|EXEC sp_addrolemember 'db_owner', '" + SingleQuoted(networkService) + "'|go", true);
  RunSql(app, SqlTargetOf(app), "use [" + db + "]|EXEC sp_addrolemember 'db_owner', '" + kSystemAccount + "'|go", true);
  if (!networkService.empty())
    RunSql(app, SqlTargetOf(app), "use [" + db + "]|GO|Grant connect to [" + SqlBracketed(networkService) + "]|GO", true);
  RunSql(app, SqlTargetOf(app), "use [" + db + "]|GO|Grant connect to [" + kSystemAccount + "]|GO", true);
}

void RestoreBackup(App& app, const std::string& database, const std::string& firstFile,
                   const std::string& furtherFiles, const std::string& dataFolder, const std::string& logFolder) {
  const SqlTable fileList = ParseSqlTable(
      RunSql(app, SqlTargetOf(app), "Restore filelistonly from disk='" + SingleQuoted(firstFile) + "'", true), 2);
  LogLine(app, "LogicalFileList <" + TableText(fileList) + ">");
  if (fileList.empty()) {
    DropDatabase(app, database);
    app.p.ui.MessageBox("", "Could not read filelist from backup. The backup is probably from a later version of SQL Server.",
                        MsgButtons::Ok, MsgIcon::Error);
    return;
  }
  RunSql(app, SqlTargetOf(app), RestoreBackupBatch(database, firstFile, furtherFiles, fileList, dataFolder, logFolder), true);
  SetSimpleRecoveryAndShrink(app, database);
}

void AttachDataFile(App& app, const std::string& database, const std::string& firstFile) {
  const std::string newName = FolderOf(firstFile) + database + ".mdf";
  LogLine(app, "rename " + firstFile + "\r\nto " + newName);
  // A rename, never a copy: a data file of many gigabytes is neither written
  // twice nor needs twice its space, and the file that holds the new name
  // already (another database's, perhaps) is left as it is.
  if (!EqualsNoCase(firstFile, newName)) {
    if (app.p.fs.FileExists(newName)) {
      LogLine(app, "The file " + newName + " exists already. Nothing is attached.");
      return;
    }
    if (!app.p.fs.MoveFile(firstFile, newName)) {
      LogLine(app, "Could not rename " + firstFile + ". Nothing is attached.");
      return;
    }
  }
  RunSql(app, SqlTargetOf(app),
         "use [master];|go|create database [" + SqlBracketed(database) + "]|" + "ON (FILENAME = '" +
             SingleQuoted(newName) + "')|" + "FOR ATTACH;|" + "GO",
         true);
}

void ImportDataFile(App& app, const std::string& database, const std::string& firstFile) {
  const bool sqlAuth = app.p.ui.IsChecked(kSqlAuth);
  std::string script;
  EnvironmentAdditions extra;
  if (sqlAuth) {
    // The password stays in the environment of the PowerShell process.
    script = "$passwd = ConvertTo-SecureString \"$env:NAVDATA_SQL_PASSWORD\" -AsPlainText -Force\r\n"
             "$cred = New-Object System.Management.Automation.PSCredential ('" +
             PsSingleQuoted(app.p.ui.GetText(kSqlLogin)) + "', $passwd)\r\n";
    extra.emplace_back("NAVDATA_SQL_PASSWORD", app.p.ui.GetText(kSqlPassword));
  }
  script += "Import-navdata -databaseserver '" + PsSingleQuoted(SqlServerName(app)) + "' -databasename '" +
            PsSingleQuoted(database) + "' -filepath '" + PsSingleQuoted(firstFile) +
            "' -includeapplication -includeapplicationdata -includeglobaldata -allcompanies -verbose -force";
  if (sqlAuth) script += " -DatabaseCredentials $cred";
  RunNavPowerShell(app, database, script, true, true, extra);
}

}  // namespace

TargetFolders DecideTargetFolders(App& app) {
  SetStatus(app, kStatusActivity, "Creating database");
  if (app.p.ui.IsChecked(kDbInDefaultDir)) {
    return DefaultDataAndLogPaths(app, SqlTargetOf(app));
  }
  return {app.p.ui.GetText(kInstallFolderField) + "\\" + app.env.installationId, ""};
}

bool DatabaseListed(App& app, const std::string& database) {
  const std::vector<std::string> names = ListDatabases(app, SqlTargetOf(app));
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return ContainsNoCase(name, database); });
}

std::string RestoreBackupBatch(const std::string& database, const std::string& firstFile,
                               const std::string& furtherFiles, const SqlTable& fileList,
                               const std::string& dataFolder, const std::string& logFolder) {
  const std::string db = SqlBracketed(database);
  std::string batch = "alter database [" + db + "]|set single_user With rollback immediate|Restore database [" + db +
                      "]|from disk='" + SingleQuoted(firstFile) + "'|";
  for (const std::string& file : ListItems(furtherFiles)) batch += ",disk='" + SingleQuoted(file) + "'|";
  batch += "with ";
  int i = 0;
  for (const SqlRow& row : fileList) {
    const std::string logical = row.size() > 0 ? row[0] : "";
    const std::string extension = ExtensionOf(row.size() > 1 ? row[1] : "");
    const std::string& folder = ToLower(extension) == "ldf" ? logFolder : dataFolder;
    batch += "move '" + SingleQuoted(logical) + "' To '" + SingleQuoted(folder + database) + "_" + Hex(++i) + "." +
             SingleQuoted(extension) + "',|";
  }
  return batch + "replace|go|alter database [" + db + "] set multi_user|go|";
}

void RestoreDatabase(App& app, const std::string& database, const std::string& files, const std::string& dataFolder,
                     const std::string& logFolder, bool fromMedia) {
  std::string list = files;
  if (!EndsWith(list, "|")) list += "|";
  if (!IsBatchSafe(app, "database name", database) || !IsBatchSafe(app, "data folder", dataFolder) ||
      !IsBatchSafe(app, "log folder", logFolder))
    return;
  for (const std::string& file : ListItems(list))
    if (!IsBatchSafe(app, "file", file)) return;
  const std::string data = NormaliseTargetFolder(dataFolder);
  std::string log = NormaliseTargetFolder(logFolder);
  if (log == "\\") log = data;

  std::string copyFolder = DefaultDataAndLogPaths(app, SqlTargetOf(app)).data;
  const std::vector<std::string> sources = ListItems(list);
  std::string furtherFiles;
  for (std::size_t n = 0; n < sources.size(); ++n) {
    const std::string& source = sources[n];
    if (ToLower(ExtensionOf(source)) == "mdf" && copyFolder != data) {
      copyFolder = data;
      // The data file is attached where it lies: its folder must be there.
      CreateFolderPath(app, data);
    }
    const std::string destination = copyFolder + FileNameOf(source);
    if (n > 0) furtherFiles += destination + "|";
    if (source.empty() || (InTempFiles(app, destination) && !fromMedia)) continue;
    LogLine(app, "Copying file from " + source + "\r\n to " + destination);
    CopyFolder(app, source, destination);
    if (!InTempFiles(app, destination)) app.env.tempFiles += destination + "|";
  }

  const std::string firstFile = copyFolder + FileNameOf(sources.empty() ? "" : sources.front());
  SetStatus(app, kStatusActivity, "Installing database...");
  const std::string type = ToLower(ExtensionOf(firstFile));
  if (type == "bak") return RestoreBackup(app, database, firstFile, furtherFiles, data, log);
  if (type == "mdf") AttachDataFile(app, database, firstFile);
  if (type == "navdata") ImportDataFile(app, database, firstFile);
  SetSimpleRecoveryAndShrink(app, database);
}

void OnInstallCronus(App& app) {
  BusyScope busy(app);
  TargetFolders folders = DecideTargetFolders(app);
  const std::string id = app.env.installationId;
  if (OverwriteConfirmed(app, "Install Cronus Database", id) && IsBatchSafe(app, "database name", id)) {
    SetStatus(app, kStatusActivity, "Restoring database from DVD");
    std::string file = FindInIndex(app, app.media.index, ".bak", "|", false);
    if (!file.empty()) {
      CreateDatabase(app, id, folders.data, folders.log);
    } else {
      DropDatabase(app, id);
      file = FindInIndex(app, app.media.index, ".mdf", "|", false);
      folders.log.clear();
    }
    RestoreDatabase(app, id, file, folders.data, folders.log, true);
    GrantServiceAccountAccess(app, id);
    GrantServiceAccounts(app, SqlBracketed(id));
    AddWindowsUser(app, "");
  }
  RefreshDatabaseList(app, true);
}

void OnRestoreDatabase(App& app) {
  BusyScope busy(app);
  std::string list;
  for (const std::string& path :
       app.p.ui.OpenFiles("Select file to restore",
                          "Backupfiles (*.bak)|*.bak|NAV backup (*.navdata)|*.navdata|All files (*.*)|*.*", true))
    list += path + "|";
  const std::string id = app.env.installationId;
  if (!list.empty() && OverwriteConfirmed(app, "Restore Database", id) && IsBatchSafe(app, "database name", id)) {
    TargetFolders folders = DecideTargetFolders(app);
    if (ToLower(ExtensionOf(ListField(list, 0))) == "mdf") {
      // A data file is attached under the name, which must be free for it.
      DropDatabase(app, id);
      folders.log.clear();
    } else {
      CreateDatabase(app, id, folders.data, folders.log);
    }
    SetStatus(app, kStatusActivity, "Restoring database from " + list);
    LogLine(app, "restorefile: " + list);
    RestoreDatabase(app, id, list, folders.data, folders.log, false);
    GrantServiceAccountAccess(app, id);
    GrantSystemAccount(app, SqlBracketed(id));
    AddWindowsUser(app, id);
  }
  RefreshDatabaseList(app, true);
}

}  // namespace ferrule
