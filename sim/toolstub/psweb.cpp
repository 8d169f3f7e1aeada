// The web server cmdlets of the product's management module and the IIS
// pieces of the SSL binding script, played on the machine's IIS state
// (iisstate.h); psmodule.cpp reads the scripts and hands them their
// statements.
//
//   New-NAVWebServerInstance      the IIS folder C:\inetpub\wwwroot\<web instance>
//       with web.config and the web client's program (the server program's
//       version stands in for it) and, with -PublishFolder, the published
//       files; up to NAV 2017 (no publish folder) a virtual directory with a
//       WebClient application below it, from NAV 2018 on an application;
//       the web client's settings (the server, server instance, ports and
//       credential type it connects with) in the instance's IIS folder:
//       navsettings.json's "NAVSettings" from NAV 2018 on, the
//       DynamicsNAVSettings of web.config before
//   Set-NAVWebServerInstanceConfiguration   a webkey record
//   netsh http add/delete sslcert, New-WebBinding, Remove-WebBinding

#include <windows.h>

#include <cstdio>
#include <regex>
#include <vector>

#include "iisstate.h"
#include "journal.h"
#include "machine.h"
#include "pscmdlets.h"
#include "text.h"

namespace sim {

namespace {

const char kSite[] = "Default Web Site";

// name=value of a netsh argument, its quotes taken off as PowerShell
// passes it to the program.
std::string NetshValue(const std::vector<PsWord>& words, const std::string& name) {
  for (const PsWord& w : words) {
    if (w.text.size() <= name.size() || !SameText(w.text.substr(0, name.size() + 1), name + "=")) continue;
    std::string value;
    for (char c : w.text.substr(name.size() + 1))
      if (c != '"') value += c;
    return value;
  }
  return "";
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

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string XmlValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

bool IsPort(const std::string& key) { return key.size() > 4 && SameText(key.substr(key.size() - 4), "Port"); }

// The web client's settings file: the keys in the order given, ports as
// numbers in JSON as the cmdlet writes them.
void WriteWebSettings(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& keys,
                      int navMajor) {
  if (navMajor >= 11) {
    std::string json = "{\r\n  \"NAVSettings\": {\r\n";
    for (size_t k = 0; k < keys.size(); ++k) {
      const bool number = IsPort(keys[k].first) && !keys[k].second.empty() &&
                          keys[k].second.find_first_not_of("0123456789") == std::string::npos;
      json += "    " + JsonString(keys[k].first) + ": " + (number ? keys[k].second : JsonString(keys[k].second)) +
              (k + 1 < keys.size() ? ",\r\n" : "\r\n");
    }
    json += "  }\r\n}\r\n";
    WriteFileAtomically(folder + "\\navsettings.json", json);
    return;
  }
  std::string config = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<configuration>\r\n  <DynamicsNAVSettings>\r\n";
  for (const auto& [key, value] : keys)
    config += "    <add key=\"" + XmlValue(key) + "\" value=\"" + XmlValue(value) + "\" />\r\n";
  config += "  </DynamicsNAVSettings>\r\n</configuration>\r\n";
  WriteFileAtomically(folder + "\\web.config", config);
}

}  // namespace

void NewWebServerInstance(PsRun& run, const PsCall& call, const std::string& statement, const std::string& serverFolder,
                          int navMajor) {
  IisState state = IisState::Load();
  const std::string web = call.Value("webserverinstance");
  const std::string server = call.Value("serverinstance");
  const std::string publish = call.Value("publishfolder");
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
  // The cmdlet's defaults for what the call leaves out.
  auto value = [&](const char* name, const std::string& fallback) {
    const std::string v = call.Value(name);
    return v.empty() ? fallback : v;
  };
  // Before NAV 2018 the WebClient application reads them from the web.config
  // of the folder above it.
  WriteWebSettings(folder,
                   {{"Server", value("server", "localhost")},
                    {"ServerInstance", server},
                    {"ClientServicesPort", value("clientservicesport", "7046")},
                    {"ManagementServicesPort", value("managementservicesport", "7045")},
                    {"ClientServicesCredentialType", value("clientservicescredentialtype", "Windows")},
                    {"DnsIdentity", value("dnsidentity", "")}},
                   navMajor);
}

void SetWebServerConfiguration(PsRun& run, const PsCall& call, const std::string& statement) {
  IisState state = IisState::Load();
  const std::string web = call.Value("webserverinstance");
  const std::string cmdlet = "Set-NAVWebServerInstanceConfiguration";
  if (!state.Find("web", web) || (!state.Find("app", std::string(kSite) + "/" + web) &&
                                  !state.Find("vdir", std::string(kSite) + "/" + web))) {
    run.Error(call.command, "The web server instance '" + web + "' does not exist.", statement,
              "ObjectNotFound: (:) [" + cmdlet + "], ItemNotFoundException", cmdlet);
    return;
  }
  state.Put({"webkey", web + "/" + call.Value("keyname"), call.Value("keyvalue")});
  state.Save();
}

std::string ServerConfiguration(PsRun& run, const PsCall& call, const std::string& statement) {
  const NavInstance instance = FindNavInstance(call.Value("serverinstance"));
  if (!instance.exists) {
    run.Error(call.command, "Service '" + instance.service + "' was not found on computer '.'.", statement,
              "ObjectNotFound: (" + instance.service + ":String) [Get-NAVServerConfiguration], "
              "InvalidOperationException",
              instance.service + ",Microsoft.Dynamics.Nav.Management.Cmdlets.GetNavServerConfiguration");
    return "";
  }
  return NavSetting(instance, call.Value("keyname")).value_or("");
}

void Netsh(PsRun& run, const std::vector<PsWord>& w, const std::string& statement) {
  IisState state = IisState::Load();
  if (w.size() < 4 || !SameText(w[1].text, "http") || !SameText(w[3].text, "sslcert") ||
      !(SameText(w[2].text, "add") || SameText(w[2].text, "delete"))) {
    NoteNoRule(statement);
    run.Line("The following command was not found: " + statement.substr(std::min(statement.size(), size_t{6})) + ".");
    return;
  }
  const std::string host = NetshValue(w, "hostnameport");
  if (SameText(w[2].text, "delete")) {
    if (state.Remove("sslcert", host)) {
      run.Line("");
      run.Line("SSL Certificate successfully deleted");
    } else {
      run.Line("SSL Certificate deletion failed, Error: 2");
      run.Line("The system cannot find the file specified.");
    }
  } else {
    state.Put({"sslcert", host, NetshValue(w, "certhash"), NetshValue(w, "certstorename")});
    run.Line("");
    run.Line("SSL Certificate successfully added");
  }
  state.Save();
}

void WebBinding(PsRun&, const PsCall& call, bool add) {
  IisState state = IisState::Load();
  IisRecord* site = state.Find("site", call.Value("name"));
  if (!site) return;
  const std::string binding = Lower(call.Value("protocol")) + "/" + call.Value("ipaddress") + ":" +
                              call.Value("port") + ":" + call.Value("hostheader");
  std::vector<std::string> kept;
  for (const std::string& b : Split(site->fields[4], ","))
    if (!b.empty() && !SameText(b, binding)) kept.push_back(b);
  if (add) kept.push_back(binding);
  std::string joined;
  for (const std::string& b : kept) joined += (joined.empty() ? "" : ",") + b;
  site->fields[4] = joined;
  state.Save();
}

}  // namespace sim
