// The scripts that load a module first: the product's management module
// (Import-Module '<folder>navadmintool.ps1', or get-childitem
// '<folder>Microsoft...Management.dll' -recurse | Import-Module) or IIS's
// WebAdministration. The played PowerShell reads every statement of such a
// script in turn, as PowerShell runs it:
//
// - Import-Module and the get-childitem form load a module only when its
//   file is there (otherwise PowerShell's error record, and the module's
//   cmdlets stay unknown); navadmintool.ps1 loads the management module and,
//   when the folder has it, the apps management module;
// - a cmdlet of a module that is not loaded is a term PowerShell does not
//   recognise, and so is a command the played PowerShell does not know,
//   which it also notes in the call's journal record (norule);
// - a parameter a cmdlet does not have, or a value no parameter takes, is
//   PowerShell's parameter binding error, noted as well;
// - each cmdlet then answers from and into the machine's state
//   (pscmdlets.h).

#include <map>
#include <regex>
#include <set>

#include "journal.h"
#include "machine.h"
#include "pscmdlets.h"
#include "text.h"

namespace sim {

namespace {

enum class Module { kNone, kNav, kApps, kWeb };

class Script;

struct Cmdlet {
  std::vector<std::string> names;  // the name and its aliases
  Module module;
  std::vector<PsParameter> parameters;
  void (Script::*play)(const PsCall& call);
  const char* typeName;  // of the cmdlet, for the error ids
  bool program = false;  // a program: its words are its arguments, bound to no parameters
};

const std::string kNavCmdlets = "Microsoft.Dynamics.Nav.Management.Cmdlets.";

bool IsModuleFile(const std::string& path, const char* name) {
  const size_t slash = path.find_last_of('\\');
  return SameText(slash == std::string::npos ? path : path.substr(slash + 1), name);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string Collapsed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

class Script {
 public:
  explicit Script(PsRun& run) : run_(run) {}

  void Run(const std::vector<std::string>& statements) {
    for (const std::string& statement : statements) Statement(statement);
  }

  // --------------------------------------------------------- the cmdlets

  void ImportModule(const PsCall& call) {
    if (!Alone()) return;
    const std::string name = call.Value("name");
    if (name.find('\\') == std::string::npos) {
      if (SameText(name, "WebAdministration")) {
        modules_.insert(Module::kWeb);
        return;
      }
      NoteNoRule(statement_);
      ModuleNotFound(name);
      return;
    }
    if (!FileExists(name)) return ModuleNotFound(name);
    if (!Load(name)) NoteNoRule(statement_);
  }

  // get-childitem '<folder>\<file>' -recurse | Import-Module: with -Recurse
  // the file's name is looked for in the folder and below it, as a filter;
  // a folder that is not there is an error, a file found nowhere is none.
  void GetChildItem(const PsCall& call) {
    if (pipeline_.size() != 2 || !SameText(Collapsed(pipeline_[1]), "import-module") || !call.Switch("recurse")) {
      NoteNoRule(statement_);
      return;
    }
    const std::string path = call.Value("path");
    const std::string folder = FolderOf(path);
    if (!FileExists(path) && !FolderExists(folder)) {
      run_.Error(call.command, "Cannot find path '" + path + "' because it does not exist.", statement_,
                 "ObjectNotFound: (" + path + ":String) [Get-ChildItem], ItemNotFoundException",
                 "PathNotFound,Microsoft.PowerShell.Commands.GetChildItemCommand");
      return;
    }
    const std::string found = FileExists(path) ? path : FindFileBelow(folder, path.substr(folder.size()));
    if (!found.empty() && !Load(found)) NoteNoRule(statement_);
  }

  void SetLocation(const PsCall& call) {
    if (!Alone()) return;
    const std::string path = call.Value("path");
    if (Lower(path).rfind("iis:", 0) == 0) {
      if (!modules_.count(Module::kWeb))
        run_.Error(call.command, "Cannot find drive. A drive with the name 'iis' does not exist.", statement_,
                   "ObjectNotFound: (iis:String) [Set-Location], DriveNotFoundException",
                   "DriveNotFound,Microsoft.PowerShell.Commands.SetLocationCommand");
      return;
    }
    if (!FolderExists(path))
      run_.Error(call.command, "Cannot find path '" + path + "' because it does not exist.", statement_,
                 "ObjectNotFound: (" + path + ":String) [Set-Location], ItemNotFoundException",
                 "PathNotFound,Microsoft.PowerShell.Commands.SetLocationCommand");
  }

  // $x = ConvertTo-SecureString "<text>" -AsPlainText -Force
  void ConvertToSecureString(const PsCall& call) {
    if (!Alone() || !Assigned() || !call.Switch("asplaintext") || !call.Switch("force")) return;
    const std::string text = call.Value("string");
    if (text.empty()) {
      run_.Error("ConvertTo-SecureString",
                 "Cannot bind argument to parameter 'String' because it is an empty string.", statement_,
                 "InvalidData: (:) [ConvertTo-SecureString], ParameterBindingValidationException",
                 "ParameterArgumentValidationErrorEmptyStringNotAllowed,"
                 "Microsoft.PowerShell.Commands.ConvertToSecureStringCommand");
      return;
    }
    secure_[target_] = text;
    variables_[target_] = "System.Security.SecureString";
  }

  // $c = New-Object System.Management.Automation.PSCredential ('<login>', $securestring)
  void NewObject(const PsCall& call) {
    static const std::regex arguments(R"rx(^\(\s*'((?:[^']|'')*)'\s*,\s*\$(\w+)\s*\)$)rx");
    std::smatch m;
    const std::string list = call.Value("argumentlist");
    if (!Alone() || !Assigned() || !SameText(call.Value("typename"), "System.Management.Automation.PSCredential") ||
        !std::regex_match(list, m, arguments) || !secure_.count(Lower(m[2].str()))) {
      NoteNoRule(statement_);
      return;
    }
    credentials_[target_] = {FromSingleQuoted(m[1].str()), secure_[Lower(m[2].str())]};
    variables_[target_] = "System.Management.Automation.PSCredential";
  }

  // $guid = [guid]::NewGuid().ToString("B")
  bool NewGuid(const std::string& expression) {
    static const std::regex guid(R"rx(^\[guid\]::NewGuid\(\)\.ToString\("[BDNP]"\)$)rx", std::regex::icase);
    if (!std::regex_match(Trim(expression), guid)) return false;
    char text[40];
    const unsigned long long a = RandomBits(), b = RandomBits();
    std::snprintf(text, sizeof text, "{%08llX-%04llX-4%03llX-%04llX-%012llX}", a & 0xFFFFFFFF, (a >> 32) & 0xFFFF,
                  (a >> 48) & 0xFFF, 0x8000 | (b & 0x3FFF), (b >> 14) & 0xFFFFFFFFFFFF);
    variables_[target_] = text;
    return true;
  }

  void ImportLicence(const PsCall& call) {
    if (Alone()) ImportServerLicense(run_, call, statement_);
  }
  void ExportLicence(const PsCall& call) {
    if (Alone()) ExportLicenceInformation(run_, call, statement_);
  }
  void Restart(const PsCall& call) {
    if (Alone()) RestartService(run_, call, statement_);
  }
  void NewUser(const PsCall& call) {
    if (Alone()) NewServerUser(run_, call, statement_);
  }
  void NewPermissionSet(const PsCall& call) {
    if (Alone()) NewServerUserPermissionSet(run_, call, statement_);
  }
  void NewWebInstance(const PsCall& call) {
    if (Alone()) NewWebServerInstance(run_, call, statement_, serverFolder_, navMajor_);
  }
  void SetWebConfiguration(const PsCall& call) {
    if (Alone()) SetWebServerConfiguration(run_, call, statement_);
  }
  void NewBinding(const PsCall& call) {
    if (Alone()) WebBinding(run_, call, true);
  }
  void RemoveBinding(const PsCall& call) {
    if (Alone()) WebBinding(run_, call, false);
  }
  void NetshCommand(const PsCall&) {
    if (Alone()) Netsh(run_, words_, statement_);
  }

  // $x = Get-NAVServerConfiguration -ServerInstance I -KeyName K
  void GetServerConfiguration(const PsCall& call) {
    if (!Alone() || !Assigned() || !call.Has("keyname")) return;
    variables_[target_] = ServerConfiguration(run_, call, statement_);
  }

  // Get-NAVAppInfo -ServerInstance ... | ForEach-Object { $_.Name + '|' + $_.Version + '|' + $_.IsInstalled },
  // the same with 'app|' + $_.AppId in front, or
  // Get-NAVAppInfo -Path ... | ForEach-Object { 'package|' + $_.AppId + '|' + $_.Name + '|' + $_.Version }.
  void GetAppInfo(const PsCall& call) {
    static const std::string plain = Collapsed("ForEach-Object { $_.Name + '|' + $_.Version + '|' + $_.IsInstalled }");
    static const std::string ids =
        Collapsed("ForEach-Object { 'app|' + $_.AppId + '|' + $_.Name + '|' + $_.Version + '|' + $_.IsInstalled }");
    static const std::string package =
        Collapsed("ForEach-Object { 'package|' + $_.AppId + '|' + $_.Name + '|' + $_.Version }");
    const std::string each = pipeline_.size() == 2 ? Collapsed(pipeline_[1]) : "";
    if (call.Has("path") && each == package) return PackageInfo(run_, call, statement_);
    if (!call.Has("path") && (each == plain || each == ids)) return ListApps(run_, call, statement_, each == ids);
    NoteNoRule(statement_);
  }

  // Get-NAVServerUser I | Remove-NAVServerUser I -Force
  void GetServerUsers(const PsCall& get) {
    const Cmdlet* remove = pipeline_.size() == 2 ? Find(PsWords(pipeline_[1], variables_)) : nullptr;
    if (!remove || remove->play != &Script::RemoveUserAlone) {
      NoteNoRule(statement_);
      return;
    }
    const PsCall removeCall = BindCall(PsWords(pipeline_[1], variables_), remove->parameters);
    if (!removeCall.unknown.empty() || !removeCall.unbound.empty()) {
      NoteNoRule(statement_);
      return;
    }
    RemoveServerUsers(run_, get, removeCall, statement_);
  }
  void RemoveUserAlone(const PsCall&) { NoteNoRule(statement_); }

  // Import-NAVData ... [-DatabaseCredentials $cred]
  void ImportData(const PsCall& call) {
    if (!Alone()) return;
    const PsCredential* credential = nullptr;
    for (size_t i = 1; i + 1 < words_.size(); ++i) {
      if (!words_[i].parameter || Lower(std::string("databasecredentials")).rfind(Lower(words_[i].text), 0) != 0 ||
          words_[i].text.size() < 9)
        continue;
      const std::string raw = words_[i + 1].raw;
      auto it = raw.size() > 1 && raw[0] == '$' ? credentials_.find(Lower(raw.substr(1))) : credentials_.end();
      if (it == credentials_.end()) {
        NoteNoRule(statement_);
        return;
      }
      credential = &it->second;
    }
    if (navMajor_ < 8) return NotRecognized(words_[0].raw, false);
    ImportNavData(run_, call, credential, statement_);
  }

 private:
  // --------------------------------------------------------- statements

  void Statement(const std::string& statement) {
    statement_ = statement;
    target_.clear();
    std::string body = statement;
    static const std::regex assignment(R"rx(^\$(\w+)\s*=\s*(.*)$)rx");
    std::smatch m;
    if (std::regex_match(statement, m, assignment)) {
      target_ = Lower(m[1].str());
      body = m[2].str();
      if (NewGuid(body)) return;
    }
    pipeline_ = PsPipeline(body);
    words_ = pipeline_.empty() ? std::vector<PsWord>{} : PsWords(pipeline_[0], variables_);
    const Cmdlet* cmdlet = Find(words_);
    if (!cmdlet) {
      NoteNoRule(statement);
      NotRecognized(words_.empty() ? body : words_[0].raw, true);
      return;
    }
    if (cmdlet->module != Module::kNone && !modules_.count(cmdlet->module)) {
      NotRecognized(words_[0].raw, false);
      return;
    }
    const PsCall call = cmdlet->program ? PsCall{} : BindCall(words_, cmdlet->parameters);
    const std::string name = cmdlet->names[0];
    if (!call.unknown.empty()) {
      NoteNoRule(statement);
      run_.Error(words_[0].raw, "A parameter cannot be found that matches parameter name '" + call.unknown + "'.",
                 statement, "InvalidArgument: (:) [" + name + "], ParameterBindingException",
                 "NamedParameterNotFound," + std::string(cmdlet->typeName));
      return;
    }
    if (!call.unbound.empty()) {
      NoteNoRule(statement);
      run_.Error(words_[0].raw, "A positional parameter cannot be found that accepts argument '" + call.unbound + "'.",
                 statement, "InvalidArgument: (:) [" + name + "], ParameterBindingException",
                 "PositionalParameterNotFound," + std::string(cmdlet->typeName));
      return;
    }
    if (!target_.empty() && cmdlet->play != &Script::ConvertToSecureString && cmdlet->play != &Script::NewObject &&
        cmdlet->play != &Script::GetServerConfiguration) {
      NoteNoRule(statement);
      return;
    }
    (this->*cmdlet->play)(call);
  }

  const Cmdlet* Find(const std::vector<PsWord>& words) const;

  // A cmdlet that takes no pipeline; the statement is noted otherwise.
  bool Alone() {
    if (pipeline_.size() == 1) return true;
    NoteNoRule(statement_);
    return false;
  }
  bool Assigned() {
    if (!target_.empty()) return true;
    NoteNoRule(statement_);
    return false;
  }

  void NotRecognized(const std::string& term, bool) {
    run_.Error(term, "The term '" + term + "' is not recognized as the name of a cmdlet, function, script file, or "
                     "operable program. Check the spelling of the name, or if a path was included, verify that the "
                     "path is correct and try again.",
               statement_, "ObjectNotFound: (" + term + ":String) [], CommandNotFoundException",
               "CommandNotFoundException");
  }

  void ModuleNotFound(const std::string& name) {
    run_.Error("Import-Module", "The specified module '" + name + "' was not loaded because no valid module file was "
               "found in any module directory.", statement_,
               "ResourceUnavailable: (" + name + ":String) [Import-Module], FileNotFoundException",
               "Modules_ModuleNotFound,Microsoft.PowerShell.Commands.ImportModuleCommand");
  }

  // Loads the module of a file that is there; false for a file that is no
  // module the machine knows.
  bool Load(const std::string& path) {
    const std::string folder = FolderOf(path);
    if (IsModuleFile(path, "navadmintool.ps1") || IsModuleFile(path, "Microsoft.Dynamics.Nav.Management.dll") ||
        IsModuleFile(path, "Microsoft.Dynamics.Nav.Management.psm1")) {
      modules_.insert(Module::kNav);
      serverFolder_ = folder;
      navMajor_ = ModuleMajor(folder + "Microsoft.Dynamics.Nav.Management.dll");
      if (IsModuleFile(path, "navadmintool.ps1") && FileExists(folder + "Microsoft.Dynamics.Nav.Apps.Management.dll"))
        modules_.insert(Module::kApps);
      return true;
    }
    if (IsModuleFile(path, "Microsoft.Dynamics.Nav.Apps.Management.dll")) {
      modules_.insert(Module::kApps);
      return true;
    }
    return false;
  }

  // The release of the management module: the media's stand-in for it
  // names its product version.
  static int ModuleMajor(const std::string& path) {
    const std::string text = ReadBytes(path).value_or("");
    static const std::regex version(R"((\d+)\.\d+\.\d+)");
    std::smatch m;
    return std::regex_search(text, m, version) ? std::atoi(m[1].str().c_str()) : 0;
  }

  PsRun& run_;
  std::set<Module> modules_;
  std::string serverFolder_;
  int navMajor_ = 0;
  PsVariables variables_;
  std::map<std::string, std::string> secure_;
  std::map<std::string, PsCredential> credentials_;
  // The statement being read.
  std::string statement_, target_;
  std::vector<std::string> pipeline_;
  std::vector<PsWord> words_;
};

const std::vector<Cmdlet>& Cmdlets() {
  using S = Script;
  static const std::vector<Cmdlet> kCmdlets = {
      {{"Import-Module", "ipmo"}, Module::kNone, {{"Name", false, 0}}, &S::ImportModule,
       "Microsoft.PowerShell.Commands.ImportModuleCommand"},
      {{"Get-ChildItem", "gci", "dir", "ls"}, Module::kNone,
       {{"Path", false, 0}, {"Filter", false, 1}, {"Recurse", true, -1}}, &S::GetChildItem,
       "Microsoft.PowerShell.Commands.GetChildItemCommand"},
      {{"Set-Location", "cd", "chdir", "sl"}, Module::kNone, {{"Path", false, 0}}, &S::SetLocation,
       "Microsoft.PowerShell.Commands.SetLocationCommand"},
      {{"ConvertTo-SecureString"}, Module::kNone,
       {{"String", false, 0}, {"AsPlainText", true, -1}, {"Force", true, -1}}, &S::ConvertToSecureString,
       "Microsoft.PowerShell.Commands.ConvertToSecureStringCommand"},
      {{"New-Object"}, Module::kNone, {{"TypeName", false, 0}, {"ArgumentList", false, 1}}, &S::NewObject,
       "Microsoft.PowerShell.Commands.NewObjectCommand"},
      {{"Restart-Service"}, Module::kNone, {{"Name", false, 0}, {"Force", true, -1}}, &S::Restart,
       "Microsoft.PowerShell.Commands.RestartServiceCommand"},
      {{"netsh"}, Module::kNone, {}, &S::NetshCommand, "netsh", true},
      {{"New-WebBinding"}, Module::kNone,
       {{"Name", false, 0}, {"Protocol", false, -1}, {"Port", false, -1}, {"IPAddress", false, -1},
        {"HostHeader", false, -1}, {"SslFlags", false, -1}},
       &S::NewBinding, "Microsoft.IIs.PowerShell.Provider.NewWebBindingCommand"},
      {{"Remove-WebBinding"}, Module::kNone,
       {{"Name", false, 0}, {"Protocol", false, -1}, {"Port", false, -1}, {"IPAddress", false, -1},
        {"HostHeader", false, -1}},
       &S::RemoveBinding, "Microsoft.IIs.PowerShell.Provider.RemoveWebBindingCommand"},
      {{"Import-NAVServerLicense"}, Module::kNav,
       {{"ServerInstance", false, 0}, {"LicenseFile", false, 1}, {"LicenseData", false, -1}, {"Database", false, -1},
        {"Tenant", false, -1}, {"Force", true, -1}},
       &S::ImportLicence, "Microsoft.Dynamics.Nav.Management.Cmdlets.ImportNavServerLicense"},
      {{"Export-NAVServerLicenseInformation"}, Module::kNav,
       {{"ServerInstance", false, 0}, {"Tenant", false, -1}, {"Force", true, -1}}, &S::ExportLicence,
       "Microsoft.Dynamics.Nav.Management.Cmdlets.ExportNavServerLicenseInformation"},
      {{"New-NAVServerUser"}, Module::kNav,
       {{"ServerInstance", false, 0}, {"WindowsAccount", false, -1}, {"UserName", false, -1},
        {"Password", false, -1}, {"AuthenticationEmail", false, -1}, {"FullName", false, -1},
        {"LicenseType", false, -1}, {"State", false, -1}, {"Tenant", false, -1}, {"Force", true, -1}},
       &S::NewUser, "Microsoft.Dynamics.Nav.Management.Cmdlets.NewNavServerUser"},
      {{"New-NAVServerUserPermissionSet"}, Module::kNav,
       {{"ServerInstance", false, 0}, {"WindowsAccount", false, -1}, {"UserName", false, -1}, {"Sid", false, -1},
        {"PermissionSetId", false, -1}, {"CompanyName", false, -1}, {"Scope", false, -1}, {"AppId", false, -1},
        {"Tenant", false, -1}, {"Force", true, -1}},
       &S::NewPermissionSet, "Microsoft.Dynamics.Nav.Management.Cmdlets.NewNavServerUserPermissionSet"},
      {{"Get-NAVServerUser"}, Module::kNav, {{"ServerInstance", false, 0}, {"Tenant", false, -1}, {"Force", true, -1}},
       &S::GetServerUsers, "Microsoft.Dynamics.Nav.Management.Cmdlets.GetNavServerUser"},
      {{"Remove-NAVServerUser"}, Module::kNav,
       {{"ServerInstance", false, 0}, {"WindowsAccount", false, -1}, {"UserName", false, -1}, {"Sid", false, -1},
        {"Tenant", false, -1}, {"Force", true, -1}},
       &S::RemoveUserAlone, "Microsoft.Dynamics.Nav.Management.Cmdlets.RemoveNavServerUser"},
      {{"Import-NAVData"}, Module::kNav,
       {{"FilePath", false, 0}, {"DatabaseServer", false, -1}, {"DatabaseName", false, -1},
        {"DatabaseCredentials", false, -1}, {"ApplicationDatabaseServer", false, -1},
        {"ApplicationDatabaseName", false, -1}, {"IncludeApplication", true, -1},
        {"IncludeApplicationData", true, -1}, {"IncludeGlobalData", true, -1}, {"AllCompanies", true, -1},
        {"CompanyName", false, -1}, {"CommitPerTable", true, -1}, {"Force", true, -1}},
       &S::ImportData, "Microsoft.Dynamics.Nav.Management.Cmdlets.ImportNavData"},
      {{"New-NAVWebServerInstance"}, Module::kNav,
       {{"WebServerInstance", false, -1}, {"Server", false, -1}, {"ServerInstance", false, -1},
        {"ClientServicesCredentialType", false, -1}, {"ClientServicesPort", false, -1},
        {"ManagementServicesPort", false, -1}, {"PublishFolder", false, -1}, {"SiteDeploymentType", false, -1},
        {"Force", true, -1}},
       &S::NewWebInstance, "Microsoft.Dynamics.Nav.Management.Cmdlets.NewNavWebServerInstance"},
      {{"Set-NAVWebServerInstanceConfiguration"}, Module::kNav,
       {{"WebServerInstance", false, -1}, {"KeyName", false, -1}, {"KeyValue", false, -1},
        {"SiteDeploymentType", false, -1}},
       &S::SetWebConfiguration, "Microsoft.Dynamics.Nav.Management.Cmdlets.SetNavWebServerInstanceConfiguration"},
      {{"Get-NAVServerConfiguration"}, Module::kNav,
       {{"ServerInstance", false, 0}, {"KeyName", false, -1}, {"AsXml", true, -1}}, &S::GetServerConfiguration,
       "Microsoft.Dynamics.Nav.Management.Cmdlets.GetNavServerConfiguration"},
      {{"Get-NAVAppInfo"}, Module::kApps,
       {{"ServerInstance", false, 0}, {"Tenant", false, -1}, {"TenantSpecificProperties", true, -1},
        {"Name", false, -1}, {"Publisher", false, -1}, {"Version", false, -1}, {"Id", false, -1},
        {"Path", false, -1}},
       &S::GetAppInfo, "Microsoft.Dynamics.Nav.Apps.Management.Cmdlets.GetNavAppInfo"},
  };
  return kCmdlets;
}

const Cmdlet* Script::Find(const std::vector<PsWord>& words) const {
  if (words.empty() || words[0].parameter) return nullptr;
  for (const Cmdlet& c : Cmdlets())
    for (const std::string& name : c.names)
      if (SameText(name, words[0].raw)) return &c;
  return nullptr;
}

}  // namespace

bool AnswerModuleScript(PsRun& run) {
  const std::vector<std::string> statements = PsStatements(run.Text());
  if (statements.empty()) return false;
  const std::vector<std::string> first = PsPipeline(statements[0]);
  const std::string command = first.empty() ? "" : Lower(first[0].substr(0, first[0].find_first_of(" \t")));
  const bool preamble = command == "import-module" ||
                        ((command == "get-childitem" || command == "gci") && first.size() == 2 &&
                         SameText(Collapsed(first[1]), "import-module"));
  if (!preamble) return false;
  Script(run).Run(statements);
  return true;
}

}  // namespace sim
