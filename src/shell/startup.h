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

// The elevated copy runs from the temp folder; the settings that hold are
// those beside the program the user started, whose path the copy is given
// as "/settings PATH". Read from the file, not copied beside the copy: the
// temp folder is open to every program of the user, and a copy left there
// (with the PFX password in it) would outlive a later change of the original.
constexpr char kSettingsSwitch[] = "/settings";
// The elevated copy is told where the user's drive mappings were saved as
// "/drives PATH"; the switch also says that the copy is the relaunch, which
// must not relaunch again when it still has no administrative rights.
constexpr char kDrivesSwitch[] = "/drives";
// The parameters of the elevated restart.
std::string RelaunchParameters(App& app);
// Where the user's drive mappings are saved for the elevated copy.
std::string SavedMappingsPath(App& app);
// ferrule.ini of the program the user started.
std::string SettingsPath(App& app);

// Claims the one run on this machine; when another run holds it, says which
// in a box, brings a running window to the front and gives false.
bool ClaimTheMachine(App& app);
// Not elevated: saves the drive mappings, relaunches elevated and returns
// false (the process ends); a declined prompt or a failed start says so in a
// box and leaves no saved list and no copy behind, and a relaunched copy that
// still has no administrative rights says so instead of starting another. Elevated: claims the machine (false when another
// run holds it), carries the mappings over, reads the
// run environment, builds the window and returns true.
bool ProcessStart(App& app);
void CarryOverDriveMappings(App& app);
void ConnectSequence(App& app);
// Deletes the collected temp files, dismounts our image; returns the exit code.
int ExitProgram(App& app);

}  // namespace ferrule
