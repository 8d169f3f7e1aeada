#include "sysaccess/ansifile.h"

#include "shell/log.h"

namespace ferrule {

bool FitsAnsiCodePage(System& sys, const std::string& text) {
  return sys.AnsiToUtf8(sys.Utf8ToAnsi(text)) == text;
}

bool WriteAnsiFile(App& app, const std::string& path, const std::string& text) {
  if (!FitsAnsiCodePage(app.p.sys, text)) {
    LogLine(app, "The text for " + path + " holds characters the ANSI code page cannot hold and is refused");
    return false;
  }
  return app.p.fs.WriteFile(path, app.p.sys.Utf8ToAnsi(text));
}

}  // namespace ferrule
