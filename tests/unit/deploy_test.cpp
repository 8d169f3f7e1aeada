#include <gtest/gtest.h>

#include "product/certificate.h"
#include "sysaccess/folders.h"
#include "fake/app_fixture.h"

namespace ferrule::testing {
namespace {

class DeployTest : public AppTest {
 protected:
  void SetUp() override {
    m.SetEnv("programdata", "C:\\ProgramData");
    m.AddFolder("C:\\ProgramData");
    m.onProcess = [this](const ProcessCall& call) {
      scripts.push_back(call.file + " " + call.parameters + "\n" +
                        m.FileText("C:\\ProgramData\\createshortcut.vbs") + m.FileText("C:\\ProgramData\\copyfile.vbs"));
      return ProcessBehaviour{};
    };
  }
  std::vector<std::string> scripts;
};

TEST_F(DeployTest, CreateFolderPathMakesEveryMissingLevel) {
  m.AddFolder("C:\\NAV");
  EXPECT_TRUE(CreateFolderPath(app, "C:\\NAV\\a\\b\\\\"));
  EXPECT_TRUE(m.FolderExists("C:\\NAV\\a\\b"));
  EXPECT_TRUE(m.logLines.empty());
  EXPECT_FALSE(CreateFolderPath(app, "Q:\\nodrive\\x"));
  EXPECT_EQ(m.LogMessages(), (std::vector<std::string>{"Creation of Q:\\nodrive\\x\\ failed"}));
}

TEST_F(DeployTest, CreateShortcutWritesTheScriptRunsItAndRemovesIt) {
  CreateShortcut(app, "C:\\NAV\\RTC\\Microsoft.Dynamics.Nav.Client.exe", "C:\\Users\\user1\\Desktop\\NAV\\X\\Client",
                 "-settings:\"C:\\NAV\\X\\ClientUserSettings.config\"", "Role Tailored Client", "C:\\NAV\\RTC");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0],
            "C:\\windows\\system32\\wscript.exe \"C:\\ProgramData\\createshortcut.vbs\"\n"
            "set oWS=Wscript.Createobject(\"Wscript.shell\")\r\n"
            "sLinkFile=\"C:\\Users\\user1\\Desktop\\NAV\\X\\Client.lnk\"\r\n"
            "set olink = oWS.CreateShortcut(sLinkFile)\r\n"
            "olink.IconLocation=\"C:\\NAV\\RTC\\Microsoft.Dynamics.Nav.Client.exe,0\"\r\n"
            "olink.Arguments=\"-settings:\" & CHR(34) & \"C:\\NAV\\X\\ClientUserSettings.config\" & CHR(34) & \"\"\r\n"
            "olink.Targetpath=\"C:\\NAV\\RTC\\Microsoft.Dynamics.Nav.Client.exe\"\r\n"
            "olink.WindowStyle=1\r\n"
            "olink.WorkingDirectory=\"C:\\NAV\\RTC\"\r\n"
            "olink.Description=\"Role Tailored Client\"\r\n"
            "olink.Save\r\n");
  EXPECT_FALSE(m.HasFile("C:\\ProgramData\\createshortcut.vbs"));
  EXPECT_TRUE(m.FolderExists("C:\\Users\\user1\\Desktop\\NAV\\X"));
  CreateShortcut(app, "http://localhost/x", "C:\\Users\\user1\\Desktop\\Web.LNK", "", "", "");
  EXPECT_NE(scripts[1].find("sLinkFile=\"C:\\Users\\user1\\Desktop\\Web.LNK\"\r\n"), std::string::npos);
}

TEST_F(DeployTest, AShortcutScriptThatCannotBeWrittenIsReported) {
  m.lockedFiles.insert("c:\\programdata\\createshortcut.vbs");
  CreateShortcut(app, "x.exe", "C:\\Users\\user1\\Desktop\\Thing.lnk", "", "", "");
  EXPECT_TRUE(m.Logged("Creation of shortcut C:\\Users\\user1\\Desktop\\Thing failed"));
  EXPECT_TRUE(scripts.empty());
}

TEST_F(DeployTest, CopyFolderTargetsTheDestinationFolder) {
  CopyFolder(app, "E:\\ServiceTier\\program files\\Microsoft Dynamics NAV\\110\\Service", "C:\\NAV\\X\\");
  CopyFolder(app, "E:\\RTC", "C:\\NAV\\Y");
  EXPECT_EQ(m.LogMessages()[0],
            "Starting copy from E:\\ServiceTier\\program files\\Microsoft Dynamics NAV\\110\\Service to C:\\NAV\\X\\");
  EXPECT_EQ(scripts[0],
            "C:\\windows\\system32\\wscript.exe \"C:\\ProgramData\\copyfile.vbs\"\n"
            "Set objshell = createobject(\"Shell.Application\")\r\n"
            "Set objFolder = ObjShell.NameSpace(\"C:\\NAV\\X\\\")\r\n"
            "objFolder.CopyHere \"E:\\ServiceTier\\program files\\Microsoft Dynamics NAV\\110\\Service\",16\r\n");
  EXPECT_NE(scripts[1].find("NameSpace(\"C:\\NAV\\\")"), std::string::npos) << "no trailing backslash: the parent";
  EXPECT_FALSE(m.HasFile("C:\\ProgramData\\copyfile.vbs"));
}

TEST_F(DeployTest, CertificatePasswordTravelsOnlyInTheEnvironment) {
  m.AddFile("C:\\Tools\\ferrule.ini", "[Settings]\r\nPfxExportPassword = 5820\r\n");
  std::string scriptText;
  m.onProcess = [&](const ProcessCall&) {
    scriptText = m.PsScriptText("C:\\Users\\user1\\Temp\\ferrule.ps1");
    return ProcessBehaviour{true, "No certificate found. Will create a new one.\r\n<<Thumbprint>>:ABC123\r\n"};
  };
  Start();
  ASSERT_FALSE(m.calls.empty());
  EXPECT_EQ(m.calls[0].extra, (EnvironmentAdditions{{"CERT_PFX_PASSWORD", "5820"}}));
  EXPECT_EQ(scriptText.find("5820"), std::string::npos);
  EXPECT_EQ(m.calls[0].commandLine.find("5820"), std::string::npos);
  EXPECT_EQ(m.logText.find("5820"), std::string::npos);
  EXPECT_NE(scriptText.find("-String \"$env:CERT_PFX_PASSWORD\" -Force"), std::string::npos);
  EXPECT_EQ(EnsureCertificate(app, app.settings.pfxExportPassword), "ABC123");
}

TEST(Thumbprint, FirstMarkerLineDecidesWhateverItsCase) {
  EXPECT_EQ(ThumbprintFromOutput({"x", "<<THUMBPRINT>>:AA", "<<thumbprint>>:BB"}), "AA");
  EXPECT_EQ(ThumbprintFromOutput({"<<Thumbprint>>:"}), "");
  EXPECT_EQ(ThumbprintFromOutput({"Certificate already exists"}), "");
  EXPECT_EQ(ThumbprintFromOutput({"<<Thumbprint>>:CC:extra"}), "CC");
}

}  // namespace
}  // namespace ferrule::testing
