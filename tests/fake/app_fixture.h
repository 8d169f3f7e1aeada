// A program on a FakeMachine, for tests that click through the window.
#pragma once

#include <gtest/gtest.h>

#include "fake/fake_machine.h"
#include "shell/app.h"
#include "shell/availability.h"
#include "shell/commands.h"
#include "shell/form.h"
#include "shell/loop.h"
#include "shell/startup.h"

namespace ferrule::testing {

// The run has found the machine's sqlcmd and asked it for its version:
// SQL Server 2019's, whose driver encrypts only when told.
inline void FoundSqlcmd(App& app) { app.machineTools.sqlcmd = FoundTool{kFakeSqlcmd, "15.0.4298.1"}; }

class AppTest : public ::testing::Test {
 protected:
  AppTest() { FoundSqlcmd(app); }
  FakeMachine m;
  Platform platform = m.platform();
  App app{platform, m};

  // Start-up with the window built, as an elevated start does it.
  void Start() {
    ASSERT_TRUE(ProcessStart(app));
    ConnectSequence(app);
  }
  void Click(int id) { HandleEvent(app, UiEvent{UiEvent::Control, id}); }
};

}  // namespace ferrule::testing
