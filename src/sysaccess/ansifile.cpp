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

Refusal OneLineRefusal(System& sys, const std::string& value) {
  // Such a character would become "?" in the file, and the name another one.
  if (!FitsAnsiCodePage(sys, value)) return {"holds characters the ANSI code page cannot hold", value};
  if (value.find_first_of("|\r\n") == std::string::npos) return {};
  return {"holds a line break or \"|\"", ReplaceAll(ReplaceAll(value, "\r", "\\r"), "\n", "\\n")};
}

bool IsOneLineValue(Host& host, const std::string& what, const std::string& value) {
  const Refusal refusal = OneLineRefusal(host.p.sys, value);
  return !refusal || Refuse(host, what, refusal.why, refusal.shown);
}

}  // namespace ferrule
