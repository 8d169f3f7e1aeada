// Settings: values that identify outside services or protect temporary files.
// Read from ferrule.ini beside the executable; a missing file or key keeps
// the built-in default.
#pragma once

#include <map>
#include <string>

namespace ferrule {

struct Settings {
  std::string pfxExportPassword = "9073";
  // The Visual Studio Code installer for Windows, and the AL extension it gets.
  std::string vsCodeDownloadUrl = "https://go.microsoft.com/fwlink/?Linkid=852157";
  std::string alExtensionId = "ms-dynamics-smb.al";

  // Lines "Name=Value" (a [section] header and ; comments are passed over);
  // names compare without regard to case.
  void Apply(const std::string& iniText);
};

}  // namespace ferrule
