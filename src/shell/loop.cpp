#include "shell/loop.h"

#include "common/path.h"
#include "common/text.h"
#include "deploy/middletier.h"
#include "shell/busy.h"
#include "shell/dispatch.h"
#include "shell/layout.h"
#include "shell/log.h"
#include "shell/startup.h"

namespace ferrule {

std::string CredentialSuffix(const std::string& credentialType) {
  if (credentialType == "UserName") return "_UN";
  if (credentialType == "NavUserPassword") return "_UP";
  if (credentialType == "AccessControlService") return "_AAD";
  return "";
}

void ReadTurnValues(App& app) {
  Ui& ui = app.p.ui;
  app.env.installationId = ui.GetText(kInstallationId);
  app.loop.credentialSuffix = CredentialSuffix(ui.GetText(kCredentialType));
  const bool allUsers = ui.IsChecked(kShortcutAllUsers);
  app.loop.shortcutFolder =
      ShortcutFolder(SpecialFolder(app, allUsers ? ShellFolder::CommonDesktop : ShellFolder::Desktop), allUsers,
                     app.env.installationId + app.loop.credentialSuffix);
}

namespace {


// Controls that raise many events while the user types or clicks in them.
bool RefreshesAfter(int control) {
  switch (control) {
    case kActivityLog:
    case kServiceList:
    case kDatabaseList:
    case kInstallationId:
    case kSqlLogin:
    case kSqlPassword:
    case kWindowsAuth:
    case kSqlAuth:
      return false;
    default:
      return control > 0;
  }
}

// Commands after which the server instance behind the installation ID may
// be another: they create or remove instances, databases or the connection.
bool MayChangeInstances(int control) {
  switch (control) {
    case kCopyMiddleTier:
    case kInstallCronus:
    case kRestoreDatabase:
    case kDeleteDatabase:
    case kDeinstallService:
    case kInstallFromDvd:
    case kReconnect:
    case kChooseMediaFolder:
    case kChooseIso:
      return true;
    default:
      return false;
  }
}

InstanceLookupInputs LookupInputsOf(App& app) {
  Ui& ui = app.p.ui;
  InstanceLookupInputs inputs;
  inputs.installationId = ui.GetText(kInstallationId);
  inputs.credentialType = ui.GetText(kCredentialType);
  inputs.sqlInstance = ui.GetText(kSqlInstance);
  inputs.sqlAuthentication = ui.IsChecked(kSqlAuth);
  if (inputs.sqlAuthentication) {
    inputs.login = ui.GetText(kSqlLogin);
    inputs.password = ui.GetText(kSqlPassword);
  }
  return inputs;
}

// The instance lookup runs only when its inputs changed since its last
// answer: on a real machine it costs a process, a login and a query.
void UpdateDeploymentCommandsKept(App& app) {
  const InstanceLookupInputs inputs = LookupInputsOf(app);
  if (!app.lookup.askedWith || !(*app.lookup.askedWith == inputs)) {
    app.lookup.serverFolder = DeploymentServerFolder(app);
    app.lookup.askedWith = inputs;
  }
  EnableDeploymentCommands(app, app.lookup.serverFolder);
}

bool SqlAuthWithoutPassword(App& app) {
  return app.p.ui.IsChecked(kSqlAuth) && Trim(app.p.ui.GetText(kSqlPassword)).empty();
}

}  // namespace

void Refresh(App& app) {
  Ui& ui = app.p.ui;
  ui.SetTooltip(kDbInDefaultDir,
                "If this is unchecked, databases will be installed in " +
                    ReplaceAll(ui.GetText(kInstallFolderField) + "\\" + ui.GetText(kInstallationId), "\\\\", "\\") +
                    ". Make sure that SQL Server has sufficient rights to write this directory");
  DisableControl(app, kRestoreDatabase, false);
  UpdateDeploymentCommandsKept(app);

  if (app.env.installationSource.empty() || app.sql.instances.empty() || SqlAuthWithoutPassword(app)) {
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
  SetStatus(app, kStatusActivity, "Ready...");
  if (ui.SelectedRow(kServiceList) < 0) {
    DisableControl(app, kStartStopService, true);
    DisableControl(app, kDeinstallService, true);
  }
  if (ui.SelectedRow(kDatabaseList) < 0)
    for (int id : {kDeleteDatabase, kRecoverySimple, kAddWindowsUser, kDeleteAllUsers}) DisableControl(app, id, true);
}

void HandleEvent(App& app, const UiEvent& event) {
  if (event.kind == UiEvent::Control) app.loop.currentControl = event.id;
  else if (event.kind == UiEvent::WindowNotification) app.loop.currentControl = 0;
  if (event.kind == UiEvent::Other) return;  // mouse moves, paints: nothing changes

  ReadTurnValues(app);
  if (event.kind == UiEvent::Control) {
    const std::string password = Trim(app.p.ui.GetText(kSqlPassword));
    if (password.empty() && app.p.ui.IsChecked(kSqlAuth) && !app.loop.previousPassword.empty()) {
      LogLine(app, "Empty password not allowed.");
      LogLine(app, "Please change the password using SQL Server Management Studio");
    }
    app.loop.previousPassword = password;
    if (Handler handler = HandlerFor(event.id)) handler(app);
    if (MayChangeInstances(event.id)) ForgetInstanceLookup(app);
    // The refresh follows control events only: its instance lookup may run
    // SQL, which must not repeat on every mouse move.
    // A program that quits needs no availability: its refresh would only
    // hold the exit up with the server instance lookup.
    if (RefreshesAfter(app.loop.currentControl) && app.env.quit != QuitRequest::Quit) Refresh(app);
  }
  SetStatus(app, kStatusVersion, app.env.programVersion);
}

void ForgetInstanceLookup(App& app) { app.lookup.askedWith.reset(); }

void RunEventLoop(App& app) {
  while (app.env.quit == QuitRequest::None) HandleEvent(app, app.p.ui.WaitEvent());
}

void OnInstallationIdChanged(App& app) {
  Ui& ui = app.p.ui;
  if (ui.GetText(kInstallationId).empty()) {
    const std::string id = app.env.installationSource.empty()
                               ? app.env.startId
                               : ReplaceAll(app.media.productText, ".", "_") + "_" + app.env.startId;
    ui.SetText(kInstallationId, id);
    app.env.installationId = id;
  }
  if (!app.sql.instances.empty()) {
    DisableControl(app, kRestoreDatabase, false);
    DisableControl(app, kInstallCronus, app.env.installationSource.empty());
  }
  UpdateDeploymentCommandsKept(app);
}

void OnChooseDestination(App& app) {
  BusyScope busy(app);
  const std::string folder = app.p.ui.BrowseForFolder("Select installation destination", "");
  if (!folder.empty()) app.p.ui.SetText(kInstallFolderField, folder);
}

void OnShortcutOption(App& app) {
  ReadTurnValues(app);
  LogLine(app, "Shortcuts will be installed in " + app.loop.shortcutFolder);
}

}  // namespace ferrule
