#include <gtest/gtest.h>

#include "common/text.h"
#include "database/xprocs.h"
#include "deploy/clients.h"
#include "product/instances.h"
#include "fake/app_fixture.h"
#include "fake/sqlcmd_output.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

const std::string kSqlRoot = "C:\\Program Files\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER\\MSSQL";
const std::string kXpTarget = kSqlRoot + "\\ExtendedStoredProcedures\\xp_ndo.dll";
const std::string kClassicMedia = "E:\\ClassicClient\\program files\\Microsoft Dynamics NAV\\60\\Classic\\";
const std::string kRtcMedia = "E:\\RoleTailoredClient\\program files\\Microsoft Dynamics NAV\\71\\RoleTailored Client\\";

// A machine with one running SQL Server whose sqlcmd answers xp_msver with
// the given platform and the SQLPath query with kSqlRoot; every batch, shell
// start and generated script is recorded.
class ClientsTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    app.sql.instances = {"MSSQLSERVER"};
    app.sql.defaultInstanceName = "MSSQLSERVER";
    m.controls.at(kSqlInstance).items = {"MSSQLSERVER", "<select manually>"};
    m.controls.at(kSqlInstance).selected = 0;
    m.SetEnv("programdata", "C:\\ProgramData");
    m.SetEnv("AllUsersProfile", "C:\\ProgramData");
    m.AddFolder("C:\\ProgramData");
    m.AddFolder("C:\\NAV");
    m.AddFolder(kSqlRoot);
    m.controls.at(kInstallFolderField).text = "C:\\NAV\\";
    app.media.source = "E:\\";
    m.AddFolder(app.media.source);
    m.onProcess = [this](const ProcessCall& call) { return Answer(call); };
    m.logLines.clear();
  }

  ProcessBehaviour Answer(const ProcessCall& call) {
    if (!call.captured && EndsWith(ToLower(call.file), "cmd.exe")) {
      others.push_back(call);
      return hook;
    }
    if (!call.captured) {
      scripts.push_back(m.FileText("C:\\ProgramData\\createshortcut.vbs") + m.FileText("C:\\ProgramData\\copyfile.vbs"));
      return {};
    }
    if (call.commandLine.find("SQLCMD") == std::string::npos) {
      others.push_back(call);
      return {};
    }
    const std::size_t q = call.commandLine.find("-Q \"");
    const std::string batch = q != std::string::npos
                                  ? call.commandLine.substr(q + 4, call.commandLine.rfind('"') - q - 4)
                                  : m.FileText("C:\\Users\\user1\\Temp\\SQLInput.txt");
    // The refresh's server instance lookup is no command's batch.
    if (batch.find("select top (1) [Service Name]") == 0) return {true, ""};
    // Nor is the question whether the server answers.
    if (batch == "select @@ServiceName") return {true, SqlTableOutput({{"", 128}}, {{"MSSQLSERVER"}})};
    batches.push_back(batch);
    if (batch.find("xp_msver") != std::string::npos)
      return {true, SqlTableOutput({{"Index", 6}, {"Name", 20}, {"Internal_Value", 14}, {"Character_Value", 30}},
                                   {{"1", "ProductName", "NULL", "Microsoft SQL Server"},
                                    {"2", "ProductVersion", "983040", "15.0.4153.1"},
                                    {"4", "Platform", "NULL", platform},
                                    {"19", "PhysicalMemory", "16064", "16064 (16843751424)"}})};
    if (batch.find("SQLPath") != std::string::npos) return {true, sqlRoot + "\r\n"};
    // The procedures the batches registered, as the server lists them.
    if (StartsWith(batch, "sp_addextendedproc '")) {
      const std::vector<std::string> quoted = Split(batch, "'");
      registered.push_back({quoted[1], quoted[3]});
    }
    if (batch.find("master.sys.extended_procedures") != std::string::npos)
      return {true, SqlTableOutput({{"name", 30}, {"dll_name", 200}}, registered)};
    return {};
  }

  void AddXpLibraries() {
    m.AddFile(kClassicMedia + "xp_ndo.dll", "32-bit");
    m.AddFile(kClassicMedia + "XP_NDO_X64.DLL", "64-bit");
    app.media.index += kClassicMedia + "xp_ndo.dll|" + kClassicMedia + "XP_NDO_X64.DLL|";
  }

  std::vector<std::string> Registrations() const {
    return std::vector<std::string>(batches.begin() + std::min<std::size_t>(2, batches.size()), batches.end());
  }

  std::string platform = "NT x64";
  std::string sqlRoot = kSqlRoot;
  std::vector<std::string> batches;
  std::vector<std::vector<std::string>> registered;
  std::vector<std::string> scripts;
  std::vector<ProcessCall> others;
  ProcessBehaviour hook;  // how a command interpreter started through the shell behaves
};

