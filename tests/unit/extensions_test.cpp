#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/text.h"
#include "extensions/checks.h"
#include "extensions/extensions.h"
#include "extensions/vscode.h"
#include "fake/app_fixture.h"
#include "product/certificate.h"

namespace ferrule::testing {
namespace {

const std::string kTemp = "C:\\Users\\user1\\Temp";
const std::string kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer$";

std::vector<std::string> ScriptLines(std::string_view script) {
  std::vector<std::string> lines = Split(script, "\r\n");
  lines.pop_back();  // after the last line end
  return lines;
}

// ---------------------------------------------------------------------------
// The app-install script as data.

TEST(AppInstallScript, IsTheListedTextByteForByte) {
  const std::string_view script = AppInstallScript();
  EXPECT_EQ(script.size(), 3064u);
  ASSERT_TRUE(EndsWith(script, "\r\n"));
  for (std::size_t i = 0; i < script.size(); ++i) {
    const auto c = static_cast<unsigned char>(script[i]);
    ASSERT_TRUE(c < 0x80) << "not ASCII at " << i;
    if (c == '\n') ASSERT_TRUE(i > 0 && script[i - 1] == '\r') << "bare LF at " << i;
    if (c == '\r') ASSERT_TRUE(i + 1 < script.size() && script[i + 1] == '\n') << "bare CR at " << i;
  }
  const std::vector<std::string> lines = ScriptLines(script);
  ASSERT_EQ(lines.size(), 83u);
  // Where retyping goes wrong: empty lines, trailing blanks, escapes.
  const std::vector<std::pair<int, std::string>> kept = {
      {1, ""},
      {3, "param($serverinstance,$filepath,$SyncAllPublishers=$False)"},
      {6, "$ServiceLocation = (get-itemproperty -path "
          "HKLM:\\SYSTEM\\CurrentControlSet\\Services\\MicrosoftDynamicsNAVServer`$$serverinstance -ea "
          "SilentlyContinue).ImagePath"},
      {12, "  $ServiceLocation = $ServiceLocation.split('\"')[1]"},
      {35, "    if ($null -eq $appinfoInstalled) {   "},
      {37, "      { publish-navapp -ServerInstance $ServerInstance -Path $app.fullname -SkipVerification -ea "
           "SilentlyContinue } "},
      {40, "    } else "},
      {62, "    $appinfo=Get-NavAppInfo $ServerInstance | Where-Object Publisher -eq 'Quillmark'"},
      {78, "}"},
      {79, "  "},
      {80, ""},
      {83, ""},
  };
  for (const auto& [number, text] : kept) EXPECT_EQ(lines[number - 1], text) << "line " << number;
  EXPECT_EQ(lines[1].size(), 139u);
}

// Parses a script with PowerShell's own parser: "ok", or the places and
// messages of its parse errors.
std::string ParsePowerShell(const std::string& script) {
  const std::filesystem::path pwsh = FERRULE_PWSH;
  if (!std::filesystem::exists(pwsh)) return "PowerShell is missing at " + pwsh.string() + " (scripts/setup installs it)";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ferrule-psparse-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "script.ps1", std::ios::binary) << script;
  std::ofstream(folder / "check.ps1", std::ios::binary)
      << "$tokens = $null; $errors = $null\n"
         "[void][System.Management.Automation.Language.Parser]::ParseFile($args[0], [ref]$tokens, [ref]$errors)\n"
         "if ($errors) { $errors | ForEach-Object { '{0}:{1} {2}' -f $_.Extent.StartLineNumber, "
         "$_.Extent.StartColumnNumber, $_.Message } } else { 'ok' }\n";
  const std::string command = "'" + pwsh.string() + "' -NoProfile -NonInteractive -File '" + (folder / "check.ps1").string() +
                              "' '" + (folder / "script.ps1").string() + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  std::filesystem::remove_all(folder);
  return TrimWhite(out);
}

TEST(AppInstallScript, TheScriptsWeWriteParseAsPowerShell) {
  EXPECT_EQ(ParsePowerShell(std::string(AppInstallScript())), "ok");
  EXPECT_EQ(ParsePowerShell(VsCodeInstallScript(Settings{}.vsCodeDownloadUrl)), "ok");
  EXPECT_EQ(ParsePowerShell(LicenceImportScript("BC 1'4", "C:\\Lic\\$(calc) `x\".flf", 11)), "ok");
  EXPECT_EQ(ParsePowerShell(LicenceInformationScript("BC 1'4")), "ok");
  EXPECT_EQ(ParsePowerShell(AppCheckScript({"C:\\Apps\\O'Brien $x.app", "C:\\A.app"})), "ok");
  // The check itself finds what it should.
  EXPECT_NE(ParsePowerShell("if ($x {\r\n"), "ok");
}

// Each release's form of the certificate script, the older New-SelfSignedCertificate's included.
TEST(CertificateScript, EveryReleasesFormParsesAsPowerShell) {
  for (const OsVersion& windows : {OsVersion{6, 2, 9200}, OsVersion{6, 3, 9600}, OsVersion{10, 0, 14393}})
    EXPECT_EQ(ParsePowerShell(CertificateScript(windows)), "ok") << windows.major << "." << windows.minor;
}

// ---------------------------------------------------------------------------
// The commands, on a machine with one server instance.

class ExtensionsTest : public AppTest {
 protected:
  const std::string folder = "C:\\NAV\\BC\\Service\\";
  struct Run {
    std::string commandLine, script;
    std::vector<std::string> workFiles;
  };
  std::vector<Run> runs;

