#include "shell/layout.h"

#include "common/path.h"

#include "common/text.h"

namespace ferrule {

namespace {

ControlSpec Make(int id, Page page, ControlKind kind, std::string caption, int x, int y, int w, int h) {
  ControlSpec c;
  c.id = id;
  c.page = page;
  c.kind = kind;
  c.caption = std::move(caption);
  c.x = x;
  c.y = y;
  c.width = w;
  c.height = h;
  return c;
}

ControlSpec AboveStatusBar(ControlSpec c) {
  c.aboveStatusBar = true;
  return c;
}

ControlSpec Disabled(ControlSpec c) {
  c.enabled = false;
  return c;
}

ControlSpec Checked(ControlSpec c) {
  c.checked = true;
  return c;
}

ControlSpec WithTip(ControlSpec c, std::string tip) {
  c.tooltip = std::move(tip);
  return c;
}

}  // namespace

WindowSpec BuildWindowSpec(const LayoutInputs& in) {
  using K = ControlKind;
  const Page W = Page::Window, I = Page::Install, S = Page::Services, D = Page::Databases;
  const bool iso = HasIsoSupport(in.windows);
  const std::string installFolder = DefaultInstallFolder(in.programFiles, in.programFilesX86);
  const std::string addUser =
      "Add Windows user " + ToUpper(in.userDomain + " \\" + in.userName) + " to database";

  WindowSpec layout;
  layout.title = "Ferrule - installation and administration of NAV and Business Central";
  layout.clientWidth = 1000;
  layout.clientHeight = 640;
  layout.statusWidths = {940, 60};
  layout.initialStatus = "Initialising";
  layout.statusBarId = kStatusBar;
  layout.logId = kActivityLog;
  layout.quitId = kQuit;

  ControlSpec tabs = Make(kTabs, W, K::TabPanel, "", 8, 8, 480, 550);
  tabs.items = {"Install", "Services", "Databases"};
  tabs.selected = 0;

  ControlSpec credential = Make(kCredentialType, I, K::DropDownList, "", 20, 124, 200, 20);
  credential.items = {"Windows", "UserName"};
  credential.selected = 0;

  ControlSpec services = Make(kServiceList, S, K::List, "", 20, 20, 430, 440);
  services.columns = {{"Service", 300}, {"Status", 50}, {"Servicename", 200}, {"Programfile", 200}};
  ControlSpec databases = Make(kDatabaseList, D, K::List, "", 20, 20, 430, 440);
  databases.columns = {{"Database", 430}};

  std::vector<ControlSpec>& c = layout.controls;
  c.push_back(AboveStatusBar(Make(kQuit, W, K::Button, "Quit", 792, 590, 200, 40)));
  c.push_back(Make(kActivityLog, W, K::Editor, "", 488, 28, 504, 530));
  c.push_back(AboveStatusBar(Checked(
      Make(kWindowsAuth, W, K::Option, "Use Windows Authentication for access to SQL Server", 20, 590, 350, 20))));
  c.push_back(AboveStatusBar(Make(kSqlAuth, W, K::Option, "Use SQL Authentication", 20, 610, 150, 20)));
  c.push_back(AboveStatusBar(Disabled(Make(kSqlLogin, W, K::TextField, "username", 170, 610, 100, 20))));
  c.push_back(AboveStatusBar(Disabled(Make(kSqlPassword, W, K::PasswordField, "password", 280, 610, 100, 20))));
  c.push_back(AboveStatusBar(Make(kReconnect, W, K::Button, "Reconnect", 390, 590, 90, 40)));
  c.push_back(tabs);
  c.push_back(Make(kSourceField, I, K::ReadOnlyField, "Select installation source", 20, 20, iso ? 150 : 180, 20));
  c.push_back(WithTip(Make(kInstallFolderField, I, K::ReadOnlyField, installFolder, 20, 54, 180, 20),
                      "Install into: " + installFolder));
  c.push_back(Make(kLabelInstallTo, I, K::Label, "Install to:", 20, 41, 200, 11));
  c.push_back(Make(kLabelInstallationId, I, K::Label, "InstallationID/Databases:", 20, 76, 200, 11));
  c.push_back(WithTip(Make(kInstallationId, I, K::EditableCombo, "", 20, 88, 200, 20),
                      "This will determine the name of the database, the name of the service and the location "
                      "of the files"));
  c.push_back(Make(kLabelAuthType, I, K::Label, "Authenticationtype:", 20, 110, 200, 14));
  c.push_back(credential);
  c.push_back(Checked(Make(kDbInDefaultDir, I, K::CheckBox, "Install DB in SQLServer's default dir", 20, 150, 200, 13)));
  c.push_back(Make(kLabelSqlInstance, I, K::Label, "SQL Server instance:", 20, 170, 200, 11));
  c.push_back(Make(kSqlInstance, I, K::DropDownList, "", 20, 186, 200, 20));
  c.push_back(Make(kChooseMediaFolder, I, K::Button, "...", iso ? 170 : 200, 20, 20, 20));
  if (iso) c.push_back(Make(kChooseIso, I, K::Button, ".ISO", 190, 20, 30, 20));
  c.push_back(Make(kChooseDestination, I, K::Button, "...", 200, 55, 20, 20));
  c.push_back(Make(kShortcutAllUsers, I, K::CheckBox, "Create shortcut for all users", 20, 210, 200, 13));
  c.push_back(Make(kRestoreDatabase, I, K::MultiLineButton, "Restore database", 250, 20, 200, 40));
  c.push_back(Make(kInstallCronus, I, K::MultiLineButton, "Install Cronus database", 250, 65, 200, 40));
  c.push_back(Make(kInstallFromDvd, I, K::MultiLineButton, "Install from DVD", 250, 110, 200, 40));
  c.push_back(Make(kInstallXp, I, K::MultiLineButton, "Install Extended Stored Procedures", 250, 155, 200, 40));
  c.push_back(Make(kCopyClassicClient, I, K::MultiLineButton, "Copy Classic Client", 250, 200, 200, 40));
  c.push_back(Make(kCopyRtc, I, K::MultiLineButton, "Copy Role Tailored Client", 250, 245, 200, 40));
  c.push_back(Make(kCopyMiddleTier, I, K::MultiLineButton, "Copy MiddleTier", 250, 290, 200, 40));
  c.push_back(Make(kCopyWebClient, I, K::MultiLineButton, "Copy Web Client", 250, 335, 200, 40));
  c.push_back(Make(kInstallLicense, I, K::MultiLineButton, "Install License", 250, 380, 200, 40));
  c.push_back(Make(kInstallExtensions, I, K::MultiLineButton, "Install Extensions", 250, 425, 200, 40));
  c.push_back(Make(kInstallVsCode, I, K::MultiLineButton, "Install Visual Studio Code", 250, 470, 200, 40));
  c.push_back(services);
  c.push_back(Disabled(Make(kStartStopService, S, K::MultiLineButton, "Start/Stop Service", 20, 470, 100, 40)));
  c.push_back(Disabled(Make(kDeinstallService, S, K::MultiLineButton, "Deinstall service", 130, 470, 100, 40)));
  c.push_back(Make(kRefreshServices, S, K::MultiLineButton, "Refresh servicelist", 240, 470, 100, 40));
  c.push_back(Make(kServicesToManual, S, K::MultiLineButton, "Set all NAV services to manual", 350, 470, 100, 40));
  c.push_back(databases);
  c.push_back(Disabled(Make(kDeleteDatabase, D, K::MultiLineButton, "Delete Database", 20, 470, 100, 40)));
  c.push_back(Disabled(
      Make(kRecoverySimple, D, K::MultiLineButton, "Set recovery to simple, shrink logfile", 130, 470, 100, 40)));
  c.push_back(Disabled(Make(kAddWindowsUser, D, K::MultiLineButton, addUser, 240, 470, 100, 40)));
  c.push_back(
      Disabled(Make(kDeleteAllUsers, D, K::MultiLineButton, "Delete all users from database", 350, 470, 100, 40)));
  return layout;
}

}  // namespace ferrule
