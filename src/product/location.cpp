#include "product/location.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "product/instances.h"
#include "sysaccess/registry.h"

namespace ferrule {

namespace {

std::string ImagePathOf(Host& host, const std::string& candidate) {
  return RegReadValue(host.p, RegRoot::LocalMachine,
                      "SYSTEM\\CurrentControlSet\\Services\\" + ServerServiceName(candidate), "imagepath");
}

}  // namespace

std::string ServerFolderOfImagePath(const std::string& imagePath) {
  std::string path = imagePath;
  const std::size_t dollar = path.find(" $");
  if (dollar != std::string::npos && dollar > 0) path.resize(dollar);
  path = ReplaceAll(path, "\"", "");
  std::string folder = Trim(FolderOf(path));
  if (folder.empty()) return "";
  return WithTrailingBackslash(folder);
}

ServerInstance LocateServerInstance(Host& host, const SqlTarget& target, const std::string& name) {
  std::string candidate = name;
  std::string imagePath = ImagePathOf(host, candidate);
  if (imagePath.empty()) {
    candidate = SanitizeInstanceName(name);
    imagePath = ImagePathOf(host, candidate);
  }
  if (imagePath.empty()) {
    std::string answer;
    // No name, no database to ask: SQL Server rejects "[]".
    if (!name.empty() && IsBatchSafe(host, "Database name", name)) {
      answer = FirstCell(ParseSqlTable(
          RunSql(host, target,
                 "select top (1) [Service Name] from " + SqlIdentifier(name) +
                     ".[dbo].[Server Instance] where upper([Server Computer Name]) like '" +
                     SingleQuoted(ToUpper(host.p.sys.GetEnv("computername"))) + "%'",
                 true),
          1));
    }
    LogLine(host, "--->Servicename from database: " + answer);
    // The server records its Windows service's name there, prefix and all.
    candidate = InstanceNameOf(answer);
    imagePath = ImagePathOf(host, candidate);
    if (imagePath.empty()) {
      candidate = SanitizeInstanceName(InstanceNameOf(answer));
      imagePath = ImagePathOf(host, candidate);
    }
  }
  const std::string folder = ServerFolderOfImagePath(imagePath);
  if (!folder.empty()) {
    LogLine(host, "Service location: " + folder);
    LogLine(host, "Service name: " + candidate);
  }
  return {candidate, folder};
}

}  // namespace ferrule
