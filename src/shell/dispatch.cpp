#include "shell/dispatch.h"

#include <array>

#include "shell/availability.h"
#include "shell/busy.h"
#include "shell/commands.h"
#include "shell/layout.h"
#include "shell/loop.h"
#include "shell/servicestab.h"
#include "shell/sqlselection.h"

namespace ferrule {

namespace {

void OnQuit(App& app) { app.env.quit = QuitRequest::Quit; }
void OnReconnect(App& app) { app.env.quit = QuitRequest::Reconnect; }
void OnWindowsAuth(App& app) {
  DisableControl(app, kSqlLogin, true);
  DisableControl(app, kSqlPassword, true);
}
void OnSqlAuth(App& app) {
  DisableControl(app, kSqlLogin, false);
  DisableControl(app, kSqlPassword, false);
}

std::array<Handler, kLastControl + 1> BuildTable() {
  std::array<Handler, kLastControl + 1> t{};
  t[kQuit] = OnQuit;
  t[kReconnect] = OnReconnect;
  t[kWindowsAuth] = OnWindowsAuth;
  t[kSqlAuth] = OnSqlAuth;
  t[kInstallationId] = OnInstallationIdChanged;
  t[kChooseDestination] = OnChooseDestination;
  t[kShortcutAllUsers] = OnShortcutOption;
  t[kTabs] = OnTabChanged;
  t[kServiceList] = OnServiceSelected;
  t[kRefreshServices] = OnRefreshServices;
  t[kSqlInstance] = OnSqlInstanceSelected;
  t[kChooseMediaFolder] = OnChooseMediaFolder;
  t[kChooseIso] = OnChooseIso;
  t[kDatabaseList] = OnDatabaseSelected;
  t[kRecoverySimple] = OnRecoverySimple;
  t[kAddWindowsUser] = OnAddWindowsUser;
  t[kDeleteAllUsers] = OnDeleteAllUsers;
  t[kInstallCronus] = OnInstallCronus;
  t[kRestoreDatabase] = OnRestoreDatabase;
  t[kInstallFromDvd] = OnInstallFromDvd;
  t[kStartStopService] = OnStartStopService;
  t[kDeinstallService] = OnDeinstallService;
  t[kServicesToManual] = OnServicesToManual;
  t[kDeleteDatabase] = OnDeleteDatabase;
  t[kCopyMiddleTier] = OnCopyMiddleTier;
  t[kCopyWebClient] = OnCopyWebClient;
  t[kInstallXp] = OnInstallExtendedProcedures;
  t[kCopyClassicClient] = OnCopyClassicClient;
  t[kCopyRtc] = OnCopyRoleTailoredClient;
  t[kInstallLicense] = OnInstallLicense;
  t[kInstallExtensions] = OnInstallExtensions;
  t[kInstallVsCode] = OnInstallVsCode;
  return t;
}

}  // namespace

Handler HandlerFor(int controlId) {
  static const std::array<Handler, kLastControl + 1> table = BuildTable();
  if (controlId < 0 || controlId > kLastControl) return nullptr;
  return table[controlId];
}

}  // namespace ferrule
