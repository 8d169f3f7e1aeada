#include "product/languagepacks.h"

#include "common/text.h"
#include "sysaccess/folders.h"

namespace ferrule {

void CopyLanguagePacks(Host& host, const Media& media, const std::string& part, const std::string& program,
                       const std::string& target, bool logged) {
  const std::string release = std::to_string(media.majorVersion) + std::to_string(media.subVersion);
  for (const std::string& language : ListItems(media.languages)) {
    const std::string pack = media.source + "installers\\" + language + "\\" + part + "\\Microsoft Dynamics NAV\\" +
                             release + "\\" + program;
    if (logged) LogLine(host, "Copy files from " + pack);
    CopyFolder(host, pack, target);
  }
}

}  // namespace ferrule
