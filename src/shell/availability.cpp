#include "shell/availability.h"

#include "common/path.h"
#include "common/text.h"
#include "product/instances.h"
#include "product/location.h"
#include "shell/busy.h"
#include "shell/form.h"
#include "shell/layout.h"
#include "sysaccess/osversion.h"
#include "sysaccess/process.h"

namespace ferrule {

namespace {

constexpr int kDatabaseButtons[] = {kDeleteDatabase, kRecoverySimple, kAddWindowsUser, kDeleteAllUsers};

InstanceLookupInputs LookupInputsOf(App& app) {
  const SqlForm form = ReadSqlForm(app);
  InstanceLookupInputs inputs;
  inputs.installationId = app.ui.GetText(kInstallationId);
  inputs.credentialType = app.ui.GetText(kCredentialType);
  inputs.sqlInstance = form.selection;
  inputs.sqlAuthentication = form.sqlAuthentication;
  inputs.login = form.login;
  inputs.password = form.password;
  return inputs;
}

// The server folder of the installation ID's instance (with the credential
// type's suffix).
std::string DeploymentServerFolder(App& app) {
  const std::string suffix = CredentialSuffix(app.ui.GetText(kCredentialType));
  return LocateServerInstance(app, SqlTargetOf(app), app.ui.GetText(kInstallationId) + suffix).folder;
}

// "Install License", "Install Extensions" and "Copy Web Client" as the
// instance's server folder and the media allow.
void EnableDeploymentCommands(App& app, const std::string& folder) {
  // Without a server folder the names would be looked up in the current folder.
  const bool module = !folder.empty() && (IsFileReadable(app, folder + "Microsoft.dynamics.nav.management.dll") ||
                                          IsFileReadable(app, folder + "Microsoft.dynamics.nav.management.psm1"));
  if (module) {
    DisableControl(app, kInstallLicense, false);
    DisableControl(app, kInstallExtensions, false);
  } else {
    DisableControl(app, kInstallLicense, true);
  }
  DisableControl(app, kCopyWebClient, !WebClientAvailable(app.media.majorVersion, app.p.sys.WindowsVersion()));
}

bool SqlAuthWithoutPassword(App& app) {
  const SqlForm form = ReadSqlForm(app);
  return form.sqlAuthentication && Trim(form.password).empty();
}

void EnableMediaCommands(App& app) {
  if (app.media.source.empty() || app.sql.instances.empty() || SqlAuthWithoutPassword(app)) {
    for (int id : {kInstallCronus, kInstallXp, kCopyClassicClient, kCopyRtc, kCopyMiddleTier})
      DisableControl(app, id, true);
  } else {
    const int major = app.media.majorVersion;
    if (major <= 6) {
      DisableControl(app, kInstallXp, false);
      DisableControl(app, kCopyClassicClient, false);
      DisableControl(app, kCopyRtc, true);
      DisableControl(app, kCopyMiddleTier, true);
    }
    if (major >= 6) DisableControl(app, kCopyMiddleTier, false);
    DisableControl(app, kCopyRtc, !(major >= 6 && major <= 14));
    if (major > 6) {
      DisableControl(app, kCopyClassicClient, true);
      DisableControl(app, kInstallXp, true);
    }
  }
  if (app.media.setupConfigPath.empty()) DisableControl(app, kInstallFromDvd, true);
}

// The service buttons act on the row chosen now, the deinstall only on a
// product server's.
void EnableServiceButtons(App& app) {
  const bool chosen = app.services.selectedRow && app.ui.SelectedRow(kServiceList) >= 0 &&
                      app.ui.SelectedRow(kServiceList) == app.services.selectedIndex;
  DisableControl(app, kStartStopService, !chosen);
  DisableControl(app, kDeinstallService, !chosen || !IsProductServer(*app.services.selectedRow));
}

void EnableDatabaseButtons(App& app) {
  const bool none = app.ui.SelectedRow(kDatabaseList) < 0;
  for (int id : kDatabaseButtons) DisableControl(app, id, none);
}

}  // namespace

bool WebClientAvailable(int majorVersion, const OsVersion& windows) {
  return !((majorVersion < 11 || majorVersion == 13) && IsWindows11OrLater(windows));
}

void ForgetInstanceLookup(App& app) { app.lookup.askedWith.reset(); }

// The instance lookup runs only when its inputs changed since its last
// answer: on a real machine it costs a process, a login and a query.
void UpdateDeploymentCommands(App& app) {
  const InstanceLookupInputs inputs = LookupInputsOf(app);
  if (!app.lookup.askedWith || !(*app.lookup.askedWith == inputs)) {
    app.lookup.serverFolder = DeploymentServerFolder(app);
    app.lookup.askedWith = inputs;
  }
  EnableDeploymentCommands(app, app.lookup.serverFolder);
}

void Refresh(App& app) {
  Ui& ui = app.ui;
  ui.SetTooltip(kDbInDefaultDir,
                "If this is unchecked, databases will be installed in " +
                    CollapseBackslashes(ui.GetText(kInstallFolderField) + "\\" + ui.GetText(kInstallationId)) +
                    ". Make sure that SQL Server has sufficient rights to write this directory");
  DisableControl(app, kRestoreDatabase, false);
  UpdateDeploymentCommands(app);
  EnableMediaCommands(app);
  SetStatus(app, kStatusActivity, "Ready...");
  EnableServiceButtons(app);
  if (ui.SelectedRow(kDatabaseList) < 0) EnableDatabaseButtons(app);
}

void OnDatabaseSelected(App& app) { EnableDatabaseButtons(app); }

}  // namespace ferrule
