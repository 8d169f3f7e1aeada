// Putting a product database onto the server: backup restore, data file
// attach, product data import, and the two Install-tab commands around them.
#pragma once

#include <string>

#include "product/request.h"
#include "sql/batch.h"
#include "sql/catalogue.h"
#include "sql/databasename.h"
#include "sysaccess/result.h"

namespace ferrule {

// The server's default folders when "Install DB in SQLServer's default dir"
// is ticked, else the install-into folder + the installation ID.
TargetFolders DecideTargetFolders(Host& host, const Request& request);

// The database exists on the server now (its name, case-blind, anywhere in
// the list of databases read afresh).
bool DatabaseListed(Host& host, const SqlTarget& target, const std::string& database);

// Where a restore left the database, for the check that follows it.
struct RestoredAt {
  std::vector<std::string> files;  // the files a restore or attach put it in
  bool productData = false;        // product data (.navdata) were to be imported
  std::string importProblem;       // why that import did not run or failed; "" when it ran
};

// Copies the files (the first decides the type) where the server reads them
// and restores (.bak), attaches (.mdf) or imports (.navdata) them as the
// database, then sets simple recovery. A file copied in this run already
// (listed in copies) is copied again only from the media; each new copy is
// added to copies.
RestoredAt RestoreDatabase(Host& host, const Request& request, std::vector<std::string>& copies,
                           const DatabaseName& database, const std::vector<std::string>& files,
                           const std::string& dataFolder, const std::string& logFolder, bool fromMedia);

// The database is online in the files the restore put it in; after an
// import, the import ran and the database holds the product's tables.
// A file the restore takes: a backup (.bak), a data file (.mdf) or product data (.navdata).
bool IsRestorableFile(const std::string& file);

CheckResult CheckRestored(Host& host, const SqlTarget& target, const DatabaseName& database, const RestoredAt& at);

// The files a restore moves the backup's files (rows of logical and physical
// name) to: "<folder><database>_<n in hex>.<extension>".
std::vector<std::string> RestoredFiles(const DatabaseName& database, const SqlTable& fileList,
                                       const std::string& dataFolder, const std::string& logFolder);

// The RESTORE batch: first file, further backup files (full paths), the
// backup's file list (rows of logical and physical name), target folders with
// their final backslash.
std::string RestoreBackupBatch(const DatabaseName& database, const std::string& firstFile,
                               const std::vector<std::string>& furtherFiles, const SqlTable& fileList,
                               const std::string& dataFolder, const std::string& logFolder);

// What "Install Cronus database" and "Restore database" leave: their result,
// and the copies of this run (the request's and the new ones), which go
// when the program ends.
struct DatabaseRestored : CommandOutcome {
  std::vector<std::string> copies;
};

// "Install Cronus database": the media's demo database as the installation ID.
DatabaseRestored InstallCronusDatabase(Host& host, const Request& request);
// "Restore database": the files chosen (or given) as the installation ID.
DatabaseRestored RestoreDatabaseFromFiles(Host& host, const Request& request);

}  // namespace ferrule