TEST_F(ClientsTest, RegistrationBatchesQuoteTheLibraryAndRefuseOnesThatBreakTheBatch) {
  EXPECT_EQ(RegisterExtendedProcBatches("xp_ndo_enumusersids", "D:\\O'Brien SQL\\xp_ndo.dll"),
            (std::vector<std::string>{"sp_dropextendedproc 'xp_ndo_enumusersids'",
                                      "sp_addextendedproc 'xp_ndo_enumusersids', 'D:\\O''Brien SQL\\xp_ndo.dll'",
                                      "grant execute on xp_ndo_enumusersids to [public]"}));
  RegisterExtendedProc(app, SqlTargetOf(app), "xp_ndo_enumusersids", "D:\\SQL|go|drop database x\\xp_ndo.dll");
  EXPECT_TRUE(batches.empty());
  EXPECT_FALSE(m.logLines.empty());
}

TEST_F(ClientsTest, TheServersWidthChoosesTheLibraryThatIsStoredAsXpNdo) {
  struct Case {
    std::string platform;
    bool mediaHaveLibraries;
    std::string copied;     // content of the target library; "" none
    std::string lastLines;  // what the log says about the copy
  } cases[] = {
      {"NT x64", true, "64-bit", "Installing xp_ndo_X64.dll to " + kSqlRoot + "\\ExtendedStoredProcedures\\"},
      {"NT INTEL X86", true, "32-bit", "Installing xp_ndo.dll to " + kSqlRoot + "\\ExtendedStoredProcedures\\"},
      {"NT x64", false, "", "copying XP_NDO_X64.dll failed"},
      {"NT INTEL X86", false, "", "copying XP_NDO.dll failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform + (c.mediaHaveLibraries ? " with libraries" : " without"));
    m.DeleteFile(kXpTarget);
    batches.clear();
    registered.clear();
    m.logLines.clear();
    app.media.index.clear();
    platform = c.platform;
    if (c.mediaHaveLibraries) AddXpLibraries();
    Click(kInstallXp);
    EXPECT_TRUE(m.Logged(c.lastLines));
    EXPECT_TRUE(m.Logged("platform found"));
    EXPECT_EQ(m.Logged("x64"), c.platform == "NT x64");
    EXPECT_EQ(m.HasFile(kXpTarget) ? m.FileText(kXpTarget) : "", c.copied);
    if (c.copied.empty()) {
      EXPECT_EQ(batches.size(), 2u) << "nothing is registered";
      EXPECT_TRUE(m.Logged("Failed: the library could not be copied, no procedure is registered"));
    } else {
      EXPECT_EQ(Registrations(),
                (std::vector<std::string>{
                    "sp_dropextendedproc 'xp_ndo_enumusergroups'",
                    "sp_addextendedproc 'xp_ndo_enumusergroups', '" + kXpTarget + "'",
                    "grant execute on xp_ndo_enumusergroups to [public]",
                    "sp_dropextendedproc 'xp_ndo_enumusersids'",
                    "sp_addextendedproc 'xp_ndo_enumusersids', '" + kXpTarget + "'",
                    "grant execute on xp_ndo_enumusersids to [public]",
                    "select name, dll_name from master.sys.extended_procedures where name in "
                    "('xp_ndo_enumusergroups', 'xp_ndo_enumusersids')",
                }));
      EXPECT_TRUE(m.Logged("Done: xp_ndo_enumusergroups is registered with " + kXpTarget +
                           "; xp_ndo_enumusersids is registered with " + kXpTarget));
    }
    EXPECT_TRUE(m.IsEnabled(kQuit)) << "the busy state ends";
  }
  EXPECT_EQ(batches.at(0), "xp_msver\r\ngo\r\n");
}

TEST_F(ClientsTest, WithoutSqlServersProgramFolderNothingIsCopiedToTheDriveRoot) {
  sqlRoot = "";
  AddXpLibraries();
  Click(kInstallXp);
  EXPECT_FALSE(m.FolderExists("\\ExtendedStoredProcedures"));
  EXPECT_EQ(batches.size(), 2u);
  EXPECT_TRUE(m.Logged("copying XP_NDO_X64.dll failed"));
}

TEST_F(ClientsTest, ClassicClientGetsTheReleasesShortcutsThenTheExtendedProcedures) {
  app.media.majorVersion = 6;
  app.media.index = kClassicMedia + "fin.exe|";
  AddXpLibraries();
  m.controls.at(kInstallationId).text = "My Id";
  // What the shell copy leaves in the installation folder.
  m.AddFolder("C:\\NAV\\My Id");
  m.AddFile("C:\\NAV\\My Id\\Classic\\fin.exe");
  Click(kCopyClassicClient);

  EXPECT_TRUE(m.Logged("Copying classic client from " + kClassicMedia + " to C:\\NAV\\My Id\\"));
  const std::string desktop = "C:\\Users\\user1\\Desktop\\Microsoft Dynamics NAV\\My Id\\";
  const std::string client = "C:\\NAV\\My Id\\Classic\\";
  ASSERT_EQ(scripts.size(), 4u) << "two copies, two shortcuts";
  EXPECT_NE(scripts[2].find("sLinkFile=\"" + desktop + "Microsoft Dynamics NAV 2009 Classic.lnk\""), std::string::npos);
  EXPECT_NE(scripts[2].find("olink.Targetpath=\"" + client + "fin.exe\""), std::string::npos);
  EXPECT_NE(scripts[2].find("olink.Arguments=\"id=My Id\""), std::string::npos);
  EXPECT_NE(scripts[2].find("olink.WorkingDirectory=\"" + client + "\""), std::string::npos);
  EXPECT_NE(scripts[3].find("Microsoft Dynamics NAV 2009 Classic With Microsoft SQL Server.lnk"), std::string::npos);
  EXPECT_NE(scripts[3].find("olink.Arguments=\"id=My Id, servername=DEVBOX, database=My Id\""), std::string::npos);
  EXPECT_TRUE(m.Logged("Shortcuts created on desktop"));
  EXPECT_EQ(m.FileText(kXpTarget), "64-bit");
  EXPECT_EQ(Registrations().size(), 7u) << "two procedures registered, then read back";
  EXPECT_EQ(m.LastResult().second, LogTone::Good) << m.LastResult().first;

  // Without the procedures' library on the media the client is there, the
  // procedures it needs on its server are not: the command failed.
  m.DeleteFile(kXpTarget);
  app.media.index = kClassicMedia + "fin.exe|";
  Click(kCopyClassicClient);
  EXPECT_EQ(m.LastResult().first,
            "Failed: the extended stored procedures' library could not be copied, no procedure is registered");

  EXPECT_EQ(ClassicShortcuts(5, "A", "S")[1].link, "Microsoft Dynamics NAV 5.0 Classic With Microsoft SQL Server");
  EXPECT_TRUE(ClassicShortcuts(7, "A", "S").empty());
}

TEST_F(ClientsTest, RoleTailoredShortcutsOfEveryRelease) {
  struct Case {
    int major, sub;
    std::string client, development;  // "" none
  } cases[] = {
      {6, 0, "Microsoft Dynamics NAV 2009", ""},
      {7, 0, "Microsoft Dynamics NAV 2013 ", "Microsoft Dynamics NAV 2013 development environment"},
      {7, 1, "Microsoft Dynamics NAV 2013 R2 ", "Microsoft Dynamics NAV 2013 R2 development environment"},
      {7, 2, "", ""},
      {8, 0, "Microsoft Dynamics NAV 2015 ", "Microsoft Dynamics NAV 2015 development environment"},
      {9, 5, "Microsoft Dynamics NAV 2016 ", "Microsoft Dynamics NAV 2016 development environment"},
      {10, 0, "Microsoft Dynamics NAV 2017 ", "Microsoft Dynamics NAV 2017 development environment"},
      {11, 0, "Microsoft Dynamics NAV 2018 ", "Microsoft Dynamics NAV 2018 development environment"},
      {13, 0, "Microsoft Dynamics 365 Business Central RoleTailored Client ",
       "Microsoft Dynamics 365 Business Central development environment"},
      {14, 0, "Microsoft Dynamics 365 Business Central RoleTailored Client ",
       "Microsoft Dynamics 365 Business Central development environment"},
      {14, 1, "", ""},
      {12, 0, "", ""},
      {15, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.sub));
    const auto s = RoleTailoredShortcuts(c.major, c.sub, "C:\\P\\X.config", "X_UP", "SQL1", "X");
    std::vector<std::string> links;
    for (const ClientShortcut& one : s) links.push_back(one.link);
    std::vector<std::string> expected;
    if (!c.client.empty()) expected.push_back(c.client);
    if (!c.development.empty()) expected.push_back(c.development);
    EXPECT_EQ(links, expected);
    if (!s.empty()) {
      EXPECT_EQ(s[0].program, "Microsoft.Dynamics.Nav.Client.exe");
      EXPECT_EQ(s[0].arguments, "-settings:\"C:\\P\\X.config\"");
    }
    if (s.size() > 1) {
      EXPECT_EQ(s[1].program, "finsql.exe");
      EXPECT_EQ(s[1].arguments, "id=X_UP, servername=SQL1, database=X");
    }
  }
}

