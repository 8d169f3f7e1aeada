// The system part of the in-memory machine: environment, clock, the running
// program and its relaunches, the ANSI code page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace ferrule::testing {

class FakeSystem : public System {
 public:
  FakeSystem();

  // Where RelaunchElevated copies the executable; without one no copy is made.
  FileSystem* fileSystem = nullptr;

  // ---- set-up
  std::map<std::string, std::string> env;  // keys compared case-blind
  void SetEnv(const std::string& name, const std::string& value);
  LocalTime now{2026, 12, 15, 9, 30, 5};
  std::uint64_t tick = 1000;
  OsVersion windows{10, 0, 19045};
  bool admin = true;
  // What the elevation prompt does: started (the user agreed), declined, or
  // failed; and whether the started copy has administrative rights (not
  // with User Account Control off for a standard user).
  RelaunchOutcome relaunchOutcome{RelaunchOutcome::Started, ""};
  bool relaunchGivesAdmin = true;
  std::string systemFolder = "C:\\windows\\system32";
  std::string exePath = "C:\\Tools\\ferrule.exe";
  std::vector<std::string> arguments;
  std::string currentDir = "C:\\Tools";
  std::string desktop = "C:\\Users\\user1\\Desktop";
  std::string commonDesktop = "C:\\Users\\Public\\Desktop";
  unsigned char randomSeed = 0;
  // The machine's code pages, as Windows of its language has them: 1252 and
  // 437 for English, 1252 and 850 for German, 1250 and 852 for Czech.
  int ansiCodePage = 1252;
  int oemCodePage = 437;
  std::map<std::string, std::string> resources;  // EmbeddedResource by name
  // Another run of the program holds the machine: its description.
  std::optional<std::string> otherRun;

  // ---- records
  std::vector<std::pair<std::string, std::string>> relaunches;  // copy path, parameters
  std::vector<std::string> claims;  // who claimed the one run, in order
  int claimsHeld = 0;               // claims not let go yet
  int windowsShown = 0;             // ShowRunningWindow calls
  // This part as the elevated process of the last relaunch sees it: an
  // administrator, running the copy (or the same program) with the relaunch's
  // parameters split as the C runtime splits them. False, changing nothing,
  // when there was no relaunch.
  bool BecomeRelaunchedProcess();

  // ---- System
  std::string GetEnv(const std::string& name) override;
  std::optional<std::string> ExpandEnvironment(const std::string& text) override;
  LocalTime Now() override { return now; }
  std::uint64_t TickMs() override { return tick; }
  void Sleep(int ms) override { tick += static_cast<std::uint64_t>(ms); }
  OsVersion WindowsVersion() override { return windows; }
  bool IsAdmin() override { return admin; }
  RelaunchOutcome RelaunchElevated(const std::string& copyPath, const std::string& parameters) override;
  std::string SystemFolder() override { return systemFolder; }
  std::string ShellFolderPath(ShellFolder folder) override;
  std::string ExecutablePath() override { return exePath; }
  std::vector<std::string> Arguments() override { return arguments; }
  std::string CurrentDirectory() override { return currentDir; }
  std::string Utf8ToAnsi(const std::string& text) override;
  std::string AnsiToUtf8(const std::string& text) override;
  std::string OemToUtf8(const std::string& text) override;
  std::string LanguageName(std::uint16_t languageId) override;
  std::unique_ptr<RunClaim> ClaimOnlyRun(const std::string& who, std::string* holder) override;
  void ShowRunningWindow() override { ++windowsShown; }
  // Counting bytes from randomSeed, so that a test can predict them.
  std::string RandomBytes(std::size_t count) override {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(randomSeed++);
    return bytes;
  }
  std::string EmbeddedResource(const std::string& name) override {
    auto it = resources.find(name);
    return it == resources.end() ? "" : it->second;
  }
};

}  // namespace ferrule::testing
