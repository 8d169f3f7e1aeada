#include "media/selection.h"

#include "common/quote.h"
#include "common/text.h"
#include "media/detection.h"
#include "shell/busy.h"
#include "shell/log.h"
#include "sysaccess/powershell.h"

namespace ferrule {

std::string MountScript(const std::string& path) {
  return "& mount-diskimage -imagepath '" + path + "'\r\n" + "$d = (Get-diskimage '" + path +
         "' | Get-Volume).DriveLetter\r\n" + "write Driveletter=$d\r\n";
}

std::string DismountScript(const std::string& path) { return "& dismount-diskimage -imagepath '" + path + "'\r\n"; }

void OnChooseMediaFolder(App& app) {
  BusyScope busy(app);
  app.media.productText.clear();
  std::string source = app.p.ui.BrowseForFolder("Select Installation Source", "");
  LogLine(app, source);
  // Later steps append "installers\" and the like directly: a folder that is
  // no drive root gets the backslash a root already has.
  if (!source.empty() && source.back() != '\\') source += "\\";
  app.env.installationSource = source;
  RunMediaSteps(app);
}

void DismountImage(App& app, const std::string& path) {
  SetStatus(app, kStatusActivity, "Dismounting...");
  LogLine(app, "Dismounting ISO " + path);
  const std::string script = DismountScript(path);
  LogLine(app, "Executing:\r\n" + script);
  RunPowerShellToFile(app, script, [](const std::string&) {});
}

std::string DriveFromMountOutput(const std::string& line, const std::string& current) {
  if (!ContainsNoCase(line, "driveletter=") || line.empty()) return current;
  return line.substr(line.size() - 1) + ":\\";
}

void OnChooseIso(App& app) {
  BusyScope busy(app);
  app.media.productText.clear();
  const std::vector<std::string> chosen =
      app.p.ui.OpenFiles("Select Installation Source ISO", "ISO files (*.ISO)|*.ISO|All files (*.*)|*.*", false);
  const std::string path = chosen.empty() ? "" : chosen.front();
  app.env.installationSource = path;
  if (!path.empty()) {
    if (!app.env.mountedImagePath.empty()) DismountImage(app, app.env.mountedImagePath);
    const std::string quoted = PsSingleQuoted(path);
    app.env.installationSource = quoted;
    app.env.mountedImagePath = quoted;
    SetStatus(app, kStatusActivity, "Mounting...");
    LogLine(app, "Mounting ISO " + quoted);
    const std::string script = MountScript(quoted);
    LogLine(app, "Executing:\r\n" + script);
    RunPowerShellToFile(app, script, [&](const std::string& line) {
      app.env.installationSource = DriveFromMountOutput(line, app.env.installationSource);
    });
  }
  RunMediaSteps(app);
}

}  // namespace ferrule
