/*
 * Turns an ISO 9660 directory tree into a flat list of entries and later writes those entries out
 * below a folder. ReadIsoImage picks a volume descriptor, takes the label and the root record from
 * it and lets Tree recurse. Tree lists a folder before its children, so ExtractIsoImage can create
 * folders and write files in one pass. Each of the two opens the image anew through ImageFile, and
 * the entries carry byte offsets between them.
 */
#include "isoimage.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "machine.h"
#include "text.h"

namespace sim {

namespace {

// Directory records give positions as sector numbers: extent 20 begins at byte 20 * 2048 = 40960.
constexpr std::uint64_t kSector = 2048;
constexpr std::uint64_t kFirstDescriptor = 16;
constexpr int kMaxDepth = 64;

class ImageFile {
 public:
  explicit ImageFile(const std::string& path) {
    handle_ = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size{};
    if (handle_ != INVALID_HANDLE_VALUE && GetFileSizeEx(handle_, &size)) size_ = static_cast<std::uint64_t>(size.QuadPart);
  }
  ~ImageFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
  std::uint64_t Size() const { return size_; }

  bool Read(std::uint64_t offset, std::uint64_t length, std::string& out) const {
    out.clear();
    // Subtracting instead of adding keeps large values from wrapping. In a 4096-byte image, offset
    // 2048 allows at most 2048 bytes.
    if (offset > size_ || length > size_ - offset) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) return false;
    out.resize(length);
    std::uint64_t done = 0;
    while (done < length) {
      // ReadFile takes a DWORD count, so pieces of at most 1 MiB keep the cast lossless. A read
      // that yields nothing fails, as the loop would otherwise never end.
      DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(length - done, 1 << 20));
      DWORD got = 0;
      if (!ReadFile(handle_, out.data() + done, want, &got, nullptr) || got == 0) return false;
      done += got;
    }
    return true;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::uint64_t size_ = 0;
};

std::uint32_t Le32(const std::string& b, size_t at) {
  // The casts through unsigned char stop bytes from 0x80 up from being sign-extended. Bytes 00 08
  // 00 00 give 2048. The caller makes sure that at + 3 lies inside b.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Joliet names are UCS-2, big-endian.
std::string FromUcs2Be(std::string_view bytes) {
  // Bytes 00 41 become "A"; an odd byte at the end is ignored.
  std::wstring w;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    w += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]));
  return Utf8(w);
}

// "NAME.EXT;1" -> "NAME.EXT"; a name without extension loses its lone dot.
std::string FileIdentifier(std::string name, bool folder) {
  if (!folder) {
    // The version goes first, since it hides the dot: "README.;1" becomes "README." and then
    // "README".
    size_t semicolon = name.rfind(';');
    if (semicolon != std::string::npos) name.erase(semicolon);
    if (!name.empty() && name.back() == '.') name.pop_back();
  }
  return name;
}

struct Tree {
  const ImageFile& file;
  bool joliet;
  IsoImage& image;
  std::set<std::uint32_t> visited;  // extents already walked: a looping image ends
  std::string reason;

