#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/text.h"
#include "fake/app_fixture.h"
#include "media/setup.h"
#include "media/templates.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

const char kConfig[] = "C:\\Users\\user1\\Temp\\NavInstallConfigFile.xml";
const char kScript[] = "C:\\Users\\user1\\Temp\\ferrule.ps1";
const char kSetupLog[] = "C:\\Users\\user1\\Temp\\NavInstall.log";

// The value (or state) attribute of the line that names the key in quotes; "?" when there is none.
std::string Setting(const std::string& text, const std::string& key) {
  for (const std::string& line : Split(text, "\r\n")) {
    if (line.find("\"" + key + "\"") == std::string::npos) continue;
    for (const char* attribute : {"Value=\"", "State=\""}) {
      const std::size_t at = line.find(attribute);
      if (at == std::string::npos) continue;
      const std::size_t from = at + std::string(attribute).size();
      return line.substr(from, line.find('"', from) - from);
    }
  }
  return "?";
}

struct Release {
  int major, sub;
  std::size_t size;
};

// Every release with a template, and the size the template has.
const Release kReleases[] = {
    {6, 0, 2905},  {7, 0, 2544},  {7, 1, 2772},  {8, 0, 2918},  {9, 0, 2936},  {10, 0, 3006},
    {11, 0, 3265}, {13, 0, 3298}, {14, 0, 3274}, {15, 0, 2818}, {16, 0, 2736}, {17, 0, 2858},
    {18, 0, 2613}, {19, 0, 2545}, {20, 0, 2545}, {21, 0, 2472}, {22, 0, 2472}, {23, 0, 2472},
};

std::string ReleaseName(int major, int sub) { return std::to_string(major) + "." + std::to_string(sub); }

class SetupTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    m.logLines.clear();
    m.calls.clear();
  }
  void SelectSqlInstance(const std::string& name) {
    m.controls.at(kSqlInstance).items = {"MSSQLSERVER", "SQL2019"};
    m.controls.at(kSqlInstance).selected = name == "SQL2019" ? 1 : 0;
    app.sql.defaultInstanceName = "MSSQLSERVER";
  }
  void Prepare(int major, int sub) {
    app.media.majorVersion = major;
    app.media.subVersion = sub;
    app.media.setupConfigPath = PrepareSetupConfiguration(app, ReadRequest(app), app.media);
  }
};

TEST_F(SetupTest, EveryTemplateIsWrittenByteForByteAndIsWellFormedXml) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ferrule_setup_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string files;
  for (const Release& r : kReleases) {
    SCOPED_TRACE(ReleaseName(r.major, r.sub));
    m.AddFile(kConfig, std::string(5000, 'x'));  // an older, longer file is truncated
    EXPECT_EQ(WriteSetupConfiguration(app, r.major, r.sub), kConfig);
    const std::string bytes = m.FileText(kConfig);
    EXPECT_EQ(bytes.size(), r.size);
    EXPECT_EQ(bytes, std::string(SetupTemplate(r.major, r.sub)));
    const std::filesystem::path file = dir / (ReleaseName(r.major, r.sub) + ".xml");
    std::ofstream(file, std::ios::binary) << bytes;
    files += " '" + file.string() + "'";
  }
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
    std::filesystem::remove_all(dir);
    // scripts/setup installs it: a machine without it must not pass unread.
    FAIL() << "xmllint is not installed (libxml2-utils)";
  }
  EXPECT_EQ(std::system(("xmllint --noout" + files).c_str()), 0) << "xmllint found a template that is not XML";
  std::filesystem::remove_all(dir);
}

TEST_F(SetupTest, ReleasesWithoutTemplateLeaveAnEmptyFileAndNoPath) {
  for (const Release& r : {Release{12, 0, 0}, Release{0, 0, 0}, Release{5, 0, 0}, Release{24, 0, 0}}) {
    SCOPED_TRACE(ReleaseName(r.major, r.sub));
    m.AddFile(kConfig, "old");
    m.logLines.clear();
    app.media.setupConfigPath = "old path";
    Prepare(r.major, r.sub);
    EXPECT_TRUE(m.HasFile(kConfig));
    EXPECT_EQ(m.FileText(kConfig), "");
    EXPECT_EQ(app.media.setupConfigPath, "");
    EXPECT_EQ(m.LogMessages(), std::vector<std::string>{"Created: "});
  }
}

