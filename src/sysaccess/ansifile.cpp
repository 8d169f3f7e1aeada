#include "sysaccess/ansifile.h"

#include "common/text.h"

namespace ferrule {

bool FitsAnsiCodePage(System& sys, const std::string& text) {
  return sys.AnsiToUtf8(sys.Utf8ToAnsi(text)) == text;
}

bool WriteAnsiFile(Host& host, const std::string& path, const std::string& text) {
  if (!FitsAnsiCodePage(host.p.sys, text))
    return Refuse(host, "The text for " + path, "holds characters the ANSI code page cannot hold");
  return host.p.fs.WriteFile(path, host.p.sys.Utf8ToAnsi(text));
}

bool IsOneLineValue(Host& host, const std::string& what, const std::string& value) {
  // Such a character would become "?" in the file, and the name another one.
  if (!FitsAnsiCodePage(host.p.sys, value))
    return Refuse(host, what, "holds characters the ANSI code page cannot hold", value);
  if (value.find_first_of("|\r\n") == std::string::npos) return true;
  return Refuse(host, what, "holds a line break or \"|\"", ReplaceAll(ReplaceAll(value, "\r", "\\r"), "\n", "\\n"));
}

}  // namespace ferrule
