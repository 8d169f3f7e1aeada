// Reading an ISO 9660 image (with Joliet names when it has them), so that a
// mounted image shows exactly what the image file holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct IsoEntry {
  std::string path;      // relative to the image's root, "\"-separated, UTF-8
  bool folder = false;
  std::uint64_t offset = 0;  // of the file's data in the image
  std::uint64_t size = 0;
};

struct IsoImage {
  std::string label;             // the volume identifier
  std::vector<IsoEntry> entries; // folders before what they hold
};

// Reads the image's directory tree. False (with a reason) when the file is
// no ISO 9660 image or its tree cannot be read.
bool ReadIsoImage(const std::string& imagePath, IsoImage& image, std::string& reason);

// Writes the image's folders and files below the folder (which must exist).
bool ExtractIsoImage(const std::string& imagePath, const IsoImage& image, const std::string& folder,
                     std::string& reason);

}  // namespace sim