TEST_F(SetupTest, AFileThatCannotBeCreatedIsReportedAndGivesNoPath) {
  m.lockedFiles.insert(ToLower(kConfig));
  Prepare(14, 0);
  EXPECT_EQ(app.media.setupConfigPath, "");
  EXPECT_EQ(m.LogMessages(), (std::vector<std::string>{std::string("Could not create ") + kConfig, "Created: "}));
}

TEST_F(SetupTest, PreparationPointsEveryTemplateAtThisMachine) {
  m.SetEnv("programfiles(x86)", "D:\\Apps (x86)");
  app.env.nativeProgramFiles = "D:\\Apps";
  for (const Release& r : kReleases) {
    SCOPED_TRACE(ReleaseName(r.major, r.sub));
    m.logLines.clear();
    Prepare(r.major, r.sub);
    EXPECT_EQ(app.media.setupConfigPath, kConfig);
    EXPECT_EQ(m.LogMessages().back(), std::string("Created: ") + kConfig);
    const std::string text = m.FileText(kConfig);
    const std::string original(SetupTemplate(r.major, r.sub));
    EXPECT_EQ(Setting(text, "SQLServer"), "DEVBOX");
    EXPECT_EQ(Setting(text, "SQLInstanceName"), "");
    if (Setting(original, "SQLReplaceDb") != "?") EXPECT_EQ(Setting(text, "SQLReplaceDb"), "DROPDATABASE");
    if (r.major == 6) {
      EXPECT_EQ(Setting(text, "NavServiceServerName"), "DEVBOX");
      continue;
    }
    EXPECT_EQ(Setting(text, "NavServiceServerName"), "DEVBOX");
    const bool helpServer = (r.major > 7 || r.sub > 0) && r.major <= 17;
    EXPECT_EQ(Setting(text, "NavHelpServerName"), helpServer ? "DEVBOX" : "?");
    EXPECT_TRUE(StartsWith(Setting(text, "TargetPath"), "D:\\Apps (x86)\\Microsoft Dynamics ")) << text;
    EXPECT_TRUE(StartsWith(Setting(text, "TargetPathX64"), "D:\\Apps\\Microsoft Dynamics ")) << text;
    EXPECT_EQ(text.find("C:\\Program Files"), std::string::npos);
    EXPECT_EQ(Setting(text, "WebClient"), "Local") << "Windows 10 keeps the web client";
  }
}

TEST_F(SetupTest, TheWebClientIsLeftOutOnWindows11ForReleasesThatLackSupport) {
  struct Case {
    OsVersion windows;
    int major;
    const char* state;
  };
  const OsVersion win11{10, 0, 22000}, win10{10, 0, 19045}, later{10, 1, 0};
  for (const Case& c : {Case{win11, 10, "Absent"}, Case{win11, 11, "Local"}, Case{win11, 13, "Absent"},
                        Case{win11, 14, "Local"}, Case{later, 13, "Absent"}, Case{win10, 10, "Local"},
                        Case{win10, 11, "Local"}, Case{win10, 13, "Local"}, Case{win10, 14, "Local"}}) {
    SCOPED_TRACE(std::to_string(c.major) + " on build " + std::to_string(c.windows.build));
    m.windows = c.windows;
    Prepare(c.major, 0);
    EXPECT_EQ(Setting(m.FileText(kConfig), "WebClient"), c.state);
  }
}

TEST_F(SetupTest, ANamedSqlInstanceGoesIntoTheConfiguration) {
  SelectSqlInstance("SQL2019");
  Prepare(14, 0);
  EXPECT_EQ(Setting(m.FileText(kConfig), "SQLInstanceName"), "SQL2019");
  EXPECT_EQ(Setting(m.FileText(kConfig), "SQLServer"), "DEVBOX");
  SelectSqlInstance("MSSQLSERVER");
  Prepare(14, 0);
  EXPECT_EQ(Setting(m.FileText(kConfig), "SQLInstanceName"), "");
}

// ---------------------------------------------------------------------------
// "Install from DVD"

