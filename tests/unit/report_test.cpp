#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/text.h"
#include "fake/app_fixture.h"
#include "fake/sqlcmd_output.h"
#include "report/json.h"
#include "report/report.h"
#include "services/inventory.h"

namespace ferrule::testing {
namespace {

constexpr char kProductFolder[] = "C:\\Program Files\\Microsoft Dynamics 365 Business Central\\";
constexpr char kServerFolder[] = "C:\\Program Files\\Microsoft Dynamics 365 Business Central\\BC140\\Service\\";
constexpr char kTemp[] = "C:\\Users\\user1\\Temp\\SQLInput.txt";

struct FakeDatabase {
  std::string name, state, recovery;
  std::vector<int> filePages;
  std::string release;  // "" for none
  std::string access = "1";  // HAS_DBACCESS for the login
};

struct FakeInstance {
  std::string name = "BC140";
  std::string state = "running";
  std::string start = "2";
  std::string database = "CRONUS";
  std::string sqlInstance;  // "" for the default instance
  std::string clientPort = "7046";
  std::string databaseServer = "localhost";
  std::vector<std::string> dependencies;  // DependOnService
};

// A machine with SQL Server (the default instance running, SQLEXPRESS
// stopped), CRONUS and a second product database, a server instance of the
// product with its CustomSettings.config, a web client in IIS pointing at it
// and the client registered as installed. Each test changes what it is about.
class ReportTest : public AppTest {
 public:
  using AppTest::app;
  using AppTest::m;

  void SetUp() override {
    m.onProcess = [this](const ProcessCall& call) { return Answer(call); };
  }

  void AddService(const std::string& name, const std::string& display, const std::string& image,
                  const std::string& program, const std::string& version, int state, const std::string& start) {
    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + name;
    m.SetRegString(key, "Start", start);
    m.SetRegString(key, "DisplayName", display);
    m.SetRegString(key, "ImagePath", image, kRegExpandSz);
    m.AddFile(program, "MZ", MakeVersionBlock({{"FileVersion", version}}));
    m.AddService(name, state);
  }

  // Builds the machine from the members below; a test changes them first.
  void Build() {
    for (const auto& [instance, runs] : sqlInstances) {
      const std::string service = instance == "MSSQLSERVER" ? instance : "MSSQL$" + instance;
      const std::string exe = "C:\\SQL\\" + instance + "\\sqlservr.exe";
      AddService(service, "SQL Server (" + instance + ")", "\"" + exe + "\" -s" + instance, exe,
                 instance == "MSSQLSERVER" ? "15.0.4153.1" : "16.0.1000.6", runs ? kServiceRunning : kServiceStopped,
                 "2");
    }
    for (const FakeInstance& i : instances) {
      const std::string folder = kProductFolder + i.name + "\\Service\\";
      const std::string service = "MicrosoftDynamicsNavServer$" + i.name;
      AddService(service, "Microsoft Dynamics 365 Business Central Server [" + i.name + "]",
                 "\"" + folder + "Microsoft.Dynamics.Nav.Server.exe\" $" + service,
                 folder + "Microsoft.Dynamics.Nav.Server.exe", "14.0.29530.0",
                 i.state == "running" ? kServiceRunning : kServiceStopped, i.start);
      m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\" + service, "ObjectName", "NT AUTHORITY\\NETWORK SERVICE");
      if (!i.dependencies.empty()) {
        std::string items;
        for (const std::string& d : i.dependencies) items += d + std::string(1, '\0');
        m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\" + service, "DependOnService", items, kRegMultiSz);
      }
      m.AddFile(folder + "CustomSettings.config",
                "<appSettings>\r\n"
                "  <add key=\"DatabaseServer\" value=\"" + i.databaseServer + "\" />\r\n"
                "  <add key=\"DatabaseInstance\" value=\"" + i.sqlInstance + "\" />\r\n"
                "  <add key=\"DatabaseName\" value=\"" + ReplaceAll(i.database, "\"", "&quot;") + "\" />\r\n"
                "  <add key=\"ServerInstance\" value=\"" + i.name + "\" />\r\n"
                "  <add key=\"ClientServicesCredentialType\" value=\"Windows\" />\r\n"
                "  <add key=\"ManagementServicesPort\" value=\"7045\" />\r\n"
                "  <add key=\"ClientServicesPort\" value=\"" + i.clientPort + "\" />\r\n"
                "  <add key=\"SOAPServicesPort\" value=\"7047\" />\r\n"
                "  <add key=\"DeveloperServicesPort\" value=\"7049\" />\r\n"
                "</appSettings>\r\n");
    }
    if (iis) {
      m.SetRegString("SOFTWARE\\Microsoft\\InetStp", "InstallPath", "C:\\Windows\\System32\\inetsrv");
      m.AddFile("C:\\inetpub\\wwwroot\\BC140\\navsettings.json",
                "{\r\n  \"NAVWebSettings\": {\r\n    \"Server\": \"localhost\",\r\n    \"ServerInstance\": \"" +
                    webPointsAt + "\",\r\n    \"ClientServicesPort\": 7046\r\n  }\r\n}\r\n");
      m.AddFile("C:\\inetpub\\wwwroot\\web.config", "<configuration />");
    }
    m.SetRegString("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{00000000-0001}",
                   "DisplayName", "Microsoft Dynamics 365 Business Central");
    m.SetRegString("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{00000000-0001}",
                   "DisplayVersion", "14.0.29530.0");
  }

