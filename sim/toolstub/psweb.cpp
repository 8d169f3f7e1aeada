// The web server cmdlets of the product's management module and the IIS
// pieces of the SSL binding script, played on the machine's IIS state
// (iisstate.h). A script is taken statement by statement (";" and line
// ends outside quotes); the module preamble names the server folder the
// cmdlets come from.
//
//   New-NAVWebServerInstance      the IIS folder C:\inetpub\wwwroot\<web instance>
//       with web.config and the web client's program (the server program's
//       version stands in for it) and, with -PublishFolder, the published
//       files; up to NAV 2017 (no publish folder) a virtual directory with a
//       WebClient application below it, from NAV 2018 on an application
//   Set-NAVWebServerInstanceConfiguration   a webkey record
//   netsh http add/delete sslcert, New-WebBinding, Remove-WebBinding

#include <windows.h>

#include <regex>
#include <vector>

#include "iisstate.h"
#include "journal.h"
#include "machine.h"
#include "powershell.h"
#include "text.h"

namespace sim {

namespace {

const char kSite[] = "Default Web Site";

std::vector<std::string> Statements(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  char quote = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote) quote = 0;
      current += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      current += c;
    } else if (c == ';' || c == '\n') {
      if (!Trim(current).empty()) out.push_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!Trim(current).empty()) out.push_back(Trim(current));
  return out;
}

std::vector<std::string> Words(const std::string& statement) {
  std::vector<std::string> out;
  std::string word;
  bool any = false;
  char quote = 0;
  for (char c : statement) {
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      any = true;
    } else if (c == ' ' || c == '\t') {
      if (any || !word.empty()) out.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
    }
  }
  if (any || !word.empty()) out.push_back(word);
  return out;
}

// -Name value, names in any case.
std::string Param(const std::vector<std::string>& words, const std::string& name) {
  for (size_t i = 1; i + 1 < words.size(); ++i)
    if (SameText(words[i], "-" + name)) return words[i + 1];
  return "";
}

// name=value of a netsh argument.
std::string NetshValue(const std::vector<std::string>& words, const std::string& name) {
  for (const std::string& w : words)
    if (w.size() > name.size() && SameText(w.substr(0, name.size() + 1), name + "=")) return w.substr(name.size() + 1);
  return "";
}

std::string ServerFolder(const std::string& text) {
  static const std::regex module(R"('([^']*\\)(?:navadmintool\.ps1|Microsoft\.dynamics\.nav\.management\.dll)')",
                                 std::regex::icase);
  std::smatch m;
  return std::regex_search(text, m, module) ? FromSingleQuoted(m[1].str()) : "";
}