class InstallFromDvdTest : public SetupTest {
 protected:
  std::vector<std::string> scripts;  // PowerShell scripts in the order they ran
  std::vector<std::string> setupRuns;  // parameters of every setup.exe run
  std::string setupFile;
  int queries = 0;
  bool writesLog = true;

  void SetUp() override {
    SetupTest::SetUp();
    app.media.source = "E:\\";
    m.AddFolder(app.media.source);
    Prepare(14, 0);
    m.onProcess = [this](const ProcessCall& call) {
      ProcessBehaviour b;
      if (call.captured && call.commandLine.find("ferrule.ps1") != std::string::npos) {
        const std::string script = TrimWhite(m.PsScriptText(kScript));
        scripts.push_back(script);
        // Before setup one server runs; after it, setup has started its own.
        if (StartsWith(script, "(Get-service"))
          b.output = ++queries == 1 ? "MicrosoftDynamicsNAVServer$Old\r\n" : "MicrosoftDynamicsNAVServer$BC140\r\n";
      } else if (!call.captured && EndsWith(call.file, "setup.exe")) {
        setupRuns.push_back(call.parameters);
        setupFile = call.file;
        if (writesLog && call.parameters.find("/config") != std::string::npos)
          m.AddFile(kSetupLog, "\xEF\xBB\xBFInstalling Server\r\nInstalling Web Client \xC3\xA6\xC3\xB8\r\nDone\r\n");
        b.waits = 2;
      }
      return b;
    };
  }
  std::vector<std::string> ScriptsBeforeSetup() {
    return {"If ((Get-WindowsOptionalFeature -online -FeatureName NetFX3).state -NE \"Enabled\") {\r\n"
            "Enable-WindowsOptionalFeature -Online -FeatureName NetFx3 -All}",
            "(Get-service -name \"*dynamicsnavserver*\" | where-Object {$_.status -eq \"running\"}).name",
            "Get-service -name \"*dynamicsnavserver*\" | where-Object {$_.status -eq \"running\"} | stop-service"};
  }
  std::vector<std::string> AllScripts() {
    std::vector<std::string> all = ScriptsBeforeSetup();
    all.push_back(all[1]);
    all.push_back(all[2]);
    all.push_back(
        "set-service NetTcpPortSharing -startuptype manual; foreach ($service in (get-service -name "
        "*dynamicsnavserver*)) {sc.exe config $service.name depend= 'NetTcpPortSharing/HTTP'}");
    all.push_back("start-service 'MicrosoftDynamicsNAVServer$Old'");
    all.push_back("start-service 'MicrosoftDynamicsNAVServer$BC140'");
    return all;
  }
  std::size_t LogIndex(const std::string& line) {
    const std::vector<std::string> log = m.LogMessages();
    for (std::size_t i = 0; i < log.size(); ++i)
      if (log[i] == line) return i;
    ADD_FAILURE() << "not logged: " << line;
    return 0;
  }
};

const char kInstallParameters[] =
    "/log \"C:\\Users\\user1\\Temp\\NavInstall.log\" /quiet /config \"C:\\Users\\user1\\Temp\\NavInstallConfigFile.xml\"";

TEST_F(InstallFromDvdTest, WithoutAnInstalledVersionSetupRunsWithoutAQuestion) {
  SelectSqlInstance("SQL2019");  // chosen after the media
  Click(kInstallFromDvd);
  EXPECT_TRUE(m.messages.empty());
  EXPECT_EQ(setupRuns, std::vector<std::string>{kInstallParameters});
  EXPECT_EQ(setupFile, "E:\\setup.exe") << "no doubled backslash after the media root";
  EXPECT_EQ(scripts, AllScripts());
  EXPECT_EQ(Setting(m.FileText(kConfig), "SQLInstanceName"), "SQL2019");
  const std::size_t installing = LogIndex(
      "Installing: E:\\setup.exe /log \"C:\\Users\\user1\\Temp\\NavInstall.log\" /config "
      "\"C:\\Users\\user1\\Temp\\NavInstallConfigFile.xml\"");
  const std::size_t contents = LogIndex("Contents of logfile:");
  EXPECT_LT(installing, contents);
  EXPECT_EQ(LogIndex("Installing Server"), contents + 1) << "the byte-order mark is not part of the first line";
  EXPECT_EQ(LogIndex("Installing Web Client \xC3\xA6\xC3\xB8"), contents + 2);
  EXPECT_EQ(LogIndex("Done"), contents + 3);
  EXPECT_FALSE(m.HasFile(kSetupLog)) << "setup's log is deleted once copied";
  EXPECT_FALSE(m.Logged("Deinstalling current version"));
  for (const char* status : {"Installing DotNETFX3.5", "Stopping services", "Installing, might take some time...",
                             "starting services", "Ready"})
    EXPECT_NE(std::find(m.statusHistory[0].begin(), m.statusHistory[0].end(), status), m.statusHistory[0].end())
        << status;
  EXPECT_EQ(m.statusHistory[0].back(), "Ready...") << "the refresh after the command";
  EXPECT_TRUE(m.IsEnabled(kQuit)) << "busy state ended";
}