  void SetUp() override {
    m.onProcess = [this](const ProcessCall& call) {
      Run run{call.commandLine, m.PsScriptText(kTemp + "\\ferrule.ps1"), {}};
      for (const DirEntry& e : m.ListFolder(kTemp, "*.*"))
        if (e.isFolder)
          for (const DirEntry& f : m.ListFolder(kTemp + "\\" + e.name, "*.*"))
            run.workFiles.push_back(e.name + "\\" + f.name + "=" + m.FileText(kTemp + "\\" + e.name + "\\" + f.name));
      runs.push_back(run);
      return ProcessBehaviour{true, "out one\r\n"};
    };
  }
  void AddInstance(const std::string& serverVersion, int state = kServiceRunning) {
    m.SetRegString(kServiceKey + "BC", "ImagePath", "\"" + folder + "Microsoft.Dynamics.Nav.Server.exe\" $BC");
    m.AddFile(folder + "Microsoft.dynamics.nav.management.dll");
    if (!serverVersion.empty())
      m.AddFile(folder + "Microsoft.Dynamics.Nav.Server.exe", "MZ", MakeVersionBlock({{"FileVersion", serverVersion}}));
    m.AddService("MicrosoftDynamicsNAVServer$BC", state);
  }
  // The command on a request for the installation ID BC with what the
  // program knows; its result logged as the window logs it.
  void Command(CheckResult (*command)(Host&, const Request&)) {
    Request request;
    request.installationId = "BC";
    request.media = app.media;
    request.settings = app.settings;
    request.nativeProgramFiles = app.env.nativeProgramFiles;
    LogResult(app, command(app, request));
  }
  void SetMedia(int major) {
    app.media.majorVersion = major;
    app.media.index = "D:\\setup.exe|D:\\SQLDemoDatabase\\Database\\Cronus.flf|D:\\x\\cronus.bclicense|"
                      "D:\\y\\cronus.flf|";
  }
};

TEST_F(ExtensionsTest, LicenceProposalFilterAndRestartFollowTheVersions) {
  struct Case {
    int mediaMajor;
    std::string serverVersion;  // "" = no server program
    std::string proposed, filterStart;
    bool restart;
  };
  const Case cases[] = {
      {21, "11.0.19394.0", "D:\\SQLDemoDatabase\\Database\\Cronus.flf", "NAV License Files", true},
      {22, "14.0.29530.0", "D:\\x\\cronus.bclicense", "BC License Files", false},
      {23, "23.1.11877.0", "D:\\x\\cronus.bclicense", "BC License Files", false},
      {14, "13.9.1.0", "D:\\SQLDemoDatabase\\Database\\Cronus.flf", "NAV License Files", true},
      {11, "", "D:\\SQLDemoDatabase\\Database\\Cronus.flf", "NAV License Files", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mediaMajor) + " / " + c.serverVersion);
    FakeMachine& fm = m;
    fm.fileDialogs.clear();
    runs.clear();
    fm.services.clear();
    fm.DeleteFile(folder + "Microsoft.Dynamics.Nav.Server.exe");
    AddInstance(c.serverVersion);
    SetMedia(c.mediaMajor);
    fm.fileAnswers.push_back({"C:\\Lic\\O'Brien $x.flf"});
    Command(InstallLicense);
    ASSERT_EQ(fm.fileDialogs.size(), 1u);
    EXPECT_EQ(fm.fileDialogs[0].title, "Select Licensefile");
    EXPECT_EQ(fm.fileDialogs[0].initialFile, c.proposed);
    EXPECT_TRUE(StartsWith(fm.fileDialogs[0].filter, c.filterStart));
    EXPECT_FALSE(fm.fileDialogs[0].multiple);
    ASSERT_EQ(runs.size(), 2u) << "the import, then the check";
    EXPECT_TRUE(EndsWith(runs[1].script, LicenceInformationScript("BC") + "\r\n"));
    std::string expected =
        "get-childitem 'C:\\NAV\\BC\\Service\\Microsoft.Dynamics.Nav.Apps.Management.dll' -recurse | Import-module "
        "\r\nget-childitem 'C:\\NAV\\BC\\Service\\Microsoft.dynamics.nav.management.dll' -recurse | Import-Module "
        "\r\nImport-NavServerLicense 'MicrosoftDynamicsNAVServer$BC' -Licensefile \"C:\\Lic\\O'Brien `$x.flf\" "
        "-database NavDatabase\r\n";
    if (c.restart) expected += "Restart-Service 'MicrosoftDynamicsNAVServer$BC'";
    EXPECT_EQ(runs[0].script, expected + "\r\n");
    EXPECT_TRUE(m.Logged("out one"));
  }
  EXPECT_EQ(LicenceFilter(21),
            "NAV License Files (*.FLF)|*.FLF|BC License Files (*.BCLicense)|*.BCLicense|All files (*.*)|*.*");
  EXPECT_EQ(LicenceFilter(22),
            "BC License Files (*.BCLicense)|*.BCLicense|NAV License Files (*.FLF)|*.FLF|All files (*.*)|*.*");
}

