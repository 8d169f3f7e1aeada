#include "database/restore.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/quote.h"
#include "common/text.h"
#include "database/checks.h"
#include "database/maintenance.h"
#include "database/users.h"
#include "deploy/files.h"
#include "services/navpowershell.h"
#include "shell/busy.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "shell/prechecks.h"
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
  for (const std::string& item : app.env.tempFiles)
    if (EqualsNoCase(item, path)) return true;
  return false;
}

bool OverwriteConfirmed(App& app, const std::string& caption, const std::string& database) {
  if (!DatabaseListed(app, database)) return true;
  return app.p.ui.MessageBox(caption, "This will overwrite the current database " + database + ".\r\nContinue?",
                             MsgButtons::YesNo, MsgIcon::Warning) == MsgAnswer::Yes;
}

void GrantSystemAccount(App& app, const DatabaseName& database) {
  const std::string db = database.identifier();
  RunSql(app, SqlTargetOf(app), "use " + db + "|EXEC sp_addrolemember 'db_owner', '" + kSystemAccount + "'|go", true);
  RunSql(app, SqlTargetOf(app), "use " + db + "|GO|Grant connect to [" + kSystemAccount + "]|GO", true);
}

// The Network Service and the system account own the database and may
// connect to it.
void GrantServiceAccounts(App& app, const DatabaseName& database) {
  const std::string db = database.identifier();
  const std::string networkService = LookupAccount(app, "s-1-5-20");
  // An account that could not be looked up has no name to grant to (logged above).
  if (!networkService.empty())
    RunSql(app, SqlTargetOf(app), "use " + db + "|EXEC sp_addrolemember 'db_owner', " + SqlLiteral(networkService) + "|go",
           true);
  RunSql(app, SqlTargetOf(app), "use " + db + "|EXEC sp_addrolemember 'db_owner', '" + kSystemAccount + "'|go", true);
  if (!networkService.empty())
    RunSql(app, SqlTargetOf(app), "use " + db + "|GO|Grant connect to " + SqlIdentifier(networkService) + "|GO", true);
  RunSql(app, SqlTargetOf(app), "use " + db + "|GO|Grant connect to [" + kSystemAccount + "]|GO", true);
}

// Gives the files the restore puts the database in; none when it cannot read the backup.
std::vector<std::string> RestoreBackup(App& app, const DatabaseName& database, const std::string& firstFile,
                                       const std::vector<std::string>& furtherFiles, const std::string& dataFolder,
                                       const std::string& logFolder) {
  const SqlTable fileList = ParseSqlTable(
      RunSql(app, SqlTargetOf(app), "Restore filelistonly from disk=" + SqlLiteral(firstFile), true), 2);
  LogLine(app, "LogicalFileList <" + TableText(fileList) + ">");
  if (fileList.empty()) {
    DropDatabase(app, database);
    app.p.ui.MessageBox("", "Could not read filelist from backup. The backup is probably from a later version of SQL Server.",
                        MsgButtons::Ok, MsgIcon::Error);
    return {};
  }
  RunSql(app, SqlTargetOf(app), RestoreBackupBatch(database, firstFile, furtherFiles, fileList, dataFolder, logFolder), true);
  SetSimpleRecoveryAndShrink(app, database);
  return RestoredFiles(database, fileList, dataFolder, logFolder);
}

void AttachDataFile(App& app, const DatabaseName& database, const std::string& firstFile) {
  const std::string newName = FolderOf(firstFile) + database.text() + ".mdf";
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
         "use [master];|go|create database " + database.identifier() + "|" + "ON (FILENAME = " +
             SqlLiteral(newName) + ")|" + "FOR ATTACH;|" + "GO",
         true);
}