  ProcessBehaviour Answer(const ProcessCall& call) {
    if (StartsWith(call.commandLine, "\"" + std::string(kFakeSqlcmd) + "\"")) {
      if (!sqlAnswers) return {true, "Sqlcmd: Error: Microsoft ODBC Driver 17 for SQL Server : Login timeout expired.\r\n"};
      const std::string input = m.FileText(kTemp);
      if (input.find("InstanceDefaultDataPath") == std::string::npos) return {true, ""};
      std::vector<std::vector<std::string>> files;
      for (const FakeDatabase& d : databases)
        for (int pages : d.filePages)
          files.push_back({"database", d.name, d.state, d.recovery, std::to_string(pages), d.access});
      std::string out = SqlTableOutput({{"kind", 6}, {"datapath", 260}}, {{"server", "C:\\SQL\\DATA\\"}}) + "\r\n" +
                        SqlTableOutput({{"kind", 8}, {"name", 128}, {"state_desc", 60}, {"recovery_model_desc", 60},
                                        {"size", 11}, {"dbaccess", 11}},
                                       files) +
                        "\r\n";
      for (const FakeDatabase& d : databases)
        if (!d.release.empty() && d.state == "ONLINE" && d.access == "1")
          out += SqlTableOutput({{"kind", 7}, {"name", static_cast<std::size_t>(d.name.size())},
                                 {"databaseversionno", 11}},
                                {{"release", d.name, d.release}}) + "\r\n";
      return {true, out};
    }
    if (ContainsNoCase(call.commandLine, "appcmd.exe")) {
      return {true,
              "<system.applicationHost>\r\n"
              "    <sites>\r\n"
              "        <site name=\"Default Web Site\" id=\"1\">\r\n"
              "            <application path=\"/\">\r\n"
              "                <virtualDirectory path=\"/\" physicalPath=\"%SystemDrive%\\inetpub\\wwwroot\" />\r\n"
              "            </application>\r\n"
              "            <application path=\"/BC140\" applicationPool=\"BC140\">\r\n"
              "                <virtualDirectory path=\"/\" physicalPath=\"C:\\inetpub\\wwwroot\\BC140\" />\r\n"
              "            </application>\r\n"
              "            <bindings>\r\n"
              "                <binding protocol=\"http\" bindingInformation=\"*:80:\" />\r\n"
              "                <binding protocol=\"https\" bindingInformation=\"*:443:localhost\" sslFlags=\"1\" />\r\n"
              "            </bindings>\r\n"
              "        </site>\r\n"
              "    </sites>\r\n"
              "</system.applicationHost>\r\n"};
    }
    return {true, ""};
  }

  MachineReport Read() {
    m.SetEnv("SystemDrive", "C:");
    Build();
    return ReadMachineReport(app);
  }

  std::vector<std::string> Started(const std::string& program) const {
    std::vector<std::string> lines;
    for (const ProcessCall& call : m.calls)
      if (ContainsNoCase(call.commandLine + call.file, program)) lines.push_back(call.commandLine + call.file);
    return lines;
  }

