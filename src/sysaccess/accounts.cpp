#include "sysaccess/accounts.h"

#include <cstdio>
#include <optional>

#include "common/quote.h"
#include "common/text.h"
#include "sysaccess/encodings.h"
#include "sysaccess/process.h"

namespace ferrule {

std::string CurrentAccount(Host& host) {
  return ToUpper(host.p.sys.GetEnv("userdomain") + "\\" + host.p.sys.GetEnv("username"));
}

std::string ReadLookupAccountOutput(const std::string& fileText, const std::string& argument) {
  std::string result;
  // A line ends at CR, at LF or at CR LF.
  for (const std::string& line : Split(ReplaceAll(ReplaceAll(fileText, "\r\n", "\n"), "\r", "\n"), "\n")) {
    if (TrimWhite(line).empty() || ContainsNoCase(line, argument)) continue;
    const std::size_t colon = line.find(':');
    result = TrimWhite(colon == std::string::npos ? line : line.substr(colon + 1));
  }
  return result;
}

std::string LookupAccount(Host& host, const std::string& accountOrSid) {
  System& sys = host.p.sys;
  FileSystem& fs = host.p.fs;
  if (!IsOneLineValue(host, "account", accountOrSid)) return "";
  const std::string tool = sys.GetEnv("programdata") + "\\PsGetSid.exe";
  const std::string outputFile = sys.GetEnv("temp") + "\\psgetsid.txt";
  const std::string program = sys.EmbeddedResource("PSGETSID");
  fs.ClearReadOnly(tool);
  if (program.empty() || !fs.WriteFile(tool, program)) {
    LogLine(host, "Could not write " + tool);
    return "";
  }
  // The outer quotes are the ones cmd /c takes away; the tool, the argument
  // and the output file keep theirs, so blanks in the folders split nothing.
  ShellRunAndWait(host, CommandInterpreter(host),
                  " /c \"\"" + CmdQuotable(tool) + "\" \"" + CmdQuotable(accountOrSid) + "\" /accepteula > \"" +
                      CmdQuotable(outputFile) + "\"\"");
  std::string result;
  if (const std::optional<std::string> bytes = fs.ReadFile(outputFile))
    result = ReadLookupAccountOutput(Decode(sys, kSidLookupText.reads, *bytes), accountOrSid);
  for (const std::string& file : {tool, outputFile}) {
    fs.ClearReadOnly(file);
    fs.DeleteFile(file);
  }
  return result;
}

std::string NewGuidText(Host& host) {
  std::string bytes = host.p.sys.RandomBytes(16);
  bytes.resize(16, '\0');
  bytes[6] = static_cast<char>(64 + (static_cast<unsigned char>(bytes[6]) % 16));
  bytes[8] = static_cast<char>(128 + (static_cast<unsigned char>(bytes[8]) % 64));
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[i]));
    text += hex;
  }
  return text;
}

}  // namespace ferrule