class RoleTailoredTest : public ClientsTest {
 protected:
  // The log without the refresh's server instance lookup that follows every click.
  std::vector<std::string> CommandLog() {
    std::vector<std::string> log = m.LogMessages();
    for (std::size_t i = 0; i + 1 < log.size(); ++i)
      if (log[i] == "-------------" && log[i + 1].find("[Server Instance]") != std::string::npos) {
        log.resize(i);
        break;
      }
    return log;
  }
  void SetUp() override {
    ClientsTest::SetUp();
    app.media.majorVersion = 7;
    app.media.subVersion = 1;
    app.media.hasDevelopmentEnvironment = true;
    app.media.languages = "DK|W1|";
    m.AddFile(kRtcMedia + "ClientUserSettings.config",
              "<configuration>\r\n  <appSettings>\r\n"
              "    <add key=\"Server\" value=\"localhost\" />\r\n"
              "    <add key=\"ServerInstance\" value=\"DynamicsNAV71\" />\r\n"
              "    <add key=\"UnknownSpnHint\" value=\"\" />\r\n"
              "    <add key=\"ClientServicesCredentialType\" value=\"Windows\" />\r\n"
              "    <add key=\"ClientCredentialType\" value=\"Windows\" />\r\n"
              "  </appSettings>\r\n</configuration>\r\n");
    app.media.index = kRtcMedia + "Microsoft.Dynamics.Framework.UI.Winforms.dll|" + kRtcMedia +
                      "ClientUserSettings.config|" + kRtcMedia + "finsql.exe|";
    m.controls.at(kInstallationId).text = "Nav 71";
    m.controls.at(kCredentialType).selected = 1;
    m.AddFile("C:\\NAV\\Nav_71_UN\\RoleTailored Client\\Microsoft.Dynamics.Nav.Client.exe");
  }
  const std::string clientFolder = "C:\\NAV\\Nav_71_UN\\RoleTailored Client\\";
};

