// The state one running program keeps, and the platform it works on.
#pragma once

#include <string>

#include "common/settings.h"
#include "platform/platform.h"

namespace ferrule {

// Process-wide values worked out at start and by the connect sequence.
struct RunEnvironment {
  std::string programVersion;
  std::string nativeProgramFiles;
  std::string startId;             // "yymmddhhmmss" of the last connect sequence
  std::string installationId;
  std::string installationSource;  // media root; "" when none chosen
  std::string mountedImagePath;    // ISO mounted by us; "" when none
  std::string tempFiles;           // list string of files to delete at exit
  int quitState = 0;               // 0 keep running, 1 quit, -1 reconnect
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
  std::string instanceList;         // list string of running local instances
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

// The row chosen in the Services tab.
struct ServicesState {
  std::string selectedRow;  // first four columns, each followed by "|"
  int selectedIndex = -1;
};

struct App {
  explicit App(Platform& platform) : p(platform) {}

  Platform& p;
  Settings settings;
  RunEnvironment env;
  LoopState loop;
  ConnectionState sql;
  MediaState media;
  ServicesState services;
};

}  // namespace ferrule
