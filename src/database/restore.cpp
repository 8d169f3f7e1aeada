#include "database/restore.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "database/builtinaccounts.h"
#include "database/checks.h"
#include "database/maintenance.h"
#include "database/users.h"
#include "product/navpowershell.h"
#include "product/prechecks.h"
#include "sql/batch.h"
#include "sql/catalogue.h"
#include "sysaccess/accounts.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/folders.h"
#include "sysaccess/powershell.h"

namespace ferrule {

namespace {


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

bool Copied(const std::vector<std::string>& copies, const std::string& path) {
  for (const std::string& item : copies)
    if (EqualsNoCase(item, path)) return true;
  return false;
}

// A database of the name is there and the user keeps it: nothing is
// restored, and what stands is the database as it was.
bool DatabaseKept(Host& host, const Request& request, const std::string& caption, const std::string& database) {
  if (!DatabaseListed(host, request.sql, database)) return false;
  return AskUser(host, request.answers.overwriteDatabase, caption,
                 "This will overwrite the current database " + database + ".\r\nContinue?", MsgButtons::YesNo,
                 MsgIcon::Warning) != MsgAnswer::Yes;
}

CheckResult KeptDatabaseResult(Host& host, const SqlTarget& target, const std::string& database) {
  LogLine(host, "The database " + database + " stays as it is; nothing was restored");
  return Combine(CheckDatabaseOnline(host, target, database), Done("database " + database + " was there already"));
}

void GrantSystemAccount(Host& host, const SqlTarget& target, const DatabaseName& database) {
  RunSql(host, target, AddAccountAsOwnerBatch(database, kSystemSid), true);
  RunSql(host, target, LetAccountConnectBatch(database, kSystemSid), true);
}

// The Network Service and the system account own the database and may
// connect to it.
void GrantServiceAccounts(Host& host, const SqlTarget& target, const DatabaseName& database) {
  RunSql(host, target, AddAccountAsOwnerBatch(database, kNetworkServiceSid), true);
  RunSql(host, target, AddAccountAsOwnerBatch(database, kSystemSid), true);
  RunSql(host, target, LetAccountConnectBatch(database, kNetworkServiceSid), true);
  RunSql(host, target, LetAccountConnectBatch(database, kSystemSid), true);
}

// Gives the files the restore puts the database in; none when it cannot read the backup.
std::vector<std::string> RestoreBackup(Host& host, const SqlTarget& target, const DatabaseName& database,
                                       const std::string& firstFile,
                                       const std::vector<std::string>& furtherFiles, const std::string& dataFolder,
                                       const std::string& logFolder) {
  const SqlTable fileList = ParseSqlTable(
      RunSql(host, target, "Restore filelistonly from disk=" + SqlUnicodeLiteral(firstFile), true), 2);
  LogLine(host, "LogicalFileList <" + TableText(fileList) + ">");
  if (fileList.empty()) {
    DropDatabase(host, target, database);
    host.p.dialogs.MessageBox(
        "", "Could not read filelist from backup. The backup is probably from a later version of SQL Server.",
        MsgButtons::Ok, MsgIcon::Error);
    return {};
  }
  {
    EndingMeans means(host, "SQL Server rolls a restore that is cut back: the database is left restoring, without "
                            "the backup's data, and the command checks what stands.");
    RunSql(host, target, RestoreBackupBatch(database, firstFile, furtherFiles, fileList, dataFolder, logFolder), true);
  }
  SetSimpleRecoveryAndShrink(host, target, database);
  return RestoredFiles(database, fileList, dataFolder, logFolder);
}

void AttachDataFile(Host& host, const SqlTarget& target, const DatabaseName& database, const std::string& firstFile) {
  const std::string newName = FolderOf(firstFile) + database.text() + ".mdf";
  LogLine(host, "rename " + firstFile + "\r\nto " + newName);
  // A rename, never a copy: a data file of many gigabytes is neither written
  // twice nor needs twice its space, and the file that holds the new name
  // already (another database's, perhaps) is left as it is.
  if (!EqualsNoCase(firstFile, newName)) {
    if (host.p.fs.FileExists(newName)) {
      LogLine(host, "The file " + newName + " exists already. Nothing is attached.");
      return;
    }
    if (!host.p.fs.MoveFile(firstFile, newName)) {
      LogLine(host, "Could not rename " + firstFile + ". Nothing is attached.");
      return;
    }
  }
  RunSql(host, target,
         "use [master];|go|create database " + database.identifier() + "|" + "ON (FILENAME = " +
             SqlUnicodeLiteral(newName) + ")|" + "FOR ATTACH;|" + "GO",
         true);
}

// Why the import did not run or failed; "" when it ran.
std::string ImportDataFile(Host& host, const Request& request, const DatabaseName& database,
                           const std::string& firstFile) {
  const SqlTarget& target = request.sql;
  std::string script;
  EnvironmentAdditions extra;
  if (target.sqlAuthentication) {
    // The password stays in the environment of the PowerShell process.
    script = "$passwd = ConvertTo-SecureString \"$env:NAVDATA_SQL_PASSWORD\" -AsPlainText -Force\r\n"
             "$cred = New-Object System.Management.Automation.PSCredential (" +
             PsLiteral(target.login) + ", $passwd)\r\n";
    extra.emplace_back("NAVDATA_SQL_PASSWORD", target.password);
  }
  script += "Import-navdata -databaseserver " + PsLiteral(request.sqlServerName) + " -databasename " +
            PsLiteral(database.text()) + " -filepath " + PsLiteral(firstFile) +
            " -includeapplication -includeapplicationdata -includeglobaldata -allcompanies -verbose -force";
  if (target.sqlAuthentication) script += " -DatabaseCredentials $cred";
  std::vector<std::string> output;
  if (!RunNavPowerShell(host, target, database.text(), script, true, true, extra,
                        [&](const std::vector<std::string>& lines) { output.insert(output.end(), lines.begin(), lines.end()); }))
    return "the product's management module was not found for " + database.text();
  return PsErrorOf(output);
}

// A command stopped by what it needs before its first step: it changed nothing.
DatabaseRestored Stopped(DatabaseRestored done, const CheckResult& why) {
  done.result = why;
  return done;
}

}  // namespace

TargetFolders DecideTargetFolders(Host& host, const Request& request) {
  SetStatus(host, kStatusActivity, "Creating database");
  if (request.databaseInDefaultFolder) return DefaultDataAndLogPaths(host, request.sql);
  return {request.installFolder + "\\" + request.installationId, ""};
}

bool DatabaseListed(Host& host, const SqlTarget& target, const std::string& database) {
  const std::vector<std::string> names = ListDatabases(host, target);
  // The server compares names without regard to case: Demo is not Demo2.
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return EqualsNoCase(name, database); });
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
                      "|from disk=" + SqlUnicodeLiteral(firstFile) + "|";
  for (const std::string& file : furtherFiles) batch += ",disk=" + SqlUnicodeLiteral(file) + "|";
  batch += "with ";
  const std::vector<std::string> targets = RestoredFiles(database, fileList, dataFolder, logFolder);
  for (std::size_t i = 0; i < fileList.size(); ++i) {
    const std::string logical = fileList[i].size() > 0 ? fileList[i][0] : "";
    batch += "move " + SqlUnicodeLiteral(logical) + " To " + SqlUnicodeLiteral(targets[i]) + ",|";
  }
  // STATS: SQL Server reports every 5 percent of the restore as it goes.
  return batch + "replace, stats = 5|go|alter database " + db + " set multi_user|go|";
}

