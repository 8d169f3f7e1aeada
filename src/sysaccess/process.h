// Running the machine's own programs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>
#include <string>

#include "platform/platform.h"
#include "sysaccess/encodings.h"
#include "sysaccess/host.h"
#include "sysaccess/tools.h"

namespace ferrule {

// Starts a program through the shell and waits for it while the window
// stays alive. Control events that arrive meanwhile are dropped, but the
// user may end the program; status field 1 blinks "Working" every 100 ms. The program runs hidden in our own
// current folder unless a working folder is given and it is to be visible
// (a program that may ask the user something).
void ShellRunAndWait(Host& host, const std::string& file, const std::string& parameters,
                     const std::string& workingFolder = "", bool visible = false,
                     Lifetime lifetime = Lifetime::EndsWithUs);

// ShellRunAndWait of the system folder's command interpreter with "/c" and the command
// in the quotes the interpreter takes away. A program the command starts is
// named by its full path (SystemProgram), or is one of the interpreter's own.
void RunCommand(Host& host, const std::string& command);

// RunCommand of a command of one of Windows' tools as the log shows it, by
// the tool's bare name ("sc config ...", "net use ..."): the tool runs by its
// full path in the system folder.
void RunSystemCommand(Host& host, const std::string& command);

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

// The user asked to end what runs for the command now (a started program, a
// wait for a service): asked once more (or answered in advance), `end` ends
// it, the log says so and the command's later programs are held. True when
// it was ended.
bool EndOnRequest(Host& host, const std::string& program, const std::function<void()>& end);

// Tells the window what runs for the command and for how long, once a
// second, and that nothing runs any more once it goes.
class RunningClock {
 public:
  RunningClock(Host& host, std::string program);
  ~RunningClock();
  RunningClock(const RunningClock&) = delete;
  RunningClock& operator=(const RunningClock&) = delete;
  void Tick();

 private:
  Host& host_;
  std::string program_;
  std::uint64_t start_;
  int shown_ = 0;
};

// The file exists and can be opened for reading while sharing only reading.
bool IsFileReadable(Host& host, const std::string& path);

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
