// The product's app cmdlets and Restart-Service, and the Visual Studio
// Code download, as the played PowerShell answers them.
//
// The instances' apps and restarts live in C:\ferrule-sim\navapps.txt
// (navfacts.h), one fact a line:
//
//   restart | <service name>
//   app | <instance> | <app id> | <name> | <publisher> | <version> | published|synced|installed
//
// An extension package (.app) of the simulated machine is a text file of
// "Key=Value" lines: Name, AppId, Publisher, Version and Dependencies (app
// ids joined by commas). Publish-NAVApp fails while a dependency is not
// published on the instance.
//
// Downloads come from C:\ferrule-sim\downloads.txt:
//
//   download | <url> | <signature status> | <signer subject>
//
// Invoke-WebRequest puts a copy of the stub itself at -OutFile (so that the
// installer, started, is played as "vscode-install") and notes the file's
// signature in C:\ferrule-sim\signatures.txt for Get-AuthenticodeSignature.
// It connects with the protocols of [Net.ServicePointManager]::SecurityProtocol
// (psrelease.h: SSL 3.0 and TLS 1.0 in Windows PowerShell unless the machine's
// .NET settings say otherwise), which the script may change before; an https
// address wants TLS 1.2, as the download sites do, and fails without it.
// $ProgressPreference only decides whether the console host draws a progress
// bar, which slows a real download and shows in no output the program reads:
// the played download takes no time either way.

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "journal.h"
#include "machine.h"
#include "navfacts.h"
#include "pscmdlets.h"
#include "psrelease.h"
#include "text.h"

namespace sim {

namespace {

std::string SimFile(const char* name) { return SimFolder() + "\\" + name; }

std::vector<std::vector<std::string>> LoadFacts(const char* name) {
  std::vector<std::vector<std::string>> facts;
  auto bytes = ReadBytes(SimFile(name));
  if (!bytes) return facts;
  for (const std::string& raw : Split(DecodeFileText(*bytes), "\n")) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // Split before trimming: a last field left empty ("... | NotSigned | ")
    // is a field all the same.
    std::vector<std::string> fields = Split(raw.substr(0, raw.find_last_not_of("\r\n") + 1), " | ");
    for (std::string& f : fields) f = Trim(f);
    facts.push_back(fields);
  }
  return facts;
}

void SaveFacts(const char* name, const std::vector<std::vector<std::string>>& facts) {
  std::string text;
  for (const auto& fact : facts) {
    std::string line;
    for (const std::string& f : fact) line += (line.empty() ? "" : " | ") + f;
    text += line + "\n";
  }
  CreateFolders(SimFolder());
  if (!WriteFileAtomically(SimFile(name), text)) WriteStderr("toolstub: cannot write " + SimFile(name) + "\r\n");
}

// -------------------------------------------------------- app-install script

struct Package {
  std::string file, name, appId, publisher, version;
  std::vector<std::string> dependencies;
};

std::optional<Package> ReadPackage(const std::string& path) {
  auto bytes = ReadBytes(path);
  if (!bytes) return std::nullopt;
  Package p;
  p.file = path;
  for (const std::string& raw : Split(DecodeFileText(*bytes), "\n")) {
    const size_t eq = raw.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Lower(Trim(raw.substr(0, eq))), value = Trim(raw.substr(eq + 1));
    if (key == "name") p.name = value;
    if (key == "appid") p.appId = value;
    if (key == "publisher") p.publisher = value;
    if (key == "version") p.version = value;
    if (key == "dependencies")
      for (const std::string& d : Split(value, ","))
        if (!Trim(d).empty()) p.dependencies.push_back(Trim(d));
  }
  if (p.appId.empty()) return std::nullopt;
  return p;
}

std::string ImagePathOf(const std::string& service) {
  const std::wstring key = Wide("SYSTEM\\CurrentControlSet\\Services\\" + service);
  wchar_t value[2048];
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"ImagePath", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                   nullptr, value, &size) != ERROR_SUCCESS)
    return "";
  return Utf8(value);
}

