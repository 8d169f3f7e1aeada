// Choosing the installation media: a folder, or an ISO image we mount.
#pragma once

#include <string>

#include "product/request.h"

namespace ferrule {

std::string MountScript(const std::string& quotedImagePath);
std::string DismountScript(const std::string& quotedImagePath);

// The drive of the mount output's last "driveletter=" line, as "X:\"; "" when none.
std::string DriveFromMountOutput(const std::string& line, const std::string& current);

// A chosen folder as the media's root: with the backslash a drive root has.
std::string MediaFolderSource(const std::string& folder);

// An image mounted by us: the media's root ("X:\"), and the image as the
// dismount names it (its single quotes doubled).
struct MountedImage {
  std::string source;
  std::string mountedPath;
};
// Dismounts the image mounted before (when there is one), then mounts this
// one; without a drive from the mount, the source is the quoted image path
// itself (which reads as no media).
MountedImage MountImage(Host& host, const std::string& imagePath, const std::string& mountedBefore);

// The media at the folder the user chose (logged as chosen; "" when the
// choice was cancelled, which reads as no media), read afresh.
Media UseMediaFolder(Host& host, const Request& request, const std::string& folder);

// The media on the image the user chose ("" when cancelled), mounted and
// read afresh; the image mounted now ("" when none was mounted).
struct ImageMedia {
  Media media;
  std::string mountedPath;
};
ImageMedia UseIsoImage(Host& host, const Request& request, const std::string& imagePath,
                       const std::string& mountedBefore);

// Dismounts an image whose single quotes are doubled already.
void DismountImage(Host& host, const std::string& quotedImagePath);

}  // namespace ferrule
