#include "deploy/files.h"

#include "common/path.h"
#include "common/quote.h"
#include "common/text.h"
#include "shell/log.h"
#include "sysaccess/ansifile.h"
#include "sysaccess/process.h"

namespace ferrule {

bool CreateFolderPath(App& app, const std::string& path) {
  const std::string folder = WithTrailingBackslash(path);
  for (std::size_t cut = folder.find('\\'); cut != std::string::npos; cut = folder.find('\\', cut + 1)) {
    const std::string prefix = folder.substr(0, cut);
    if (prefix.empty() || EndsWith(prefix, ":") || app.p.fs.FolderExists(prefix)) continue;
    app.p.fs.CreateFolder(prefix);
  }
  if (app.p.fs.FolderExists(folder.substr(0, folder.size() - 1))) return true;
  LogLine(app, "Creation of " + folder + " failed");
  return false;
}

void CopyFolder(App& app, const std::string& source, const std::string& destination) {
  LogLine(app, "Starting copy from " + source + " to " + destination);
  const std::string script = app.p.sys.GetEnv("programdata") + "\\copyfile.vbs";
  const std::string text = "Set objshell = createobject(\"Shell.Application\")\r\n"
                           "Set objFolder = ObjShell.NameSpace(" + VbsLiteral(FolderOf(destination)) + ")\r\n"
                           "objFolder.CopyHere " + VbsLiteral(source) + ",16\r\n";
  if (!WriteAnsiFile(app, script, text)) {
    LogLine(app, "copying failed");
    return;
  }
  ShellRunAndWait(app, "WScript.exe", "\"" + script + "\"");
  app.p.fs.DeleteFile(script);
}

bool DeleteFolderTree(App& app, const std::string& folder) {
  const std::string path = WithoutTrailingBackslashes(folder);
  if (path.empty()) return false;
  if (!app.p.fs.FolderExists(path)) return true;
  // An empty folder or a directory link goes at once; a link's target is never entered.
  if (app.p.fs.RemoveFolder(path)) return true;
  for (const DirEntry& entry : app.p.fs.ListFolder(path, "*")) {
    const std::string child = JoinPath(path, entry.name);
    if (entry.isLink && entry.isFolder) {
      app.p.fs.RemoveFolder(child);
    } else if (entry.isFolder) {
      DeleteFolderTree(app, child);
    } else {
      app.p.fs.ClearReadOnly(child);
      app.p.fs.DeleteFile(child);
    }
  }
  app.p.fs.ClearReadOnly(path);
  app.p.fs.RemoveFolder(path);
  return !app.p.fs.FolderExists(path);
}

void CreateShortcut(App& app, const std::string& target, const std::string& linkPath, const std::string& arguments,
                    const std::string& description, const std::string& workingFolder) {
  CreateFolderPath(app, FolderOf(linkPath));
  const std::string script = app.p.sys.GetEnv("programdata") + "\\createshortcut.vbs";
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
  if (!WriteAnsiFile(app, script, text)) {
    LogLine(app, "Creation of shortcut " + ReplaceAllNoCase(link, ".lnk", "") + " failed");
    return;
  }
  ShellRunAndWait(app, "Wscript.exe", "\"" + script + "\"");
  app.p.fs.DeleteFile(script);
}

}  // namespace ferrule
