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

class AppTest : public ::testing::Test {
 protected:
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
