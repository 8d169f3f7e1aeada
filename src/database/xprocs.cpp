#include "database/xprocs.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "database/checks.h"
#include "product/prechecks.h"
#include "sql/batch.h"
#include "sql/catalogue.h"
#include "sysaccess/fileindex.h"
#include "sysaccess/folders.h"

namespace ferrule {

std::string ExtendedProcWidthSuffix(Host& host, const SqlTable& msver) {
  std::string suffix;
  for (const SqlRow& row : msver) {
    // Only the platform row speaks of the width: other values (memory
    // sizes, build numbers) may hold a "64" as well.
    if (row.size() < 2 || !ContainsNoCase(row[1], "platform")) continue;
    LogLine(host, "platform found");
    if (row.size() > 3 && row[3].find("64") != std::string::npos) {
      suffix = "_X64";
      LogLine(host, "x64");
    }
  }
  return suffix;
}

std::string ExtendedProcTargetFolder(const std::string& sqlProgramFolder) {
  return NormaliseTargetFolder(sqlProgramFolder + "\\ExtendedStoredProcedures");
}

std::vector<std::string> RegisterExtendedProcBatches(const std::string& name, const std::string& library) {
  return {"sp_dropextendedproc " + SqlLiteral(name),
          "sp_addextendedproc " + SqlLiteral(name) + ", " + SqlLiteral(library),
          "grant execute on " + name + " to [public]"};
}

void RegisterExtendedProc(Host& host, const SqlTarget& target, const std::string& name, const std::string& library) {
  if (!IsBatchSafe(host, "procedure name", name) || !IsBatchSafe(host, "library path", library)) return;
  for (const std::string& batch : RegisterExtendedProcBatches(name, library)) RunSql(host, target, batch, true);
}

std::string InstallExtendedProcedures(Host& host, const SqlTarget& target, const Media& media) {
  SetStatus(host, kStatusActivity, "Installing Extended Stored Procedures");
  const std::string suffix = ExtendedProcWidthSuffix(host, ParseSqlTable(RunSql(host, target, "xp_msver|go", true), 4));
  LogLine(host, "installing...");
  const std::string root = SqlRootPath(host, target);
  const std::string folder = ExtendedProcTargetFolder(root);
  const std::string installed = folder + "xp_ndo.dll";
  LogLine(host, "Installing xp_ndo" + suffix + ".dll to " + folder);
  // Without SQL Server's program folder the target would be a folder at the
  // root of the current drive, and the procedures would point there.
  if (root.empty()) LogLine(host, "SQL Server's program folder could not be read");
  bool copied = !root.empty() && IsBatchSafe(host, "SQL Server folder", root) && CreateFolderPath(host, folder);
  if (copied) {
    const std::string library = FindInIndex(host, media.index, "xp_ndo" + suffix + ".dll", "|", false);
    copied = !library.empty() && host.p.fs.CopyFile(library, installed, true);
  }
  if (copied) {
    host.p.fs.ClearReadOnly(installed);
    RegisterExtendedProc(host, target, "xp_ndo_enumusergroups", installed);
    RegisterExtendedProc(host, target, "xp_ndo_enumusersids", installed);
    return installed;
  }
  LogLine(host, "copying XP_NDO" + suffix + ".dll failed");
  return "";
}

CheckResult InstallExtendedStoredProcedures(Host& host, const Request& request) {
  if (auto missing = MissingSqlServer(host, request.sql, "Install extended procedures")) return *missing;
  const std::string library = InstallExtendedProcedures(host, request.sql, request.media);
  if (library.empty()) return Failed("the library could not be copied, no procedure is registered");
  return CheckExtendedProcedures(host, request.sql, library);
}

}  // namespace ferrule