void CopyContent(const std::string& folder, const std::string& destination) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Wide(folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = Utf8(data.cFileName);
    std::string failed;
    if (name != "." && name != ".." && !CopyInto(folder + "\\" + name, destination, failed))
      WriteStderr("toolstub: New-NAVWebServerInstance: copying " + failed + " failed\r\n");
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

void NewWebServerInstance(PsRun& run, IisState& state, const std::vector<std::string>& w, const std::string& statement,
                          const std::string& serverFolder) {
  const std::string web = Param(w, "WebServerInstance");
  const std::string server = Param(w, "ServerInstance");
  const std::string publish = Param(w, "PublishFolder");
  if (web.empty() || server.empty()) {
    run.Error("New-NAVWebServerInstance", "Cannot bind argument: -WebServerInstance and -ServerInstance are required.",
              statement, "InvalidArgument: (:) [New-NAVWebServerInstance], ParameterBindingException",
              "ParameterArgumentValidationError,New-NAVWebServerInstance");
    return;
  }
  const std::string path = std::string(kSite) + "/" + web;
  // The web server instance is its IIS application (or virtual directory).
  if (state.Find("app", path) || state.Find("vdir", path)) {
    run.Error("New-NAVWebServerInstance", "A web server instance named '" + web + "' already exists.", statement,
              "ResourceExists: (:) [New-NAVWebServerInstance], InvalidOperationException",
              "New-NAVWebServerInstance");
    return;
  }
  if (!publish.empty() && !FolderExists(publish)) {
    run.Error("New-NAVWebServerInstance", "Cannot find path '" + publish + "' because it does not exist.", statement,
              "ObjectNotFound: (" + publish + ":String) [New-NAVWebServerInstance], ItemNotFoundException",
              "PathNotFound,New-NAVWebServerInstance");
    return;
  }
  const std::string folder = IisRoot() + "\\" + web;
  CreateFolders(folder);
  if (!publish.empty()) CopyContent(publish, folder);
  WriteFileAtomically(folder + "\\web.config", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<configuration />\r\n");
  const std::string program = serverFolder + "Microsoft.Dynamics.Nav.Server.exe";
  CopyFileW(Wide(program).c_str(), Wide(folder + "\\Microsoft.Dynamics.Nav.Client.WebClient.dll").c_str(), FALSE);
  if (publish.empty()) {
    CreateFolders(folder + "\\WebClient");
    state.Put({"vdir", path, folder});
    state.Put({"app", path + "/WebClient", web, folder + "\\WebClient"});
    state.Put({"vdir", path + "/WebClient/Resources/ExtractedResources",
               "C:\\ProgramData\\Microsoft\\Microsoft Dynamics NAV\\Web Client\\" + web});
  } else {
    state.Put({"app", path, web, folder});
  }
  state.Put({"web", web, server, folder});
  state.Save();
}

void SetWebConfiguration(PsRun& run, IisState& state, const std::vector<std::string>& w,
                         const std::string& statement) {
  const std::string web = Param(w, "WebServerInstance");
  if (!state.Find("web", web) || (!state.Find("app", std::string(kSite) + "/" + web) &&
                                  !state.Find("vdir", std::string(kSite) + "/" + web))) {
    run.Error(w[0], "The web server instance '" + web + "' does not exist.", statement,
              "ObjectNotFound: (:) [" + w[0] + "], ItemNotFoundException", w[0]);
    return;
  }
  state.Put({"webkey", web + "/" + Param(w, "KeyName"), Param(w, "KeyValue")});
  state.Save();
}

void Netsh(PsRun& run, IisState& state, const std::vector<std::string>& w) {
  if (w.size() < 4 || !SameText(w[1], "http") || !SameText(w[3], "sslcert")) return;
  const std::string host = NetshValue(w, "hostnameport");
  if (SameText(w[2], "delete")) {
    if (state.Remove("sslcert", host)) {
      run.Line("");
      run.Line("SSL Certificate successfully deleted");
    } else {
      run.Line("SSL Certificate deletion failed, Error: 2");
      run.Line("The system cannot find the file specified.");
    }
  } else if (SameText(w[2], "add")) {
    state.Put({"sslcert", host, NetshValue(w, "certhash"), NetshValue(w, "certstorename")});
    run.Line("");
    run.Line("SSL Certificate successfully added");
  }
  state.Save();
}

void WebBinding(IisState& state, const std::vector<std::string>& w, bool add) {
  IisRecord* site = state.Find("site", Param(w, "Name"));
  if (!site) return;
  const std::string binding =
      Lower(Param(w, "Protocol")) + "/" + Param(w, "IPAddress") + ":" + Param(w, "Port") + ":" + Param(w, "HostHeader");
  std::vector<std::string> kept;
  for (const std::string& b : Split(site->fields[4], ","))
    if (!b.empty() && !SameText(b, binding)) kept.push_back(b);
  if (add) kept.push_back(binding);
  std::string joined;
  for (const std::string& b : kept) joined += (joined.empty() ? "" : ",") + b;
  site->fields[4] = joined;
  state.Save();
}

// The statements around the cmdlets that change nothing the machine plays:
// loading the modules, the IIS drive's folder, the binding's new GUID.
bool IsSetUp(const std::vector<std::string>& w, const std::string& statement) {
  const std::string lower = Lower(statement);
  return SameText(w[0], "Import-Module") || SameText(w[0], "cd") || SameText(w[0], "Set-Location") ||
         (SameText(w[0], "get-childitem") && lower.find("| import-module") != std::string::npos) ||
         lower.rfind("$guid = [guid]::newguid().tostring(", 0) == 0;
}

}  // namespace

void AnswerWebServer(PsRun& run, const std::smatch&) {
  IisState state = IisState::Load();
  const std::string serverFolder = ServerFolder(run.Text());
  for (const std::string& statement : Statements(run.Text())) {
    const std::vector<std::string> w = Words(statement);
    if (w.empty()) continue;
    const std::string& command = w[0];
    if (SameText(command, "New-NAVWebServerInstance")) {
      NewWebServerInstance(run, state, w, statement, serverFolder);
    } else if (SameText(command, "Set-NAVWebServerInstanceConfiguration")) {
      SetWebConfiguration(run, state, w, statement);
    } else if (SameText(command, "netsh")) {
      Netsh(run, state, w);
    } else if (SameText(command, "New-WebBinding")) {
      WebBinding(state, w, true);
    } else if (SameText(command, "Remove-WebBinding")) {
      WebBinding(state, w, false);
    } else if (!IsSetUp(w, statement)) {
      NoteNoRule(statement);
    }
  }
}

}  // namespace sim