TEST_F(ExtensionsTest, NoLicenceImportWithoutARunningServiceOrAChosenFile) {
  AddInstance("14.0.1.0", kServiceStopped);
  Command(InstallLicense);
  ASSERT_EQ(m.messages.size(), 1u);
  EXPECT_EQ(m.messages[0].caption, "Service not running");
  EXPECT_EQ(m.messages[0].text, "Service MicrosoftDynamicsNAVServer$BC is not running. Unable to import the license");
  EXPECT_TRUE(m.fileDialogs.empty());

  m.services.clear();
  m.AddService("MicrosoftDynamicsNAVServer$BC", kServiceRunning);
  Command(InstallLicense);  // no media, dialog cancelled
  ASSERT_EQ(m.fileDialogs.size(), 1u);
  EXPECT_EQ(m.fileDialogs[0].initialFile, "");
  EXPECT_TRUE(m.Logged("cronus.flf not found"));
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(m.calls.empty());
}

TEST_F(ExtensionsTest, ThreePackagesAreCopiedTheScriptRunsOnceAndTheWorkFolderGoes) {
  AddInstance("23.1.0.0");
  for (const char* name : {"A.app", "B.app", "C.app"}) m.AddFile(std::string("C:\\Apps\\") + name, name);
  m.fileAnswers.push_back({"C:\\Apps\\A.app", "C:\\Apps\\B.app", "C:\\Apps\\C.app"});
  // The check's script reads the packages and asks the instance for its apps: all three installed.
  const auto recording = m.onProcess;
  m.onProcess = [&](const ProcessCall& call) {
    ProcessBehaviour behaviour = recording(call);
    const EnvironmentAdditions instance = {{kServerInstanceVariable, "BC"}};
    if (ContainsNoCase(runs.back().script, "Get-NAVAppInfo -ServerInstance") && call.extra == instance)
      behaviour.output = "package|a1|A|1.0.0.0\r\npackage|b2|B|2.0.0.0\r\npackage|c3|C|3.0.0.0\r\n"
                         "app|a1|A|1.0.0.0|True\r\napp|b2|B|2.0.0.0|True\r\napp|c3|C|3.0.0.0|True\r\n"
                         "app|base|Base|2.0.0.0|True\r\n";
    return behaviour;
  };
  Command(InstallExtensions);

  ASSERT_EQ(m.fileDialogs.size(), 1u);
  EXPECT_EQ(m.fileDialogs[0].title, "Please select file(s)");
  EXPECT_EQ(m.fileDialogs[0].filter, "Appfiles (*.app)|*.app|All files (*.*)|*.*");
  EXPECT_TRUE(m.fileDialogs[0].multiple);
  ASSERT_EQ(runs.size(), 2u) << "the install script, then the check";
  EXPECT_TRUE(EndsWith(runs[1].script,
                       AppCheckScript({"C:\\Apps\\A.app", "C:\\Apps\\B.app", "C:\\Apps\\C.app"}) + "\r\n"));
  ASSERT_EQ(runs[0].workFiles.size(), 4u);
  const std::string guid = Split(runs[0].workFiles[0], "\\")[0];
  EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << guid;
  const std::string work = kTemp + "\\" + guid;
  EXPECT_EQ(runs[0].workFiles, (std::vector<std::string>{guid + "\\A.app=A.app", guid + "\\B.app=B.app",
                                                         guid + "\\C.app=C.app",
                                                         guid + "\\NavPowerShellScript.ps1=" +
                                                             std::string(AppInstallScript())}));
  EXPECT_EQ(runs[0].commandLine, "\"C:\\windows\\system32\\cmd.exe\" /c \"\"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe\" -ExecutionPolicy "
                                 "RemoteSigned -noprofile -file \"" + work + "\\NavPowerShellScript.ps1\" -serverinstance "
                                 "\"BC\" -filepath \"" + work + "\" -SyncAllPublishers true\"");
  const std::string rule(77, '&');
  const std::vector<std::string> log = m.LogMessages();
  // The check's lines and the result follow.
  const auto first = std::find(log.begin(), log.end(), "C:\\Apps\\A.app");
  ASSERT_GE(log.end() - first, 9);
  EXPECT_EQ(std::vector<std::string>(first, first + 9),
            (std::vector<std::string>{"C:\\Apps\\A.app", "C:\\Apps\\B.app", "C:\\Apps\\C.app", rule,
                                      work + "\\NavPowerShellScript.ps1",
                                      "-serverinstance \"BC\" -filepath \"" + work + "\" -SyncAllPublishers true",
                                      "Executing:" + work + "\\NavPowerShellScript.ps1", "out one", rule}));
  EXPECT_EQ(log.back(), "Done: installed on server instance BC: A 1.0.0.0, B 2.0.0.0, C 3.0.0.0");
  EXPECT_FALSE(m.FolderExists(work));
  EXPECT_TRUE(m.HasFile("C:\\Apps\\A.app"));
}

