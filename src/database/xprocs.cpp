#include "database/xprocs.h"

#include "common/quote.h"
#include "common/text.h"
#include "database/checks.h"
#include "database/maintenance.h"
#include "deploy/files.h"
#include "shell/busy.h"
#include "shell/log.h"
#include "shell/sqlselection.h"
#include "shell/prechecks.h"
#include "sql/batch.h"
#include "sql/catalogue.h"
#include "sysaccess/fileindex.h"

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

void RegisterExtendedProc(App& app, const std::string& name, const std::string& library) {
  if (!IsBatchSafe(app, "procedure name", name) || !IsBatchSafe(app, "library path", library)) return;
  for (const std::string& batch : RegisterExtendedProcBatches(name, library)) RunSql(app, SqlTargetOf(app), batch, true);
}

std::string InstallExtendedProcedures(App& app) {
  SetStatus(app, kStatusActivity, "Installing Extended Stored Procedures");
  const std::string suffix = ExtendedProcWidthSuffix(app, ParseSqlTable(RunSql(app, SqlTargetOf(app), "xp_msver|go", true), 4));
  LogLine(app, "installing...");
  const std::string root = SqlRootPath(app, SqlTargetOf(app));
  const std::string folder = ExtendedProcTargetFolder(root);
  const std::string target = folder + "xp_ndo.dll";
  LogLine(app, "Installing xp_ndo" + suffix + ".dll to " + folder);
  // Without SQL Server's program folder the target would be a folder at the
  // root of the current drive, and the procedures would point there.
  if (root.empty()) LogLine(app, "SQL Server's program folder could not be read");
  bool copied = !root.empty() && IsBatchSafe(app, "SQL Server folder", root) && CreateFolderPath(app, folder);
  if (copied) {
    const std::string library = FindInIndex(app, app.media.index, "xp_ndo" + suffix + ".dll", "|", false);
    copied = !library.empty() && app.p.fs.CopyFile(library, target, true);
  }
  if (copied) {
    app.p.fs.ClearReadOnly(target);
    RegisterExtendedProc(app, "xp_ndo_enumusergroups", target);
    RegisterExtendedProc(app, "xp_ndo_enumusersids", target);
    return target;
  }
  LogLine(app, "copying XP_NDO" + suffix + ".dll failed");
  return "";
}

void OnInstallExtendedProcedures(App& app) {
  BusyScope busy(app);
  if (!RequireSqlServer(app, "Install extended procedures")) return;
  const std::string library = InstallExtendedProcedures(app);
  if (library.empty()) return LogResult(app, Failed("the library could not be copied, no procedure is registered"));
  LogResult(app, CheckExtendedProcedures(app, SqlTargetOf(app), library));
}

}  // namespace ferrule
