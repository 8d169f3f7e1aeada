#include "shell/prechecks.h"

#include "shell/sqlselection.h"
#include "sql/catalogue.h"
#include "sysaccess/result.h"

namespace ferrule {

namespace {

bool Missing(App& app, const std::string& caption, const std::string& what, const std::string& shortWhat) {
  LogLine(app, what);
  app.p.ui.MessageBox(caption, what, MsgButtons::Ok, MsgIcon::Error);
  LogResult(app, Failed(shortWhat));
  return false;
}

}  // namespace

bool RequireSqlServer(App& app, const std::string& caption) {
  const SqlTarget target = SqlTargetOf(app);
  const std::string problem = SqlServerProblem(app, target);
  if (problem.empty()) return true;
  const std::string shortWhat =
      target.server.empty() ? "no SQL Server is selected" : "SQL Server " + target.server + " does not answer";
  return Missing(app, caption, problem, shortWhat);
}

bool RequireMediaFolder(App& app, const std::string& caption) {
  const std::string& source = app.env.installationSource;
  if (source.empty() || app.p.fs.FolderExists(source)) return true;
  const std::string what = "The installation media folder " + source + " is not there";
  return Missing(app, caption, what, "the installation media folder " + source + " is not there");
}

}  // namespace ferrule
