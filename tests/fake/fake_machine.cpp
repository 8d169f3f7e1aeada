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

}  // namespace ferrule::testing
