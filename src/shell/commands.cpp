#include "shell/commands.h"

#include "common/text.h"
#include "database/deletion.h"
#include "database/maintenance.h"
#include "database/restore.h"
#include "database/users.h"
#include "database/xprocs.h"
#include "deploy/clients.h"
#include "deploy/middletier.h"
#include "deploy/webclient.h"
#include "extensions/extensions.h"
#include "extensions/vscode.h"
#include "media/selection.h"
#include "media/setup.h"
#include "services/removal.h"
#include "shell/busy.h"
#include "shell/form.h"
#include "shell/layout.h"
#include "shell/servicestab.h"
#include "shell/sqlselection.h"

namespace ferrule {

namespace {

// What the media steps found, in the form: the source field, the folder the
// product installs into, the credential types the release knows, and the
// installation ID when it is still the one of the connect sequence.
void ShowMedia(App& app) {
  Ui& ui = app.ui;
  const Media& media = app.media;
  ui.SetText(kSourceField, "On DVD: " + media.productText);
  if (media.source.empty()) return;
  ui.SetText(kInstallFolderField, media.installFolder);
  ui.SetTooltip(kInstallFolderField, "Install into: " + media.installFolder);
  auto offered = [&](const std::string& item) {
    for (int i = 0; i < ui.ItemCount(kCredentialType); ++i)
      if (ui.ItemText(kCredentialType, i) == item) return true;
    return false;
  };
  if (media.majorVersion >= 7 && !offered("NavUserPassword")) ui.InsertItem(kCredentialType, 2, "NavUserPassword");
  if (media.majorVersion >= 20 && !offered("AccessControlService"))
    ui.InsertItem(kCredentialType, 3, "AccessControlService");
  if (ui.GetText(kInstallationId).find(app.env.startId) != std::string::npos) {
    app.env.installationId = ReplaceAll(media.productText, ".", "_") + "_" + app.env.startId;
    ui.SetText(kInstallationId, app.env.installationId);
  }
}

// A command's run: the busy state for all of it, and its programs' run
// begun afresh.
class CommandScope {
 public:
  explicit CommandScope(App& app) : busy_(app) { BeginCommand(app); }

 private:
  BusyScope busy_;
};

// The result line, failed whatever the check found when the user ended a
// program of the command.
void ShowResult(App& app, const CheckResult& result) { LogResult(app, EndedResult(app, result)); }

// The lists that show what a command changed are read again.
void ShowChanges(App& app, const CommandOutcome& outcome) {
  if (outcome.databasesChanged) RefreshDatabaseList(app, true);
  if (outcome.servicesChanged) ListServices(app);
}

void ShowOutcome(App& app, const CommandOutcome& outcome) {
  ShowChanges(app, outcome);
  ShowResult(app, outcome.result);
}

// The commands that only show their result.
template <typename Command>
void RunOnForm(App& app, Command command) {
  CommandScope scope(app);
  ShowResult(app, command(app, ReadRequest(app)));
}

}  // namespace

void OnChooseMediaFolder(App& app) {
  CommandScope scope(app);
  const std::string folder = app.ui.BrowseForFolder("Select Installation Source", "");
  app.ui.SetText(kSourceField, "Indexing...");
  app.media = UseMediaFolder(app, ReadRequest(app), folder);
  ShowMedia(app);
}

void OnChooseIso(App& app) {
  CommandScope scope(app);
  const std::vector<std::string> chosen =
      app.ui.OpenFiles("Select Installation Source ISO", "ISO files (*.ISO)|*.ISO|All files (*.*)|*.*", false);
  app.ui.SetText(kSourceField, "Indexing...");
  const ImageMedia image =
      UseIsoImage(app, ReadRequest(app), chosen.empty() ? "" : chosen.front(), app.env.mountedImagePath);
  app.media = image.media;
  app.env.mountedImagePath = image.mountedPath;
  ShowMedia(app);
}

void OnInstallFromDvd(App& app) {
  CommandScope scope(app);
  ShowOutcome(app, InstallFromDvd(app, ReadRequest(app)));
}

void OnInstallCronus(App& app) {
  CommandScope scope(app);
  const DatabaseRestored done = InstallCronusDatabase(app, ReadRequest(app));
  app.env.tempFiles = done.copies;
  ShowOutcome(app, done);
}

void OnRestoreDatabase(App& app) {
  CommandScope scope(app);
  const DatabaseRestored done = RestoreDatabaseFromFiles(app, ReadRequest(app));
  app.env.tempFiles = done.copies;
  ShowOutcome(app, done);
}

void OnCopyMiddleTier(App& app) {
  CommandScope scope(app);
  ShowOutcome(app, CopyMiddleTier(app, ReadRequest(app)));
}

void OnCopyRoleTailoredClient(App& app) { RunOnForm(app, CopyRoleTailoredClient); }
void OnCopyClassicClient(App& app) { RunOnForm(app, CopyClassicClient); }
void OnCopyWebClient(App& app) { RunOnForm(app, CopyWebClient); }
void OnInstallExtendedProcedures(App& app) { RunOnForm(app, InstallExtendedStoredProcedures); }
void OnInstallLicense(App& app) { RunOnForm(app, InstallLicense); }
void OnInstallExtensions(App& app) { RunOnForm(app, InstallExtensions); }
void OnInstallVsCode(App& app) { RunOnForm(app, InstallVsCode); }

void OnStartStopService(App& app) {
  const std::optional<ServiceRow> row = SelectedServiceRow(app);
  if (!row) return;
  const int index = app.services.selectedIndex;
  CheckResult result;
  {
    CommandScope scope(app);
    result = EndedResult(app, StartStopService(app, *row));
    ListServices(app);
  }
  // The row at the same place is selected again and taken as read now.
  if (index < app.ui.RowCount(kServiceList)) {
    app.ui.SelectRow(kServiceList, index);
    OnServiceSelected(app);
  }
  LogResult(app, result);
}

void OnDeinstallService(App& app) {
  const std::optional<ServiceRow> row = SelectedServiceRow(app);
  if (!row) return;
  CommandScope scope(app);
  ShowOutcome(app, DeinstallService(app, SqlTargetOf(app), *row, Answer::Ask));
}

void OnServicesToManual(App& app) {
  CommandScope scope(app);
  ShowResult(app, SetServicesToManual(app));
}

void OnDeleteDatabase(App& app) {
  CommandScope scope(app);
  ShowOutcome(app, DeleteDatabase(app, ReadRequest(app)));
}

void OnRecoverySimple(App& app) { RunOnForm(app, SetRecoveryToSimple); }
void OnAddWindowsUser(App& app) { RunOnForm(app, AddWindowsUserToDatabase); }
void OnDeleteAllUsers(App& app) { RunOnForm(app, DeleteAllUsersOfDatabase); }

}  // namespace ferrule
