#include "sysaccess/ansifile.h"

#include "shell/log.h"

namespace ferrule {

bool WriteAnsiFile(App& app, const std::string& path, const std::string& text) {
  const std::string ansi = app.p.sys.Utf8ToAnsi(text);
  if (app.p.sys.AnsiToUtf8(ansi) != text) {
    LogLine(app, "The text for " + path + " holds characters the ANSI code page cannot hold and is refused");
    return false;
  }
  return app.p.fs.WriteFile(path, ansi);
}

}  // namespace ferrule
