// The main window: every control with its number, from one table.
#pragma once

#include <string>

#include "platform/window.h"
#include "sysaccess/osversion.h"

namespace ferrule {

// Control numbers. 5, 25 and 37 have no control (10 neither on older Windows).
enum ControlId : int {
  kTabs = 0,
  kLabelInstallTo = 1,
  kLabelInstallationId = 2,
  kLabelSqlInstance = 3,
  kLabelAuthType = 4,
  kQuit = 6,
  kSourceField = 7,
  kInstallFolderField = 8,
  kChooseMediaFolder = 9,
  kChooseIso = 10,
  kActivityLog = 11,
  kServiceList = 12,
  kDatabaseList = 13,
  kStartStopService = 14,
  kDeinstallService = 15,
  kRefreshServices = 16,
  kServicesToManual = 17,
  kDeleteDatabase = 18,
  kRecoverySimple = 19,
  kAddWindowsUser = 20,
  kDeleteAllUsers = 21,
  kDbInDefaultDir = 22,
  kChooseDestination = 23,
  kShortcutAllUsers = 24,
  kInstallCronus = 26,
  kRestoreDatabase = 27,
  kInstallVsCode = 28,
  kInstallationId = 29,
  kCredentialType = 30,
  kSqlLogin = 31,
  kSqlPassword = 32,
  kWindowsAuth = 33,
  kSqlAuth = 34,
  kReconnect = 35,
  kSqlInstance = 36,
  kInstallXp = 38,
  kInstallFromDvd = 39,
  kCopyClassicClient = 40,
  kCopyRtc = 41,
  kCopyWebClient = 42,
  kCopyMiddleTier = 43,
  kInstallExtensions = 44,
  kInstallLicense = 45,
  kStatusBar = 46,
  kLastControl = 45,
};

// The values of the machine the table depends on.
struct LayoutInputs {
  OsVersion windows;
  std::string programFilesX86;  // value of "ProgramFiles(X86)"
  std::string programFiles;     // value of "ProgramFiles"
  std::string userDomain;
  std::string userName;
};

WindowSpec BuildWindowSpec(const LayoutInputs& inputs);

}  // namespace ferrule
