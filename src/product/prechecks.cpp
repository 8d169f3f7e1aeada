#include "product/prechecks.h"

#include "sql/catalogue.h"

namespace ferrule {

namespace {

CheckResult Missing(Host& host, const std::string& caption, const std::string& what, const std::string& shortWhat) {
  LogLine(host, what);
  host.p.dialogs.MessageBox(caption, what, MsgButtons::Ok, MsgIcon::Error);
  return Failed(shortWhat);
}

}  // namespace

std::optional<CheckResult> MissingSqlServer(Host& host, const SqlTarget& target, const std::string& caption) {
  // Once the user ended a program of the command nothing more starts, the
  // question to SQL Server neither: its silence would say nothing of it.
  if (host.run.startsHeld) {
    const std::string what = "SQL Server " + target.server + " was not asked: the command was ended by the user";
    LogLine(host, what);
    return Failed(what);
  }
  const std::string problem = SqlServerProblem(host, target);
  if (problem.empty()) return std::nullopt;
  const std::string shortWhat =
      target.server.empty() ? "no SQL Server is selected" : "SQL Server " + target.server + " does not answer";
  return Missing(host, caption, problem, shortWhat);
}

std::optional<CheckResult> MissingMediaFolder(Host& host, const Media& media, const std::string& caption) {
  const std::string& source = media.source;
  if (source.empty() || host.p.fs.FolderExists(source)) return std::nullopt;
  const std::string what = "The installation media folder " + source + " is not there";
  return Missing(host, caption, what, "the installation media folder " + source + " is not there");
}

}  // namespace ferrule