RestoredAt RestoreDatabase(Host& host, const Request& request, std::vector<std::string>& copies,
                           const DatabaseName& database, const std::vector<std::string>& files,
                           const std::string& dataFolder, const std::string& logFolder, bool fromMedia) {
  const SqlTarget& target = request.sql;
  if (!IsBatchSafe(host, "data folder", dataFolder) || !IsBatchSafe(host, "log folder", logFolder)) return {};
  for (const std::string& file : files)
    if (!IsBatchSafe(host, "file", file) || !ScriptHostTakes(host, "The file", file)) return {};
  const std::string data = NormaliseTargetFolder(dataFolder);
  std::string log = NormaliseTargetFolder(logFolder);
  if (log == "\\") log = data;

  std::string copyFolder = DefaultDataAndLogPaths(host, target).data;
  const std::vector<std::string>& sources = files;
  std::vector<std::string> furtherFiles;
  for (std::size_t n = 0; n < sources.size(); ++n) {
    const std::string& source = sources[n];
    if (ToLower(ExtensionOf(source)) == "mdf" && copyFolder != data) {
      copyFolder = data;
      // The data file is attached where it lies: its folder must be there.
      CreateFolderPath(host, data);
    }
    const std::string destination = copyFolder + FileNameOf(source);
    if (n > 0) furtherFiles.push_back(destination);
    if (source.empty() || (Copied(copies, destination) && !fromMedia)) continue;
    LogLine(host, "Copying file from " + source + "\r\n to " + destination);
    CopyFolder(host, source, destination);
    if (!Copied(copies, destination)) copies.push_back(destination);
  }

  const std::string firstFile = copyFolder + FileNameOf(sources.empty() ? "" : sources.front());
  SetStatus(host, kStatusActivity, "Installing database...");
  const std::string type = ToLower(ExtensionOf(firstFile));
  RestoredAt at;
  if (type == "bak") {
    at.files = RestoreBackup(host, target, database, firstFile, furtherFiles, data, log);
    return at;
  }
  if (type == "mdf") AttachDataFile(host, target, database, firstFile);
  if (type == "navdata") {
    at.productData = true;
    at.importProblem = ImportDataFile(host, request, database, firstFile);
  }
  SetSimpleRecoveryAndShrink(host, target, database);
  if (type == "mdf") at.files = {FolderOf(firstFile) + database.text() + ".mdf"};
  return at;
}

