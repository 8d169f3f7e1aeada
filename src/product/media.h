// What is known of the installation media the user chose.
#pragma once

#include <string>

namespace ferrule {

struct Media {
  std::string source;        // the media's root folder, with its backslash; "" when none is chosen
  std::string index;         // list string of every file on the media
  std::string productText;   // product version of the media's key program file
  int majorVersion = 0;      // 0 when no media have been read
  int subVersion = 0;
  bool hasDevelopmentEnvironment = false;  // finsql.exe is on the media
  std::string languages;                   // list string of installers\<language> folders
  std::string productFolderName;           // "Microsoft Dynamics NAV" / "Microsoft Dynamics 365"
  std::string installFolder;               // where the product installs into: "Install to"
  bool alreadyInstalled = false;
  std::string setupConfigPath;             // written setup configuration; "" = none
};

}  // namespace ferrule