TEST_F(ExtensionsTest, AFileThatCannotBeCopiedStopsTheRunAndTheWorkFolderStillGoes) {
  AddInstance("23.1.0.0");
  m.AddFile("C:\\Apps\\A.app");
  m.AddFile("C:\\Apps\\C.app");
  m.fileAnswers.push_back({"C:\\Apps\\A.app", "C:\\Apps\\Gone.app", "C:\\Apps\\C.app"});
  PublishAndInstallApps(app, "BC", std::nullopt);
  EXPECT_TRUE(runs.empty());
  const std::vector<std::string> log = m.LogMessages();
  ASSERT_EQ(log.size(), 5u);
  const std::string work = ReplaceAll(log[2], "Unable to copy C:\\Apps\\Gone.app to ", "");
  EXPECT_TRUE(StartsWith(work, kTemp + "\\") && EndsWith(work, "\\Gone.app")) << log[2];
  EXPECT_EQ(log, (std::vector<std::string>{"C:\\Apps\\A.app", "C:\\Apps\\Gone.app", log[2], "C:\\Apps\\C.app",
                                           "could not copy all files, extensions not installed"}));
  EXPECT_FALSE(m.FolderExists(FolderOf(work).substr(0, FolderOf(work).size() - 1)));
  EXPECT_TRUE(m.ListFolder(kTemp, "*.*").empty());
}

