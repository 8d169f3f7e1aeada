#include "services/location.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "shell/log.h"
#include "shell/sqlselection.h"
#include "sql/batch.h"
#include "sysaccess/registry.h"

namespace ferrule {

namespace {

std::string ImagePathOf(App& app, const std::string& candidate) {
  return RegReadValue(app.p, RegRoot::LocalMachine,
                      "SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$" + candidate, "imagepath");
}

}  // namespace

bool IsServiceOfInstance(const std::string& serviceName, const std::string& name) {
  return EqualsNoCase(serviceName, name) || EqualsNoCase(serviceName, "MicrosoftDynamicsNAVServer$" + name);
}

std::string ServerFolderOfImagePath(const std::string& imagePath) {
  std::string path = imagePath;
  const std::size_t dollar = path.find(" $");
  if (dollar != std::string::npos && dollar > 0) path.resize(dollar);
  path = ReplaceAll(path, "\"", "");
  std::string folder = Trim(FolderOf(path));
  if (folder.empty()) return "";
  return WithTrailingBackslash(folder);
}

std::string LocateServerInstance(App& app, const std::string& name, LocateMode mode) {
  std::string candidate = name;
  std::string imagePath = ImagePathOf(app, candidate);
  if (imagePath.empty()) {
    candidate = ReplaceAll(name, " ", "_");
    imagePath = ImagePathOf(app, candidate);
  }
  if (imagePath.empty()) {
    std::string answer;
    // No name, no database to ask: SQL Server rejects "[]".
    if (!name.empty() && IsBatchSafe(app, "Database name", name)) {
      answer = FirstCell(ParseSqlTable(
          RunSql(app, SqlTargetOf(app),
                 "select top (1) [Service Name] from " + SqlIdentifier(name) +
                     ".[dbo].[Server Instance] where upper([Server Computer Name]) like '" +
                     SingleQuoted(ToUpper(app.p.sys.GetEnv("computername"))) + "%'",
                 true),
          1));
    }
    LogLine(app, "--->Servicename from database: " + answer);
    candidate = answer;
    imagePath = ImagePathOf(app, candidate);
    if (imagePath.empty()) {
      candidate = ReplaceAll(answer, " ", "_");
      imagePath = ImagePathOf(app, candidate);
    }
  }
  const std::string folder = ServerFolderOfImagePath(imagePath);
  if (!folder.empty()) {
    LogLine(app, "Service location: " + folder);
    LogLine(app, "Service name: " + candidate);
  }
  return mode == LocateMode::Folder ? folder : candidate;
}

}  // namespace ferrule
