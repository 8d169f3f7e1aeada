// The file system of the in-memory machine; a file carries its version
// resource with it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace ferrule::testing {

class FakeFiles : public FileSystem {
 public:
  // ---- set-up
  void AddFile(const std::string& path, const std::string& bytes = "x", const std::string& versionBlock = "");
  void AddFolder(const std::string& path);
  bool HasFile(const std::string& path) const;
  std::string FileText(const std::string& path) const;
  std::set<std::string> lockedFiles;    // lower-case paths another process writes
  std::set<std::string> readOnlyFiles;  // lower-case paths; writes and deletes fail until cleared
  // Lower-case paths of directory links: what is below one stands for its
  // target's content, which removing the link leaves alone (and unrecorded).
  std::set<std::string> folderLinks;

  // ---- records
  std::vector<std::pair<std::string, std::string>> writes;  // every WriteFile: path, bytes
  std::vector<std::string> deletedFiles;
  std::vector<std::string> removedFolders;

  // ---- FileSystem
  std::vector<DirEntry> ListFolder(const std::string& folder, const std::string& pattern) override;
  bool FileExists(const std::string& path) override { return HasFile(path); }
  bool FolderExists(const std::string& path) override;
  std::optional<std::uint64_t> FileSize(const std::string& path) override;
  bool CanOpenForReading(const std::string& path) override;
  std::optional<std::string> ReadFile(const std::string& path) override;
  bool WriteFile(const std::string& path, const std::string& bytes) override;
  bool DeleteFile(const std::string& path) override;
  // Each append lands in the file at once; it fails while the file is
  // read-only (a full or vanished disk) or gone.
  std::unique_ptr<AppendFile> OpenForAppend(const std::string& path) override;
  bool CopyFile(const std::string& from, const std::string& to, bool overwrite) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  bool CreateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool ClearReadOnly(const std::string& path) override;
  std::string VersionResource(const std::string& path) override;

 private:
  struct File {
    std::string path, bytes, versionBlock;
  };
  std::map<std::string, File> files_;           // lower-case path
  std::map<std::string, std::string> folders_;  // lower-case path -> path
};

// A VS_VERSIONINFO block as resource compilers write it, for tests that read versions.
std::string MakeVersionBlock(const std::vector<std::pair<std::string, std::string>>& fields,
                             std::uint16_t language = 0x0409, std::uint16_t codePage = 0x04B0);

}  // namespace ferrule::testing