TEST_F(ExtensionsTest, NoPackageChosenStillRunsTheScript) {
  PublishAndInstallApps(app, "BC", std::nullopt);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].workFiles.size(), 1u);
  EXPECT_TRUE(EndsWith(runs[0].workFiles[0], "\\NavPowerShellScript.ps1=" + std::string(AppInstallScript())));
  EXPECT_TRUE(m.ListFolder(kTemp, "*.*").empty());
}

TEST_F(ExtensionsTest, WorkFolderProblemsAreReported) {
  // Cannot be created: nothing else happens.
  m.SetEnv("temp", "Q:\\nodrive");
  PublishAndInstallApps(app, "BC", std::nullopt);
  EXPECT_TRUE(m.fileDialogs.empty());
  EXPECT_TRUE(runs.empty());
  const std::vector<std::string> log = m.LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(StartsWith(log[1], "Could not create path Q:\\nodrive\\") && EndsWith(log[1], ". Quit operation"));

  // A file another process holds keeps the folder, which is reported.
  m.SetEnv("temp", kTemp);
  m.onProcess = [this](const ProcessCall& call) {
    const std::string work = Split(Split(call.commandLine, "-filepath \"")[1], "\"")[0];
    m.AddFile(work + "\\lock.txt");
    m.lockedFiles.insert(ToLower(work + "\\lock.txt"));
    return ProcessBehaviour{};
  };
  PublishAndInstallApps(app, "BC", std::nullopt);
  const std::string last = m.LogMessages().back();
  EXPECT_TRUE(StartsWith(last, "Deletion of directory " + kTemp + "\\") && EndsWith(last, " failed")) << last;
}

TEST_F(ExtensionsTest, RunPowerShellFileOfAMissingScriptRunsNothing) {
  RunPowerShellFile(app, "C:\\none.ps1", "-x", false);
  const std::string rule(77, '&');
  EXPECT_EQ(m.LogMessages(),
            (std::vector<std::string>{rule, "C:\\none.ps1", "-x", "C:\\none.ps1 does not exist, terminating", rule}));
  EXPECT_TRUE(m.calls.empty());
}

// ---------------------------------------------------------------------------
// Visual Studio Code.

