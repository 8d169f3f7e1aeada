#include "media/cleanup.h"

#include "media/selection.h"

namespace ferrule {

void CleanUpAfterRun(Host& host, const std::vector<std::string>& copies, const std::string& mountedImagePath) {
  for (const std::string& file : copies) {
    LogLine(host, "Delete file " + file);
    host.p.fs.DeleteFile(file);
  }
  if (!mountedImagePath.empty()) DismountImage(host, mountedImagePath);
}

}  // namespace ferrule