TEST_F(InstallFromDvdTest, SetupGetsTheNameThisMachineGivesTheNetworkService) {
  m.SetEnv("programdata", "C:\\ProgramData");
  m.AddFolder("C:\\ProgramData");
  m.resources["PSGETSID"] = "MZ-psgetsid";
  std::string setupSaw;
  const auto played = m.onProcess;
  m.onProcess = [&](const ProcessCall& call) {
    const std::size_t tool = call.parameters.find("PsGetSid.exe\" \"S-1-5-20\"");
    if (!call.captured && tool != std::string::npos)
      m.WriteFile("C:\\Users\\user1\\Temp\\psgetsid.txt",
                  "Account for DEVBOX\\S-1-5-20:\r\nWell Known Group: NT-AUTORIT\xC3\x84T\\NETZWERKDIENST\r\n");
    if (!call.captured && EndsWith(call.file, "setup.exe")) setupSaw = Setting(m.FileText(kConfig), "NavServiceAccount");
    return played(call);
  };
  Click(kInstallFromDvd);
  EXPECT_EQ(setupSaw, "NT-AUTORIT\xC3\x84T\\NETZWERKDIENST");

  // Not known: the template's name stays, and the log says so.
  Prepare(14, 0);
  m.resources.erase("PSGETSID");
  setupSaw.clear();
  Click(kInstallFromDvd);
  EXPECT_EQ(setupSaw, "NT AUTHORITY\\NETWORK SERVICE");
  EXPECT_TRUE(m.Logged("This machine's name for the Network Service (S-1-5-20) is not known: setup gets the name "
                       "the configuration holds"));
}

