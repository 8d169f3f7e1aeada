// Version resources: the text fields of a file's VS_VERSIONINFO block.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sysaccess/host.h"

namespace ferrule {

// Field mask bits of ReadFileVersionInfo.
enum VersionField : int {
  kFileVersion = 1,
  kFileDescription = 2,
  kLegalCopyright = 4,
  kInternalName = 8,
  kOriginalFilename = 16,
  kProductName = 32,
  kProductVersion = 64,
  kCompanyName = 128,
  kLegalTrademarks = 256,
  kSpecialBuild = 512,
  kPrivateBuild = 1024,
  kComments = 2048,
  kLanguage = 4096,
};

struct VersionTranslation {
  std::uint16_t language = 0;
  std::uint16_t codePage = 0;
};

// What a version resource holds, as far as the program reads it.
struct VersionResourceData {
  std::vector<VersionTranslation> translations;
  // string table key ("040904B0") -> field name -> value
  std::map<std::string, std::map<std::string, std::string>> tables;
};

// Parses a raw VS_VERSIONINFO block; false when it is not one.
bool ParseVersionResource(const std::string& block, VersionResourceData& out);

// "040904B0": language and code page as four upper-case hex digits each.
std::string TranslationKey(const VersionTranslation& t);

// The fields of the mask, one a line ("name:\tvalue" with labels), or "".
std::string ReadFileVersionInfo(Host& host, const std::string& path, int fieldMask, bool labels);

}  // namespace ferrule
