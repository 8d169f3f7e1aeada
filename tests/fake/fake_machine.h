// An in-memory Windows machine for unit tests: registry, files, processes
// and the window, recording what the program did. It is the six parts of
// fake_*.h in one, linked as on a real machine; a test that needs only some
// of them can build just those (fake_platform.h).
#pragma once

#include "fake/fake_files.h"
#include "fake/fake_processes.h"
#include "fake/fake_registry.h"
#include "fake/fake_services.h"
#include "fake/fake_system.h"
#include "fake/fake_ui.h"
#include "platform/platform.h"

namespace ferrule::testing {

// Where the fake machine's sqlcmd is.
inline const char kFakeSqlcmd[] =
    "C:\\Program Files\\Microsoft SQL Server\\Client SDK\\ODBC\\170\\Tools\\Binn\\SQLCMD.EXE";

class FakeMachine : public FakeSystem,
                    public FakeRegistry,
                    public FakeFiles,
                    public FakeProcesses,
                    public FakeServices,
                    public FakeUi {
 public:
  // Links the parts (a relaunch copies among the files, a wait for a program
  // lets the clock run) and gives the machine a temporary folder, a roaming
  // application data folder and the running executable with its version.
  // The machine's sqlcmd is SQL Server 2019's, in its own folder.
  FakeMachine();
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  Platform platform() { return Platform{*this, *this, *this, *this, *this, *this, *this}; }

  // A SQL Server service as its setup registers it: the service key, its
  // program (C:\SQL\<name>\sqlservr.exe, of that file version) and its state.
  void AddSqlServerService(const std::string& name, const std::string& display, const std::string& version,
                           int state);

  // A PowerShell script file's own statements: the file without the
  // byte-order mark and the first line that sets the output's encoding, which
  // every script the program writes starts with. A file without them comes
  // back whole, so that a test sees what it lacks.
  std::string PsScriptText(const std::string& path) const;

  // The elevated process of the last relaunch (FakeSystem::BecomeRelaunchedProcess),
  // which has started no program yet.
  void BecomeRelaunchedProcess();
};

}  // namespace ferrule::testing