TEST_F(RoleTailoredTest, CopiesTheClientWritesItsSettingsAndMakesTheReleasesShortcuts) {
  Click(kCopyRtc);
  const std::string settings = "C:\\Users\\user1\\AppData\\Roaming\\Nav_71_UN.config";
  EXPECT_TRUE(m.Logged("Copying Role Tailored Client from " + kRtcMedia + " to C:\\NAV\\Nav_71_UN\\"));
  EXPECT_TRUE(m.Logged("Copy files from E:\\installers\\W1\\RTC\\PFILES\\Microsoft Dynamics NAV\\71\\RoleTailored Client"));
  EXPECT_EQ(m.FileText(settings),
            "<configuration>\r\n  <appSettings>\r\n"
            "    <add key=\"Server\" value=\"DEVBOX\" />\r\n"
            "    <add key=\"ServerInstance\" value=\"Nav_71_UN\" />\r\n"
            "    <add key=\"UnknownSpnHint\" value=\"(net.tcp://DEVBOX:7046/Nav_71_UN/Service)=NoSpn;\" />\r\n"
            "    <add key=\"ClientServicesCredentialType\" value=\"UserName\" />\r\n"
            "    <add key=\"ClientCredentialType\" value=\"UserName\" />\r\n"
            "  </appSettings>\r\n</configuration>\r\n");
  // Copies: the client, the Dutch resources, two language packs; then two shortcuts.
  ASSERT_EQ(scripts.size(), 6u);
  const std::string desktop = "C:\\Users\\user1\\Desktop\\Microsoft Dynamics NAV\\Nav 71_UN\\";
  EXPECT_NE(scripts[4].find("sLinkFile=\"" + desktop + "Microsoft Dynamics NAV 2013 R2 .lnk\""), std::string::npos);
  EXPECT_NE(scripts[4].find("olink.Arguments=\"-settings:\" & CHR(34) & \"" + settings + "\" & CHR(34) & \"\""),
            std::string::npos);
  EXPECT_NE(scripts[4].find("olink.Targetpath=\"" + clientFolder + "Microsoft.Dynamics.Nav.Client.exe\""),
            std::string::npos);
  EXPECT_NE(scripts[5].find("Microsoft Dynamics NAV 2013 R2 development environment.lnk"), std::string::npos);
  EXPECT_NE(scripts[5].find("olink.Arguments=\"id=Nav_71_UN, servername=DEVBOX, database=Nav 71\""),
            std::string::npos);
  EXPECT_TRUE(others.empty()) << "no NewSetup.cmd, nothing run";
  const auto log = CommandLog();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 4], "Shortcut created on desktop");
  EXPECT_EQ(log[log.size() - 3], "Root: E:\\");
  EXPECT_EQ(m.LastResult(), std::make_pair(std::string("Done: " + clientFolder + "Microsoft.Dynamics.Nav.Client.exe and " +
                                                       settings + " are there"),
                                           LogTone::Good));
}

