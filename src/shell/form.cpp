#include "shell/form.h"

#include "common/path.h"
#include "common/text.h"
#include "product/instances.h"
#include "shell/layout.h"
#include "sql/discovery.h"
#include "sysaccess/folders.h"

namespace ferrule {

SqlForm ReadSqlForm(App& app) {
  Ui& ui = app.ui;
  SqlForm form;
  form.selection = ui.GetText(kSqlInstance);
  form.sqlAuthentication = ui.IsChecked(kSqlAuth);
  if (form.sqlAuthentication) {
    form.login = ui.GetText(kSqlLogin);
    form.password = ui.GetText(kSqlPassword);
  }
  return form;
}

std::string SqlServerName(App& app) {
  const std::string selected = app.ui.GetText(kSqlInstance);
  if (ContainsNoCase(selected, "<manual>")) return Trim(ReplaceAllNoCase(selected, "<manual>", ""));
  return LocalServerName(app.p.sys.GetEnv("computername"), selected, app.sql.defaultInstanceName);
}

SqlTarget SqlTargetOf(App& app) {
  const SqlForm form = ReadSqlForm(app);
  SqlTarget target;
  // The manual-entry item names no server: a refused or cancelled entry leaves it selected.
  if (!app.sql.instances.empty() && ToLower(form.selection) != kSelectManually) target.server = SqlServerName(app);
  target.sqlAuthentication = form.sqlAuthentication;
  target.login = form.login;
  target.password = form.password;
  return target;
}

std::string SelectedDatabase(App& app) {
  const int row = app.ui.SelectedRow(kDatabaseList);
  return row < 0 ? "" : app.ui.RowCell(kDatabaseList, row, 0);
}

void ReadTurnValues(App& app) {
  Ui& ui = app.ui;
  app.env.installationId = ui.GetText(kInstallationId);
  app.loop.credentialSuffix = CredentialSuffix(ui.GetText(kCredentialType));
  app.loop.shortcutFolder = InstanceShortcutFolder(app, ui.IsChecked(kShortcutAllUsers), app.env.installationId,
                                                   ui.GetText(kCredentialType));
}

Request ReadRequest(App& app) {
  Ui& ui = app.ui;
  Request request;
  request.sql = SqlTargetOf(app);
  request.sqlServerName = SqlServerName(app);
  request.installationId = ui.GetText(kInstallationId);
  request.credentialType = ui.GetText(kCredentialType);
  request.installFolder = ui.GetText(kInstallFolderField);
  request.databaseInDefaultFolder = ui.IsChecked(kDbInDefaultDir);
  request.shortcutsForAllUsers = ui.IsChecked(kShortcutAllUsers);
  request.shortcutFolder = app.loop.shortcutFolder;
  request.database = SelectedDatabase(app);
  request.nativeProgramFiles = app.env.nativeProgramFiles;
  request.media = app.media;
  request.settings = app.settings;
  request.copiedFiles = app.env.tempFiles;
  return request;
}

}  // namespace ferrule
