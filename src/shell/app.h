// The state one running program keeps, and the platform it works on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "platform/platform.h"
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
  std::string installationSource;  // media root; "" when none chosen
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

// What is known of the installation media.
struct MediaState {
  std::string index;         // list string of every file on the media
  std::string productText;   // product version of the media's key program file
  int majorVersion = 0;      // 0 when no media have been read
  int subVersion = 0;
  bool hasDevelopmentEnvironment = false;  // finsql.exe is on the media
  std::string languages;                   // list string of installers\<language> folders
  std::string productFolderName;           // "Microsoft Dynamics NAV" / "Microsoft Dynamics 365"
  bool alreadyInstalled = false;
  std::string setupConfigPath;             // written setup configuration; "" = none
};

// One row of the Services tab.
struct ServiceRow {
  std::string displayName;
  std::string state;  // "running", "stopped", ... as the list shows it
  std::string serviceName;
  std::string program;
  std::string dependencies;  // each followed by a line feed; the list does not show them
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
  explicit App(Platform& platform) : Host{platform, windowLog}, windowLog(platform) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  WindowLog windowLog;
  Settings settings;
  RunEnvironment env;
  LoopState loop;
  ConnectionState sql;
  MediaState media;
  ServicesState services;
  InstanceLookup lookup;
};

}  // namespace ferrule