// What PowerShell makes of the script's signature check for a downloaded
// file with that status and signer: true when the installer is started.
bool InstallerStarts(const std::string& script, const std::string& status, const std::string& subject) {
  static const std::regex check(
      R"rx(;\$signature = Get-AuthenticodeSignature \$installerPath;if \(\$signature\.Status -ne '([A-Za-z]+)' -or )rx"
      R"rx(\$signature\.SignerCertificate\.Subject -notlike '([^'*]*)\*'\) \{[^}]*Remove-Item \$installerPath -Force; return\})rx");
  std::smatch m;
  if (!std::regex_search(script, m, check)) return true;  // no check: it starts
  const bool refused = status != m[1].str() || !StartsWith(subject, m[2].str());
  // The check stands between the download and the start.
  const std::size_t at = static_cast<std::size_t>(m.position(0));
  EXPECT_LT(script.find(";Invoke-Webrequest $downloadUrl -UseBasicParsing -OutFile $installerPath"), at);
  EXPECT_GT(script.find(";Start-Process $installerPath -ArgumentList $installerArguments -Wait"), at);
  return !refused;
}

TEST_F(ExtensionsTest, VsCodeInstallerStartsOnlyWithMicrosoftsValidSignature) {
  const std::string script = VsCodeInstallScript("https://example.test/fwlink/?Linkid=852157");
  EXPECT_TRUE(StartsWith(script, "$downloadUrl = \"https://example.test/fwlink/?Linkid=852157\";$installerFile = "
                                 "\"vscode-install.exe\";$installerPath = (Join-Path $env:TEMP $installerFile);"
                                 "$installerArguments = \"/verysilent /mergetasks=!runcode,addcontextmenufiles,"
                                 "addcontextmenufolders,associatewithfiles,addtopath\";"));
  EXPECT_NE(script.find(";Write-Verbose \"Downloading $installerFile...\";Invoke-Webrequest $downloadUrl "
                        "-UseBasicParsing -OutFile $installerPath;"),
            std::string::npos);
  EXPECT_TRUE(EndsWith(script, ";Write-Verbose \"Installing $installerPath...\";Start-Process $installerPath "
                               "-ArgumentList $installerArguments -Wait;Write-Verbose \"Cleanup the downloaded "
                               "file.\";Remove-Item $installerPath -Force"));
  const std::string microsoft = "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US";
  EXPECT_TRUE(InstallerStarts(script, "Valid", microsoft));
  EXPECT_FALSE(InstallerStarts(script, "NotSigned", ""));
  EXPECT_FALSE(InstallerStarts(script, "HashMismatch", microsoft));
  EXPECT_FALSE(InstallerStarts(script, "Valid", "CN=Contoso Ltd, O=Contoso Ltd, C=US"));
  EXPECT_FALSE(InstallerStarts(script, "Valid", "CN=Microsoft Corporation Fake, O=Other, C=US"));
  EXPECT_TRUE(StartsWith(VsCodeInstallScript("https://x.test/a?b=$(calc)`\""),
                         "$downloadUrl = \"https://x.test/a?b=`$(calc)```\"\";"));
}

// The download asks for TLS 1.2 on top of what the session offers (Windows
// PowerShell 5.1 offers SSL 3.0 and TLS 1.0 alone, and the download site
// refuses them) and switches the progress display off, both before
// Invoke-WebRequest and in the script's own scope, as statements of their own.
TEST(VsCodeDownload, SwitchesTls12OnAndProgressOffBeforeTheDownload) {
  const std::string script = VsCodeInstallScript("https://example.test/fwlink/?Linkid=852157");
  const std::string tls12 =
      ";[Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol -bor "
      "[Net.SecurityProtocolType]::Tls12;";
  const std::string progress = ";$ProgressPreference = 'SilentlyContinue';";
  const std::size_t download = script.find(";Invoke-Webrequest ");
  ASSERT_NE(download, std::string::npos);
  EXPECT_LT(script.find(tls12), download);
  EXPECT_LT(script.find(progress), download);
  // Said once, never undone, never inside a block that may not run.
  for (const std::string& part : {tls12, progress}) {
    EXPECT_EQ(script.find(part, script.find(part) + 1), std::string::npos) << part;
    EXPECT_EQ(std::count(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(script.find(part)), '{'),
              std::count(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(script.find(part)), '}'))
        << part;
  }
  EXPECT_EQ(script.find("SecurityProtocol = [Net.SecurityProtocolType]"), std::string::npos)
      << "the protocols the session offers stay on";
  EXPECT_EQ(script.find("$ProgressPreference = 'Continue'"), std::string::npos);
}