std::map<std::string, std::string> ScriptParameters(const ToolCall& call) {
  std::map<std::string, std::string> params;
  size_t i = 0;
  while (i < call.argv.size() && Lower(call.argv[i]) != "-file") ++i;
  for (i += 2; i + 1 < call.argv.size(); i += 2) params[Lower(call.argv[i].substr(1))] = call.argv[i + 1];
  return params;
}

bool AnswerAppInstall(PsRun& run) {
  if (run.Text().find("param($serverinstance,$filepath,$SyncAllPublishers=$False)") == std::string::npos) return false;
  auto params = ScriptParameters(run.Call());
  const std::string instance = params["serverinstance"];
  std::string location = ImagePathOf("MicrosoftDynamicsNAVServer$" + instance);
  if (Trim(location).empty()) {
    run.Line("Could not locate serverinstance or no serverinstance provided. Exit script");
    return true;
  }
  if (location.find('"') != std::string::npos) location = Split(location, "\"")[1];
  location = location.substr(0, location.find_last_of('\\'));
  for (const char* module : {"Microsoft.dynamics.nav.management.dll", "Microsoft.dynamics.nav.apps.management.dll"}) {
    const std::string path = location + "\\" + module;
    if (FileExists(path))
      run.Line("VERBOSE: Loading module from path '" + path + "'.");
    else
      run.Error("import-module", "The specified module '" + path + "' was not loaded because no valid module file "
                "was found in any module directory.", std::string("import-module \"$ServiceLocation\\") + module + "\" -verbose",
                "ResourceUnavailable: (" + path + ":String) [Import-Module], FileNotFoundException",
                "Modules_ModuleNotFound,Microsoft.PowerShell.Commands.ImportModuleCommand");
  }
  std::string folder = params.count("filepath") ? params["filepath"] : "";

  auto facts = LoadNavFacts();
  auto published = [&](const std::string& appId) -> std::vector<std::string>* {
    for (auto& f : facts)
      if (f.size() == 7 && f[0] == "app" && SameText(f[1], instance) && SameText(f[2], appId)) return &f;
    return nullptr;
  };
  // Get-ChildItem lists by name.
  std::vector<std::string> files;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(Wide(folder + "\\*.app").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(Utf8(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) { return LessText(a, b); });

  int killScript = 0, errors = 0;
  do {
    run.Line("install");
    const int numberOfErrors = errors;
    errors = 0;
    run.Line("--------------------------Publish-NavApp----------------------------------------");
    for (const std::string& name : files) {
      auto package = ReadPackage(folder + "\\" + name);
      if (!package) {
        ++errors;
        run.Error("Get-NAVAppInfo", "The file '" + folder + "\\" + name + "' is not a valid extension package.",
                  "$AppInfo=Get-navappinfo -path $app.FullName", "InvalidData: (:) [Get-NAVAppInfo], InvalidDataException",
                  "MicrosoftDynamicsNavServer,Microsoft.Dynamics.Nav.Apps.Management.Cmdlets.GetNavAppInfo");
        continue;
      }
      run.Line("--> install " + package->name);
      if (auto* installed = published(package->appId)) {
        run.Line("A version of " + package->name + " with version " + (*installed)[5] + " was already published");
        continue;
      }
      std::string missing;
      for (const std::string& d : package->dependencies)
        if (!published(d)) missing = d;
      if (!missing.empty()) {
        ++errors;
        if (killScript != 0)
          run.Error("publish-navapp", "The extension '" + package->name + "' cannot be published because its "
                    "dependency with the ID '" + missing + "' is not published.",
                    "publish-navapp -ServerInstance $ServerInstance -Path $app.fullname -SkipVerification",
                    "InvalidOperation: (:) [Publish-NAVApp], InvalidOperationException",
                    "MicrosoftDynamicsNavServer$" + instance + ",Microsoft.Dynamics.Nav.Apps.Management.Cmdlets.PublishNavApp");
        continue;
      }
      facts.push_back({"app", instance, package->appId, package->name, package->publisher, package->version, "published"});
    }
    if (errors == numberOfErrors && numberOfErrors > 0) {
      if (killScript == 1) {
        run.Line("Number of errors has not been reduced. Killing script");
        SaveNavFacts(facts);
        return true;
      }
      ++killScript;
    }
    if (errors == 0) run.Line("Publish-navapp ready. Continue to install apps");
  } while (errors > 0 && killScript < 2);

  if (killScript == 0) {
    // "true" -eq $False compares as text: only a missing switch (or "False") filters.
    const bool all = params.count("syncallpublishers") && !SameText(params["syncallpublishers"], "False");
    std::vector<std::vector<std::string>*> apps;
    for (auto& f : facts)
      if (f.size() == 7 && f[0] == "app" && SameText(f[1], instance) && (all || f[4] == "Quillmark")) apps.push_back(&f);
    run.Line("--------------------------Sync-navapp----------------------------------------");
    for (auto* app : apps) {
      run.Line((*app)[3]);
      if ((*app)[6] == "published") (*app)[6] = "synced";
    }
    run.Line("-------------------------Install-navapp---------------------------------------");
    for (auto* app : apps) {
      run.Line((*app)[3]);
      (*app)[6] = "installed";
    }
  }
  SaveNavFacts(facts);
  return true;
}

// -------------------------------------------------------- Visual Studio Code

// The statements of a one-line script: split at ";" outside quotes and braces.
std::vector<std::string> Statements(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  char quote = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    } else if ((c == ';' || c == '\n') && depth == 0) {
      if (!Trim(current).empty()) out.push_back(Trim(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (!Trim(current).empty()) out.push_back(Trim(current));
  return out;
}

bool WildcardLike(const std::string& text, const std::string& pattern) {
  // Only a trailing "*" is used by the scripts the program sends.
  if (!pattern.empty() && pattern.back() == '*')
    return text.size() >= pattern.size() - 1 && SameText(text.substr(0, pattern.size() - 1), pattern.substr(0, pattern.size() - 1));
  return SameText(text, pattern);
}

struct Signature {
  std::string status, subject;
};

class VsCodeScript {
 public:
  explicit VsCodeScript(PsRun& run) : run_(run) {}

  void Run(const std::string& text) {
    for (const std::string& s : Statements(text)) {
      if (stopped_) return;
      Statement(s);
    }
  }

 private:
  std::string Expand(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '`' && i + 1 < text.size()) {
        out += text[++i];
      } else if (text[i] == '$') {
        size_t end = i + 1;
        while (end < text.size() && (isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == ':')) ++end;
        const std::string name = text.substr(i + 1, end - i - 1);
        out += StartsWithEnv(name) ? Env(name.substr(4).c_str()).value_or("") : vars_[Lower(name)];
        i = end - 1;
      } else {
        out += text[i];
      }
    }
    return out;
  }
  static bool StartsWithEnv(const std::string& name) { return name.size() > 4 && Lower(name.substr(0, 4)) == "env:"; }

  void Statement(const std::string& s) {
    std::smatch m;
    auto is = [&](const char* pattern) { return std::regex_match(s, m, std::regex(pattern, std::regex::icase)); };
    if (is(R"rx(\$(\w+) = "((?:[^"`]|`.)*)")rx")) {
      vars_[Lower(m[1].str())] = Expand(m[2].str());
    } else if (is(R"rx(\$(\w+) = \(Join-Path \$env:TEMP \$(\w+)\))rx")) {
      vars_[Lower(m[1].str())] = Env("TEMP").value_or("") + "\\" + vars_[Lower(m[2].str())];
    } else if (is(R"rx(\$(\w+) = '((?:[^']|'')*)')rx")) {
      vars_[Lower(m[1].str())] = FromSingleQuoted(m[2].str());
    } else if (is(R"rx(\[(?:System\.)?Net\.ServicePointManager\]::SecurityProtocol = (.+))rx")) {
      SetSecurityProtocol(m[1].str(), s);
    } else if (is(R"rx(Write-Verbose .*)rx")) {
    } else if (is(R"rx(Write-Output "((?:[^"`]|`.)*)")rx")) {
      run_.Line(Expand(m[1].str()));
    } else if (is(R"rx(Invoke-Webrequest \$(\w+) -UseBasicParsing -OutFile \$(\w+))rx")) {
      Download(vars_[Lower(m[1].str())], vars_[Lower(m[2].str())], s);
    } else if (is(R"rx(\$(\w+) = Get-AuthenticodeSignature \$(\w+))rx")) {
      signatures_[Lower(m[1].str())] = SignatureOf(vars_[Lower(m[2].str())], s);
    } else if (is(R"rx(if \(\$(\w+)\.Status -ne '(\w+)' -or \$(\w+)\.SignerCertificate\.Subject -notlike '([^']*)'\) \{(.*)\})rx")) {
      const Signature sig = signatures_[Lower(m[1].str())];
      if (!SameText(sig.status, m[2].str()) || !WildcardLike(sig.subject, m[4].str())) Run(m[5].str());
    } else if (is(R"rx(Remove-Item \$(\w+) -Force)rx")) {
      const std::string path = vars_[Lower(m[1].str())];
      if (!FileExists(path) || !DeleteFileW(Wide(path).c_str()))
        run_.Error("Remove-Item", "Cannot find path '" + path + "' because it does not exist.", s,
                   "ObjectNotFound: (" + path + ":String) [Remove-Item], ItemNotFoundException",
                   "PathNotFound,Microsoft.PowerShell.Commands.RemoveItemCommand");
    } else if (is(R"rx(return)rx")) {
      stopped_ = true;
    } else if (is(R"rx(Start-Process \$(\w+) -ArgumentList \$(\w+) -Wait)rx")) {
      Start(vars_[Lower(m[1].str())], vars_[Lower(m[2].str())], s);
    } else {
      NoteNoRule(s);
    }
  }

  // [Net.ServicePointManager]::SecurityProtocol = TERM -bor TERM ...: the
  // property itself, members of [Net.SecurityProtocolType], numbers.
  void SetSecurityProtocol(const std::string& expression, const std::string& statement) {
    static const std::pair<const char*, unsigned> kMembers[] = {
        {"SystemDefault", kSystemDefault}, {"Ssl3", kSsl3},   {"Tls", kTls},
        {"Tls11", kTls11},                 {"Tls12", kTls12}, {"Tls13", kTls13},
    };
    static const std::regex bor(R"(\s+-bor\s+)", std::regex::icase);
    static const std::regex property(R"(\[(?:System\.)?Net\.ServicePointManager\]::SecurityProtocol)", std::regex::icase);
    static const std::regex member(R"(\[(?:System\.)?Net\.SecurityProtocolType\]::(\w+))", std::regex::icase);
    unsigned value = 0;
    for (const std::string& raw : Split(std::regex_replace(expression, bor, "|"), "|")) {
      const std::string term = Trim(raw);
      std::smatch m;
      bool known = false;
      if (std::regex_match(term, property)) {
        value |= protocols_, known = true;
      } else if (std::regex_match(term, m, member)) {
        for (const auto& [name, flag] : kMembers)
          if (SameText(name, m[1].str())) value |= flag, known = true;
      } else if (!term.empty() && term.size() < 6 && term.find_first_not_of("0123456789") == std::string::npos) {
        value |= static_cast<unsigned>(std::stoul(term)), known = true;
      }
      if (!known) {
        NoteNoRule(statement);
        return;
      }
    }
    protocols_ = value;
  }

  void Download(const std::string& url, const std::string& target, const std::string& statement) {
    if (Lower(url).rfind("https://", 0) == 0 && !OffersTls12(protocols_, release_)) {
      run_.Error("Invoke-Webrequest", "The request was aborted: Could not create SSL/TLS secure channel.", statement,
                 "InvalidOperation: (System.Net.HttpWebRequest:HttpWebRequest) [Invoke-WebRequest], WebException",
                 "WebCmdletWebResponseException,Microsoft.PowerShell.Commands.InvokeWebRequestCommand");
      return;
    }
    for (const auto& fact : LoadFacts("downloads.txt")) {
      if (fact.size() != 4 || fact[0] != "download" || fact[1] != url) continue;
      wchar_t self[MAX_PATH * 4];
      GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
      if (!CopyFileW(self, Wide(target).c_str(), FALSE)) break;
      auto signatures = LoadFacts("signatures.txt");
      signatures.push_back({"signature", target, fact[2], fact[3].empty() ? "-" : fact[3]});
      SaveFacts("signatures.txt", signatures);
      return;
    }
    run_.Error("Invoke-Webrequest", "The remote name could not be resolved: '" + url + "'", statement,
               "InvalidOperation: (System.Net.HttpWebRequest:HttpWebRequest) [Invoke-WebRequest], WebException",
               "WebCmdletWebResponseException,Microsoft.PowerShell.Commands.InvokeWebRequestCommand");
  }

  Signature SignatureOf(const std::string& path, const std::string& statement) {
    if (!FileExists(path)) {
      run_.Error("Get-AuthenticodeSignature", "Cannot find path '" + path + "' because it does not exist.", statement,
                 "ObjectNotFound: (" + path + ":String) [Get-AuthenticodeSignature], ItemNotFoundException",
                 "PathNotFound,Microsoft.PowerShell.Commands.GetAuthenticodeSignatureCommand");
      return {};
    }
    Signature sig{"NotSigned", ""};
    for (const auto& fact : LoadFacts("signatures.txt"))
      if (fact.size() == 4 && fact[0] == "signature" && SameText(fact[1], path))
        sig = {fact[2], fact[3] == "-" ? "" : fact[3]};
    return sig;
  }

  void Start(const std::string& file, const std::string& arguments, const std::string& statement) {
    std::wstring line = L"\"" + Wide(file) + L"\" " + Wide(arguments);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(Wide(file).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      run_.Error("Start-Process", "This command cannot be run due to the error: The system cannot find the file "
                 "specified.", statement, "InvalidOperation: (:) [Start-Process], InvalidOperationException",
                 "InvalidOperationException,Microsoft.PowerShell.Commands.StartProcessCommand");
      return;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }

  PsRun& run_;
  std::map<std::string, std::string> vars_;
  std::map<std::string, Signature> signatures_;
  bool stopped_ = false;
  const WindowsRelease release_ = MachineRelease();
  unsigned protocols_ = DefaultSecurityProtocol();
};

bool AnswerVsCode(PsRun& run) {
  if (run.Text().find("$installerFile = \"vscode-install.exe\"") == std::string::npos) return false;
  VsCodeScript(run).Run(run.Text());
  return true;
}

}  // namespace

// The instance a cmdlet's -ServerInstance names, with or without the
// service's "MicrosoftDynamicsNAVServer$" in front, is the same instance.
bool SameInstance(const std::string& a, const std::string& b) {
  return SameText(FindNavInstance(a).name, FindNavInstance(b).name);
}

void PackageInfo(PsRun& run, const PsCall& call, const std::string& statement) {
  const std::string path = call.Value("path");
  if (call.values.size() != 1) {
    NoteNoRule(statement);
    return;
  }
  if (!FileExists(path)) {
    run.Error("Get-NAVAppInfo", "Cannot find path '" + path + "' because it does not exist.", statement,
              "ObjectNotFound: (" + path + ":String) [Get-NAVAppInfo], ItemNotFoundException",
              "PathNotFound,Microsoft.Dynamics.Nav.Apps.Management.Cmdlets.GetNavAppInfo");
    return;
  }
  const auto package = ReadPackage(path);
  if (!package) {
    run.Error("Get-NAVAppInfo", "The file '" + path + "' is not a valid extension package.", statement,
              "InvalidData: (:) [Get-NAVAppInfo], InvalidDataException",
              "Microsoft.Dynamics.Nav.Apps.Management.Cmdlets.GetNavAppInfo");
    return;
  }
  run.Line("package|" + package->appId + "|" + package->name + "|" + package->version);
}

void ListApps(PsRun& run, const PsCall& call, const std::string& statement, bool withIds) {
  const std::string instance = call.Value("serverinstance");
  if (instance.empty()) {
    // An unset variable is $null, which the parameter does not take.
    run.Error("Get-NAVAppInfo",
              "Cannot validate argument on parameter 'ServerInstance'. The argument is null or empty. Provide an "
              "argument that is not null or empty, and then try the command again.",
              statement, "InvalidData: (:) [Get-NAVAppInfo], ParameterBindingValidationException",
              "ParameterArgumentValidationError,Microsoft.Dynamics.Nav.Apps.Management.Cmdlets.GetNavAppInfo");
    return;
  }
  if (!SameText(call.Value("tenant"), "default") || !call.Switch("tenantspecificproperties") || call.values.size() != 2) {
    NoteNoRule(statement);
    return;
  }
  if (!InstanceAnswers(run, FindNavInstance(instance), "Get-NAVAppInfo", statement)) return;
  for (const auto& fact : LoadNavFacts())
    if (fact.size() == 7 && fact[0] == "app" && SameInstance(fact[1], instance))
      run.Line((withIds ? "app|" + fact[2] + "|" : std::string()) + fact[3] + "|" + fact[5] + "|" +
               (fact[6] == "installed" ? "True" : "False"));
}

void RestartService(PsRun& run, const PsCall& call, const std::string& statement) {
  const std::string name = call.Value("name");
  std::string problem = ControlService(name, false);
  if (problem.empty()) problem = ControlService(name, true);
  if (problem == "not found") {
    run.Error("Restart-Service", "Cannot find any service with service name '" + name + "'.", statement,
              "ObjectNotFound: (" + name + ":String) [Restart-Service], ServiceCommandException",
              "NoServiceFoundForGivenName,Microsoft.PowerShell.Commands.RestartServiceCommand");
    return;
  }
  if (!problem.empty())
    run.Error("Restart-Service", "Failed to start service '" + name + " (" + name + ")'.", statement,
              "OpenError: (System.ServiceProcess.ServiceController:ServiceController) [Restart-Service], "
              "ServiceCommandException",
              "StartServiceFailed,Microsoft.PowerShell.Commands.RestartServiceCommand");
  auto facts = LoadNavFacts();
  facts.push_back({"restart", name});
  SaveNavFacts(facts);
}

bool AnswerAppScripts(PsRun& run) {
  return AnswerAppInstall(run) || AnswerVsCode(run);
}

// ------------------------------------------- the installer and code.cmd's program

std::string NoInput(const ToolCall&) { return ""; }

// Installs Visual Studio Code as its installer does for all users: the
// program (the stub, played as "code") and bin\code.cmd that runs it.
int RunVsCodeInstaller(const ToolCall& call) {
  const std::string folder = Env("ProgramFiles").value_or("C:\\Program Files") + "\\Microsoft VS Code";
  if (call.args.find("/verysilent") == std::string::npos) {
    WriteStderr("toolstub: vscode-install: only the silent installation is played\r\n");
    return 1;
  }
  wchar_t self[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  CreateFolders(folder + "\\bin");
  if (!CopyFileW(self, Wide(folder + "\\Code.exe").c_str(), FALSE)) return 1;
  WriteFileAtomically(folder + "\\bin\\code.cmd", "@\"%~dp0..\\Code.exe\" %*\r\n");
  return 0;
}

// code --install-extension ID: notes the extension in C:\ferrule-sim\vscode.txt;
// code --list-extensions: prints the installed ones, one identifier a line.
int RunCode(const ToolCall& call) {
  if (call.argv.size() == 1 && call.argv[0] == "--list-extensions") {
    std::string out;
    for (const auto& fact : LoadFacts("vscode.txt"))
      if (fact.size() == 2 && fact[0] == "extension") out += fact[1] + "\r\n";
    WriteStdout(out);
    return 0;
  }
  for (size_t i = 0; i + 1 < call.argv.size(); ++i) {
    if (call.argv[i] != "--install-extension") continue;
    auto facts = LoadFacts("vscode.txt");
    facts.push_back({"extension", call.argv[i + 1]});
    SaveFacts("vscode.txt", facts);
    WriteStdout("Installing extensions...\r\nExtension '" + call.argv[i + 1] + "' was successfully installed.\r\n");
    return 0;
  }
  WriteStderr("toolstub: code: only --install-extension and --list-extensions are played\r\n");
  return 1;
}

}  // namespace sim
