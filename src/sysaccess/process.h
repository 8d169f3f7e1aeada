// Running the machine's own programs.
#pragma once

#include <functional>
#include <vector>
#include <string>

#include "platform/platform.h"
#include "sysaccess/encodings.h"
#include "sysaccess/host.h"

namespace ferrule {

// Starts a program through the shell and waits for it while the window
// stays alive. Control events that arrive meanwhile are dropped, but the
// user may end the program; status field 1 blinks "Working" every 100 ms. The program runs hidden in our own
// current folder unless a working folder is given and it is to be visible
// (a program that may ask the user something).
void ShellRunAndWait(Host& host, const std::string& file, const std::string& parameters,
                     const std::string& workingFolder = "", bool visible = false,
                     Lifetime lifetime = Lifetime::EndsWithUs);

// ShellRunAndWait of the command interpreter (value of "comspec") with "/c " + command.
void RunCommand(Host& host, const std::string& command);

using LineHandler = std::function<void(const std::string& line)>;
using LinesHandler = std::function<void(const std::vector<std::string>& lines)>;

// Runs a program with its standard output piped and hands its output lines
// (CR dropped, decoded from the encoding the program writes) to onLines as they arrive: the complete lines
// of each read together, so that a caller that logs them shows each read at
// once. Between reads, at most 50 ms apart, the window paints and shows the
// lines (other input stays queued for the turn after the command), and the
// user may end the program.
void RunCaptured(Host& host, const std::string& file, const std::string& parameters,
                 const std::string& workingFolder, bool show, const EnvironmentAdditions& extra,
                 Encoding output, const LinesHandler& onLines, Lifetime lifetime = Lifetime::EndsWithUs);

// The file exists and can be opened for reading while sharing only reading.
bool IsFileReadable(Host& host, const std::string& path);

// The command interpreter that matches the machine's own bitness. Ours is a
// 64-bit program, where the Sysnative alias does not exist.
std::string NativeCommandInterpreter(Host& host);

// The program a start runs, as the user knows it: the file's name, or for
// the command interpreter the program its "/c" command names.
std::string ProgramName(const std::string& file, const std::string& parameters);

// The command line CreateProcess gets: file in double quotes, then the parameters.
std::string CaptureCommandLine(const std::string& file, const std::string& parameters);

// Splits a stream of output bytes into lines as RunCaptured hands them over,
// each line decoded on its own (every encoding a tool writes keeps its line
// feeds single bytes).
class LineSplitter {
 public:
  using Decoder = std::function<std::string(const std::string& bytes)>;
  // Lines of UTF-8 text, malformed bytes shown as U+FFFD.
  LineSplitter();
  explicit LineSplitter(Decoder decode) : decode_(std::move(decode)) {}
  // Feeds bytes; calls onLine for every complete line.
  void Feed(const std::string& bytes, const LineHandler& onLine);
  // The last line when it had no line feed.
  void Finish(const LineHandler& onLine);

 private:
  Decoder decode_;
  std::string pending_;
};

}  // namespace ferrule
