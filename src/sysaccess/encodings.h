// How text crosses each boundary between the program and a tool or file.
//
// Inside the program text is UTF-8. Every tool and file it hands text to, or
// reads text from, has one row below: the encoding the program writes (what
// that tool reads) and the one it decodes (what that tool writes). README's
// table "Text at the boundaries" says why each is what the real tool does.
// Forms that need no guess come first: sqlcmd told its code page, PowerShell
// scripts with a byte-order mark and a first line that sets the encoding of
// their output. The ANSI and OEM code pages stay only where a tool knows
// nothing else.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

enum class Encoding {
  Utf8,     // UTF-8 without a byte-order mark
  Utf8Bom,  // UTF-8 after its byte-order mark
  Ansi,     // the system's ANSI code page (1252 on Western machines)
  Oem,      // the OEM code page of console tools (850 or 437 on Western machines)
};

struct TextBoundary {
  const char* what;
  Encoding writes;  // the text the program hands the tool
  Encoding reads;   // the text the tool hands back
};

// sqlcmd is started with "-f 65001": its input file and its output are UTF-8,
// whatever the console's code page.
inline constexpr TextBoundary kSqlcmdText{"sqlcmd", Encoding::Utf8, Encoding::Utf8};
// Windows PowerShell reads a script with a UTF-8 byte-order mark as UTF-8;
// the script's first line makes it write UTF-8 (kPowerShellUtf8Output).
inline constexpr TextBoundary kPowerShellText{"PowerShell script", Encoding::Utf8Bom, Encoding::Utf8};
// The app-install script is data, written byte for byte (it is ASCII); it
// sets no output encoding, so PowerShell writes the console's OEM code page.
inline constexpr TextBoundary kAppInstallText{"app-install script", Encoding::Utf8, Encoding::Oem};
// Windows Script Host reads a script without a UTF-16 byte-order mark in the
// ANSI code page.
inline constexpr TextBoundary kVbScriptText{"VBScript", Encoding::Ansi, Encoding::Oem};
// Console tools that take no code page: net, whoami, appcmd.
inline constexpr TextBoundary kConsoleToolText{"console tool", Encoding::Utf8, Encoding::Oem};
// Our own account tool writes UTF-8 into the file its output is redirected to.
inline constexpr TextBoundary kSidLookupText{"account tool", Encoding::Utf8, Encoding::Utf8};
// Visual Studio Code's command line writes UTF-8.
inline constexpr TextBoundary kVsCodeText{"code", Encoding::Utf8, Encoding::Utf8};

// The statement every PowerShell script starts with: without it Windows
// PowerShell writes to a pipe or a redirected file in the OEM code page.
inline constexpr char kPowerShellUtf8Output[] = "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false";

// Text as the encoding's bytes. Ansi and Oem lose what the code page lacks:
// check with Unencodable first.
std::string Encode(System& sys, Encoding encoding, const std::string& text);
// Bytes in the encoding as UTF-8; a UTF-8 byte-order mark is dropped and
// malformed UTF-8 shows as U+FFFD.
std::string Decode(System& sys, Encoding encoding, const std::string& bytes);
// The characters of text the encoding cannot carry, each once, in order;
// "" when it carries them all.
std::string Unencodable(System& sys, Encoding encoding, const std::string& text);

// Writes text for a tool in the encoding the tool reads. A text the encoding
// cannot carry would reach the tool as another text: it is refused with a log
// line naming the characters, and nothing is written.
bool WriteToolFile(Host& host, const std::string& path, const std::string& text, Encoding encoding);

// Text that the product's configuration or a user wrote in an editor: UTF-8
// when it has the byte-order mark or is valid UTF-8 (as Notepad saves it),
// otherwise the ANSI code page.
std::string DecodeEditedText(System& sys, const std::string& bytes);

// A value spliced into a text that is cut into lines at "|" and line breaks
// (a batch, a command line written into a file): it must hold none of them.
// Refused with a log line naming what was refused.
bool IsOneLineValue(Host& host, const std::string& what, const std::string& value);
// The same check, without a log line.
Refusal OneLineRefusal(const std::string& value);

}  // namespace ferrule
