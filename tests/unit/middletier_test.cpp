#include <gtest/gtest.h>

#include <algorithm>

#include "common/quote.h"
#include "common/settings.h"
#include "common/text.h"
#include "deploy/checks.h"
#include "deploy/middletier.h"
#include "fake/app_fixture.h"
#include "product/instances.h"
#include "sysaccess/config.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

const std::string kFolder = "C:\\NAV\\X\\Service\\";

TEST(ServiceCreateCommands, OneTableForEveryRelease) {
  const std::string common7 =
      "SC Create MicrosoftDynamicsNAVServer$X binpath= \"\\\"C:\\NAV\\X\\Service\\Microsoft.Dynamics.Nav.Server.exe\\\" "
      "$X /config \\\"C:\\NAV\\X\\Service\\Microsoft.Dynamics.NAV.Server.exe.config\\\"\" start= auto obj= "
      "\"LocalSystem\" type= own depend= HTTP/NetTcpPortSharing Displayname= ";
  struct Case {
    int major;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {6,
       {"SC Create MicrosoftDynamicsNAVServer$X binpath= \"C:\\NAV\\X\\Service\\Microsoft.Dynamics.Nav.Server.exe $X\" "
        "start= auto obj= \"NT Authority\\NetworkService\" type= own depend= NetTcpPortSharing Displayname= "
        "\"Microsoft Dynamics NAV Server [X]\"",
        "SC Create MicrosoftDynamicsNAVWS$X binpath= \"C:\\NAV\\X\\Service\\Microsoft.Dynamics.Nav.Server.exe $X\" "
        "start= auto obj= \"NT Authority\\NetworkService\" type= share Displayname= "
        "\"Microsoft Dynamics NAV Business Web Services [X]\""}},
      {7, {common7 + "\"Microsoft Dynamics NAV Server [$X]\""}},
      {11, {common7 + "\"Microsoft Dynamics NAV Server [$X]\""}},
      {12, {common7 + "\"Microsoft Dynamics 365 Business Central Server [$X]\""}},
      {23, {common7 + "\"Microsoft Dynamics 365 Business Central Server [$X]\""}},
      {5, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ServiceCreateCommands(c.major, "X", kFolder), c.commands) << c.major;
  EXPECT_EQ(InstanceServiceNames(6, "X"), (std::vector<std::string>{"MicrosoftDynamicsNAVServer$X", "MicrosoftDynamicsNAVWS$X"}));
  EXPECT_EQ(InstanceServiceNames(14, "X"), (std::vector<std::string>{"MicrosoftDynamicsNAVServer$X"}));
  // A folder can carry no double quote into the command line.
  EXPECT_EQ(ServiceCreateCommands(14, "X", "C:\\a\"b\\")[0].find("a\"b"), std::string::npos);
}

TEST(ConnectionSettings, ServerAndInstanceFromTheSqlServerName) {
  struct Case {
    std::string server;
    ConfigEntries expected;
  };
  const Case cases[] = {
      {"DEVBOX\\NAVDEMO", {{"Databaseserver", "DEVBOX"}, {"DatabaseInstance", "NAVDEMO"}, {"Databasename", "DB"}, {"ServerInstance", "X"}}},
      {"DEVBOX\\A\\B", {{"Databaseserver", "DEVBOX"}, {"DatabaseInstance", "A"}, {"Databasename", "DB"}, {"ServerInstance", "X"}}},
      {"DEVBOX", {{"Databaseserver", "DEVBOX"}, {"Databasename", "DB"}, {"ServerInstance", "X"}}},
      {"DEVBOX\\", {{"Databaseserver", "DEVBOX"}, {"Databasename", "DB"}, {"ServerInstance", "X"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ConnectionSettings(c.server, "DB", "X"), c.expected) << c.server;
}

std::map<std::string, std::string> AsMap(const ConfigEntries& entries) {
  std::map<std::string, std::string> map;
  for (const auto& [key, value] : entries) map[key] = value;
  return map;
}

TEST(ServiceSettings, WindowsCredentialsGetTheLocalPorts) {
  const ConfigEntries entries = ServiceSettings(Settings{}, 14, "Windows", "X", "AB12");
  const ConfigEntries expected{{"ServicesCertificateThumbprint", "AB12"},
                               {"certificatethumbprint", "AB12"},
                               {"ClientServicesCertificateThumbprint", "AB12"},
                               {"ClientServicesCredentialType", "Windows"},
                               {"EnableSymbolLoadingAtServerStartup", "True"},
                               {"DeveloperServicesEnabled", "True"},
                               {"PublicWebBaseURL", "https://localhost/X/webclient"},
                               {"ODataServicesPort", "7048"},
                               {"SOAPServicesPort", "7047"}};
  EXPECT_EQ(entries, expected);
}

TEST(ServiceSettings, AzureAdKeysFollowTheSettingsAndTheRelease) {
  Settings settings;
  settings.Apply("[Azure]\nAadApplicationId = APP\naadtenantid=TEN\nAadSignInUrl=https://signin\n"
                 "BcApiAudienceUrl=https://aud\nAadAppIdUriBase=https://dom\n");
  struct Case {
    int major;
    const char* present;
    const char* absent;
  };
  for (const Case c : {Case{21, "ClientServicesFederationMetadataLocation", "ADOpenIDMetadataLocation"},
                       Case{22, "ADOpenIDMetadataLocation", "ClientServicesFederationMetadataLocation"}}) {
    const ConfigEntries entries = ServiceSettings(settings, c.major, "AccessControlService", "X_AAD", "T");
    const auto map = AsMap(entries);
    EXPECT_EQ(map.count(c.present), 1u) << c.major;
    EXPECT_EQ(map.count(c.absent), 0u) << c.major;
    EXPECT_EQ(map.at("ClientServicesCredentialType"), "AccessControlService");
    EXPECT_EQ(map.at("ValidAudiences"), "APP;https://aud;https://localhost;");
    EXPECT_EQ(map.at("AppIdUri"), "https://dom/APP");
    EXPECT_EQ(map.at("WSFederationLoginEndpoint"),
              "https://signin/TEN/wsfed?wa=wsignin1.0%26wtrealm=api://TEN%26wreply=https://Localhost/Ferrule_AAD/SignIn");
    EXPECT_EQ(map.at("PublicOdataBaseUrl"), "https://localhost:7148/X_AAD");
    EXPECT_EQ(map.at("PublicSoapBaseUrl"), "https://localhost:7147/X_AAD");
    EXPECT_EQ(map.at("PublicWebBaseURL"), "https://localhost/Ferrule_AAD/webclient");
    EXPECT_EQ(map.at("AzureActiveDirectoryClientID"), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(map.count("ODataServicesPort"), 0u);
    EXPECT_EQ(entries.back().first, "PublicWebBaseURL");
  }
  EXPECT_EQ(AsMap(ServiceSettings(settings, 21, "AccessControlService", "X", ""))
                .at("ClientServicesFederationMetadataLocation"),
            "https://signin/TEN/FederationMetadata/2007-06/FederationMetadata.xml");
  EXPECT_EQ(AsMap(ServiceSettings(settings, 22, "AccessControlService", "X", "")).at("ADOpenIDMetadataLocation"),
            "https://signin/TEN/.well-known/openid-configuration");
  // Without a file the built-in values stand, none ending with a slash.
  const Settings defaults;
  for (const std::string* value : {&defaults.aadApplicationId, &defaults.aadTenantId, &defaults.aadSignInUrl,
                                   &defaults.bcApiAudienceUrl, &defaults.aadAppIdUriBase}) {
    EXPECT_FALSE(value->empty());
    EXPECT_NE(value->back(), '/');
  }
}

TEST(WebClientAvailable, Windows11HidesTheOldAndThe13Media) {
  const OsVersion win10{10, 0, 19045}, win11{10, 0, 22000}, later{11, 0, 0}, win7{6, 1, 7601};
  struct Case {
    int major;
    OsVersion windows;
    bool available;
  };
  const Case cases[] = {{13, win11, false}, {14, win11, true}, {10, win11, false}, {11, win11, true},
                        {10, win10, true},  {13, win10, true}, {13, later, false}, {0, win7, true},
                        {0, win11, false}};
  for (const Case& c : cases)
    EXPECT_EQ(WebClientAvailable(c.major, c.windows), c.available)
        << c.major << " on " << c.windows.major << "." << c.windows.minor << "." << c.windows.build;
}

class MiddleTierTest : public AppTest {
 protected:
  void SetUp() override {
    m.SetEnv("programdata", "C:\\ProgramData");
    m.AddFolder("C:\\ProgramData");
    Start();
  }

  // A product service as the registry holds it, its program with a version.
  void AddNavService(const std::string& name, int state, const std::string& program, const std::string& version,
                     const std::string& dependencies) {
    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + name;
    m.SetRegString(key, "Start", "2");
    m.SetRegString(key, "DisplayName", name);
    m.SetRegString(key, "ImagePath", "\"" + program + "\" $" + name.substr(name.find('$') + 1));
    if (!dependencies.empty()) m.SetRegString(key, "DependOnService", dependencies, kRegMultiSz);
    m.AddFile(program, "MZ", MakeVersionBlock({{"FileVersion", version}}));
    m.AddService(name, state);
  }

  // Selects the item of a drop-down list, adding it when the list lacks it.
  void Choose(int id, const std::string& text) {
    FakeControl& list = m.control(id);
    auto it = std::find(list.items.begin(), list.items.end(), text);
    if (it == list.items.end()) it = list.items.insert(list.items.end(), text);
    list.selected = static_cast<int>(it - list.items.begin());
  }

  // The command lines, each with the program's full path that "sc" stands
  // for in the log, inside the quotes the interpreter takes away.
  std::vector<std::string> Commands() const {
    const std::string sc = "\"C:\\windows\\system32\\sc.exe\" ";
    std::vector<std::string> out;
    for (const ProcessCall& call : m.calls) {
      if (call.captured || call.file != "C:\\windows\\system32\\cmd.exe") continue;
      std::string command = call.parameters;
      if (StartsWith(command, "/c \"" + sc) && EndsWith(command, "\""))
        command = "/c sc.exe " + command.substr(4 + sc.size(), command.size() - 5 - sc.size());
      out.push_back(command);
    }
    return out;
  }
};

TEST_F(MiddleTierTest, SetServiceDependenciesRepairsOnlyWhatLacksHttpAndPortSharing) {
  AddNavService("MicrosoftDynamicsNAVWS$OLD", kServiceRunning, "C:\\NAV\\OLD\\Service\\Microsoft.Dynamics.Nav.Server.exe",
                "6.0.32012.0", "");
  AddNavService("MicrosoftDynamicsNAVServer$OLD", kServiceStopped,
                "C:\\NAV\\OLD\\Service\\Microsoft.Dynamics.Nav.Server.exe", "6.0.32012.0", "RPCSS");
  AddNavService("MicrosoftDynamicsNAVServer$BC14", kServiceRunning,
                "C:\\NAV\\BC14\\Service\\Microsoft.Dynamics.Nav.Server.exe", "14.0.29530.0", "Http");
  AddNavService("MicrosoftDynamicsNAVServer$N18", kServiceStopped,
                "C:\\NAV\\N18\\Service\\Microsoft.Dynamics.Nav.Server.exe", "11.0.19394.0", "");
  // The machine's other services are none of the product's business.
  AddNavService("Spooler", kServiceRunning, "C:\\Windows\\System32\\spoolsv.exe", "10.0.19041.1", "");
  AddNavService("MSSQLSERVER", kServiceRunning, "C:\\SQL\\Binn\\sqlservr.exe", "15.0.4153.1", "");

  SetServiceDependencies(app, "");
  EXPECT_EQ(Commands(), (std::vector<std::string>{"/c sc.exe config MicrosoftDynamicsNAVServer$N18 depend= NetTcpPortSharing/HTTP",
                                                  "/c sc.exe config MicrosoftDynamicsNAVServer$OLD depend= NetTcpPortSharing",
                                                  "/c sc.exe config MicrosoftDynamicsNAVWS$OLD depend= HTTP"}));
  // The running web services twin is stopped around its change and started again.
  EXPECT_EQ(m.serviceRequests, (std::vector<std::string>{"stop MicrosoftDynamicsNAVWS$OLD", "start MicrosoftDynamicsNAVWS$OLD"}));
  EXPECT_TRUE(m.Logged("stop MicrosoftDynamicsNAVWS$OLD"));
  EXPECT_TRUE(m.Logged("Execute sc config MicrosoftDynamicsNAVWS$OLD depend= HTTP"));
  EXPECT_TRUE(m.Logged("Start MicrosoftDynamicsNAVWS$OLD"));
  EXPECT_FALSE(m.Logged("Altering MicrosoftDynamicsNAVServer$BC14"));

  m.calls.clear();
  SetServiceDependencies(app, "n18");
  EXPECT_EQ(Commands(), (std::vector<std::string>{"/c sc.exe config MicrosoftDynamicsNAVServer$N18 depend= NetTcpPortSharing/HTTP"}));
}

TEST_F(MiddleTierTest, DeploymentCommandsFollowTheManagementModule) {
  m.SetText(kInstallationId, "DEMO");
  Choose(kCredentialType, "UserName");
  m.Enable(kInstallLicense, true);
  ForgetInstanceLookup(app);
  UpdateDeploymentCommands(app);
  EXPECT_FALSE(m.IsEnabled(kInstallLicense)) << "no instance DEMO_UN";

  m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$DEMO_UN", "ImagePath",
                 "\"C:\\NAV\\DEMO_UN\\Service\\Microsoft.Dynamics.Nav.Server.exe\" $DEMO_UN");
  m.AddFile("C:\\NAV\\DEMO_UN\\Service\\Microsoft.Dynamics.Nav.Management.psm1");
  m.Enable(kInstallExtensions, false);
  ForgetInstanceLookup(app);
  UpdateDeploymentCommands(app);
  EXPECT_TRUE(m.IsEnabled(kInstallLicense));
  EXPECT_TRUE(m.IsEnabled(kInstallExtensions));

  app.media.majorVersion = 13;
  m.windows = {10, 0, 22631};
  ForgetInstanceLookup(app);
  UpdateDeploymentCommands(app);
  EXPECT_FALSE(m.IsEnabled(kCopyWebClient));
  app.media.majorVersion = 14;
  ForgetInstanceLookup(app);
  UpdateDeploymentCommands(app);
  EXPECT_TRUE(m.IsEnabled(kCopyWebClient));
}

// CustomSettings.config holds its values XML-escaped: the check reads them
// back before it compares, and a file that names another database fails it.
TEST_F(MiddleTierTest, TheCheckComparesTheConfigurationsValuesUnescaped) {
  const std::string file = "C:\\NAV\\R\\Service\\CustomSettings.config";
  m.AddService("MicrosoftDynamicsNAVServer$R_D", kServiceRunning);
  const std::string database = "R&D O\xE2\x80\x99Hara <M\xC3\xBCller>";
  const struct {
    const char* what;
    std::string databaseValue;
    const char* result;
  } cases[] = {
      {"escaped as written", "R&amp;D O\xE2\x80\x99Hara &lt;M\xC3\xBCller&gt;", "Done: "},
      {"a character reference", "R&#38;D O&#x2019;Hara &lt;M&#252;ller&gt;", "Done: "},
      {"another database", "R&amp;D2", "Failed: "},
      {"the value cut short", "R&amp;D O\xE2\x80\x99Hara", "Failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.AddFile(file, "<appSettings>\r\n<add key=\"DatabaseName\" value=\"" + c.databaseValue +
                        "\" />\r\n<add key=\"ServerInstance\" value=\"R_D\" />\r\n</appSettings>\r\n");
    const CheckResult result = CheckMiddleTier(app, {"MicrosoftDynamicsNAVServer$R_D"}, file, database, "R_D");
    EXPECT_EQ(std::string(result.outcome == Outcome::Done ? "Done: " : "Failed: "), c.result) << result.text;
  }
}

TEST(XmlText, EscapedValuesReadBackAsTheyWere) {
  for (const std::string value : {"R&D", "a<b>c \"q\" 'x'", "&amp; literal", "O\xE2\x80\x99Hara", ""})
    EXPECT_EQ(XmlUnescaped(XmlEscaped(value)), value);
  EXPECT_EQ(XmlUnescaped("&#65;&#x42;&#x1F600;&apos;"), "AB\xF0\x9F\x98\x80'");
  EXPECT_EQ(XmlUnescaped("&unknown; &#xZZ; & &#;"), "&unknown; &#xZZ; & &#;") << "what is no reference stays";
}

TEST_F(MiddleTierTest, TheRefreshLooksForTheInstanceExceptOnQuit) {
  m.SetText(kInstallationId, "DEMO");
  Click(kDbInDefaultDir);
  EXPECT_TRUE(m.Logged("--->Servicename from database: "));
  m.logLines.clear();
  Click(kQuit);
  EXPECT_FALSE(m.Logged("--->Servicename from database: "));
  EXPECT_EQ(app.env.quit, QuitRequest::Quit);
}

class CopyMiddleTierTest : public MiddleTierTest {
 protected:
  void SetUp() override {
    MiddleTierTest::SetUp();
    app.media.source = "D:\\";
    m.AddFolder(app.media.source);
    app.media.index = "D:\\setup.exe|D:\\ServiceTier\\program files\\Microsoft Dynamics NAV\\140\\Service\\"
                      "Microsoft.Dynamics.Nav.Server.exe.config|";
    app.media.majorVersion = 14;
    app.media.subVersion = 0;
    app.media.languages = "DK|W1|";
    app.sql.instances = {"MSSQLSERVER", "NAVDEMO"};
    app.sql.defaultInstanceName = "MSSQLSERVER";
    Choose(kSqlInstance, "NAVDEMO");
    m.SetText(kInstallFolderField, "C:\\NAV\\");
    m.SetText(kInstallationId, "My DB");
    Choose(kCredentialType, "Windows");
    // The copy the shell would make.
    m.AddFile("C:\\NAV\\My_DB\\Service\\Microsoft.Dynamics.Nav.Server.exe");
    m.AddFile("C:\\NAV\\My_DB\\Service\\CustomSettings.config",
              "<appSettings>\r\n"
              "  <add key=\"DatabaseServer\" value=\"old\" />\r\n"
              "  <add key=\"DatabaseInstance\" value=\"old\" />\r\n"
              "  <add key=\"DatabaseName\" value=\"old\" />\r\n"
              "  <add key=\"ServerInstance\" value=\"old\" />\r\n"
              "  <add key=\"ClientServicesCredentialType\" value=\"old\" />\r\n"
              "  <add key=\"SOAPServicesPort\" value=\"old\" />\r\n"
              "</appSettings>\r\n");
    m.onProcess = [this](const ProcessCall& call) {
      if (call.captured) return ProcessBehaviour{true, "<<Thumbprint>>:ABCDEF\r\n"};
      if (ContainsNoCase(call.parameters, "createshortcut.vbs"))
        shortcuts.push_back(m.FileText("C:\\ProgramData\\createshortcut.vbs"));
      // sc create makes the service, sc start starts it as `start` says.
      if (ContainsNoCase(call.parameters, "sc.exe\" Create MicrosoftDynamicsNAVServer$My_DB ") &&
          !m.FindService("MicrosoftDynamicsNAVServer$My_DB"))
        m.AddService("MicrosoftDynamicsNAVServer$My_DB", kServiceStopped);
      if (ContainsNoCase(call.parameters, "sc.exe\" start MicrosoftDynamicsNAVServer$My_DB"))
        if (auto* service = m.FindService("MicrosoftDynamicsNAVServer$My_DB")) {
          service->state = start.first;
          service->changesTo = start.second.second;
          service->changedAt = m.tick + start.second.first;
        }
      return ProcessBehaviour{};
    };
  }
  std::vector<std::string> shortcuts;
  // What sc start does: the state at once, then the state it reaches after so many ms.
  std::pair<int, std::pair<int, int>> start{kServiceRunning, {0, 0}};
};

TEST_F(CopyMiddleTierTest, CreatesConfiguresAndStartsTheInstance) {
  Click(kCopyMiddleTier);
  const std::vector<std::string> commands = Commands();
  const std::vector<std::string> expected{
      "/c sc.exe stop MicrosoftDynamicsNAVServer$My_DB",
      ServiceCreateCommands(14, "My_DB", "C:\\NAV\\My_DB\\Service\\")[0].replace(0, 2, "/c sc.exe"),
      "/c sc.exe start MicrosoftDynamicsNAVServer$My_DB"};
  EXPECT_EQ(commands, expected);
  EXPECT_TRUE(m.Logged("Copying Middle Tier from D:\\ServiceTier\\program files\\Microsoft Dynamics NAV\\140\\Service\\ "
                       "to C:\\NAV\\My_DB\\"));
  EXPECT_TRUE(m.Logged("Starting copy from D:\\installers\\W1\\server\\pfiles\\Microsoft Dynamics NAV\\140\\service to "
                       "C:\\NAV\\My_DB\\"));
  EXPECT_TRUE(m.Logged("Create a new service with the name My_DB"));
  const std::string config = m.FileText("C:\\NAV\\My_DB\\Service\\CustomSettings.config");
  for (const char* line : {"key=\"DatabaseServer\" value=\"DEVBOX\"", "key=\"DatabaseInstance\" value=\"NAVDEMO\"",
                           "key=\"DatabaseName\" value=\"My DB\"", "key=\"ServerInstance\" value=\"My_DB\"",
                           "key=\"ClientServicesCredentialType\" value=\"Windows\"",
                           "key=\"SOAPServicesPort\" value=\"7047\""})
    EXPECT_NE(config.find(line), std::string::npos) << line << "\n" << config;
  EXPECT_EQ(config.find("ODataServicesPort"), std::string::npos) << "keys the file lacks stay absent";
  ASSERT_EQ(shortcuts.size(), 2u);
  EXPECT_NE(shortcuts[0].find("Microsoft Dynamics NAV\\My DB\\WebService webpage .lnk"), std::string::npos);
  EXPECT_NE(shortcuts[0].find("olink.Targetpath=\"HTTP://localhost:7047/My_DB/WS/Services\""), std::string::npos);
  EXPECT_NE(shortcuts[1].find("Business Central Administration Shell.lnk"), std::string::npos);
  EXPECT_NE(shortcuts[1].find("-noexit Get-ChildItem 'C:\\NAV\\My_DB\\Service\\Microsoft.dynamics.nav.management.dll'"),
            std::string::npos);
  const std::vector<std::string> log = m.LogMessages();
  const auto closing = std::find(log.begin(), log.end(), "Make sure that the new service is started.");
  ASSERT_LE(closing + 4, log.end());
  EXPECT_EQ(std::vector<std::string>(closing, closing + 4),
            (std::vector<std::string>{"Make sure that the new service is started.", "If not, stop the original server, restart",
                                      "the net tcp portsharing service, and start", "the new service"}));
  EXPECT_TRUE(m.IsEnabled(kQuit)) << "the busy state ended";
  EXPECT_EQ(m.LastResult().first,
            "Done: service MicrosoftDynamicsNAVServer$My_DB is running; CustomSettings.config names database My DB and "
            "instance My_DB");
}

// The service's state is read once it runs steadily or has stopped: a slow
// start is no failure, a start that dies a moment after running is no success.
TEST_F(CopyMiddleTierTest, TheCheckReadsTheServiceOnceItsStartHasSettled) {
  struct Case {
    const char* what;
    std::pair<int, std::pair<int, int>> start;
    const char* result;
    const char* logged;
  };
  const Case cases[] = {
      {"a start of 20 seconds", {kServiceStartPending, {20000, kServiceRunning}},
       "Done: service MicrosoftDynamicsNAVServer$My_DB is running", ""},
      {"a start that dies after a second", {kServiceRunning, {1000, kServiceStopped}},
       "Failed: service MicrosoftDynamicsNAVServer$My_DB is stopped, not running",
       "Service MicrosoftDynamicsNAVServer$My_DB stopped again after its start"},
      {"a start that fails while pending", {kServiceStartPending, {2000, kServiceStopped}},
       "Failed: service MicrosoftDynamicsNAVServer$My_DB is stopped, not running",
       "Service MicrosoftDynamicsNAVServer$My_DB stopped again after its start"},
      {"a start that never ends", {kServiceStartPending, {0, 0}},
       "Failed: service MicrosoftDynamicsNAVServer$My_DB is starting, not running",
       "Service MicrosoftDynamicsNAVServer$My_DB did not run within 120 seconds of its start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.services.clear();
    m.logLines.clear();
    start = c.start;
    Click(kCopyMiddleTier);
    EXPECT_TRUE(StartsWith(m.LastResult().first, c.result)) << m.LastResult().first;
    if (*c.logged) EXPECT_TRUE(m.Logged(c.logged));
  }
}

TEST_F(CopyMiddleTierTest, Nav2009CreatesAndStartsBothServices) {
  app.media.majorVersion = 6;
  Click(kCopyMiddleTier);
  const std::vector<std::string> commands = Commands();
  ASSERT_EQ(commands.size(), 6u);
  EXPECT_EQ(commands[1], "/c sc.exe stop MicrosoftDynamicsNAVWS$My_DB");
  EXPECT_EQ(commands[3].substr(0, 41), "/c sc.exe Create MicrosoftDynamicsNAVWS$M");
  EXPECT_EQ(commands[4], "/c sc.exe start MicrosoftDynamicsNAVServer$My_DB");
  EXPECT_EQ(commands[5], "/c sc.exe start MicrosoftDynamicsNAVWS$My_DB");
  ASSERT_EQ(shortcuts.size(), 2u);
  EXPECT_NE(shortcuts[1].find("Microsoft Dynamics NAV Administration Shell.lnk"), std::string::npos);
  EXPECT_NE(shortcuts[1].find("-noexit import-module 'C:\\NAV\\My_DB\\Service\\Microsoft.dynamics.nav.management.dll',"),
            std::string::npos);
}

TEST_F(CopyMiddleTierTest, DutchResourcesComeFromEitherLayout) {
  struct Case {
    std::string entry;
    std::string copied;  // "" when nothing is copied
  };
  const Case cases[] = {
      {"D:\\ServiceTier\\program files\\Microsoft Dynamics NAV\\60\\Service\\NLD\\x.dll",
       "D:\\ServiceTier\\program files\\Microsoft Dynamics NAV\\60\\Service\\"},
      {"D:\\Installers\\NL\\Service\\nl-NL\\Microsoft.Dynamics.NAV.Language.resources.dll",
       "D:\\Installers\\NL\\Service\\"},
      {"D:\\Other\\x.dll", ""},
  };
  const std::string base = app.media.index;
  for (const Case& c : cases) {
    app.media.index = base + c.entry + "|";
    app.media.languages.clear();
    m.logLines.clear();
    Click(kCopyMiddleTier);
    int copies = 0;
    for (const std::string& line : m.LogMessages())
      if (line.rfind("Starting copy from ", 0) == 0) ++copies;
    EXPECT_EQ(copies, c.copied.empty() ? 1 : 2) << c.entry;
    if (!c.copied.empty()) EXPECT_TRUE(m.Logged("Starting copy from " + c.copied + " to C:\\NAV\\My_DB\\")) << c.entry;
  }
}

TEST_F(CopyMiddleTierTest, CancelledNameOrMissingFolderEndsTheCommand) {
  m.SetText(kInstallationId, std::string(40, 'A'));
  m.messageAnswers.push_back(MsgAnswer::Cancel);
  Click(kCopyMiddleTier);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(m.LastResult().first, std::string("Failed: ") + kNoInstanceName);
  EXPECT_TRUE(m.IsEnabled(kQuit));

  m.SetText(kInstallationId, "My DB");
  m.SetText(kInstallFolderField, "Q:\\Nowhere");
  Click(kCopyMiddleTier);
  EXPECT_TRUE(m.Logged("Creation of Q:\\Nowhere\\My_DB\\ failed"));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"/c sc.exe stop MicrosoftDynamicsNAVServer$My_DB"}));
  EXPECT_EQ(m.LastResult().first, "Failed: the folder Q:\\Nowhere\\My_DB\\ could not be made");
  EXPECT_TRUE(m.IsEnabled(kQuit));
}

}  // namespace
// The check reads the value of exactly the key asked for, wherever the
// attributes stand and however the element ends.
TEST(ConfigValueOfTest, ReadsTheValueOfTheKeyAskedFor) {
  const std::string text =
      "<appSettings>\r\n  <add key=\"DatabaseNameOld\" value=\"no\" />\r\n"
      "  <add key=\"DatabaseName\" value=\"My DB\" />\r\n  <add key=\"ServerInstance\"\r\n value=\"My_DB\"/>\r\n"
      "  <add key=\"Empty\" value=\"\" />\r\n  <add key=\"NoValue\" />\r\n</appSettings>";
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"DatabaseName", "My DB"}, {"ServerInstance", "My_DB"}, {"Empty", ""}, {"NoValue", std::nullopt},
      {"Missing", std::nullopt},
  };
  for (const auto& [key, value] : cases) EXPECT_EQ(ConfigValueOf(text, key), value) << key;
}

}  // namespace ferrule::testing