TEST_F(RoleTailoredTest, ForAllUsersTheSettingsLieInTheAllUsersProfile) {
  m.SetChecked(kShortcutAllUsers, true);
  Click(kCopyRtc);
  EXPECT_TRUE(m.HasFile("C:\\ProgramData\\Nav_71_UN.config"));
  ASSERT_EQ(scripts.size(), 6u);
  EXPECT_NE(scripts[4].find("C:\\Users\\Public\\Desktop\\-Microsoft Dynamics NAV\\Nav 71_UN\\"), std::string::npos);
  EXPECT_NE(scripts[4].find("CHR(34) & \"C:\\ProgramData\\Nav_71_UN.config\" & CHR(34)"), std::string::npos);
}

TEST_F(RoleTailoredTest, TheMediasSetUpScriptRunsOnTheClientFolderInAWindowOfItsOwn) {
  app.media.source = "C:\\Media\\NAV2013 R2\\";
  m.AddFolder(app.media.source);
  m.AddFile("C:\\Media\\NAV2013 R2\\NewSetup.cmd", "@echo off\r\nset /p answer=Continue?\r\n");
  // The script waits for the user's answer; the window lives on meanwhile.
  hook.waits = 3;
  m.eventsDuringWait.push_back(UiEvent{UiEvent::Control, kCopyRtc});
  Click(kCopyRtc);
  const std::string command = "\"C:\\Media\\NAV2013 R2\\newsetup.cmd\" \"C:\\NAV\\Nav_71_UN\\RoleTailored Client\"";
  EXPECT_TRUE(m.Logged("running " + command));
  ASSERT_EQ(others.size(), 1u);
  EXPECT_FALSE(others[0].captured) << "its console is the user's, not a pipe of ours";
  EXPECT_TRUE(others[0].shown);
  EXPECT_EQ(others[0].file, "C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(others[0].parameters, "/c \"" + command + "\"");
  EXPECT_EQ(others[0].workingFolder, "C:\\Media\\NAV2013 R2\\");
  EXPECT_EQ(m.droppedEvents.size(), 1u) << "the window handled its messages while the script ran";
  const auto log = CommandLog();
  EXPECT_EQ(log[log.size() - 3], "Root: C:\\Media\\NAV2013 R2\\");
}

TEST_F(RoleTailoredTest, AFolderThatCannotBeMadeSkipsToTheHookAndACancelledNameToTheEnd) {
  m.AddFile("E:\\NewSetup.cmd");
  m.controls.at(kInstallFolderField).text = "Q:\\nodrive";
  Click(kCopyRtc);
  EXPECT_TRUE(m.Logged("Creation of Q:\\nodrive\\Nav_71_UN\\ failed"));
  EXPECT_TRUE(scripts.empty());
  ASSERT_EQ(others.size(), 1u);
  EXPECT_NE(others[0].parameters.find("\"E:\\newsetup.cmd\" \"Q:\\nodrive\\Nav_71_UN\""), std::string::npos);
  EXPECT_EQ(m.LastResult(), std::make_pair(std::string("Failed: Q:\\nodrive\\Nav_71_UN\\Microsoft.Dynamics.Nav.Client.exe "
                                                       "is not there"),
                                           LogTone::Bad));

  m.logLines.clear();
  others.clear();
  m.controls.at(kInstallationId).text = std::string(40, 'A');
  m.messageAnswers.push_back(MsgAnswer::Cancel);
  Click(kCopyRtc);
  EXPECT_EQ(CommandLog(), (std::vector<std::string>{"Root: E:\\", std::string("Failed: ") + kNoInstanceName}));
  EXPECT_TRUE(others.empty());
  EXPECT_TRUE(m.IsEnabled(kQuit));
}

}  // namespace
}  // namespace ferrule::testing