  std::vector<std::pair<std::string, bool>> sqlInstances{{"MSSQLSERVER", true}, {"SQLEXPRESS", false}};
  std::vector<FakeDatabase> databases{{"CRONUS", "ONLINE", "SIMPLE", {1024, 256}, "140000"},
                                      {"BC140_Second", "ONLINE", "FULL", {2048, 128}, "140000"},
                                      {"Tools", "ONLINE", "SIMPLE", {128, 64}, ""}};
  std::vector<FakeInstance> instances{FakeInstance{}};
  bool iis = true;
  bool sqlAnswers = true;
  std::string webPointsAt = "BC140";
};

// Another machine of the same kind, for a table of cases in one test.
struct OtherMachine : ReportTest {
  OtherMachine() { m.onProcess = [this](const ProcessCall& call) { return Answer(call); }; }
  void TestBody() override {}
};

const ReportedDatabase* FindDatabase(const MachineReport& r, const std::string& name) {
  for (const ReportedSqlServer& s : r.sqlServers.items)
    for (const ReportedDatabase& d : s.databases)
      if (d.name == name) return &d;
  return nullptr;
}

std::vector<std::string> FindingTexts(const MachineReport& r) {
  std::vector<std::string> texts;
  for (const Finding& f : r.findings) texts.push_back(f.what + ": " + f.todo);
  return texts;
}

TEST_F(ReportTest, ReadsSqlServerTheServerInstanceTheWebClientAndTheClients) {
  const MachineReport r = Read();

  ASSERT_EQ(r.sqlServers.items.size(), 2u);
  const ReportedSqlServer& sql = r.sqlServers.items[0];
  EXPECT_EQ(sql.instance, "MSSQLSERVER");
  EXPECT_EQ(sql.version, "15.0.4153.1");
  EXPECT_EQ(sql.state, "running");
  EXPECT_EQ(sql.dataFolder, "C:\\SQL\\DATA\\");
  const ReportedDatabase* cronus = FindDatabase(r, "CRONUS");
  ASSERT_NE(cronus, nullptr);
  EXPECT_EQ(cronus->state, "ONLINE");
  EXPECT_EQ(cronus->recovery, "SIMPLE");
  EXPECT_EQ(cronus->sizeMb, "10") << "1280 pages of 8 KB, data and log together";
  EXPECT_EQ(cronus->release, "140000");
  ASSERT_NE(FindDatabase(r, "Tools"), nullptr);
  EXPECT_EQ(FindDatabase(r, "Tools")->release, "") << "a database without the product's tables has no release";
  EXPECT_EQ(r.sqlServers.items[1].state, "stopped");
  EXPECT_TRUE(r.sqlServers.items[1].databases.empty());

  ASSERT_EQ(r.serverInstances.items.size(), 1u);
  const ReportedServerInstance& nst = r.serverInstances.items[0];
  EXPECT_EQ(nst.service, "MicrosoftDynamicsNavServer$BC140");
  EXPECT_EQ(nst.instance, "BC140");
  EXPECT_EQ(nst.state, "running");
  EXPECT_EQ(nst.startType, "automatic");
  EXPECT_EQ(nst.account, "NT AUTHORITY\\NETWORK SERVICE");
  EXPECT_EQ(nst.folder, kServerFolder);
  EXPECT_EQ(nst.version, "14.0.29530.0");
  EXPECT_EQ(nst.databaseServer, "localhost");
  EXPECT_EQ(nst.databaseName, "CRONUS");
  EXPECT_EQ(nst.credentialType, "Windows");
  std::vector<std::string> ports;
  for (const ReportedPort& p : nst.ports) ports.push_back(p.key + "=" + p.port);
  EXPECT_EQ(ports, (std::vector<std::string>{"ManagementServicesPort=7045", "ClientServicesPort=7046",
                                             "SOAPServicesPort=7047", "DeveloperServicesPort=7049"}));

  ASSERT_EQ(r.webClients.items.size(), 1u) << "the site's root holds no web client";
  const ReportedWebClient& web = r.webClients.items[0];
  EXPECT_EQ(web.application, "Default Web Site/BC140");
  EXPECT_EQ(web.physicalPath, "C:\\inetpub\\wwwroot\\BC140");
  EXPECT_EQ(web.serverInstance, "BC140");
  EXPECT_EQ(web.port, "7046");
  EXPECT_EQ(web.sslBinding, "https *:443:localhost");

  ASSERT_EQ(r.clients.items.size(), 1u);
  EXPECT_EQ(r.clients.items[0].version, "14.0.29530.0");
  EXPECT_EQ(r.clients.items[0].view, "32-bit");

  EXPECT_EQ(FindingTexts(r).size(), 1u);
  EXPECT_TRUE(ContainsNoCase(Joined(FindingTexts(r), "\n"), "Database BC140_Second on MSSQLSERVER holds the product's"))
      << Joined(FindingTexts(r), "\n");
  EXPECT_TRUE(r.unreadable.empty()) << Joined(r.unreadable, "\n");
}

TEST_F(ReportTest, StartsOneSqlcmdARunningInstanceAndOneAppcmdAndChangesNothing) {
  Read();
  // The stopped SQLEXPRESS is not asked; the default instance once for all
  // its databases.
  EXPECT_EQ(Started("SQLCMD"), (std::vector<std::string>{"\"" + std::string(kFakeSqlcmd) + "\" -x -I -f 65001 -C -S DEVBOX -i \"C:\\Users\\user1\\Temp\\SQLInput.txt\""}));
  EXPECT_EQ(Started("appcmd").size(), 1u);
  EXPECT_TRUE(Started("powershell").empty());
  EXPECT_EQ(m.calls.size(), 2u) << "no other program";
  EXPECT_TRUE(m.serviceRequests.empty());
  // Nothing that writes: no CREATE, ALTER, DROP in the batch.
  const std::string batch = ToLower(m.FileText(kTemp));
  for (const char* verb : {"create ", "alter ", "drop ", "insert ", "update ", "delete "})
    EXPECT_EQ(batch.find(verb), std::string::npos) << verb;
}

TEST_F(ReportTest, FindingsNameWhatIsWrongAndWhatToDo) {
  struct Case {
    const char* what;
    std::function<void(ReportTest&)> change;
    const char* finding;
  };
  const Case cases[] = {
      {"SQL Server stopped", [](ReportTest& t) { t.sqlInstances[0].second = false; },
       "Server instance BC140 uses database CRONUS on SQL Server instance MSSQLSERVER, which is stopped: start SQL "
       "Server (MSSQLSERVER): sc start MSSQLSERVER"},
      {"database removed", [](ReportTest& t) { t.databases.erase(t.databases.begin()); },
       "Server instance BC140 uses database CRONUS, which SQL Server instance MSSQLSERVER does not hold"},
      {"database offline", [](ReportTest& t) { t.databases[0].state = "OFFLINE"; },
       "Server instance BC140 uses database CRONUS, which is OFFLINE on MSSQLSERVER"},
      {"instance on a missing SQL Server", [](ReportTest& t) { t.instances[0].sqlInstance = "NAV"; },
       "on SQL Server instance NAV, which this machine does not have"},
      {"two instances on one port",
       [](ReportTest& t) {
         FakeInstance second;
         second.name = "BC140B";
         second.database = "BC140_Second";
         t.instances.push_back(second);
       },
       "Server instances BC140 (ClientServicesPort), BC140B (ClientServicesPort) listen on the same port 7046"},
      {"web client pointing at a missing instance", [](ReportTest& t) { t.webPointsAt = "BC150"; },
       "Web client Default Web Site/BC140 points at server instance BC150, which is not on this machine"},
      {"stopped automatic instance", [](ReportTest& t) { t.instances[0].state = "stopped"; },
       "Server instance BC140 is stopped, though it starts automatically: start it (sc start "
       "MicrosoftDynamicsNavServer$BC140)"},
  };
  for (const Case& c : cases) {
    OtherMachine t;
    c.change(t);
    const MachineReport r = t.Read();
    const std::string all = Joined(FindingTexts(r), "\n");
    EXPECT_NE(all.find(c.finding), std::string::npos) << c.what << ":\n" << all;
    const std::string text = ReportText(r);
    EXPECT_GT(text.find(c.finding), text.find("Installed clients")) << c.what << ": the findings come last";
  }
  // A stopped instance set to manual start is as it should be.
  OtherMachine manual;
  manual.instances[0].state = "stopped";
  manual.instances[0].start = "3";
  EXPECT_EQ(Joined(FindingTexts(manual.Read()), "\n").find("is stopped"), std::string::npos);
}

TEST_F(ReportTest, AMachineWithoutIisOrProductGivesEmptySectionsWithTheirReasons) {
  iis = false;
  instances.clear();
  m.ClearRegistry();
  const MachineReport r = Read();
  EXPECT_TRUE(r.serverInstances.items.empty());
  EXPECT_EQ(r.serverInstances.note, "no server instance of the product on this machine");
  EXPECT_TRUE(r.webClients.items.empty());
  EXPECT_EQ(r.webClients.note, "IIS is not installed (no InstallPath under HKLM\\SOFTWARE\\Microsoft\\InetStp)");
  EXPECT_TRUE(Started("appcmd").empty());
  EXPECT_TRUE(r.unreadable.empty()) << "an absent product is no failure to read: " << Joined(r.unreadable, "\n");
  const std::string text = ReportText(r);
  EXPECT_NE(text.find("Web clients: none (IIS is not installed"), std::string::npos) << text;
  EXPECT_NE(text.find("Server instances of the product: none (no server instance"), std::string::npos) << text;
}

TEST_F(ReportTest, APartThatCannotBeReadSaysSoInItsPlaceAndTheRestIsRead) {
  sqlAnswers = false;
  const MachineReport r = Read();
  const ReportedSqlServer& sql = r.sqlServers.items[0];
  EXPECT_TRUE(StartsWith(sql.dataFolder, "not readable: sqlcmd: Sqlcmd: Error:")) << sql.dataFolder;
  EXPECT_TRUE(IsNotReadable(sql.databasesNote));
  EXPECT_EQ(r.serverInstances.items.size(), 1u);
  EXPECT_EQ(r.webClients.items.size(), 1u);
  ASSERT_FALSE(r.unreadable.empty());
  EXPECT_TRUE(StartsWith(r.unreadable[0], "SQL Server MSSQLSERVER default data folder: sqlcmd:")) << r.unreadable[0];
  // Databases that could not be listed give no finding that they are missing.
  EXPECT_EQ(Joined(FindingTexts(r), "\n").find("does not hold"), std::string::npos);

  // The missing CustomSettings.config of an instance is said in its place.
  OtherMachine t;
  t.Build();
  t.m.DeleteFile(std::string(kServerFolder) + "CustomSettings.config");
  const MachineReport noSettings = ReadMachineReport(t.app);
  EXPECT_EQ(noSettings.serverInstances.items[0].databaseName,
            "not readable: " + std::string(kServerFolder) + "CustomSettings.config cannot be read");
}

// The findings that name a database unused: the lines that start so.
std::vector<std::string> UnusedDatabases(const MachineReport& r) {
  std::vector<std::string> names;
  for (const Finding& f : r.findings)
    if (StartsWith(f.what, "Database ") && EndsWith(f.what, "but no server instance uses it"))
      names.push_back(f.what.substr(9, f.what.find(" on ") - 9));
  return names;
}

TEST_F(ReportTest, ADisabledServerInstanceIsReportedWithItsDatabaseAndWebClient) {
  instances[0].state = "stopped";
  instances[0].start = "4";
  const MachineReport r = Read();
  ASSERT_EQ(r.serverInstances.items.size(), 1u);
  const ReportedServerInstance& nst = r.serverInstances.items[0];
  EXPECT_EQ(nst.instance, "BC140");
  EXPECT_EQ(nst.state, "stopped");
  EXPECT_EQ(nst.startType, "disabled");
  EXPECT_EQ(nst.databaseName, "CRONUS");
  // CRONUS is its database; BC140_Second is the one no instance uses.
  EXPECT_EQ(UnusedDatabases(r), (std::vector<std::string>{"BC140_Second"}));
  EXPECT_EQ(FindingTexts(r).size(), 1u) << "no web client pointing at a missing instance, no start finding:\n"
                                        << Joined(FindingTexts(r), "\n");
  EXPECT_NE(ReportText(r).find("MicrosoftDynamicsNavServer$BC140  stopped  disabled"), std::string::npos)
      << ReportText(r);
  // The Services tab keeps hiding it.
  for (const ServiceRow& row : ReadServiceRows(app).value()) EXPECT_NE(row.serviceName, "MicrosoftDynamicsNavServer$BC140");
}

TEST_F(ReportTest, DatabaseServerIsResolvedAsSqlServerResolvesIt) {
  struct Case {
    const char* server;
    const char* instance;   // DatabaseInstance
    const char* dnsDomain;  // USERDNSDOMAIN, "" when not in a domain
    std::vector<std::string> unused;
    const char* finding;  // the one finding besides those of unused databases; "" for none
  };
  const std::vector<std::string> second{"BC140_Second"}, both{"CRONUS", "BC140_Second"};
  const Case cases[] = {
      {"DEVBOX\\MSSQLSERVER", "", "", second, ""},
      {"devbox\\mssqlserver", "", "", second, ""},
      {"tcp:DEVBOX,1433", "", "", second, ""},
      {"127.0.0.1", "", "", second, ""},
      {"::1", "", "", second, ""},
      {"tcp:127.0.0.1,1433", "", "", second, ""},
      {"DEVBOX.corp.example", "", "corp.example", second, ""},
      {"devbox.CORP.example,1433", "", "corp.example", second, ""},
      {"localhost\\SQLEXPRESS", "", "", both,
       "Server instance BC140 uses database CRONUS on SQL Server instance SQLEXPRESS, which is stopped"},
      {"127.0.0.1", "SQLEXPRESS", "", both,
       "Server instance BC140 uses database CRONUS on SQL Server instance SQLEXPRESS, which is stopped"},
      {"DEVBOX\\NAV", "", "", both, "Server instance BC140 uses database CRONUS on SQL Server instance NAV, which this machine does not have"},
  };
  for (const Case& c : cases) {
    OtherMachine t;
    t.instances[0].databaseServer = c.server;
    t.instances[0].sqlInstance = c.instance;
    if (*c.dnsDomain) t.m.SetEnv("USERDNSDOMAIN", c.dnsDomain);
    const MachineReport r = t.Read();
    const std::string what = std::string(c.server) + " / " + c.instance;
    EXPECT_EQ(UnusedDatabases(r), c.unused) << what;
    std::vector<std::string> others;
    for (const Finding& f : r.findings)
      if (!EndsWith(f.what, "but no server instance uses it")) others.push_back(f.what);
    EXPECT_EQ(others, *c.finding ? std::vector<std::string>{c.finding} : std::vector<std::string>{}) << what;
  }
}

TEST_F(ReportTest, AnUnreadableCustomSettingsIsNamedAndNeverAFinding) {
  // The second instance's settings cannot be read: it may use any database.
  FakeInstance second;
  second.name = "BC140B";
  second.clientPort = "7146";
  instances.push_back(second);
  Build();
  m.DeleteFile(std::string(kProductFolder) + "BC140B\\Service\\CustomSettings.config");
  const MachineReport r = ReadMachineReport(app);
  ASSERT_EQ(r.serverInstances.items.size(), 2u);
  EXPECT_TRUE(IsNotReadable(r.serverInstances.items[1].databaseServer));
  EXPECT_TRUE(UnusedDatabases(r).empty()) << Joined(FindingTexts(r), "\n");
  EXPECT_EQ(Joined(FindingTexts(r), "\n").find("BC140B"), std::string::npos) << Joined(FindingTexts(r), "\n");
  EXPECT_EQ(r.unreadable, (std::vector<std::string>{"Server instance BC140B settings: " + std::string(kProductFolder) +
                                                    "BC140B\\Service\\CustomSettings.config cannot be read"}));
}

TEST_F(ReportTest, PortsCollideOnlyWhereTheyWouldCollide) {
  struct Case {
    const char* what;
    std::function<void(FakeInstance& first, FakeInstance& second)> change;
    std::vector<std::string> conflicts;  // the port findings, in port order
  };
  const std::vector<std::string> sharing{"HTTP", "NetTcpPortSharing"};
  const Case cases[] = {
      {"both through the port sharing service, as Ferrule makes them",
       [&](FakeInstance& a, FakeInstance& b) { a.dependencies = b.dependencies = sharing; },
       {}},
      {"each a net.tcp listener of its own: the management and client ports, never SOAP nor developer",
       [](FakeInstance&, FakeInstance&) {},
       {"Server instances BC140 (ManagementServicesPort), BC140B (ManagementServicesPort) listen on the same port 7045",
        "Server instances BC140 (ClientServicesPort), BC140B (ClientServicesPort) listen on the same port 7046"}},
      {"one shares, the other does not",
       [&](FakeInstance& a, FakeInstance&) { a.dependencies = sharing; },
       {"Server instances BC140 (ManagementServicesPort), BC140B (ManagementServicesPort) listen on the same port 7045",
        "Server instances BC140 (ClientServicesPort), BC140B (ClientServicesPort) listen on the same port 7046"}},
      {"the second disabled",
       [](FakeInstance&, FakeInstance& b) {
         b.state = "stopped";
         b.start = "4";
       },
       {}},
      {"the second stopped, started by hand", [](FakeInstance&, FakeInstance& b) {
         b.state = "stopped";
         b.start = "3";
       },
       {}},
      {"the second stopped, started automatically",
       [](FakeInstance&, FakeInstance& b) { b.state = "stopped"; },
       {"Server instances BC140 (ManagementServicesPort), BC140B (ManagementServicesPort) would listen on the same port "
        "7045 once BC140B (stopped, starting automatically) starts",
        "Server instances BC140 (ClientServicesPort), BC140B (ClientServicesPort) would listen on the same port 7046 "
        "once BC140B (stopped, starting automatically) starts"}},
  };
  for (const Case& c : cases) {
    OtherMachine t;
    FakeInstance second;
    second.name = "BC140B";
    second.database = "BC140_Second";
    t.instances.push_back(second);
    c.change(t.instances[0], t.instances[1]);
    const MachineReport r = t.Read();
    EXPECT_EQ(r.serverInstances.items.size(), 2u) << c.what << ": a stopped or disabled instance is reported all the same";
    std::vector<std::string> conflicts;
    for (const Finding& f : r.findings)
      if (StartsWith(f.what, "Server instances ")) conflicts.push_back(f.what);
    EXPECT_EQ(conflicts, c.conflicts) << c.what;
  }

  // The dependencies the rule reads are shown among the instance's
  // settings, right below its service's line.
  OtherMachine shown;
  shown.instances[0].dependencies = sharing;
  const MachineReport r = shown.Read();
  EXPECT_NE(ReportText(r).find("    Depends on         HTTP, NetTcpPortSharing\n"), std::string::npos) << ReportText(r);
  EXPECT_NE(ReportText(r).find("14.0.29530.0\n    Program folder     C:\\"), std::string::npos) << ReportText(r);
  EXPECT_NE(ReportJson(r).find("\"dependencies\":[\"HTTP\",\"NetTcpPortSharing\"]"), std::string::npos);
}

TEST_F(ReportTest, ADatabaseThatCannotBeOpenedIsNotReadableNotWithoutProductTables) {
  struct Case {
    const char* what;
    std::function<void(FakeDatabase&)> change;
    const char* release;
    bool incomplete;  // another login would read it: the report is not whole
  };
  const Case cases[] = {
      {"offline", [](FakeDatabase& d) { d.state = "OFFLINE"; }, "not readable: the database is OFFLINE", false},
      {"restoring", [](FakeDatabase& d) { d.state = "RESTORING"; }, "not readable: the database is RESTORING", false},
      {"no access for the login", [](FakeDatabase& d) { d.access = "0"; },
       "not readable: the login has no access to the database", true},
  };
  for (const Case& c : cases) {
    OtherMachine t;
    c.change(t.databases[1]);  // BC140_Second, which no instance uses
    const MachineReport r = t.Read();
    ASSERT_NE(FindDatabase(r, "BC140_Second"), nullptr) << c.what;
    EXPECT_EQ(FindDatabase(r, "BC140_Second")->release, c.release) << c.what;
    EXPECT_TRUE(FindingTexts(r).empty()) << c.what << ": neither unused nor without tables:\n"
                                         << Joined(FindingTexts(r), "\n");
    const std::string text = ReportText(r);
    const std::size_t line = text.find("    BC140_Second ");
    EXPECT_EQ(text.substr(line, text.find('\n', line) - line).find("no product tables"), std::string::npos)
        << c.what << "\n" << text;
    const std::vector<std::string> unreadable{"SQL Server MSSQLSERVER database BC140_Second release: " +
                                              std::string(c.release).substr(std::string("not readable: ").size())};
    EXPECT_EQ(r.unreadable, c.incomplete ? unreadable : std::vector<std::string>{}) << c.what;
  }
  // The batch asks which databases the login may open.
  OtherMachine t;
  t.Read();
  EXPECT_NE(t.m.FileText(kTemp).find("HAS_DBACCESS(d.name) as dbaccess"), std::string::npos);
}

TEST_F(ReportTest, TheReportLogsInWithTheSqlLoginItIsGiven) {
  Build();
  ReportOptions options;
  options.sqlAuthentication = true;
  options.login = "navadmin";
  options.password = "S3cret!";
  const MachineReport r = ReadMachineReport(app, options);
  ASSERT_EQ(Started("SQLCMD").size(), 1u);
  EXPECT_NE(Started("SQLCMD")[0].find(" -S DEVBOX -i \"C:\\Users\\user1\\Temp\\SQLInput.txt\" -U \"navadmin\""),
            std::string::npos)
      << Started("SQLCMD")[0];
  EXPECT_EQ(Started("SQLCMD")[0].find("S3cret!"), std::string::npos);
  for (const ProcessCall& call : m.calls)
    if (ContainsNoCase(call.commandLine, "SQLCMD"))
      EXPECT_EQ(call.extra, (EnvironmentAdditions{{"SQLCMDPASSWORD", "S3cret!"}}));
  EXPECT_TRUE(m.Logged("Reading SQL Server DEVBOX with sqlcmd, as SQL login navadmin"));
  EXPECT_EQ(r.sqlServers.items[0].databases.size(), 3u);
  // Without options, as the Windows user.
  OtherMachine windows;
  windows.Read();
  EXPECT_EQ(windows.Started("SQLCMD")[0].find(" -U "), std::string::npos);
}

TEST(ReportJson, EscapesQuotesBackslashesAndControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"O\"Neil", "\"O\\\"Neil\""},
      {"C:\\SQL\\DATA\\", "\"C:\\\\SQL\\\\DATA\\\\\""},
      {"a\r\nb\tc", "\"a\\r\\nb\\tc\""},
      {std::string("\x01\x1f", 2) + std::string(1, '\0'), "\"\\u0001\\u001f\\u0000\""},
      {"Ærø \x7f", "\"Ærø \x7f\""},
      // Bytes that are no UTF-8 (read in another code page) become U+FFFD.
      {"M\xfcller", "\"M\\ufffdller\""},
      {"Ær\xc3", "\"Ær\\ufffd\""},
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"\xf4\x90\x80\x80 \xe2\x82", "\"\\ufffd\\ufffd\\ufffd\\ufffd \\ufffd\\ufffd\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json) << text;
}

TEST_F(ReportTest, JsonHoldsTheFactsUnderStableNames) {
  databases[0].name = "CRONUS \"DK\"\\1";
  instances[0].database = databases[0].name;
  const std::string json = ReportJson(Read());
  EXPECT_EQ(json.find('\n'), json.size() - 1) << "one line, so that a script finds it among the log's";
  EXPECT_EQ(json.front(), '{');
  for (const char* member :
       {"\"sql_servers\":{\"note\":\"\",\"items\":[{\"instance\":\"MSSQLSERVER\",\"service\":\"MSSQLSERVER\","
        "\"version\":\"15.0.4153.1\",\"state\":\"running\",\"data_folder\":\"C:\\\\SQL\\\\DATA\\\\\"",
        "{\"name\":\"CRONUS \\\"DK\\\"\\\\1\",\"state\":\"ONLINE\",\"recovery\":\"SIMPLE\",\"size_mb\":\"10\","
        "\"release\":\"140000\"}",
        "\"server_instances\":{\"note\":\"\",\"items\":[{\"service\":\"MicrosoftDynamicsNavServer$BC140\","
        "\"instance\":\"BC140\",\"state\":\"running\",\"start_type\":\"automatic\"",
        "\"database_name\":\"CRONUS \\\"DK\\\"\\\\1\",\"credential_type\":\"Windows\",\"ports\":[{\"key\":"
        "\"ManagementServicesPort\",\"port\":\"7045\"}",
        "\"web_clients\":{\"note\":\"\",\"items\":[{\"application\":\"Default Web Site/BC140\",\"physical_path\":"
        "\"C:\\\\inetpub\\\\wwwroot\\\\BC140\",\"server\":\"localhost\",\"server_instance\":\"BC140\",\"port\":"
        "\"7046\",\"ssl_binding\":\"https *:443:localhost\"}]}",
        "\"clients\":{\"note\":\"\",\"items\":[{\"name\":\"Microsoft Dynamics 365 Business Central\"",
        "\"findings\":[{\"what\":\"Database BC140_Second",
        "\"complete\":true,\"not_readable\":[]}"})
    EXPECT_NE(json.find(member), std::string::npos) << member << "\nin\n" << json;
}

}  // namespace
}  // namespace ferrule::testing
