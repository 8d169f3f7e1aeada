#include "sysaccess/ansifile.h"


namespace ferrule {

bool FitsAnsiCodePage(System& sys, const std::string& text) {
  return sys.AnsiToUtf8(sys.Utf8ToAnsi(text)) == text;
}

bool WriteAnsiFile(Host& host, const std::string& path, const std::string& text) {
  if (!FitsAnsiCodePage(host.p.sys, text))
    return Refuse(host, "The text for " + path, "holds characters the ANSI code page cannot hold");
  return host.p.fs.WriteFile(path, host.p.sys.Utf8ToAnsi(text));
}

}  // namespace ferrule
