#include <gtest/gtest.h>

#include "common/settings.h"
#include "common/text.h"
#include "deploy/webclient.h"
#include "fake/app_fixture.h"
#include "product/iis.h"
#include "product/webclients.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

const char kAppCmd[] = "C:\\Windows\\System32\\inetsrv\\appcmd.exe";
const char kRoot[] = "C:\\inetpub\\wwwroot";
const char kScript[] = "C:\\Users\\user1\\Temp\\ferrule.ps1";

// A machine with IIS: appcmd answers "list app" with appLines and deletes
// from them (unless deletesKept), New-NAVWebServerInstance adds its
// application or fails as the cmdlet does when it is there; every call of a
// tool is one entry of `done` ("appcmd ARGS", "ps SCRIPT", "cmd PARAMS",
// "vbs SCRIPT").
class WebClientTest : public AppTest {
 protected:
  std::vector<std::string> appLines;
  std::vector<std::string> siteLines;  // appcmd's answer to "list site"
  std::vector<std::string> done;
  std::vector<std::string> scripts;  // each PowerShell script whole, module preamble included
  std::string thumbprint = "AB12CD34";
  bool deletesKept = false;

  void DeleteApp(const std::string& args) {
    const std::string id = args.substr(args.find('"'));
    if (!deletesKept)
      std::erase_if(appLines, [&](const std::string& line) { return line.find(id) != std::string::npos; });
  }
  std::string NewWebServerInstance(const std::string& script) {
    const std::string web = Split(Split(script, "-WebServerInstance ")[1], " ")[0];
    for (const std::string& line : appLines)
      if (line.find("/" + web + "\"") != std::string::npos || line.find("/" + web + "/") != std::string::npos)
        return "New-NAVWebServerInstance : The web server instance " + web + " already exists.\r\n"
               "+ CategoryInfo          : InvalidOperation: (:) [New-NAVWebServerInstance], InvalidOperationException\r\n";
    const bool published = script.find("-publishfolder") != std::string::npos;
    appLines.push_back("APP \"Default Web Site/" + web + (published ? "" : "/WebClient") + "\" (applicationPool:" +
                       web + ")");
    return "";
  }

  void SetUp() override {
    Start();
    m.SetRegString("SOFTWARE\\Microsoft\\InetStp", "InstallPath", "C:\\Windows\\System32\\inetsrv");
    m.SetRegString("SOFTWARE\\Microsoft\\InetStp", "PathWWWRoot", kRoot);
    m.SetEnv("systemroot", "C:\\Windows");
    m.SetEnv("programdata", "C:\\ProgramData");
    m.AddFolder("C:\\ProgramData");
    m.AddFolder(kRoot);
    m.onProcess = [this](const ProcessCall& call) {
      ProcessBehaviour b;
      const std::string appcmd = std::string("\"") + kAppCmd + "\" ";
      if (call.captured && call.commandLine.rfind(appcmd, 0) == 0) {
        const std::string args = call.commandLine.substr(appcmd.size());
        done.push_back("appcmd " + args);
        if (EqualsNoCase(args, "list app"))
          for (const std::string& line : appLines) b.output += line + "\r\n";
        if (EqualsNoCase(args, "list site"))
          for (const std::string& line : siteLines) b.output += line + "\r\n";
        if (StartsWith(args, "delete app ")) DeleteApp(args);
      } else if (call.captured) {
        std::string script = m.PsScriptText(kScript);
        scripts.push_back(script);
        // The module preamble is the runner's; the tests read the script.
        const std::size_t body = script.rfind("Import-Module \r\n");
        const std::size_t plain = script.find("navadmintool.ps1'\r\n");
        if (body != std::string::npos) script = script.substr(body + 16);
        else if (plain != std::string::npos) script = script.substr(plain + 19);
        done.push_back("ps " + script.substr(0, script.size() - 2));
        if (script.find("Test-Certificate") != std::string::npos) b.output = "<<Thumbprint>>:" + thumbprint + "\r\n";
        if (StartsWith(script, "New-NAVWebServerInstance")) b.output = NewWebServerInstance(script);
      } else if (EqualsNoCase(call.file, "C:\\windows\\system32\\wscript.exe")) {
        done.push_back("vbs " + m.FileText("C:\\ProgramData\\copyfile.vbs") +
                       m.FileText("C:\\ProgramData\\createshortcut.vbs"));
      } else {
        done.push_back("cmd " + call.parameters);
      }
      return b;
    };
    m.logLines.clear();
    m.calls.clear();
  }