// What the cmdlets print afterwards decides the result of the licence and
// extension commands.
TEST_F(ExtensionsTest, TheLicenceAndAppChecksReadWhatTheCmdletsReport) {
  AddInstance("14.0.29530.0");
  m.AddFile("C:\\Lic\\cronus.flf",
            "Microsoft Software License Information\r\nLicensed to: CRONUS\r\nSerial number: 4711\r\n\x01\x02");
  m.AddFile("C:\\Lic\\blank.flf", "\x01\x02binary only");
  const std::string error =
      "Export-NAVServerLicenseInformation : The server instance is not running.\r\nAt line:3 char:1\r\n"
      "    + CategoryInfo          : InvalidOperation: (:) [], NavCommandException\r\n"
      "    + FullyQualifiedErrorId : Microsoft.Dynamics.Nav.Management.Cmdlets.ExportNavServerLicenseInformation\r\n";
  const auto report = [](const char* serial) {
    return std::string("*****\r\nLicensed to             : CRONUS\r\nSerial Number           : ") + serial +
           "\r\nExpires                 : Does not expire\r\n*****\r\n";
  };
  const struct {
    const char* file;
    std::string output;
    const char* result;
  } licences[] = {
      {"C:\\Lic\\cronus.flf", report("4711"),
       "Done: the server instance BC reports the licence of C:\\Lic\\cronus.flf: serial number 4711, licensed to CRONUS"},
      {"C:\\Lic\\cronus.flf", report("1234"),
       "Failed: the server instance BC reports the licence with serial number 1234, not C:\\Lic\\cronus.flf with 4711"},
      {"C:\\Lic\\cronus.flf", "Microsoft Software License Information\r\nSerial number: 4711\r\n",
       "Done: the server instance BC reports the licence of C:\\Lic\\cronus.flf: serial number 4711"},
      {"C:\\Lic\\cronus.flf", "", "Failed: the server instance BC reports no licence"},
      {"C:\\Lic\\cronus.flf", error,
       "Failed: the server instance BC reports no licence: Export-NAVServerLicenseInformation : The server instance is "
       "not running."},
      {"C:\\Lic\\blank.flf", report("4711"),
       "Not checked: the licence file C:\\Lic\\blank.flf names no serial number to compare with 4711"},
  };
  const auto text = [](const CheckResult& r) {
    return std::string(r.outcome == Outcome::Done ? "Done: " : r.outcome == Outcome::Failed ? "Failed: " : "Not checked: ") +
           r.text;
  };
  for (const auto& c : licences) {
    SCOPED_TRACE(c.result);
    m.onProcess = [&](const ProcessCall&) { return ProcessBehaviour{true, c.output}; };
    EXPECT_EQ(text(CheckLicence(app, SqlTargetOf(app), "BC", "BC", c.file)), c.result);
  }
  // The packages chosen decide, not what else the instance holds.
  const std::vector<std::string> chosen = {"C:\\Apps\\Sales.app", "C:\\Apps\\Crm.app"};
  const std::string packages = "package|s1|Sales|1.0.0.0\r\npackage|c1|Crm|2.0.0.0\r\n";
  const struct {
    std::vector<std::string> chosen;
    std::string output;
    const char* result;
  } apps[] = {
      {chosen, packages + "app|base|Base|2.0.0.0|True\r\napp|s1|Sales|1.0.0.0|True\r\napp|c1|Crm|2.0.0.0|True\r\n",
       "Done: installed on server instance BC: Sales 1.0.0.0, Crm 2.0.0.0"},
      {chosen, packages + "app|base|Base|2.0.0.0|True\r\napp|s1|Sales|1.0.0.0|True\r\n",
       "Failed: not installed on server instance BC: Crm 2.0.0.0"},
      {chosen, packages + "app|s1|Sales|1.0.0.0|False\r\napp|c1|Crm|1.0.0.0|True\r\n",
       "Failed: not installed on server instance BC: Sales 1.0.0.0, Crm 2.0.0.0"},
      {chosen, "package|s1|Sales|1.0.0.0\r\napp|s1|Sales|1.0.0.0|True\r\n",
       "Failed: of 2 packages chosen, 1 could be read"},
      {{}, "", "Failed: no package was chosen, nothing was installed"},
  };
  for (const auto& c : apps) {
    SCOPED_TRACE(c.result);
    m.onProcess = [&](const ProcessCall&) { return ProcessBehaviour{true, c.output}; };
    EXPECT_EQ(text(CheckAppsInstalled(app, SqlTargetOf(app), "BC", "BC", c.chosen)), c.result);
  }
}

