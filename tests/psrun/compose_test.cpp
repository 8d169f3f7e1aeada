// Names through the commands whose PowerShell scripts take them, on a machine
// where the product's service of that name is installed and running, so that
// each command gets as far as its script. The texts go to FERRULE_COMPOSED_DIR,
// where psrun.ps1 runs them against recording stand-ins of the cmdlets.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "hostile/recorder.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

// What PowerShell reads as quotes, variables, subexpressions, separators or
// parameters, and what the ANSI script file cannot hold.
const std::vector<std::string> kValues = {
    "O'Neil",
    "a\xE2\x80\x98" "b",  // ‘
    "a\xE2\x80\x99" "b",  // ’
    "a\xE2\x80\x9A" "b",  // ‚
    "a\xE2\x80\x9B" "b",  // ‛
    "a\xE2\x80\x9C" "b",  // “
    "a\xE2\x80\x9D" "b",  // ”
    "a\xE2\x80\x9E" "b",  // „
    "say \"hi\"",
    "$(Remove-Item C:\\ -Recurse)",
    "${env:USERNAME}",
    "`$x",
    "a;b",
    "a|b",
    "a&b",
    "My Media",
    "-Force",
    "@{a=1}",
    "a#b",
    "Gr\xC3\xBC\xC3\x9F" "e",
    "\xE6\x97\xA5\xE6\x9C\xAC",
};

const std::string kPlain = "Plain";

// The product's service of that instance, running, its folder holding the
// management module.
void InstallService(Session& s, const std::string& instance) {
  const std::string folder = "C:\\NAV\\140\\Service\\";
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$" + instance;
  s.m.SetRegString(key, "Start", "2");
  s.m.SetRegString(key, "DisplayName", "Microsoft Dynamics NAV Server [" + instance + "]");
  s.m.SetRegString(key, "ImagePath", "\"" + folder + "Microsoft.Dynamics.Nav.Server.exe\" $" + instance, kRegExpandSz);
  s.m.AddFile(folder + "Microsoft.Dynamics.Nav.Server.exe", "MZ", MakeVersionBlock({{"FileVersion", "14.0.29530.0"}}));
  s.m.AddFile(folder + "Microsoft.Dynamics.Nav.Management.dll");
  s.m.AddService("MicrosoftDynamicsNAVServer$" + instance, kServiceRunning);
}

void UseInstallationId(Session& s, const std::string& id) {
  s.m.SetText(kInstallationId, id);
  s.Click(kInstallationId);
}

bool CanBeFileName(const std::string& v) { return v.find_first_of("<>:\"|?*\r\n") == std::string::npos; }

struct Entry {
  std::string name;
  std::function<void(Session&, const std::string&)> run;
  bool fileName = false;  // the value goes into the name of a file a dialog returns
};

std::vector<Entry> Entries() {
  return {
      {"psrun licence instance",
       [](Session& s, const std::string& v) {
         InstallService(s, v);
         UseInstallationId(s, v);
         s.m.AddFile("C:\\Lic\\cronus.flf");
         s.m.fileAnswers.push_back({"C:\\Lic\\cronus.flf"});
         s.artifacts.clear();
         s.Click(kInstallLicense);
       }},
      {"psrun licence file",
       [](Session& s, const std::string& v) {
         InstallService(s, "Target");
         UseInstallationId(s, "Target");
         s.m.AddFile("C:\\Lic\\" + v + ".flf");
         s.m.fileAnswers.push_back({"C:\\Lic\\" + v + ".flf"});
         s.artifacts.clear();
         s.Click(kInstallLicense);
       },
       true},
      {"psrun extensions instance",
       [](Session& s, const std::string& v) {
         InstallService(s, v);
         UseInstallationId(s, v);
         s.m.AddFile("C:\\Apps\\a.app");
         s.m.fileAnswers.push_back({"C:\\Apps\\a.app"});
         s.artifacts.clear();
         s.Click(kInstallExtensions);
       }},
      {"psrun add user",
       [](Session& s, const std::string& v) {
         InstallService(s, v);
         s.SelectDatabase(v);
         s.artifacts.clear();
         for (int i = 0; i < 8; ++i) s.m.messageAnswers.push_back(MsgAnswer::Yes);
         s.Click(kAddWindowsUser);
       }},
  };
}

class ComposedForPowerShell : public ::testing::TestWithParam<Entry> {};

bool HasScript(const Session& s) {
  for (const Artifact& a : s.artifacts)
    if (a.kind == Artifact::PowerShell && !a.text.empty()) return true;
    else if (a.kind == Artifact::Cmd && a.text.find("-file") != std::string::npos) return true;
  return false;
}

TEST_P(ComposedForPowerShell, EachValueIsWrittenOut) {
  const Entry& entry = GetParam();
  {
    Session plain({"CRONUS", "Demo", kPlain});
    plain.Start();
    entry.run(plain, kPlain);
    // Otherwise the stand-ins would have nothing to compare.
    ASSERT_TRUE(HasScript(plain)) << "the plain value gets as far as the PowerShell script";
    WriteComposed(entry.name, "plain", kPlain, plain.artifacts);
  }
  for (std::size_t i = 0; i < kValues.size(); ++i) {
    const std::string& value = kValues[i];
    if (entry.fileName && !CanBeFileName(value)) continue;
    Session hostile({"CRONUS", "Demo", value});
    hostile.Start();
    entry.run(hostile, value);
    char slot[8];
    std::snprintf(slot, sizeof slot, "v%02zu", i);
    WriteComposed(entry.name, slot, value, hostile.artifacts);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, ComposedForPowerShell, ::testing::ValuesIn(Entries()),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                           std::string n;
                           for (char c : info.param.name) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

}  // namespace
}  // namespace ferrule::testing
