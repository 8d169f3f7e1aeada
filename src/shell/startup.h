// Entry, elevation, run environment, the connect sequence and the exit.
#pragma once

#include <optional>
#include <string>

#include "shell/app.h"

namespace ferrule {

// A drive mapping read from a line of `net use` output.
struct NetUseMapping {
  std::string driveLetter;
  std::string remotePath;
};
std::optional<NetUseMapping> ParseNetUseLine(const std::string& line);

// The 64-bit Program Files folder, also when a 32-bit process sees "(x86)" twice.
std::string NativeProgramFiles(const std::string& programFiles, const std::string& programFilesX86);

// "yymmddhhmmss"
std::string FormatStartId(const LocalTime& time);

// The elevated copy runs from the temp folder; the settings that hold are
// those beside the program the user started, whose path the copy is given
// as "/settings PATH". Read from the file, not copied beside the copy: the
// temp folder is open to every program of the user, and a copy left there
// (with the PFX password in it) would outlive a later change of the original.
constexpr char kSettingsSwitch[] = "/settings";
// The parameters of the elevated restart.
std::string RelaunchParameters(App& app);
// ferrule.ini of the program the user started.
std::string SettingsPath(App& app);

// Not elevated: saves the drive mappings, relaunches elevated and returns
// false (the process ends). Elevated: carries the mappings over, reads the
// run environment, builds the window and returns true.
bool ProcessStart(App& app);
void CarryOverDriveMappings(App& app);
// Starts the kept file of this connect sequence (the start ID is set) and
// returns the line that names it, or says why there is none; "" when
// LogFolder is empty.
std::string KeepActivityLog(App& app);
void ConnectSequence(App& app);
// Deletes the collected temp files, dismounts our image; returns the exit code.
int ExitProgram(App& app);

}  // namespace ferrule