TEST_F(InstallFromDvdTest, AnInstalledVersionIsUninstalledFirstWhenTheUserAgrees) {
  app.media.alreadyInstalled = true;
  m.messageAnswers = {MsgAnswer::Yes};
  m.readOnlyFiles.insert(ToLower(kSetupLog));
  Click(kInstallFromDvd);
  ASSERT_EQ(m.messages.size(), 1u);
  EXPECT_EQ(m.messages[0].caption, "Deinstall");
  EXPECT_EQ(m.messages[0].text,
            "There is already a version installed. Are you sure you want to uninstall the current version, and "
            "install another version?");
  EXPECT_EQ(m.messages[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(m.messages[0].icon, MsgIcon::Warning);
  EXPECT_EQ(setupRuns, (std::vector<std::string>{"/uninstall /quiet", kInstallParameters}));
  EXPECT_LT(LogIndex("Deinstalling current version"), LogIndex("Contents of logfile:"));
  EXPECT_EQ(scripts, AllScripts());
  EXPECT_FALSE(m.HasFile(kSetupLog)) << "a read-only log is deleted all the same";
}

// The installed release stays: nothing is stopped, rewired or started again,
// and the release that stands is the effect asked for.
TEST_F(InstallFromDvdTest, AnsweringNoRunsNoSetupAndLeavesTheServicesAlone) {
  app.media.alreadyInstalled = true;
  m.messageAnswers = {MsgAnswer::No};
  Click(kInstallFromDvd);
  EXPECT_EQ(m.messages.size(), 1u);
  EXPECT_TRUE(setupRuns.empty());
  EXPECT_TRUE(scripts.empty()) << "no service was stopped or started: " << Joined(scripts, "\n");
  EXPECT_TRUE(m.Logged("The installed version stays; nothing was installed, stopped or changed"));
  EXPECT_EQ(m.LastResult().second, LogTone::Good) << m.LastResult().first;
}

TEST_F(InstallFromDvdTest, AMissingSetupLogIsReported) {
  writesLog = false;
  Click(kInstallFromDvd);
  EXPECT_EQ(setupRuns.size(), 1u);
  const std::size_t contents = LogIndex("Contents of logfile:");
  EXPECT_EQ(LogIndex(std::string("Could not open ") + kSetupLog), contents + 1);
}

TEST_F(InstallFromDvdTest, PathsWithBlanksStayOneArgumentEach) {
  m.SetEnv("temp", "C:\\Users\\Ann Lee\\Temp");
  m.AddFolder("C:\\Users\\Ann Lee\\Temp");
  app.media.source = "D:\\NAV 2018\\";
  m.AddFolder(app.media.source);
  Prepare(11, 0);
  Click(kInstallFromDvd);
  EXPECT_EQ(setupRuns, std::vector<std::string>{"/log \"C:\\Users\\Ann Lee\\Temp\\NavInstall.log\" /quiet /config "
                                                "\"C:\\Users\\Ann Lee\\Temp\\NavInstallConfigFile.xml\""});
  EXPECT_TRUE(m.Logged("Installing: D:\\NAV 2018\\setup.exe /log \"C:\\Users\\Ann Lee\\Temp\\NavInstall.log\" "
                       "/config \"C:\\Users\\Ann Lee\\Temp\\NavInstallConfigFile.xml\""));
}

TEST_F(InstallFromDvdTest, WithoutMediaOrConfigurationNothingRuns) {
  m.logLines.clear();
  app.media.source.clear();  // later media without a product emptied it
  OnInstallFromDvd(app);
  app.media.source = "E:\\";
  m.AddFolder(app.media.source);
  app.media.setupConfigPath.clear();
  OnInstallFromDvd(app);
  EXPECT_TRUE(scripts.empty());
  EXPECT_TRUE(setupRuns.empty());
  const std::string chooseFirst = "No installation media chosen: choose the media with setup.exe first";
  const std::string failed = "Failed: no installation media are chosen";
  EXPECT_EQ(m.LogMessages(), (std::vector<std::string>{chooseFirst, failed, chooseFirst, failed}));
}

// Media chosen and gone since: the command says so once and stops no service.
TEST_F(InstallFromDvdTest, MediaGoneSinceTheyWereChosenStopNothing) {
  app.media.source = "F:\\Gone\\";
  m.logLines.clear();
  OnInstallFromDvd(app);
  EXPECT_TRUE(scripts.empty());
  EXPECT_TRUE(setupRuns.empty());
  ASSERT_EQ(m.messages.size(), 1u);
  EXPECT_EQ(m.messages[0].text, "The installation media folder F:\\Gone\\ is not there");
  EXPECT_EQ(m.LogMessages(), (std::vector<std::string>{"The installation media folder F:\\Gone\\ is not there",
                                                       "Failed: the installation media folder F:\\Gone\\ is not there"}));
}

// What stands after setup: the media's release installed, and the server
// service its configuration names, running a program of that release. The
// played setup installs what the row says; another release's server that
// runs counts for nothing, and nothing installed is never done.
TEST_F(InstallFromDvdTest, TheResultNamesTheReleaseAndItsOwnServerService) {
  app.media.productFolderName = "Microsoft Dynamics 365";
  app.media.productText = "14.0.29530.0";
  const std::string uninstall =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Microsoft Dynamics 365 Business Central Server";
  const auto addServer = [&](const std::string& instance, const std::string& release, int state) {
    const std::string program = "C:\\p\\" + instance + "\\Microsoft.Dynamics.Nav.Server.exe";
    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$" + instance;
    m.SetRegString(key, "Start", "2");
    m.SetRegString(key, "ImagePath", program + " $" + instance);
    m.AddFile(program, "MZ", MakeVersionBlock({{"FileVersion", release}}));
    m.AddService("MicrosoftDynamicsNAVServer$" + instance, state);
  };
  const struct {
    const char* what;
    bool installed;        // setup registers the release
    const char* release;   // the program BC140 runs; "" for no BC140 service
    int state;
    const char* result;
  } cases[] = {
      {"setup installs the release and starts its server", true, "14.0.29530.0", kServiceRunning,
       "Done: Microsoft Dynamics 365 14.0.29530.0 is installed; its server service MicrosoftDynamicsNAVServer$BC140 runs"},
      {"its server stays stopped while another release's runs", true, "14.0.29530.0", kServiceStopped,
       "Failed: its server service MicrosoftDynamicsNAVServer$BC140 is stopped"},
      {"the service runs another release's program", true, "11.0.19394.0", kServiceRunning,
       "Failed: the server service MicrosoftDynamicsNAVServer$BC140 runs a program of release 11, not 14"},
      {"setup installs nothing", false, "", 0,
       "Failed: no installed version 14.0 of Microsoft Dynamics 365 is found; its server service "
       "MicrosoftDynamicsNAVServer$BC140 is not there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.services.clear();
    m.SetRegString(uninstall, "DisplayName", "");
    m.SetRegString(uninstall, "DisplayVersion", "");
    addServer("DynamicsNAV110", "11.0.19394.0", kServiceRunning);
    const auto played = m.onProcess;
    m.onProcess = [&](const ProcessCall& call) {
      if (!call.captured && EndsWith(call.file, "setup.exe") && c.installed) {
        m.SetRegString(uninstall, "DisplayName", "Microsoft Dynamics 365 Business Central Server");
        m.SetRegString(uninstall, "DisplayVersion", "14.0.29530.0");
        if (*c.release) addServer("BC140", c.release, c.state);
      }
      return played(call);
    };
    Click(kInstallFromDvd);
    m.onProcess = played;
    EXPECT_EQ(m.LastResult().first, c.result);
  }
  // Installed before, and the user keeps it: the release stands, and the
  // product's services are neither stopped nor started again.
  app.media.alreadyInstalled = true;
  setupRuns.clear();
  m.messageAnswers.push_back(MsgAnswer::No);
  const std::size_t before = m.calls.size();
  Click(kInstallFromDvd);
  EXPECT_TRUE(setupRuns.empty());
  EXPECT_EQ(m.LastResult().first, "Done: Microsoft Dynamics 365 14.0.29530.0 was there already, nothing was installed");
  EXPECT_EQ(m.calls.size(), before) << "no program ran after the answer";
}

TEST(SetupConfiguration, ParametersAreReadByTheirId) {
  const std::string text =
      "<Configuration>\r\n<Parameter Id=\"NavServiceInstanceName\" Value=\"BC140\"/>\r\n"
      "<Parameter Id=\"SQLInstanceName\" Value=\"\"/>\r\n<Component Id=\"Other\" State=\"Local\"/>\r\n"
      "<Parameter  id=\"Odd\"\r\n  Value=\"R&amp;D\" />\r\n</Configuration>";
  EXPECT_EQ(SetupParameter(text, "NavServiceInstanceName"), "BC140");
  EXPECT_EQ(SetupParameter(text, "navserviceinstancename"), "BC140");
  EXPECT_EQ(SetupParameter(text, "SQLInstanceName"), "");
  EXPECT_EQ(SetupParameter(text, "Other"), "") << "no value";
  EXPECT_EQ(SetupParameter(text, "Odd"), "R&D");
  EXPECT_EQ(SetupParameter(text, "Missing"), "");
}

TEST_F(SetupTest, TheMediaStepsWriteTheConfigurationAndEnableInstallFromDvd) {
  const std::string block = MakeVersionBlock({{"FileVersion", "14.0.29530.0"}, {"ProductVersion", "14.0.29530.0"}});
  m.AddFile("E:\\ServiceTier\\program files\\Microsoft Dynamics NAV\\140\\Service\\Microsoft.Dynamics.Nav.Server.exe",
            "MZ", block);
  m.AddFile("E:\\setup.exe");
  m.folderAnswers = {"E:\\"};
  Click(kChooseMediaFolder);
  EXPECT_EQ(app.media.setupConfigPath, kConfig);
  EXPECT_TRUE(m.Logged(std::string("Created: ") + kConfig));
  EXPECT_EQ(Setting(m.FileText(kConfig), "SQLReplaceDb"), "DROPDATABASE");
  EXPECT_TRUE(m.IsEnabled(kInstallFromDvd));
}

}  // namespace
}  // namespace ferrule::testing