void ImportDataFile(App& app, const DatabaseName& database, const std::string& firstFile) {
  const SqlTarget target = SqlTargetOf(app);
  std::string script;
  EnvironmentAdditions extra;
  if (target.sqlAuthentication) {
    // The password stays in the environment of the PowerShell process.
    script = "$passwd = ConvertTo-SecureString \"$env:NAVDATA_SQL_PASSWORD\" -AsPlainText -Force\r\n"
             "$cred = New-Object System.Management.Automation.PSCredential (" +
             PsLiteral(target.login) + ", $passwd)\r\n";
    extra.emplace_back("NAVDATA_SQL_PASSWORD", target.password);
  }
  script += "Import-navdata -databaseserver " + PsLiteral(SqlServerName(app)) + " -databasename " +
            PsLiteral(database.text()) + " -filepath " + PsLiteral(firstFile) +
            " -includeapplication -includeapplicationdata -includeglobaldata -allcompanies -verbose -force";
  if (target.sqlAuthentication) script += " -DatabaseCredentials $cred";
  RunNavPowerShell(app, database.text(), script, true, true, extra);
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

std::vector<std::string> RestoredFiles(const DatabaseName& database, const SqlTable& fileList,
                                       const std::string& dataFolder, const std::string& logFolder) {
  std::vector<std::string> files;
  int i = 0;
  for (const SqlRow& row : fileList) {
    const std::string extension = ExtensionOf(row.size() > 1 ? row[1] : "");
    const std::string& folder = ToLower(extension) == "ldf" ? logFolder : dataFolder;
    files.push_back(folder + database.text() + "_" + Hex(++i) + "." + extension);
  }
  return files;
}

std::string RestoreBackupBatch(const DatabaseName& database, const std::string& firstFile,
                               const std::vector<std::string>& furtherFiles, const SqlTable& fileList,
                               const std::string& dataFolder, const std::string& logFolder) {
  const std::string db = database.identifier();
  std::string batch = "alter database " + db + "|set single_user With rollback immediate|Restore database " + db +
                      "|from disk=" + SqlLiteral(firstFile) + "|";
  for (const std::string& file : furtherFiles) batch += ",disk=" + SqlLiteral(file) + "|";
  batch += "with ";
  const std::vector<std::string> targets = RestoredFiles(database, fileList, dataFolder, logFolder);
  for (std::size_t i = 0; i < fileList.size(); ++i) {
    const std::string logical = fileList[i].size() > 0 ? fileList[i][0] : "";
    batch += "move " + SqlLiteral(logical) + " To " + SqlLiteral(targets[i]) + ",|";
  }
  return batch + "replace|go|alter database " + db + " set multi_user|go|";
}

std::vector<std::string> RestoreDatabase(App& app, const DatabaseName& database, const std::vector<std::string>& files,
                                         const std::string& dataFolder, const std::string& logFolder, bool fromMedia) {
  if (!IsBatchSafe(app, "data folder", dataFolder) || !IsBatchSafe(app, "log folder", logFolder)) return {};
  for (const std::string& file : files)
    if (!IsBatchSafe(app, "file", file)) return {};
  const std::string data = NormaliseTargetFolder(dataFolder);
  std::string log = NormaliseTargetFolder(logFolder);
  if (log == "\\") log = data;

  std::string copyFolder = DefaultDataAndLogPaths(app, SqlTargetOf(app)).data;
  const std::vector<std::string>& sources = files;
  std::vector<std::string> furtherFiles;
  for (std::size_t n = 0; n < sources.size(); ++n) {
    const std::string& source = sources[n];
    if (ToLower(ExtensionOf(source)) == "mdf" && copyFolder != data) {
      copyFolder = data;
      // The data file is attached where it lies: its folder must be there.
      CreateFolderPath(app, data);
    }
    const std::string destination = copyFolder + FileNameOf(source);
    if (n > 0) furtherFiles.push_back(destination);
    if (source.empty() || (InTempFiles(app, destination) && !fromMedia)) continue;
    LogLine(app, "Copying file from " + source + "\r\n to " + destination);
    CopyFolder(app, source, destination);
    if (!InTempFiles(app, destination)) app.env.tempFiles.push_back(destination);
  }

  const std::string firstFile = copyFolder + FileNameOf(sources.empty() ? "" : sources.front());
  SetStatus(app, kStatusActivity, "Installing database...");
  const std::string type = ToLower(ExtensionOf(firstFile));
  if (type == "bak") return RestoreBackup(app, database, firstFile, furtherFiles, data, log);
  if (type == "mdf") AttachDataFile(app, database, firstFile);
  if (type == "navdata") ImportDataFile(app, database, firstFile);
  SetSimpleRecoveryAndShrink(app, database);
  if (type == "mdf") return {FolderOf(firstFile) + database.text() + ".mdf"};
  return {};
}

void OnInstallCronus(App& app) {
  BusyScope busy(app);
  if (!RequireSqlServer(app, "Install Cronus Database") || !RequireMediaFolder(app, "Install Cronus Database")) return;
  TargetFolders folders = DecideTargetFolders(app);
  const std::string id = app.env.installationId;
  const std::optional<DatabaseName> name =
      OverwriteConfirmed(app, "Install Cronus Database", id) ? DatabaseName::Checked(app, id) : std::nullopt;
  std::vector<std::string> restoredAt;
  if (name) {
    SetStatus(app, kStatusActivity, "Restoring database from DVD");
    std::string file = FindInIndex(app, app.media.index, ".bak", "|", false);
    if (!file.empty()) {
      CreateDatabase(app, *name, folders.data, folders.log);
    } else {
      DropDatabase(app, *name);
      file = FindInIndex(app, app.media.index, ".mdf", "|", false);
      folders.log.clear();
    }
    restoredAt = RestoreDatabase(app, *name, {file}, folders.data, folders.log, true);
    GrantServiceAccountAccess(app, *name);
    GrantServiceAccounts(app, *name);
    AddWindowsUser(app, "");
  }
  RefreshDatabaseList(app, true);
  LogResult(app, name ? CheckDatabaseOnline(app, SqlTargetOf(app), name->text(), restoredAt)
                      : NotChecked("nothing was restored"));
}

void OnRestoreDatabase(App& app) {
  BusyScope busy(app);
  if (!RequireSqlServer(app, "Restore Database")) return;
  const std::vector<std::string> files = app.p.ui.OpenFiles(
      "Select file to restore", "Backupfiles (*.bak)|*.bak|NAV backup (*.navdata)|*.navdata|All files (*.*)|*.*", true);
  const std::string id = app.env.installationId;
  const std::optional<DatabaseName> name = !files.empty() && OverwriteConfirmed(app, "Restore Database", id)
                                               ? DatabaseName::Checked(app, id)
                                               : std::nullopt;
  std::vector<std::string> restoredAt;
  if (name) {
    TargetFolders folders = DecideTargetFolders(app);
    if (ToLower(ExtensionOf(files.front())) == "mdf") {
      // A data file is attached under the name, which must be free for it.
      DropDatabase(app, *name);
      folders.log.clear();
    } else {
      CreateDatabase(app, *name, folders.data, folders.log);
    }
    // The log shows the files as a list, each followed by "|".
    std::string list;
    for (const std::string& file : files) list += file + "|";
    SetStatus(app, kStatusActivity, "Restoring database from " + list);
    LogLine(app, "restorefile: " + list);
    restoredAt = RestoreDatabase(app, *name, files, folders.data, folders.log, false);
    GrantServiceAccountAccess(app, *name);
    GrantSystemAccount(app, *name);
    AddWindowsUser(app, id);
  }
  RefreshDatabaseList(app, true);
  LogResult(app, name ? CheckDatabaseOnline(app, SqlTargetOf(app), name->text(), restoredAt)
                      : NotChecked("nothing was restored"));
}

}  // namespace ferrule