  void AddInstance(const std::string& name, const std::string& folder) {
    m.SetRegString("SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$" + name, "ImagePath",
                   "\"" + folder + "Microsoft.Dynamics.Nav.Server.exe\" $" + name);
    m.AddFile(folder + "Microsoft.dynamics.nav.management.dll");
  }

  std::vector<std::string> Matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& d : done)
      if (d.rfind(prefix, 0) == 0) out.push_back(d);
    return out;
  }
  bool Did(const std::string& entry) const {
    return std::find(done.begin(), done.end(), entry) != done.end();
  }
};

TEST(AppCmdLines, SiteNameAndQuotedSite) {
  struct Case {
    std::string line, siteName, quotedSite;
  } cases[] = {
      {"APP \"Default Web Site/Demo\" (applicationPool:DefaultAppPool)", "Default Web Site", "Default Web Site"},
      {"APP \"NAV Web Client/Demo/WebClient\" (applicationPool:Demo)", "NAV Web Client", "NAV Web Client"},
      {"APP \"Default Web Site/\" (applicationPool:DefaultAppPool)", "Default Web Site", "Default Web Site"},
      {"ERROR ( message:Cannot find APP object. )", "", ""},
      {"", "", ""},
      {"x/y \"a/b\"", "", "a"},
      {"APP \"Site without slash\"", "Site without slash\"", "Site without slash"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppCmdSiteName(c.line), c.siteName) << c.line;
    EXPECT_EQ(AppCmdQuotedSite(c.line), c.quotedSite) << c.line;
  }
}

