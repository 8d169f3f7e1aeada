// The disk-image cmdlets. Mounting an ISO image copies what the image holds
// into C:\ferrule-sim\mounted\<letter> and has Wine's mount manager show
// that folder as a CD-ROM drive under the first free letter from D:; the
// machine's mounted images are listed in C:\ferrule-sim\images.txt:
//
//   image | E | C:\Images\BC14.iso
//
// Dismounting takes the drive away and removes the copy.

#include <vector>

#include "isoimage.h"
#include "machine.h"
#include "powershell.h"
#include "text.h"

namespace sim {

namespace {

struct MountedImage {
  char letter = 0;
  std::string path;
};

std::string StatePath() { return SimFolder() + "\\images.txt"; }
std::string MountFolder(char letter) { return SimFolder() + "\\mounted\\" + std::string(1, letter); }

std::vector<MountedImage> LoadImages() {
  std::vector<MountedImage> images;
  auto bytes = ReadBytes(StatePath());
  if (!bytes) return images;
  for (const std::string& raw : Split(DecodeFileText(*bytes), "\n")) {
    std::vector<std::string> fields = Split(Trim(raw), " | ");
    if (fields.size() != 3 || fields[0] != "image" || fields[1].size() != 1) continue;
    images.push_back({fields[1][0], fields[2]});
  }
  return images;
}

void SaveImages(const std::vector<MountedImage>& images) {
  std::string text = "# The simulated machine's mounted disk images: drive letter | image file\n";
  for (const MountedImage& image : images) text += "image | " + std::string(1, image.letter) + " | " + image.path + "\n";
  CreateFolders(SimFolder());
  if (!WriteFileAtomically(StatePath(), text)) WriteStderr("toolstub: cannot write " + StatePath() + "\r\n");
}

// The image's entry, found by its full path without regard to case.
std::vector<MountedImage>::iterator FindImage(std::vector<MountedImage>& images, const std::string& path) {
  std::string full = FullPath(path);
  for (auto it = images.begin(); it != images.end(); ++it)
    if (SameText(it->path, full)) return it;
  return images.end();
}

// The CIM error of a disk-image cmdlet, with the HRESULT it carries.
void CimError(PsRun& run, const std::string& cmdlet, const std::string& message, const std::string& statement,
              const std::string& hresult, const std::string& category = "ObjectNotFound") {
  run.Error(cmdlet, message, statement,
            category + ": (MSFT_DiskImage:ROOT/Microsoft/.../MSFT_DiskImage) [" + cmdlet + "], CimException",
            "HRESULT " + hresult + "," + cmdlet);
}

const char* kFileNotFound = "The system cannot find the file specified.";

std::string StatementWith(const PsRun& run, const std::string& start) {
  std::smatch m;
  std::string escaped;
  for (char c : start) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += '\\';
    escaped += c;
  }
  std::regex pattern(escaped + "[^\\n]*", std::regex::icase);
  return std::regex_search(run.Text(), m, pattern) ? m[0].str() : start;
}

void Mount(PsRun& run, const std::string& path) {
  const std::string statement = StatementWith(run, "mount-diskimage");
  const std::string cmdlet = "Mount-DiskImage";
  std::vector<MountedImage> images = LoadImages();
  if (FindImage(images, path) != images.end()) {
    CimError(run, cmdlet, "The process cannot access the file because it is being used by another process.",
             statement, "0x80070020", "NotSpecified");
    return;
  }
  if (!FileExists(path)) {
    CimError(run, cmdlet, kFileNotFound, statement, "0x80070002");
    return;
  }
  IsoImage image;
  std::string reason;
  if (!ReadIsoImage(path, image, reason)) {
    WriteStderr("toolstub: " + path + ": " + reason + "\r\n");
    CimError(run, cmdlet, "The disk image file is corrupted.", statement, "0x80070570", "NotSpecified");
    return;
  }
  // Windows gives the image the first letter its mount manager takes; one it
  // refuses is passed over, as Windows passes over a letter in use.
  char letter = 'C';
  bool ok = false;
  for (int tries = 0; tries < 3 && !ok; ++tries) {
    letter = FreeDriveLetter(letter);
    if (!letter) {
      reason = "no free drive letter";
      break;
    }
    const std::string folder = MountFolder(letter);
    ok = DeleteTree(folder) && CreateFolders(folder) && ExtractIsoImage(path, image, folder, reason) &&
         DefineCdDrive(letter, folder, reason);
    if (!ok) {
      WriteStderr("toolstub: mounting " + path + " on " + std::string(1, letter) + ": failed: " + reason + "\r\n");
      DeleteTree(folder);
    }
  }
  if (!ok) {
    CimError(run, cmdlet, "The device is not ready.", statement, "0x80070015", "NotSpecified");
    return;
  }
  images.push_back({letter, FullPath(path)});
  SaveImages(images);
}

std::string VolumeLetter(PsRun& run, const std::string& path) {
  std::vector<MountedImage> images = LoadImages();
  auto it = FindImage(images, path);
  if (it != images.end()) return std::string(1, it->letter);
  if (!FileExists(path)) CimError(run, "Get-DiskImage", kFileNotFound, StatementWith(run, "Get-diskimage"), "0x80070002");
  return "";  // an image that is not attached has no volume
}

}  // namespace

void AnswerMountImage(PsRun& run, const std::smatch& match) {
  Mount(run, FromSingleQuoted(match[1].str()));
  run.Line("Driveletter=" + VolumeLetter(run, FromSingleQuoted(match[2].str())));
}

void AnswerDismountImage(PsRun& run, const std::smatch& match) {
  const std::string path = FromSingleQuoted(match[1].str());
  std::vector<MountedImage> images = LoadImages();
  auto it = FindImage(images, path);
  if (it == images.end()) {
    // Dismounting an image that is not attached does nothing; one that is
    // not there at all is an error.
    if (!FileExists(path))
      CimError(run, "Dismount-DiskImage", kFileNotFound, StatementWith(run, "dismount-diskimage"), "0x80070002");
    return;
  }
  if (!RemoveDrive(it->letter)) WriteStderr("toolstub: drive " + std::string(1, it->letter) + ": stays\r\n");
  DeleteTree(MountFolder(it->letter));
  images.erase(it);
  SaveImages(images);
}

}  // namespace sim
