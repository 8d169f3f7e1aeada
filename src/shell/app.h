// The state one running program keeps, and the platform it works on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "product/media.h"
#include "services/inventory.h"
#include "shell/log.h"
#include "sysaccess/host.h"

namespace ferrule {

// What the event loop is asked to do when the current event is handled.
enum class QuitRequest { None, Quit, Reconnect };

// Process-wide values worked out at start and by the connect sequence.
struct RunEnvironment {
  std::string programVersion;
  std::string nativeProgramFiles;
  std::string startId;             // "yymmddhhmmss" of the last connect sequence
  std::string installationId;
  std::string mountedImagePath;    // ISO mounted by us; "" when none
  std::vector<std::string> tempFiles;  // files to delete at exit
  QuitRequest quit = QuitRequest::None;
};

// Values the event loop brings up to date at every turn.
struct LoopState {
  int currentControl = 0;
  std::string credentialSuffix;
  std::string shortcutFolder;
  std::string previousPassword;
};

// What the SQL Server discovery found at the last connect sequence.
struct ConnectionState {
  std::vector<std::string> instances;  // running local instances
  std::string defaultInstanceName;  // answer of select @@ServiceName
  std::string lastReadSelection;    // instance text the database list was read for
};

// The last answer of the refresh's server instance lookup and what it was
// asked with: while none of these has changed, and no command that creates
// or removes an instance or a database has run since, the answer holds.
struct InstanceLookupInputs {
  std::string installationId, credentialType, sqlInstance;
  bool sqlAuthentication = false;
  std::string login, password;
  bool operator==(const InstanceLookupInputs& o) const {
    return installationId == o.installationId && credentialType == o.credentialType &&
           sqlInstance == o.sqlInstance && sqlAuthentication == o.sqlAuthentication && login == o.login &&
           password == o.password;
  }
};
struct InstanceLookup {
  std::optional<InstanceLookupInputs> askedWith;  // none: look again
  std::string serverFolder;
};

// The row chosen in the Services tab.
struct ServicesState {
  std::optional<ServiceRow> selectedRow;
  int selectedIndex = -1;
};

// The whole program state. As a Host it is what the lower layers are handed;
// they see the machine and the log, never the rest.
struct App : Host {
  App(Platform& platform, Ui& window)
      : Host{platform, windowLog, commandRun, machineTools}, ui(window), windowLog(platform, window) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Ui& ui;
  WindowLog windowLog;
  CommandRun commandRun;
  MachineTools machineTools;
  std::unique_ptr<RunClaim> claim;  // the one run of the program on this machine
  Settings settings;
  RunEnvironment env;
  LoopState loop;
  ConnectionState sql;
  Media media;  // its source is "" when no media are chosen (or after a reconnect)
  ServicesState services;
  InstanceLookup lookup;
};

}  // namespace ferrule
