#include "sysaccess/folders.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "sysaccess/encodings.h"
#include "sysaccess/process.h"

namespace ferrule {

bool CreateFolderPath(Host& host, const std::string& path) {
  const std::string folder = WithTrailingBackslash(path);
  for (std::size_t cut = folder.find('\\'); cut != std::string::npos; cut = folder.find('\\', cut + 1)) {
    const std::string prefix = folder.substr(0, cut);
    if (prefix.empty() || EndsWith(prefix, ":") || host.p.fs.FolderExists(prefix)) continue;
    host.p.fs.CreateFolder(prefix);
  }
  if (host.p.fs.FolderExists(folder.substr(0, folder.size() - 1))) return true;
  LogLine(host, "Creation of " + folder + " failed");
  return false;
}

void CopyFolder(Host& host, const std::string& source, const std::string& destination) {
  LogLine(host, "Starting copy from " + source + " to " + destination);
  const std::string script = host.p.sys.GetEnv("programdata") + "\\copyfile.vbs";
  const std::string text = "Set objshell = createobject(\"Shell.Application\")\r\n"
                           "Set objFolder = ObjShell.NameSpace(" + VbsLiteral(FolderOf(destination)) + ")\r\n"
                           "objFolder.CopyHere " + VbsLiteral(source) + ",16\r\n";
  if (!WriteToolFile(host, script, text, kVbScriptText.writes)) {
    LogLine(host, "copying failed");
    return;
  }
  ShellRunAndWait(host, "WScript.exe", "\"" + script + "\"");
  host.p.fs.DeleteFile(script);
}

bool DeleteFolderTree(Host& host, const std::string& folder) {
  const std::string path = WithoutTrailingBackslashes(folder);
  if (path.empty()) return false;
  if (!host.p.fs.FolderExists(path)) return true;
  // An empty folder or a directory link goes at once; a link's target is never entered.
  if (host.p.fs.RemoveFolder(path)) return true;
  for (const DirEntry& entry : host.p.fs.ListFolder(path, "*")) {
    const std::string child = JoinPath(path, entry.name);
    if (entry.isLink && entry.isFolder) {
      host.p.fs.RemoveFolder(child);
    } else if (entry.isFolder) {
      DeleteFolderTree(host, child);
    } else {
      host.p.fs.ClearReadOnly(child);
      host.p.fs.DeleteFile(child);
    }
  }
  host.p.fs.ClearReadOnly(path);
  host.p.fs.RemoveFolder(path);
  return !host.p.fs.FolderExists(path);
}

bool ScriptHostTakes(Host& host, const std::string& what, const std::string& value) {
  const std::string lacking = Unencodable(host.p.sys, kVbScriptText.writes, value);
  return lacking.empty() ||
         Refuse(host, what + " " + value,
                "holds characters the ANSI code page cannot hold, which the script host would read as others", lacking);
}

void CreateShortcut(Host& host, const std::string& target, const std::string& linkPath, const std::string& arguments,
                    const std::string& description, const std::string& workingFolder) {
  CreateFolderPath(host, FolderOf(linkPath));
  const std::string script = host.p.sys.GetEnv("programdata") + "\\createshortcut.vbs";
  std::string link = linkPath;
  if (ToLower(link.size() >= 4 ? link.substr(link.size() - 4) : link) != ".lnk") link += ".lnk";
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
  ShellRunAndWait(host, "Wscript.exe", "\"" + script + "\"");
  host.p.fs.DeleteFile(script);
}

std::string StartFolder(Host& host) { return FolderOf(host.p.sys.ExecutablePath()); }

std::string SpecialFolder(Host& host, ShellFolder folder) {
  return CollapseBackslashes(Trim(host.p.sys.ShellFolderPath(folder)) + "\\");
}

}  // namespace ferrule
