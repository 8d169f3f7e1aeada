#include "sysaccess/folders.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "sysaccess/encodings.h"
#include "sysaccess/process.h"

namespace ferrule {

namespace {

// Each name in double quotes, so that a blank at its end shows.
std::string QuotedNames(const std::vector<std::string>& names) {
  std::string shown;
  for (const std::string& name : names) shown += (shown.empty() ? "\"" : ", \"") + name + "\"";
  return shown;
}

// A name that ends in a dot or a blank names one folder where Windows keeps
// them (the names between, the \\?\ form) and another where it drops them
// (a path's last name).
bool NoNameEndsInDotOrBlank(Host& host, const std::string& what, const std::string& path) {
  const std::vector<std::string> names = NamesEndingInDotOrBlank(path);
  return names.empty() ||
         Refuse(host, what + " " + path,
                "holds a name that ends in a dot or a blank, which Windows drops in some places and keeps in others",
                QuotedNames(names));
}

// The Windows Script Host takes ordinary paths only, MAX_PATH long at most.
bool FitsScriptHost(Host& host, const std::string& what, const std::string& path) {
  if (IsPrefixedPath(path))
    return Refuse(host, what + " " + path, "is in the \\\\?\\ form, which the script host does not take");
  return FitsMaxPath(path) ||
         Refuse(host, what + " " + path,
                "is " + std::to_string(PathLength(path)) + " characters long, longer than the " +
                    std::to_string(kMaxPathLength) + " the script host takes");
}

}  // namespace

bool CreateFolderPath(Host& host, const std::string& path) {
  const std::string folder = WithTrailingBackslash(path);
  if (!NoNameEndsInDotOrBlank(host, "The folder", folder)) return false;
  // The root (a drive's, a share's) is there or not; only the folders below
  // it are made. A path without a root would be made wherever we stand.
  const std::size_t root = PathRoot(folder).size();
  if (root > 0) {
    for (std::size_t cut = folder.find('\\', root); cut != std::string::npos; cut = folder.find('\\', cut + 1)) {
      const std::string prefix = folder.substr(0, cut);
      if (!host.p.fs.FolderExists(prefix)) host.p.fs.CreateFolder(prefix);
    }
    if (host.p.fs.FolderExists(folder.substr(0, folder.size() - 1))) return true;
  }
  LogLine(host, "Creation of " + folder + " failed");
  return false;
}

void CopyFolder(Host& host, const std::string& source, const std::string& destination) {
  LogLine(host, "Starting copy from " + source + " to " + destination);
  if (!FitsScriptHost(host, "The copy's source", source) ||
      !FitsScriptHost(host, "The copy's destination", FolderOf(destination))) {
    LogLine(host, "copying failed");
    return;
  }
  const std::string script = host.p.sys.GetEnv("programdata") + "\\copyfile.vbs";
  const std::string text = "Set objshell = createobject(\"Shell.Application\")\r\n"
                           "Set objFolder = ObjShell.NameSpace(" + VbsLiteral(FolderOf(destination)) + ")\r\n"
                           "objFolder.CopyHere " + VbsLiteral(source) + ",16\r\n";
  if (!WriteToolFile(host, script, text, kVbScriptText.writes)) {
    LogLine(host, "copying failed");
    return;
  }
  ShellRunAndWait(host, ScriptHostProgram(host), "\"" + script + "\"");
  host.p.fs.DeleteFile(script);
}

namespace {

bool DeleteTree(Host& host, const std::string& path) {
  // An empty folder or a directory link goes at once; a link's target is never entered.
  if (host.p.fs.RemoveFolder(path)) return true;
  for (const DirEntry& entry : host.p.fs.ListFolder(path, "*")) {
    const std::string child = JoinPath(path, entry.name);
    if (entry.isLink && entry.isFolder) {
      host.p.fs.RemoveFolder(child);
    } else if (entry.isFolder) {
      DeleteTree(host, child);
    } else {
      host.p.fs.ClearReadOnly(child);
      host.p.fs.DeleteFile(child);
    }
  }
  host.p.fs.ClearReadOnly(path);
  host.p.fs.RemoveFolder(path);
  return !host.p.fs.FolderExists(path);
}

}  // namespace

bool DeleteFolderTree(Host& host, const std::string& folder) {
  const std::string path = WithoutTrailingBackslashes(folder);
  if (path.empty()) return false;
  if (!host.p.fs.FolderExists(path)) return true;
  if (!MayChange(host, "delete " + path)) return false;
  return DeleteTree(host, path);
}

bool ScriptHostTakes(Host& host, const std::string& what, const std::string& value) {
  const std::string lacking = Unencodable(host.p.sys, kVbScriptText.writes, value);
  if (!lacking.empty())
    return Refuse(host, what + " " + value,
                  "holds characters the ANSI code page cannot hold, which the script host would read as others",
                  lacking);
  return NoNameEndsInDotOrBlank(host, what, value) && FitsScriptHost(host, what, value);
}

void CreateShortcut(Host& host, const std::string& target, const std::string& linkPath, const std::string& arguments,
                    const std::string& description, const std::string& workingFolder) {
  std::string link = linkPath;
  if (ToLower(link.size() >= 4 ? link.substr(link.size() - 4) : link) != ".lnk") link += ".lnk";
  if (!FitsScriptHost(host, "The shortcut", link) || !FitsScriptHost(host, "The shortcut's target", target) ||
      !FitsScriptHost(host, "The shortcut's working folder", workingFolder)) {
    LogLine(host, "Creation of shortcut " + ReplaceAllNoCase(link, ".lnk", "") + " failed");
    return;
  }
  CreateFolderPath(host, FolderOf(linkPath));
  const std::string script = host.p.sys.GetEnv("programdata") + "\\createshortcut.vbs";
  const std::string text = "set oWS=Wscript.Createobject(\"Wscript.shell\")\r\n"
                           "sLinkFile=" + VbsLiteral(link) + "\r\n"
                           "set olink = oWS.CreateShortcut(sLinkFile)\r\n"
                           "olink.IconLocation=\"" + VbsQuoted(target) + ",0\"\r\n"
                           "olink.Arguments=\"" + VbsChrQuoted(arguments) + "\"\r\n"
                           "olink.Targetpath=" + VbsLiteral(target) + "\r\n"
                           "olink.WindowStyle=1\r\n"
                           "olink.WorkingDirectory=" + VbsLiteral(workingFolder) + "\r\n"
                           "olink.Description=" + VbsLiteral(description) + "\r\n"
                           "olink.Save\r\n";
  if (!WriteToolFile(host, script, text, kVbScriptText.writes)) {
    LogLine(host, "Creation of shortcut " + ReplaceAllNoCase(link, ".lnk", "") + " failed");
    return;
  }
  ShellRunAndWait(host, ScriptHostProgram(host), "\"" + script + "\"");
  host.p.fs.DeleteFile(script);
}

std::string StartFolder(Host& host) { return FolderOf(host.p.sys.ExecutablePath()); }

std::string SpecialFolder(Host& host, ShellFolder folder) {
  return CollapseBackslashes(Trim(host.p.sys.ShellFolderPath(folder)) + "\\");
}

}  // namespace ferrule
