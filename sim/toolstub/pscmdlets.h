// The cmdlets and programs the played PowerShell plays statement by
// statement (psmodule.cpp reads the script and hands each statement to its
// cmdlet), each given its bound parameters and the statement as written
// (for the error records).
#pragma once

#include <string>
#include <vector>

#include "navinstance.h"
#include "powershell.h"
#include "psstatements.h"

namespace sim {

// A PSCredential the script made: the login and its password.
struct PsCredential {
  std::string login;
  std::string password;
};

// Whether the instance is there and runs, as a cmdlet that talks to it
// needs; false after the cmdlet's error record.
bool InstanceAnswers(PsRun& run, const NavInstance& instance, const std::string& cmdlet, const std::string& statement);

// pslicence.cpp
void ImportServerLicense(PsRun& run, const PsCall& call, const std::string& statement);
void ExportLicenceInformation(PsRun& run, const PsCall& call, const std::string& statement);

// psusers.cpp
void NewServerUser(PsRun& run, const PsCall& call, const std::string& statement);
void NewServerUserPermissionSet(PsRun& run, const PsCall& call, const std::string& statement);
void RemoveServerUsers(PsRun& run, const PsCall& get, const PsCall& remove, const std::string& statement);

// psnavdata.cpp: credential null without -DatabaseCredentials.
void ImportNavData(PsRun& run, const PsCall& call, const PsCredential* credential, const std::string& statement);

// psapps.cpp: Get-NAVAppInfo -ServerInstance's apps, each as the
// ForEach-Object that follows writes them: Name|Version|IsInstalled, or with
// withIds 'app|' AppId|Name|Version|IsInstalled.
void ListApps(PsRun& run, const PsCall& call, const std::string& statement, bool withIds);
// Get-NAVAppInfo -Path: the package's app as 'package|' AppId|Name|Version.
void PackageInfo(PsRun& run, const PsCall& call, const std::string& statement);
// Restart-Service of a product server.
void RestartService(PsRun& run, const PsCall& call, const std::string& statement);

// psweb.cpp; serverFolder: the folder the management module came from.
// navMajor: the management module's release, which decides where the web
// client keeps its settings (navsettings.json from NAV 2018 on).
void NewWebServerInstance(PsRun& run, const PsCall& call, const std::string& statement, const std::string& serverFolder,
                          int navMajor);
void SetWebServerConfiguration(PsRun& run, const PsCall& call, const std::string& statement);
// The NAV server setting, for $x = Get-NAVServerConfiguration ... -KeyName K.
std::string ServerConfiguration(PsRun& run, const PsCall& call, const std::string& statement);
void Netsh(PsRun& run, const std::vector<PsWord>& words, const std::string& statement);
void WebBinding(PsRun& run, const PsCall& call, bool add);

}  // namespace sim
