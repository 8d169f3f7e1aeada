#include "media/selection.h"

#include "common/quote.h"
#include "common/text.h"
#include "media/detection.h"
#include "sysaccess/powershell.h"

namespace ferrule {

std::string MountScript(const std::string& path) {
  return "& mount-diskimage -imagepath '" + path + "'\r\n" + "$d = (Get-diskimage '" + path +
         "' | Get-Volume).DriveLetter\r\n" + "write Driveletter=$d\r\n";
}

std::string DismountScript(const std::string& path) { return "& dismount-diskimage -imagepath '" + path + "'\r\n"; }

std::string MediaFolderSource(const std::string& folder) {
  // Later steps append "installers\" and the like directly: a folder that is
  // no drive root gets the backslash a root already has.
  if (!folder.empty() && folder.back() != '\\') return folder + "\\";
  return folder;
}

void DismountImage(Host& host, const std::string& path) {
  SetStatus(host, kStatusActivity, "Dismounting...");
  LogLine(host, "Dismounting ISO " + path);
  const std::string script = DismountScript(path);
  LogLine(host, "Executing:\r\n" + script);
  RunPowerShellToFile(host, script, [](const std::string&) {});
}

std::string DriveFromMountOutput(const std::string& line, const std::string& current) {
  if (!ContainsNoCase(line, "driveletter=") || line.empty()) return current;
  return line.substr(line.size() - 1) + ":\\";
}

MountedImage MountImage(Host& host, const std::string& imagePath, const std::string& mountedBefore) {
  if (!mountedBefore.empty()) DismountImage(host, mountedBefore);
  const std::string quoted = PsSingleQuoted(imagePath);
  MountedImage mounted{quoted, quoted};
  SetStatus(host, kStatusActivity, "Mounting...");
  LogLine(host, "Mounting ISO " + quoted);
  const std::string script = MountScript(quoted);
  LogLine(host, "Executing:\r\n" + script);
  RunPowerShellToFile(host, script,
                      [&](const std::string& line) { mounted.source = DriveFromMountOutput(line, mounted.source); });
  return mounted;
}

Media UseMediaFolder(Host& host, const Request& request, const std::string& folder) {
  Media media = request.media;
  media.productText.clear();
  LogLine(host, folder);
  media.source = MediaFolderSource(folder);
  return ReadMedia(host, request, media);
}

ImageMedia UseIsoImage(Host& host, const Request& request, const std::string& imagePath,
                       const std::string& mountedBefore) {
  ImageMedia chosen{request.media, mountedBefore};
  chosen.media.productText.clear();
  chosen.media.source.clear();
  if (!imagePath.empty()) {
    const MountedImage mounted = MountImage(host, imagePath, mountedBefore);
    chosen.media.source = mounted.source;
    chosen.mountedPath = mounted.mountedPath;
  }
  chosen.media = ReadMedia(host, request, chosen.media);
  return chosen;
}

}  // namespace ferrule
