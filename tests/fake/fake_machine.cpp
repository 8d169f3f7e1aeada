#include "fake/fake_machine.h"

#include "sysaccess/encodings.h"

namespace ferrule::testing {

FakeMachine::FakeMachine() {
  fileSystem = this;
  clock = this;
  serviceClock = this;
  AddFolder("C:\\Users\\user1\\Temp");
  AddFolder("C:\\Users\\user1\\AppData\\Roaming");
  AddFile(exePath, "MZ", MakeVersionBlock({{"FileVersion", "1.2.3.4"}}));
  AddFile(kFakeSqlcmd, "MZ");
}

std::string FakeMachine::PsScriptText(const std::string& path) const {
  const std::string text = FileText(path);
  const std::string start = "\xEF\xBB\xBF" + std::string(kPowerShellUtf8Output) + "\r\n";
  return text.compare(0, start.size(), start) == 0 ? text.substr(start.size()) : text;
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
