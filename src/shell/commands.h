// The commands of the three tabs as the window starts them: the form read
// once into the command's request, the busy state for the whole run, the
// result shown, and what the form shows written back.
#pragma once

#include "shell/app.h"

namespace ferrule {

// Install tab.
void OnChooseMediaFolder(App& app);
void OnChooseIso(App& app);
void OnInstallFromDvd(App& app);
void OnInstallCronus(App& app);
void OnRestoreDatabase(App& app);
void OnCopyMiddleTier(App& app);
void OnCopyRoleTailoredClient(App& app);
void OnCopyClassicClient(App& app);
void OnCopyWebClient(App& app);
void OnInstallExtendedProcedures(App& app);
void OnInstallLicense(App& app);
void OnInstallExtensions(App& app);
void OnInstallVsCode(App& app);

// Services tab.
void OnStartStopService(App& app);
void OnDeinstallService(App& app);
void OnServicesToManual(App& app);

// Databases tab.
void OnDeleteDatabase(App& app);
void OnRecoverySimple(App& app);
void OnAddWindowsUser(App& app);
void OnDeleteAllUsers(App& app);

}  // namespace ferrule
