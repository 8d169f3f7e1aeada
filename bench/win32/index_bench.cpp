// Indexing the media against the file system's own walk, in the same run:
// IndexFolder over a tree of 50,000 files must cost no more than 1.5 times a
// bare FindFirstFile/FindNextFile walk of that tree.
//
//   index_bench.exe [FOLDER]   (default: %TEMP%\ferrule-index-bench)
//
// Builds the tree once (kept for later runs), then times both walks several
// times and prints the medians and their ratio as
// "ratio index_folder <value> 1.5". Exit status 1 above 1.5.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "clock.h"
#include "platform/win32/platform_win32.h"
#include "platform/win32/text.h"
#include "shell/app.h"
#include "sysaccess/fileindex.h"

namespace {

constexpr int kFolders = 50, kSubFolders = 10, kFiles = 100;  // 50,000 files

void BuildTree(const std::wstring& root) {
  const std::wstring marker = root + L"\\complete";
  if (GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  CreateDirectoryW(root.c_str(), nullptr);
  for (int f = 0; f < kFolders; ++f) {
    const std::wstring folder = root + L"\\folder" + std::to_wstring(f);
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int s = 0; s < kSubFolders; ++s) {
      const std::wstring sub = folder + L"\\sub" + std::to_wstring(s);
      CreateDirectoryW(sub.c_str(), nullptr);
      for (int i = 0; i < kFiles; ++i) {
        HANDLE h = CreateFileW((sub + L"\\file" + std::to_wstring(i) + L".dll").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      }
    }
  }
  HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// The bare walk: every entry of every folder, nothing kept but a count.
long long BareWalk(const std::wstring& folder) {
  long long files = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (data.cFileName[0] == L'.') continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) files += BareWalk(folder + L"\\" + data.cFileName);
    else ++files;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return files;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  ferrule::win32::Win32Platform machine;
  ferrule::Platform platform = machine.Get();
  ferrule::App app(platform, machine.ui);
  const std::string root = argc > 1 ? argv[1] : machine.sys.GetEnv("TEMP") + "\\ferrule-index-bench";
  BuildTree(ferrule::win32::Wide(root));

  std::vector<double> bare, indexed;
  long long files = 0;
  std::size_t entries = 0;
  for (int run = 0; run < 7; ++run) {
    double start = NowMs();
    files = BareWalk(ferrule::win32::Wide(root));
    bare.push_back(NowMs() - start);
    start = NowMs();
    const std::string index = ferrule::IndexFolder(app, root, "*.*", "/s");
    indexed.push_back(NowMs() - start);
    entries = static_cast<std::size_t>(std::count(index.begin(), index.end(), '|'));
  }
  const double ratio = Median(indexed) / Median(bare);
  std::printf("files %lld (index entries %zu)\n", files, entries);
  std::printf("bare FindFirstFile/FindNextFile walk  median %8.1f ms\n", Median(bare));
  std::printf("IndexFolder(\"*.*\", \"/s\")             median %8.1f ms\n", Median(indexed));
  std::printf("ratio index_folder %.2f 1.5\n", ratio);
  return ratio <= 1.5 ? 0 : 1;
}