TEST_F(ExtensionsTest, VsCodeCommandRunsTheScriptThenTheExtensionInstall) {
  app.env.nativeProgramFiles = "C:\\Program Files";
  m.onProcess = [this](const ProcessCall& call) {
    runs.push_back({call.captured ? call.commandLine : call.file + " " + call.parameters, "", {}});
    // The installer puts Visual Studio Code on the machine.
    if (call.captured) m.AddFile("C:\\Program Files\\Microsoft VS Code\\bin\\code.cmd");
    return ProcessBehaviour{true, "installed\r\n"};
  };
  Command(InstallVsCode);
  ASSERT_EQ(runs.size(), 3u) << "the download script, the extension install, the check";
  EXPECT_EQ(runs[2].commandLine,
            "\"C:\\windows\\system32\\cmd.exe\" /c \"\"C:\\Program Files\\Microsoft VS Code\\bin\\code.cmd\" "
            "--list-extensions\"");
  EXPECT_EQ(m.LastResult().first, "Failed: Visual Studio Code does not list the extension " + app.settings.alExtensionId);
  EXPECT_TRUE(EndsWith(runs[0].commandLine, "-command \"& 'C:\\Users\\user1\\Temp\\ferrule.ps1'\"\""));
  const std::string line = "\"\"C:\\Program Files\\Microsoft VS Code\\bin\\code.cmd\" --install-extension "
                           "ms-dynamics-smb.al\"";
  EXPECT_EQ(runs[1].commandLine, "C:\\windows\\system32\\cmd.exe /c " + line);
  EXPECT_TRUE(m.Logged("running C:\\windows\\system32\\cmd.exe /c " + line));
  EXPECT_TRUE(m.Logged("installed\r\n"));  // the collected output once more
  EXPECT_EQ(m.statusHistory[0].back(), "Ready...");
  EXPECT_NE(std::find(m.statusHistory[0].begin(), m.statusHistory[0].end(), "Download and install ms-dynamics-smb.al"),
            m.statusHistory[0].end());

  // Without an installed code.cmd nothing is run from the search path; an
  // identifier that would bring its own command line is refused.
  runs.clear();
  m.onProcess = [this](const ProcessCall& call) {
    runs.push_back({call.captured ? call.commandLine : call.file + " " + call.parameters, "", {}});
    return ProcessBehaviour{};
  };
  m.DeleteFile("C:\\Program Files\\Microsoft VS Code\\bin\\code.cmd");
  app.settings.Apply("AlExtensionId = publisher.ext-1\r\n");
  Command(InstallVsCode);
  EXPECT_EQ(runs.size(), 1u) << "the download script only";
  EXPECT_TRUE(m.Logged("Visual Studio Code (bin\\code.cmd) is not found in its installation folders; the extension "
                       "publisher.ext-1 is not installed"));
  runs.clear();
  app.settings.Apply("alextensionid=a.b & del x\r\n");
  Command(InstallVsCode);
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_TRUE(m.Logged("The extension identifier a.b & del x is no marketplace identifier (publisher.name); the "
                       "extension is not installed"));
}

}  // namespace
}  // namespace ferrule::testing
