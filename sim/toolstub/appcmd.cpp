// Plays IIS's appcmd.exe on the machine's IIS state (iisstate.h): list app,
// site and vdir; delete app and vdir; start and stop site. Answers in
// appcmd's shapes, errors as "ERROR ( message:... )" lines on standard
// output.

#include "iisstate.h"
#include "machine.h"
#include "text.h"
#include "tool.h"

namespace sim {

namespace {

void Out(const std::string& line) { WriteStdout(OemText(line + "\r\n")); }

int Error(const std::string& message) {
  Out("ERROR ( message:" + message + " )");
  return 1;
}

// "Default Web Site/Demo" below "Default Web Site/": the path and everything under it.
bool Below(const std::string& path, const std::string& top) {
  std::string t = top;
  if (!t.empty() && t.back() == '/') t.pop_back();
  return SameText(path, t) || SameText(path, t + "/") ||
         (path.size() > t.size() + 1 && SameText(path.substr(0, t.size() + 1), t + "/"));
}

int List(IisState& state, const std::string& what) {
  if (SameText(what, "app") || SameText(what, "apps")) {
    for (IisRecord* r : state.All("app")) Out("APP \"" + r->key() + "\" (applicationPool:" + r->fields[2] + ")");
  } else if (SameText(what, "site") || SameText(what, "sites")) {
    for (IisRecord* r : state.All("site"))
      Out("SITE \"" + r->key() + "\" (id:" + r->fields[2] + ",bindings:" + r->fields[4] + ",state:" + r->fields[3] +
          ")");
  } else if (SameText(what, "vdir") || SameText(what, "vdirs")) {
    for (IisRecord* r : state.All("app")) Out("VDIR \"" + r->key() + "\" (physicalPath:" + r->fields[3] + ")");
    for (IisRecord* r : state.All("vdir")) Out("VDIR \"" + r->key() + "\" (physicalPath:" + r->fields[2] + ")");
  } else {
    return Error("Unknown object type \"" + what + "\".");
  }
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

}  // namespace

std::string AppcmdInput(const ToolCall&) { return ""; }

int RunAppcmd(const ToolCall& call) {
  const std::vector<std::string>& a = call.argv;
  if (a.size() < 2) return Error("Not enough arguments.");
  IisState state = IisState::Load();
  const std::string& verb = a[0];
  if (SameText(verb, "list")) return List(state, a[1]);
  if (a.size() < 3) return Error("Not enough arguments: the identifier is missing.");
  if (SameText(verb, "delete")) return Delete(state, a[1], a[2]);
  if (SameText(verb, "start") || SameText(verb, "stop")) return StartStop(state, verb, a[1], a[2]);
  return Error("Unknown verb \"" + verb + "\".");
}

}  // namespace sim
