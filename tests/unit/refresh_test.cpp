// The refresh keeps the answer of its server instance lookup while nothing
// it depends on has changed, and the window offers exactly what it offered
// when it looked every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "common/text.h"
#include "fake/app_fixture.h"
#include "fake/fake_machine.h"
#include "shell/app.h"
#include "shell/layout.h"
#include "shell/availability.h"
#include "shell/loop.h"
#include "shell/startup.h"

namespace ferrule::testing {
namespace {

// A started program with a running SQL Server whose sqlcmd answers nothing.
struct Program {
  FakeMachine m;
  Platform platform = m.platform();
  App app{platform, m};

  Program() {
    FoundSqlcmd(app);
    EXPECT_TRUE(ProcessStart(app));
    ConnectSequence(app);
    app.sql.instances = {"MSSQLSERVER"};
    app.sql.defaultInstanceName = "MSSQLSERVER";
    m.control(kSqlInstance).items = {"MSSQLSERVER", "<select manually>"};
    m.control(kSqlInstance).selected = 0;
    m.control(kCredentialType).items = {"Windows", "UserName"};
    m.control(kCredentialType).selected = 0;
  }
  int SqlcmdStarts() const {
    return static_cast<int>(std::count_if(m.calls.begin(), m.calls.end(), [](const ProcessCall& call) {
      return StartsWith(call.commandLine, "\"" + std::string(kFakeSqlcmd) + "\"");
    }));
  }
  std::string EnabledControls() {
    std::string out;
    for (int id = 0; id <= kLastControl; ++id) out += !m.Exists(id) ? "-" : m.IsEnabled(id) ? "1" : "0";
    return out;
  }
};

struct Step {
  const char* what;
  std::function<void(FakeMachine&)> change;  // what the user or the machine did first
  int control;
};

void AddInstance(FakeMachine& m, const std::string& name) {
  m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$" + name, "ImagePath",
                 "\"C:\\NAV\\" + name + "\\Service\\Microsoft.Dynamics.Nav.Server.exe\" $" + name);
  m.AddFile("C:\\NAV\\" + name + "\\Service\\Microsoft.Dynamics.Nav.Management.psm1");
}

TEST(KeptInstanceLookup, EveryControlIsOfferedAsIfTheRefreshLookedEveryTime) {
  const auto nothing = [](FakeMachine&) {};
  const Step steps[] = {
      {"a check box", nothing, kDbInDefaultDir},
      {"an option button", nothing, kShortcutAllUsers},
      {"a tab", nothing, kTabs},
      {"the installation ID typed", [](FakeMachine& m) { m.SetText(kInstallationId, "DEMO"); }, kInstallationId},
      {"a check box after the new ID", nothing, kDbInDefaultDir},
      {"an instance made by a command", [](FakeMachine& m) { AddInstance(m, "DEMO"); }, kDeleteDatabase},
      {"a row of the database list", nothing, kDatabaseList},
      {"the credential type", [](FakeMachine& m) { m.control(kCredentialType).selected = 1; }, kCredentialType},
      {"SQL authentication",
       [](FakeMachine& m) {
         m.SetChecked(kSqlAuth, true);
         m.SetChecked(kWindowsAuth, false);
         m.SetText(kSqlLogin, "sa");
         m.SetText(kSqlPassword, "pw");
       },
       kSqlAuth},
      {"another check box", nothing, kShortcutAllUsers},
      {"the instance for the new type, then Reconnect", [](FakeMachine& m) { AddInstance(m, "DEMO_UN"); }, kReconnect},
      {"a last check box", nothing, kDbInDefaultDir},
  };
  Program kept, looking;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (Program* p : {&kept, &looking}) step.change(p->m);
    ForgetInstanceLookup(looking.app);
    HandleEvent(kept.app, UiEvent{UiEvent::Control, step.control});
    HandleEvent(looking.app, UiEvent{UiEvent::Control, step.control});
    EXPECT_EQ(kept.EnabledControls(), looking.EnabledControls());
  }
  EXPECT_TRUE(kept.m.IsEnabled(kInstallLicense)) << "the instance made for the new type was found";
  EXPECT_LT(kept.SqlcmdStarts(), looking.SqlcmdStarts());
}

TEST(KeptInstanceLookup, ClicksThatChangeNothingItDependsOnStartNoProgram) {
  Program p;
  p.m.SetText(kInstallationId, "DEMO");
  HandleEvent(p.app, UiEvent{UiEvent::Control, kDbInDefaultDir});
  const std::size_t calls = p.m.calls.size();
  for (int control : {kDbInDefaultDir, kShortcutAllUsers, kTabs, kDatabaseList, kServiceList, kDbInDefaultDir})
    HandleEvent(p.app, UiEvent{UiEvent::Control, control});
  EXPECT_EQ(p.m.calls.size(), calls);
  p.m.SetText(kSqlPassword, "changed");  // not an input while Windows authentication is chosen
  HandleEvent(p.app, UiEvent{UiEvent::Control, kDbInDefaultDir});
  EXPECT_EQ(p.m.calls.size(), calls);
  p.m.SetText(kInstallationId, "OTHER");
  HandleEvent(p.app, UiEvent{UiEvent::Control, kDbInDefaultDir});
  EXPECT_GT(p.m.calls.size(), calls) << "a new installation ID is looked up";
}

}  // namespace
}  // namespace ferrule::testing