bool IsRestorableFile(const std::string& file) {
  const std::string type = ToLower(ExtensionOf(file));
  return type == "bak" || type == "mdf" || type == "navdata";
}

CheckResult CheckRestored(Host& host, const SqlTarget& target, const DatabaseName& database, const RestoredAt& at) {
  if (!at.productData) return CheckDatabaseOnline(host, target, database.text(), at.files);
  const CheckResult online = CheckDatabaseOnline(host, target, database.text());
  // The empty database the import goes into is online whether or not anything came into it.
  if (!at.importProblem.empty())
    return Combine(online, Failed("the product data were not imported: " + at.importProblem));
  return Combine(online, CheckProductTables(host, target, database));
}

DatabaseRestored InstallCronusDatabase(Host& host, const Request& request) {
  DatabaseRestored done;
  done.copies = request.copiedFiles;
  const SqlTarget& target = request.sql;
  if (auto missing = MissingSqlServer(host, target, "Install Cronus Database")) return Stopped(done, *missing);
  if (auto missing = MissingMediaFolder(host, request.media, "Install Cronus Database")) return Stopped(done, *missing);
  done.databasesChanged = true;
  done.result = Failed("nothing was restored");
  const std::string& id = request.installationId;
  if (DatabaseKept(host, request, "Install Cronus Database", id)) {
    done.result = KeptDatabaseResult(host, target, id);
    return done;
  }
  TargetFolders folders = DecideTargetFolders(host, request);
  const std::optional<DatabaseName> name = DatabaseName::Checked(host, id);
  if (!name) return done;
  SetStatus(host, kStatusActivity, "Restoring database from DVD");
  std::string file = FindInIndex(host, request.media.index, ".bak", "|", false);
  if (!file.empty()) {
    CreateDatabase(host, target, *name, folders.data, folders.log);
  } else {
    DropDatabase(host, target, *name);
    file = FindInIndex(host, request.media.index, ".mdf", "|", false);
    folders.log.clear();
  }
  const RestoredAt restoredAt =
      RestoreDatabase(host, request, done.copies, *name, {file}, folders.data, folders.log, true);
  GrantServiceAccountAccess(host, target, *name);
  GrantServiceAccounts(host, target, *name);
  AddWindowsUser(host, target, id);
  done.result = CheckRestored(host, target, *name, restoredAt);
  return done;
}

DatabaseRestored RestoreDatabaseFromFiles(Host& host, const Request& request) {
  DatabaseRestored done;
  done.copies = request.copiedFiles;
  const SqlTarget& target = request.sql;
  if (auto missing = MissingSqlServer(host, target, "Restore Database")) return Stopped(done, *missing);
  done.result = Failed("nothing was restored");
  const std::vector<std::string> files =
      request.answers.restoreFiles
          ? *request.answers.restoreFiles
          : host.p.dialogs.OpenFiles("Select file to restore",
                                     "Backupfiles (*.bak)|*.bak|NAV backup (*.navdata)|*.navdata|All files (*.*)|*.*",
                                     true);
  if (!files.empty() && !IsRestorableFile(files.front())) {
    LogLine(host, "Not restored: " + files.front() + " is no backup (.bak), data file (.mdf) or product data (.navdata)");
    done.result = Failed(files.front() + " is no backup (.bak), data file (.mdf) or product data (.navdata), nothing "
                         "was restored");
    return done;
  }
  done.databasesChanged = true;
  const std::string& id = request.installationId;
  if (files.empty()) return done;
  if (DatabaseKept(host, request, "Restore Database", id)) {
    done.result = KeptDatabaseResult(host, target, id);
    return done;
  }
  const std::optional<DatabaseName> name = DatabaseName::Checked(host, id);
  if (!name) return done;
  TargetFolders folders = DecideTargetFolders(host, request);
  if (ToLower(ExtensionOf(files.front())) == "mdf") {
    // A data file is attached under the name, which must be free for it.
    DropDatabase(host, target, *name);
    folders.log.clear();
  } else {
    CreateDatabase(host, target, *name, folders.data, folders.log);
  }
  // The log shows the files as a list, each followed by "|".
  std::string list;
  for (const std::string& file : files) list += file + "|";
  SetStatus(host, kStatusActivity, "Restoring database from " + list);
  LogLine(host, "restorefile: " + list);
  const RestoredAt restoredAt =
      RestoreDatabase(host, request, done.copies, *name, files, folders.data, folders.log, false);
  GrantServiceAccountAccess(host, target, *name);
  GrantSystemAccount(host, target, *name);
  AddWindowsUser(host, target, id);
  done.result = CheckRestored(host, target, *name, restoredAt);
  return done;
}

}  // namespace ferrule