// An instance's application is its own name below the site; a name that
// only begins with it belongs to another instance.
TEST(AppCmdLines, AnApplicationIsNamedWhole) {
  const struct {
    const char* line;
    const char* name;
    bool names;
  } cases[] = {
      {"APP \"Default Web Site/Demo\" (applicationPool:Demo)", "Demo", true},
      {"APP \"Default Web Site/Demo/WebClient\" (applicationPool:Demo)", "Demo", true},
      {"APP \"Default Web Site/demo\" (applicationPool:Demo)", "Demo", true},
      {"APP \"Default Web Site/Demo2\" (applicationPool:Demo2)", "Demo", false},
      {"APP \"Default Web Site/Demo_AAD\" (applicationPool:x)", "Demo", false},
      {"APP \"Default Web Site/Other/Demo\" (applicationPool:x)", "Demo", false},
      {"APP \"Demo/\" (applicationPool:x)", "Demo", false},
      {"ERROR ( message:Cannot find APP object with identifier \"Default Web Site/Demo\". )", "Demo", false},
      {"APP \"Default Web Site/Demo\"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NamesApplication(c.line, c.name), c.names) << c.line;
}

TEST(AppCmdLines, WebVersionNumber) {
  struct Case {
    std::string version;
    int number;
  } cases[] = {{"9.0.43402.0", 90},   {"10.0.13682.0", 100}, {"11.0.19394.0", 110}, {"7.1.35473.0", 71},
               {"", 0},              {" ", 0},              {"14", 14},            {"abc.1", 0}};
  for (const Case& c : cases) EXPECT_EQ(WebVersionNumber(c.version), c.number) << c.version;
}

TEST(WebClientSettings, DefaultsAndIni) {
  Settings s;
  EXPECT_EQ(s.helpSiteUrl, "https://learn.microsoft.com");
  EXPECT_EQ(s.aadAuthorityUrl, "https://login.microsoftonline.com");
  s.Apply("[Settings]\r\nHelpSiteUrl = https://docs.example.com\r\nAADAUTHORITYURL=https://login.example.com\r\n"
          "AadTenantId=tenant-1\r\nAadApplicationId=app-1\r\n");
  EXPECT_EQ(s.helpSiteUrl, "https://docs.example.com");
  EXPECT_EQ(s.aadAuthorityUrl, "https://login.example.com");
  EXPECT_EQ(s.aadTenantId, "tenant-1");
  EXPECT_EQ(s.aadApplicationId, "app-1");
}

TEST_F(WebClientTest, RunAppCmdWithoutIisRunsNothing) {
  m.SetRegString("SOFTWARE\\Microsoft\\InetStp", "InstallPath", "");
  EXPECT_TRUE(RunAppCmd(app, "list app").empty());
  EXPECT_TRUE(m.Logged("Could not find APPCMD.exe"));
  EXPECT_TRUE(m.calls.empty());
}

TEST_F(WebClientTest, RunAppCmdLogsAndReturnsEveryLine) {
  appLines = {"APP \"Default Web Site/\" (applicationPool:DefaultAppPool)", "APP \"Default Web Site/X\""};
  EXPECT_EQ(RunAppCmd(app, "list app"), appLines);
  EXPECT_EQ(m.LogMessages()[0], std::string("Running ") + kAppCmd + " list app");
  EXPECT_EQ(m.calls[0].workingFolder, "C:\\Windows\\System32\\inetsrv");
}

// The web client sites that run are stopped while the binding changes and
// started again after; one the user had stopped stays stopped.
TEST_F(WebClientTest, BindStopsTheRunningWebClientSitesBindsAndStartsThemAgain) {
  siteLines = {"SITE \"NAV 2017 Web Client\" (id:2,bindings:http/*:8080:,state:Started)",
               "SITE \"Other web client site\" (id:3,bindings:http/*:8081:,state:Started)",
               "SITE \"Old web client site\" (id:4,bindings:http/*:8082:,state:Stopped)",
               "SITE \"Default Web Site\" (id:1,bindings:http/*:80:,state:Started)"};
  appLines = {"APP \"NAV 2017 Web Client/\" (applicationPool:a)",
              "APP \"NAV 2017 Web Client/Old/WebClient\" (applicationPool:b)",
              "APP \"Other web client site/\" (applicationPool:c)",
              "APP \"Default Web Site/Demo\" (applicationPool:Demo)",
              "APP \"Default Web Site/Demo/WebClient\" (applicationPool:Demo)"};
  EXPECT_EQ(BindWebClientSsl(app, "demo", true), "Default Web Site");
  EXPECT_EQ(Matching("appcmd stop"),
            (std::vector<std::string>{"appcmd stop site \"NAV 2017 Web Client\"",
                                      "appcmd stop site \"Other web client site\""}));
  const std::vector<std::string> ps = Matching("ps ");
  ASSERT_EQ(ps.size(), 2u);  // the certificate, the binding
  EXPECT_EQ(ps[1],
            "ps Import-Module WebAdministration;cd iis:\\sslbindings;netsh http delete sslcert "
            "hostnameport=localhost:443;$guid = [guid]::NewGuid().ToString(\"B\");netsh http add sslcert "
            "hostnameport=localhost:443 certhash=\"AB12CD34\" certstorename=MY appid=$guid;Remove-WebBinding -name "
            "\"Default Web Site\" -port 443 -ipaddress * -Protocol \"https\" -hostheader \"localhost\" -ErrorAction "
            "SilentlyContinue;New-WebBinding -name \"Default Web Site\" -IPAddress * -port 443 -Protocol \"https\" "
            "-SslFlags 1 -hostheader \"localhost\" -ErrorAction SilentlyContinue;");
  EXPECT_EQ(Matching("appcmd start"),
            (std::vector<std::string>{"appcmd start site \"NAV 2017 Web Client\"",
                                      "appcmd start site \"Other web client site\"",
                                      "appcmd start site \"Default Web Site\""}));
}

TEST_F(WebClientTest, BindWithoutThumbprintStillStartsAndEmptyNameStartsWhatItStopped) {
  siteLines = {"SITE \"NAV Web Client\" (id:2,bindings:http/*:8080:,state:Started)"};
  appLines = {"APP \"NAV Web Client/Demo\" (applicationPool:a)"};
  thumbprint = "";
  EXPECT_EQ(BindWebClientSsl(app, "Demo", true), "NAV Web Client");
  EXPECT_EQ(Matching("ps ").size(), 1u) << "the certificate only";
  EXPECT_EQ(done.back(), "appcmd start site \"NAV Web Client\"");
  done.clear();
  EXPECT_EQ(BindWebClientSsl(app, "", true), "");
  EXPECT_EQ(done, (std::vector<std::string>{"appcmd list site", "appcmd stop site \"NAV Web Client\"",
                                            "appcmd start site \"NAV Web Client\""}));
}

TEST_F(WebClientTest, DeleteWebClientByWebVersion) {
  struct Case {
    const char* watson;     // FileVersion of webclient\bin\Microsoft.Dynamics.Nav.Watson.dll, "" = none
    const char* webClient;  // FileVersion of Microsoft.Dynamics.Nav.Client.WebClient.dll
    const char* deleteApp;
    const char* programData;  // "" = none deleted
  } cases[] = {
      {"10.0.13682.0", "", "delete app \"Default Web Site/Demo/WebClient\"",
       "C:\\ProgramData\\Microsoft\\Microsoft Dynamics NAV\\100\\Web Client\\Demo"},
      {"9.0.43402.0", "", "delete app \"Default Web Site/Demo/WebClient\"",
       "C:\\ProgramData\\Microsoft\\Microsoft Dynamics NAV\\90\\Web Client\\Demo"},
      {"7.1.35473.0", "", "delete app \"Default Web Site/Demo/WebClient\"",
       "C:\\ProgramData\\Microsoft\\Microsoft Dynamics NAV\\71\\Web Client\\Demo"},
      {"", "11.0.19394.0", "delete app \"Default Web Site/Demo\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleteApp + std::string(" ") + c.watson + c.webClient);
    done.clear();
    m.logLines.clear();
    appLines = {"APP \"Default Web Site/\" (applicationPool:DefaultAppPool)",
                "APP \"Default Web Site/Demo\" (applicationPool:Demo)",
                "APP \"Default Web Site/Demo/WebClient\" (applicationPool:Demo)"};
    const std::string iis = std::string(kRoot) + "\\Demo";
    if (*c.watson)
      m.AddFile(iis + "\\webclient\\bin\\Microsoft.Dynamics.Nav.Watson.dll", "dll",
                MakeVersionBlock({{"FileVersion", c.watson}}));
    if (*c.webClient)
      m.AddFile(iis + "\\Microsoft.Dynamics.Nav.Client.WebClient.dll", "dll",
                MakeVersionBlock({{"FileVersion", c.webClient}}));
    m.AddFile(iis + "\\web.config");
    m.readOnlyFiles.insert("c:\\inetpub\\wwwroot\\demo\\web.config");
    const std::string framework =
        "C:\\Windows\\Microsoft.NET\\Framework64\\v4.0.30319\\Temporary ASP.NET Files\\demo_webclient";
    m.AddFile(framework + "\\a1b2\\assembly.dll");
    m.AddFile("C:\\ProgramData\\Microsoft\\Microsoft Dynamics NAV\\100\\Web Client\\Demo\\cache.bin");

    EXPECT_TRUE(DeleteWebClient(app, "Demo"));
    EXPECT_EQ(Matching("appcmd delete"),
              (std::vector<std::string>{
                  "appcmd delete vdir \"Default Web Site/Demo/WebClient/Resources/ExtractedResources\"",
                  "appcmd delete vdir \"Default Web Site/Demo\"", std::string("appcmd ") + c.deleteApp}));
    EXPECT_TRUE(m.Logged(c.deleteApp));
    EXPECT_TRUE(m.Logged("Delete directory C:\\inetpub\\wwwroot\\Demo"));
    EXPECT_FALSE(m.FolderExists(iis)) << "read-only files are no obstacle";
    const bool older = *c.programData != '\0';
    EXPECT_EQ(m.FolderExists(framework), !older);
    if (older) {
      EXPECT_TRUE(m.Logged("Delete directory C:\\Windows\\Microsoft.NET\\Framework64\\v4.0.30319\\Temporary "
                           "ASP.NET Files\\Demo_webclient"));
      EXPECT_TRUE(m.Logged(std::string("Delete directory ") + c.programData));
    }
    EXPECT_EQ(m.FolderExists("C:\\ProgramData\\Microsoft\\Microsoft Dynamics NAV\\100\\Web Client\\Demo"),
              std::string(c.programData).find("\\100\\") == std::string::npos);
    m.AddFolder(iis);
  }
}

// The sites of the other web clients let go of the files while one is taken
// out, and serve again after; a site the user had stopped stays stopped.
TEST_F(WebClientTest, DeleteWebClientStartsAgainTheSitesItStopped) {
  siteLines = {"SITE \"NAV Web Client\" (id:2,bindings:http/*:8080:,state:Started)",
               "SITE \"Old web client\" (id:3,bindings:http/*:8081:,state:Stopped)"};
  appLines = {"APP \"NAV Web Client/Demo\" (applicationPool:Demo)", "APP \"NAV Web Client/Other\" (applicationPool:x)"};
  m.AddFile(std::string(kRoot) + "\\Demo\\Microsoft.Dynamics.Nav.Client.WebClient.dll", "dll",
            MakeVersionBlock({{"FileVersion", "14.0.29530.0"}}));
  EXPECT_TRUE(DeleteWebClient(app, "Demo"));
  const auto at = [&](const std::string& entry) { return std::find(done.begin(), done.end(), entry) - done.begin(); };
  EXPECT_LT(at("appcmd stop site \"NAV Web Client\""), at("appcmd delete app \"NAV Web Client/Demo\""));
  EXPECT_LT(at("appcmd delete app \"NAV Web Client/Demo\""), at("appcmd start site \"NAV Web Client\""));
  EXPECT_LT(at("appcmd start site \"NAV Web Client\""), static_cast<std::ptrdiff_t>(done.size()));
  EXPECT_FALSE(Did("appcmd start site \"Old web client\""));
  EXPECT_FALSE(Did("appcmd stop site \"Old web client\""));
}

TEST_F(WebClientTest, DeleteWebClientWithoutApplicationChangesNothing) {
  appLines = {"APP \"Default Web Site/\" (applicationPool:DefaultAppPool)",
              "APP \"NAV Web Client/Other\" (applicationPool:x)"};
  m.AddFile(std::string(kRoot) + "\\Demo\\web.config");
  EXPECT_FALSE(DeleteWebClient(app, "Demo"));
  EXPECT_TRUE(m.Logged("no app Demo found"));
  EXPECT_EQ(done, std::vector<std::string>{"appcmd list app"});
  EXPECT_TRUE(m.FolderExists(std::string(kRoot) + "\\Demo"));
}

TEST_F(WebClientTest, DeleteWebClientReportsAFolderThatStays) {
  appLines = {"APP \"Default Web Site/Demo\" (applicationPool:Demo)"};
  m.AddFile(std::string(kRoot) + "\\Demo\\Microsoft.Dynamics.Nav.Client.WebClient.dll", "dll",
            MakeVersionBlock({{"FileVersion", "14.0.29530.0"}}));
  m.AddFile(std::string(kRoot) + "\\Demo\\in use.log");
  m.lockedFiles.insert("c:\\inetpub\\wwwroot\\demo\\in use.log");
  EXPECT_FALSE(DeleteWebClient(app, "Demo"));
  EXPECT_TRUE(m.Logged("Failed"));
  EXPECT_TRUE(m.HasFile(std::string(kRoot) + "\\Demo\\in use.log"));
  EXPECT_FALSE(m.HasFile(std::string(kRoot) + "\\Demo\\Microsoft.Dynamics.Nav.Client.WebClient.dll"));
}

TEST_F(WebClientTest, DeleteWebClientTakesADirectoryLinkNotItsTarget) {
  appLines = {"APP \"Default Web Site/Demo/WebClient\" (applicationPool:Demo)"};
  const std::string link = std::string(kRoot) + "\\Demo\\WebClient";
  m.AddFile(std::string(kRoot) + "\\Demo\\web.config");
  m.AddFile(link + "\\bin\\Microsoft.Dynamics.Nav.Watson.dll", "dll", MakeVersionBlock({{"FileVersion", "10.0.1.0"}}));
  m.folderLinks.insert(ToLower(link));
  EXPECT_TRUE(DeleteWebClient(app, "Demo"));
  EXPECT_TRUE(m.Logged("delete app \"Default Web Site/Demo/WebClient\""));
  EXPECT_FALSE(m.FolderExists(std::string(kRoot) + "\\Demo"));
  for (const std::string& file : m.deletedFiles) EXPECT_EQ(file.find("Watson"), std::string::npos) << file;
}

// The Install tab as a click on "Copy Web Client" finds it.
class CopyWebClientTest : public WebClientTest {
 protected:
  void Prepare(int major, int sub, const std::string& credential = "Windows") {
    app.media.majorVersion = major;
    app.media.subVersion = sub;
    app.media.languages = "DK|W1|";
    app.media.source = "C:\\Media\\R\\";
    m.AddFolder(app.media.source);
    const std::string folder = std::to_string(major) + std::to_string(sub);
    if (major <= 10)
      app.media.index = "C:\\Media\\R\\WebClient\\PFiles\\Microsoft Dynamics NAV\\" + folder +
                        "\\Web Client\\Instanceweb.config|";
    else
      app.media.index = "C:\\Media\\R\\WebClient\\Microsoft Dynamics NAV\\" + folder +
                        "\\Web Client\\instanceweb.config|C:\\Media\\R\\WebClient\\Microsoft Dynamics NAV\\" + folder +
                        "\\Web Client\\WebPublish\\appsettings.json|";
    m.SetText(kInstallFolderField, "C:\\NAV\\");
    m.SetText(kInstallationId, "Demo");
    FakeControl& type = m.control(kCredentialType);
    type.items = {"Windows", "UserName", "NavUserPassword", "AccessControlService"};
    for (std::size_t i = 0; i < type.items.size(); ++i)
      if (type.items[i] == credential) type.selected = static_cast<int>(i);
    name = "Demo" + std::string(credential == "AccessControlService" ? "_AAD" : credential == "UserName" ? "_UN" : "");
    AddInstance(name, "C:\\NAV\\" + name + "\\Service\\");
    m.AddFolder("C:\\NAV\\" + name);
  }
  void ClickCopy() {
    app.loop.credentialSuffix = name.substr(4);
    app.loop.shortcutFolder = "C:\\Users\\user1\\Desktop\\Microsoft Dynamics NAV\\" + name + "\\";
    Click(kCopyWebClient);
  }
  std::string name;
};

TEST_F(CopyWebClientTest, Version10LinksTheCopiedClientIntoIis) {
  Prepare(10, 0);
  ClickCopy();
  EXPECT_EQ(m.status[0], "Ready...");
  EXPECT_TRUE(m.Logged("Copy Web Client from C:\\Media\\R\\WebClient\\PFiles\\Microsoft Dynamics NAV\\100\\Web "
                       "Client\\ to C:\\NAV\\Demo\\"));
  EXPECT_TRUE(m.Logged("Copy files from C:\\Media\\R\\installers\\W1\\Webclient\\PFILES\\Microsoft Dynamics "
                       "NAV\\100\\Web Client"));
  const std::vector<std::string> ps = Matching("ps ");
  ASSERT_GE(ps.size(), 3u);
  EXPECT_EQ(ps[0],
            "ps New-NAVWebServerInstance -server localhost -serverinstance Demo -WebServerInstance Demo "
            "-ClientServicesCredentialType Windows -ClientServicesPort 7046");
  EXPECT_EQ(ps[1],
            "ps Set-NAVWebServerInstanceConfiguration -Keyname BaseHelpUrl -KeyValue "
            "\"https://learn.microsoft.com/{0}/Dynamics365/business-central\" -WebServerInstance Demo");
  EXPECT_EQ(ps[2],
            "ps Set-NAVWebServerInstanceConfiguration -Keyname DNSIdentity -KeyValue QuillmarkFerrule "
            "-WebServerInstance Demo");
  EXPECT_TRUE(Did("cmd /c \"rmdir \"C:\\inetpub\\wwwroot\\Demo\\WebClient\"\""));
  EXPECT_TRUE(Did("cmd /c \"mklink /d \"C:\\inetpub\\wwwroot\\Demo\\WebClient\" \"C:\\NAV\\Demo\\Web Client\"\""));
  EXPECT_TRUE(m.Logged("mklink /d \"C:\\inetpub\\wwwroot\\Demo\\WebClient\" \"C:\\NAV\\Demo\\Web Client\""));
  bool shortcut = false;
  for (const std::string& d : Matching("vbs "))
    shortcut = shortcut ||
               (d.find("sLinkFile=\"C:\\Users\\user1\\Desktop\\Microsoft Dynamics NAV\\Demo\\Webclient .lnk\"") !=
                    std::string::npos &&
                d.find("olink.Targetpath=\"HTTPS://localhost/Demo/Webclient\"") != std::string::npos &&
                d.find("olink.WorkingDirectory=\"C:\\NAV\\Demo\\\"") != std::string::npos);
  EXPECT_TRUE(shortcut);
  EXPECT_FALSE(m.Logged("Publishfolder: C:\\NAV\\Demo\\web client\\WebPublish"));
  for (const std::string& d : done) EXPECT_EQ(d.find("WebPublish"), std::string::npos) << d;
  // The module of the older versions: both management modules.
  ASSERT_FALSE(scripts.empty());
  EXPECT_NE(scripts[0].find("get-childitem 'C:\\NAV\\Demo\\Service\\Microsoft.Dynamics.Nav.Apps"), std::string::npos);
  EXPECT_TRUE(m.control(kCopyWebClient).enabled);
  EXPECT_EQ(m.LastResult().first, "Done: IIS holds the application Default Web Site/Demo");
}

TEST_F(CopyWebClientTest, Version11AndAboveRefreshesThePublishedFiles) {
  for (int major : {14, 23}) {
    SCOPED_TRACE(major);
    done.clear();
    scripts.clear();
    appLines.clear();
    m.logLines.clear();
    Prepare(major, major == 23 ? 1 : 0);
    // What the shell copy leaves in the IIS folder, beside the web instance's own files.
    const std::string target = std::string(kRoot) + "\\Demo\\";
    m.AddFile(target + "navsettings.json", "own settings");
    m.AddFile(target + "web.config", "old");
    m.readOnlyFiles.insert("c:\\inetpub\\wwwroot\\demo\\web.config");
    m.AddFile(target + "WebPublish\\navsettings.json", "published settings");
    m.AddFile(target + "WebPublish\\web.config", "new");
    m.AddFile(target + "WebPublish\\bin\\Web.dll", "new dll");
    ClickCopy();

    const std::string folder = major == 23 ? "231" : "140";
    EXPECT_TRUE(m.Logged("Copy Web Client from C:\\Media\\R\\WebClient\\Microsoft Dynamics NAV\\" + folder +
                         "\\Web Client to C:\\NAV\\Demo\\"));
    EXPECT_TRUE(m.Logged("Publishfolder: C:\\NAV\\Demo\\web client\\WebPublish"));
    const std::vector<std::string> ps = Matching("ps New-NAVWebServerInstance");
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0],
              "ps New-NAVWebServerInstance -server localhost -serverinstance Demo -WebServerInstance Demo "
              "-ClientServicesCredentialType Windows -publishfolder \"C:\\NAV\\Demo\\web client\\WebPublish\" "
              "-ClientServicesPort " + std::string(major >= 21 ? "7085" : "7046"));
    EXPECT_TRUE(m.Logged("Copying Web Client from C:\\Media\\R\\WebClient\\Microsoft Dynamics NAV\\" + folder +
                         "\\Web Client\\WebPublish\\ to C:\\inetpub\\wwwroot\\Demo\\"));
    EXPECT_TRUE(m.Logged("Delete *.json files from C:\\inetpub\\wwwroot\\Demo\\WebPublish\\"));
    EXPECT_EQ(m.FileText(target + "navsettings.json"), "own settings");
    EXPECT_EQ(m.FileText(target + "web.config"), "new");
    EXPECT_EQ(m.FileText(target + "bin\\Web.dll"), "new dll");
    EXPECT_FALSE(m.FolderExists(target + "WebPublish"));
    for (const std::string& d : done) EXPECT_EQ(d.find("mklink"), std::string::npos) << d;
    // From 13 on the administration tool loads the module.
    ASSERT_FALSE(scripts.empty());
    EXPECT_NE(scripts[0].find("Import-Module 'C:\\NAV\\Demo\\Service\\navadmintool.ps1'"), std::string::npos);
  }
}

TEST_F(CopyWebClientTest, AzureAdNamesTheWebInstanceAndSetsItsKeys) {
  Prepare(21, 0, "AccessControlService");
  app.settings.aadApplicationId = "11111111-2222-3333-4444-555555555555";
  app.settings.aadTenantId = "tenant";
  appLines = {"APP \"Default Web Site/Ferrule_AAD\" (applicationPool:x)"};
  m.AddFile(std::string(kRoot) + "\\Ferrule_AAD\\Microsoft.Dynamics.Nav.Client.WebClient.dll", "MZ",
            MakeVersionBlock({{"FileVersion", "21.0.1.0"}}));
  ClickCopy();
  const std::vector<std::string> ps = Matching("ps ");
  ASSERT_GE(ps.size(), 7u);
  EXPECT_NE(ps[0].find("-serverinstance Demo_AAD -WebServerInstance Ferrule_AAD -ClientServicesCredentialType "
                       "AccessControlService -publishfolder \"C:\\NAV\\Demo_AAD\\web client\\WebPublish\" "
                       "-ClientServicesPort 7085"),
            std::string::npos);
  EXPECT_EQ(std::vector<std::string>(ps.begin() + 3, ps.begin() + 7),
            (std::vector<std::string>{
                "ps Set-NavWebServerInstanceConfiguration -Keyname ClientServicesCredentialType -KeyValue "
                "AccessControlService -WebServerInstance Ferrule_AAD",
                "ps Set-NavWebServerInstanceConfiguration -Keyname AADApplicationID -KeyValue "
                "11111111-2222-3333-4444-555555555555 -WebServerInstance Ferrule_AAD",
                "ps Set-NavWebServerInstanceConfiguration -Keyname AadAuthorityUri -KeyValue "
                "https://login.microsoftonline.com/tenant -webServerInstance Ferrule_AAD",
                "ps $ClientServicesPort=Get-NavServerConfiguration -Serverinstance Demo_AAD -keyname "
                "ClientServicesPort ; Set-NavWebServerInstanceConfiguration -keyname ClientServicesPort -KeyValue "
                "$ClientServicesPort -WebServerInstance Ferrule_AAD"}));
  // The removal looks for the web instance's own name.
  EXPECT_TRUE(Did("appcmd delete app \"Default Web Site/Ferrule_AAD\""));
  EXPECT_TRUE(Did("appcmd start site \"Default Web Site\""));
}

// An application left by an earlier run goes first; when it cannot go, the
// cmdlet makes none, and the application IIS still lists is not this run's.
TEST_F(CopyWebClientTest, AStaleApplicationIsRemovedOrTheResultSaysNoInstanceWasMade) {
  const struct {
    const char* what;
    bool deletesKept;
    const char* result;
  } cases[] = {
      {"the earlier application goes", false, "Done: IIS holds the application Default Web Site/Ferrule_AAD"},
      {"the earlier application stays", true,
       "Failed: the web server instance Ferrule_AAD was not made: New-NAVWebServerInstance : The web server instance "
       "Ferrule_AAD already exists."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare(21, 0, "AccessControlService");
    m.AddFile(std::string(kRoot) + "\\Ferrule_AAD\\Microsoft.Dynamics.Nav.Client.WebClient.dll", "MZ",
              MakeVersionBlock({{"FileVersion", "21.0.1.0"}}));
    appLines = {"APP \"Default Web Site/Ferrule_AAD\" (applicationPool:Ferrule_AAD)"};
    deletesKept = c.deletesKept;
    ClickCopy();
    EXPECT_EQ(m.LastResult().first, c.result);
  }
}

TEST_F(CopyWebClientTest, ValuesThatWouldBreakALineAreRefusedBeforeAnythingRuns) {
  struct Case {
    int major;
    std::string installTo, helpSite, logged;
  } cases[] = {
      {10, "C:\\NAV\" & del x", "https://learn.microsoft.com",
       "instance folder holds a double quote or a line break and is refused: C:\\NAV\" & del x\\Demo\\"},
      {14, "C:\\NAV$(calc)", "https://learn.microsoft.com",
       "publish folder holds a double quote, \"$\", \"`\" or a line break and is refused: C:\\NAV$(calc)\\Demo\\web "
       "client\\WebPublish"},
      {14, "C:\\NAV", "https://x\"; calc; \"",
       "HelpSiteUrl holds a double quote, \"$\", \"`\" or a line break and is refused: https://x\"; calc; \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    m.logLines.clear();
    m.calls.clear();
    Prepare(c.major, 0);
    m.SetText(kInstallFolderField, c.installTo);
    app.settings.helpSiteUrl = c.helpSite;
    ClickCopy();
    EXPECT_TRUE(m.Logged(c.logged));
    EXPECT_TRUE(m.calls.empty());
    EXPECT_TRUE(m.control(kCopyWebClient).enabled) << "the busy state ends";
  }
  m.logLines.clear();
  Prepare(21, 0, "AccessControlService");
  app.settings = Settings{};
  app.settings.aadTenantId = "x -Force";
  ClickCopy();
  EXPECT_TRUE(m.Logged("AadAuthorityUrl is empty or holds a character a PowerShell argument cannot take and is "
                       "refused: https://login.microsoftonline.com/x -Force"));
  EXPECT_TRUE(m.calls.empty());
}

}  // namespace
}  // namespace ferrule::testing
