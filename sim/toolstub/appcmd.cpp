// Plays IIS's appcmd.exe on the machine's IIS state (iisstate.h): list app,
// site and vdir (all, or the one an identifier names); list config of the
// sites section (-section:system.applicationHost/sites, the XML of the
// section as applicationHost.config holds it); delete app and vdir;
// start and stop site. Answers in appcmd's shapes, errors as
// "ERROR ( message:... )" lines on standard output. A command, object type
// or parameter it does not play is noted in the call's journal record
// (norule) and answered with appcmd's error.

#include <algorithm>

#include "iisstate.h"
#include "journal.h"
#include "machine.h"
#include "text.h"
#include "tool.h"

namespace sim {

namespace {

void Out(const std::string& line) { WriteStdout(ConsoleText(line + "\r\n")); }

int Error(const std::string& message) {
  Out("ERROR ( message:" + message + " )");
  return 1;
}

// Input the played appcmd does not know.
int Unknown(const std::string& text, const std::string& message) {
  NoteNoRule(text);
  return Error(message);
}

bool IsObject(const std::string& what, const char* object) {
  return SameText(what, object) || SameText(what, std::string(object) + "s");
}

// "Default Web Site/Demo" below "Default Web Site/": the path and everything under it.
bool Below(const std::string& path, const std::string& top) {
  std::string t = top;
  if (!t.empty() && t.back() == '/') t.pop_back();
  return SameText(path, t) || SameText(path, t + "/") ||
         (path.size() > t.size() + 1 && SameText(path.substr(0, t.size() + 1), t + "/"));
}

// The objects of a type, or the one the identifier names.
int List(IisState& state, const std::string& what, const std::string& id) {
  std::vector<std::string> lines;
  auto take = [&](IisRecord* r, const std::string& line) {
    if (id.empty() || SameText(r->key(), id)) lines.push_back(line);
  };
  if (IsObject(what, "app")) {
    for (IisRecord* r : state.All("app")) take(r, "APP \"" + r->key() + "\" (applicationPool:" + r->fields[2] + ")");
  } else if (IsObject(what, "site")) {
    for (IisRecord* r : state.All("site"))
      take(r, "SITE \"" + r->key() + "\" (id:" + r->fields[2] + ",bindings:" + r->fields[4] + ",state:" +
                  r->fields[3] + ")");
  } else {
    for (IisRecord* r : state.All("app")) take(r, "VDIR \"" + r->key() + "\" (physicalPath:" + r->fields[3] + ")");
    for (IisRecord* r : state.All("vdir")) take(r, "VDIR \"" + r->key() + "\" (physicalPath:" + r->fields[2] + ")");
  }
  if (!id.empty() && lines.empty())
    return Error(std::string("Cannot find ") + (IsObject(what, "app") ? "APP" : IsObject(what, "site") ? "SITE" : "VDIR") +
                 " object with identifier \"" + id + "\".");
  for (const std::string& line : lines) Out(line);
  return 0;
}

int Delete(IisState& state, const std::string& what, const std::string& id) {
  if (SameText(what, "vdir")) {
    if (!state.Remove("vdir", id)) return Error("Cannot find VDIR object with identifier \"" + id + "\".");
    state.Save();
    Out("VDIR object \"" + id + "\" deleted");
    return 0;
  }
  if (SameText(what, "app")) {
    if (!state.Remove("app", id)) return Error("Cannot find APP object with identifier \"" + id + "\".");
    // The application's own virtual directories go with it.
    std::vector<std::string> vdirs;
    for (IisRecord* r : state.All("vdir"))
      if (Below(r->key(), id)) vdirs.push_back(r->key());
    for (const std::string& v : vdirs) state.Remove("vdir", v);
    state.Save();
    Out("APP object \"" + id + "\" deleted");
    return 0;
  }
  return Error("Cannot delete object type \"" + what + "\".");
}

int StartStop(IisState& state, const std::string& verb, const std::string& what, const std::string& id) {
  if (!SameText(what, "site")) return Error("Cannot " + verb + " object type \"" + what + "\".");
  IisRecord* site = state.Find("site", id);
  if (!site) return Error("Cannot find SITE object with identifier \"" + id + "\".");
  const bool start = SameText(verb, "start");
  site->fields[3] = start ? "Started" : "Stopped";
  state.Save();
  Out("\"" + site->key() + "\" successfully " + (start ? "started." : "stopped."));
  return 0;
}

std::string XmlAttribute(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The part of PATH after its site's name and the application's path.
std::string Within(const std::string& path, const std::string& top) {
  std::string rest = path.substr(std::min(path.size(), top.size()));
  if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
  return rest;
}

// The sites section: each site with its applications (the root one first),
// their virtual directories (the application's own, path "/", first) and
// the site's bindings.
int ListSitesSection(IisState& state) {
  Out("<system.applicationHost>");
  Out("  <sites>");
  for (IisRecord* site : state.All("site")) {
    const std::string name = site->key();
    Out("    <site name=\"" + XmlAttribute(name) + "\" id=\"" + site->fields[2] + "\">");
    std::vector<IisRecord*> apps;
    for (IisRecord* app : state.All("app"))
      if (Below(app->key(), name + "/")) apps.push_back(app);
    std::stable_sort(apps.begin(), apps.end(), [](IisRecord* x, IisRecord* y) { return x->key().size() < y->key().size(); });
    const std::vector<IisRecord*> vdirs = state.All("vdir");
    for (IisRecord* app : apps) {
      const std::string appPath = Within(app->key(), name);
      std::string appTop = app->key();
      if (!appTop.empty() && appTop.back() == '/') appTop.pop_back();
      Out("      <application path=\"" + XmlAttribute(appPath) + "\"" +
          (SameText(app->fields[2], "DefaultAppPool") ? "" : " applicationPool=\"" + XmlAttribute(app->fields[2]) + "\"") +
          ">");
      Out("        <virtualDirectory path=\"/\" physicalPath=\"" + XmlAttribute(app->fields[3]) + "\" />");
      // A virtual directory belongs to the deepest application above it.
      for (IisRecord* vdir : vdirs) {
        IisRecord* owner = nullptr;
        for (IisRecord* candidate : apps)
          if (Below(vdir->key(), candidate->key()) && !SameText(vdir->key(), candidate->key())) owner = candidate;
        if (owner == app)
          Out("        <virtualDirectory path=\"" + XmlAttribute(Within(vdir->key(), appTop)) + "\" physicalPath=\"" +
              XmlAttribute(vdir->fields[2]) + "\" />");
      }
      Out("      </application>");
    }
    Out("      <bindings>");
    for (const std::string& binding : Split(site->fields[4], ",")) {
      const size_t slash = binding.find('/');
      if (slash == std::string::npos) continue;
      Out("        <binding protocol=\"" + XmlAttribute(binding.substr(0, slash)) + "\" bindingInformation=\"" +
          XmlAttribute(binding.substr(slash + 1)) + "\" />");
    }
    Out("      </bindings>");
    Out("    </site>");
  }
  Out("    <siteDefaults>");
  Out("      <logFile logFormat=\"W3C\" directory=\"%SystemDrive%\\inetpub\\logs\\LogFiles\" />");
  Out("      <traceFailedRequestsLogging directory=\"%SystemDrive%\\inetpub\\logs\\FailedReqLogFiles\" />");
  Out("    </siteDefaults>");
  Out("    <applicationDefaults applicationPool=\"DefaultAppPool\" />");
  Out("    <virtualDirectoryDefaults allowSubDirConfig=\"true\" />");
  Out("  </sites>");
  Out("</system.applicationHost>");
  Out("");
  return 0;
}

// list config -section:NAME, the one form played: the section's name after
// "-section:" or "/section:" (the parameter's name in any case).
int ListConfig(IisState& state, const ToolCall& call, const std::vector<std::string>& plain,
               const std::vector<std::string>& switches) {
  std::string section;
  for (const std::string& sw : switches) {
    const size_t colon = sw.find(':');
    const std::string name = sw.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
    if (!SameText(name, "section") || colon == std::string::npos || !section.empty())
      return Unknown(sw, "Unknown attribute \"" + name + "\".  Replace with -? for help.");
    section = sw.substr(colon + 1);
  }
  if (plain.size() > 2) return Unknown(call.args, "Unexpected argument \"" + plain[2] + "\".");
  if (section != "system.applicationHost/sites")
    return Unknown(call.args, section.empty() ? "Not enough arguments: the section is missing."
                                              : "Unknown config section \"" + section + "\".");
  return ListSitesSection(state);
}

}  // namespace

std::string AppcmdInput(const ToolCall&) { return ""; }

int RunAppcmd(const ToolCall& call) {
  std::vector<std::string> a, switches;
  for (const std::string& arg : call.argv) {
    if (!arg.empty() && (arg[0] == '/' || arg[0] == '-')) switches.push_back(arg);
    else a.push_back(arg);
  }
  const bool listConfig = a.size() >= 2 && SameText(a[0], "list") && SameText(a[1], "config");
  if (!listConfig && !switches.empty()) {
    const std::string& arg = switches[0];
    return Unknown(arg, "Unknown attribute \"" + arg.substr(1, arg.find(':') - 1) + "\".  Replace with -? for help.");
  }
  if (a.size() < 2) return Unknown(call.args, "Not enough arguments.");
  IisState state = IisState::Load();
  if (listConfig) return ListConfig(state, call, a, switches);
  const std::string& verb = a[0];
  const std::string& what = a[1];
  const bool list = SameText(verb, "list"), remove = SameText(verb, "delete");
  const bool startStop = SameText(verb, "start") || SameText(verb, "stop");
  if (!list && !remove && !startStop) return Unknown(call.args, "Unknown verb \"" + verb + "\".");
  const bool known = list ? IsObject(what, "app") || IsObject(what, "site") || IsObject(what, "vdir")
                          : remove ? SameText(what, "app") || SameText(what, "vdir") : SameText(what, "site");
  if (!known) return Unknown(call.args, "Unknown object type \"" + what + "\" for the verb \"" + verb + "\".");
  if (a.size() > 3) return Unknown(call.args, "Unexpected argument \"" + a[3] + "\".");
  if (list) return List(state, what, a.size() == 3 ? a[2] : "");
  if (a.size() < 3) return Unknown(call.args, "Not enough arguments: the identifier is missing.");
  if (remove) return Delete(state, what, a[2]);
  return StartStop(state, verb, what, a[2]);
}

}  // namespace sim