  bool Walk(std::uint32_t extent, std::uint32_t length, const std::string& prefix, int depth) {
    // The insert marks the extent as walked in the same step that tests it. The depth limit also
    // bounds the recursion for a long chain of folders that repeats no extent.
    if (depth > kMaxDepth || !visited.insert(extent).second) {
      reason = "the directory tree loops";
      return false;
    }
    std::string data;
    if (!file.Read(extent * kSector, length, data)) {
      reason = "a directory lies outside the image";
      return false;
    }
    size_t at = 0;
    while (at < data.size()) {
      unsigned recordLength = static_cast<unsigned char>(data[at]);
      if (recordLength == 0) {  // the rest of the sector is padding
        // A record does not cross a sector boundary, so the next one can only start at a multiple
        // of 2048: from 2000 the walk goes on at 2048.
        at = (at / kSector + 1) * kSector;
        continue;
      }
      // 33 fixed bytes and a name of at least one byte make 34. Checking this before the substr
      // keeps the fixed offsets read below inside the record.
      if (recordLength < 34 || at + recordLength > data.size()) {
        reason = "a directory record is damaged";
        return false;
      }
      std::string record = data.substr(at, recordLength);
      at += recordLength;
      unsigned nameLength = static_cast<unsigned char>(record[32]);
      if (33 + nameLength > record.size()) {
        reason = "a directory record is damaged";
        return false;
      }
      std::string rawName = record.substr(33, nameLength);
      // Following these would lead back to an extent already in visited and end the walk as a
      // loop.
      if (nameLength == 1 && (rawName[0] == '\0' || rawName[0] == '\1')) continue;  // "." and ".."
      bool folder = (static_cast<unsigned char>(record[25]) & 0x02) != 0;
      std::string name = FileIdentifier(joliet ? FromUcs2Be(rawName) : rawName, folder);
      IsoEntry entry;
      entry.path = prefix.empty() ? name : prefix + "\\" + name;
      entry.folder = folder;
      // Extent and length are stored in both byte orders; offsets 2 and 10 are the little-endian
      // halves. Widening before the multiplication matters: extent 3000000 lies at byte
      // 6144000000, beyond 32 bits.
      entry.offset = static_cast<std::uint64_t>(Le32(record, 2)) * kSector;
      entry.size = Le32(record, 10);
      image.entries.push_back(entry);
      if (folder && !Walk(Le32(record, 2), Le32(record, 10), entry.path, depth + 1)) return false;
    }
    return true;
  }
};

}  // namespace

bool ReadIsoImage(const std::string& imagePath, IsoImage& image, std::string& reason) {
  image = IsoImage{};
  ImageFile file(imagePath);
  if (!file.Open()) {
    reason = "cannot open the image";
    return false;
  }
  // The primary volume descriptor, and a Joliet supplementary one when there is one.
  std::string primary, joliet, descriptor;
  // Scans sectors 16 to 79 at most and keeps the first descriptor of each kind. Type 255 ends the
  // set, as does a sector without the "CD001" mark.
  for (std::uint64_t sector = kFirstDescriptor; sector < kFirstDescriptor + 64; ++sector) {
    if (!file.Read(sector * kSector, kSector, descriptor) || descriptor.compare(1, 5, "CD001") != 0) break;
    unsigned type = static_cast<unsigned char>(descriptor[0]);
    if (type == 255) break;
    if (type == 1 && primary.empty()) primary = descriptor;
    // A type 2 descriptor is Joliet only with one of the escape sequences "%/@", "%/C" or "%/E".
    if (type == 2 && joliet.empty() && descriptor[88] == '%' && descriptor[89] == '/' &&
        (descriptor[90] == '@' || descriptor[90] == 'C' || descriptor[90] == 'E'))
      joliet = descriptor;
  }
  if (primary.empty()) {
    reason = "no ISO 9660 volume descriptor";
    return false;
  }
  // Label, root record and name decoding must all come from the same descriptor, because each one
  // leads to its own directory tree.
  const std::string& chosen = joliet.empty() ? primary : joliet;
  image.label = Trim(joliet.empty() ? primary.substr(40, 32) : FromUcs2Be(std::string_view(joliet).substr(40, 32)));
  // The root directory record sits at 156 in the descriptor.
  Tree tree{file, !joliet.empty(), image, {}, {}};
  if (!tree.Walk(Le32(chosen, 156 + 2), Le32(chosen, 156 + 10), "", 0)) {
    reason = tree.reason;
    return false;
  }
  return true;
}

bool ExtractIsoImage(const std::string& imagePath, const IsoImage& image, const std::string& folder,
                     std::string& reason) {
  ImageFile file(imagePath);
  if (!file.Open()) {
    reason = "cannot open the image";
    return false;
  }
  std::string data;
  for (const IsoEntry& entry : image.entries) {
    std::string target = folder + "\\" + entry.path;
    if (entry.folder) {
      if (!CreateFolders(target)) {
        reason = "cannot create " + target;
        return false;
      }
      continue;
    }
    // Each file is held in memory whole. One of size zero needs no ReadFile call and is still
    // created.
    if (!file.Read(entry.offset, entry.size, data)) {
      reason = entry.path + " lies outside the image";
      return false;
    }
    if (!WriteFileAtomically(target, data)) {
      reason = "cannot write " + target;
      return false;
    }
  }
  return true;
}

}  // namespace sim
