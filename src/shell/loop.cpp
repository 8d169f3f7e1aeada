#include "shell/loop.h"

#include "common/text.h"
#include "shell/availability.h"
#include "shell/busy.h"
#include "shell/dispatch.h"
#include "shell/form.h"
#include "shell/layout.h"

namespace ferrule {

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

}  // namespace

void HandleEvent(App& app, const UiEvent& event) {
  if (event.kind == UiEvent::Control) app.loop.currentControl = event.id;
  else if (event.kind == UiEvent::WindowNotification) app.loop.currentControl = 0;
  if (event.kind == UiEvent::Other) return;  // mouse moves, paints: nothing changes

  ReadTurnValues(app);
  if (event.kind == UiEvent::Control) {
    const std::string password = Trim(app.ui.GetText(kSqlPassword));
    if (password.empty() && app.ui.IsChecked(kSqlAuth) && !app.loop.previousPassword.empty()) {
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

void RunEventLoop(App& app) {
  while (app.env.quit == QuitRequest::None) HandleEvent(app, app.ui.WaitEvent());
}

void OnInstallationIdChanged(App& app) {
  Ui& ui = app.ui;
  if (ui.GetText(kInstallationId).empty()) {
    const std::string id = app.media.source.empty()
                               ? app.env.startId
                               : ReplaceAll(app.media.productText, ".", "_") + "_" + app.env.startId;
    ui.SetText(kInstallationId, id);
    app.env.installationId = id;
  }
  if (!app.sql.instances.empty()) {
    DisableControl(app, kRestoreDatabase, false);
    DisableControl(app, kInstallCronus, app.media.source.empty());
  }
  UpdateDeploymentCommands(app);
}

void OnChooseDestination(App& app) {
  BusyScope busy(app);
  const std::string folder = app.ui.BrowseForFolder("Select installation destination", "");
  if (!folder.empty()) app.ui.SetText(kInstallFolderField, folder);
}

void OnShortcutOption(App& app) {
  ReadTurnValues(app);
  LogLine(app, "Shortcuts will be installed in " + app.loop.shortcutFolder);
}

}  // namespace ferrule
