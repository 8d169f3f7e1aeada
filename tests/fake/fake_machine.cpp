#include "fake/fake_machine.h"

namespace ferrule::testing {

FakeMachine::FakeMachine() {
  fileSystem = this;
  clock = this;
  AddFolder("C:\\Users\\user1\\Temp");
  AddFolder("C:\\Users\\user1\\AppData\\Roaming");
  AddFile(exePath, "MZ", MakeVersionBlock({{"FileVersion", "1.2.3.4"}}));
}

void FakeMachine::BecomeRelaunchedProcess() {
  if (FakeSystem::BecomeRelaunchedProcess()) calls.clear();
}

void FakeMachine::AddSqlServerService(const std::string& name, const std::string& display, const std::string& version,
                                      int state) {
  const std::string exe = "C:\\SQL\\" + name + "\\sqlservr.exe";
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + name;
  SetRegString(key, "Start", "2");
  SetRegString(key, "DisplayName", display);
  SetRegString(key, "ImagePath", "\"" + exe + "\" -s" + name, kRegExpandSz);
  AddFile(exe, "MZ", version.empty() ? "" : MakeVersionBlock({{"FileVersion", version}}));
  AddService(name, state);
}

}  // namespace ferrule::testing
