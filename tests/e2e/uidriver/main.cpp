// uidriver: works the program's window from outside, for the end-to-end
// scenarios. One invocation runs one command, or several separated by "--":
//
//   uidriver [--timeout SECONDS] [--title PREFIX] COMMAND ARGS... [-- COMMAND ARGS...]...
//
// Exit status: 0 done, 1 a command failed, 2 usage error, 3 a wait ran out
// or the program did not answer in time. Each command ends within its
// time-out (30 s unless --timeout says otherwise), whatever the window does:
// every message to it is sent with a time-out, and all of them and every
// wait share the command's one deadline.
// Output is UTF-8, one item a line.

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls.h"
#include "dialogs.h"
#include "target.h"
#include "text.h"

namespace uidriver {
namespace {

constexpr int kQuitButton = 6;
// target.cpp has a constant of the same value, for which FindControl falls back to the window
// class. The two must agree, or Status loses that fallback.
constexpr int kStatusBar = 46;
const std::wstring kReady = L"Ready...";

// An array rather than a pointer, so that Main can take the length from sizeof, less one for the
// terminating null.
const char kUsage[] =
    "usage: uidriver [--timeout SECONDS] [--title PREFIX] COMMAND [ARGS] [-- COMMAND [ARGS]]...\n"
    "  wait [STATUS]            until status field 0 reads STATUS (default \"Ready...\")\n"
    "  wait dialog|nodialog     until a dialog is open / none is\n"
    "  wait enabled|disabled ID\n"
    "  wait text|nottext ID TEXT  until control ID's text is / is no longer TEXT\n"
    "  wait log TEXT            until the activity log contains TEXT\n"
    "  wait gone                until the program has ended\n"
    "  click ID | settext ID TEXT | select ID TEXT | select ID --index N | tab N\n"
    "  get ID [items|columns|parts] | state ID | kind ID | rect ID | tooltip ID\n"
    "  screenrect ID            the control on the screen: x y width height\n"
    "  repaint ID               asks the control to paint all of itself, frame too, anew\n"
    "  controls | log | status N\n"
    "  dialog | answer yes|no|cancel|ok | prompt TEXT|--cancel\n"
    "  openfile PATH...|--cancel|--preset | folder PATH|--cancel\n"
    "  quit                     click Quit, wait for the end, print the exit code\n"
    "  window | osversion | env NAME | version PATH\n";

// An error in the command line itself, which Main turns into exit status 2. Being a Failure as
// well, it has to be caught before the wider handlers, as Until and Main do.
struct Usage : Failure {
  using Failure::Failure;
};

using Args = std::vector<std::wstring>;

// The whole text must be a decimal number: for "12x" the parse stops at the x and *end is not
// null. An empty text leaves *end null, so it needs its own test.
int Number(const std::wstring& text) {
  wchar_t* end = nullptr;
  long value = std::wcstol(text.c_str(), &end, 10);
  if (text.empty() || *end) throw Usage("not a number: " + Utf8(text));
  return static_cast<int>(value);
}

// args[0] is the command's name, hence the one extra: Need(a, 2) wants at least three entries.
// Surplus arguments pass unnoticed.
void Need(const Args& args, size_t count) {
  if (args.size() < count + 1)
    throw Usage(Utf8(args[0]) + " needs " + std::to_string(count) + " argument(s)");
}

// Prints a block of text, with one line end at its end.
void PrintBlock(const std::wstring& text) {
  // Empty text prints no line at all; Get relies on this to show a list without rows as no output.
  if (text.empty()) return;
  std::wstring block = text;
  // Only one line end is taken off, so a text that ends in blank lines keeps the others.
  if (block.back() == L'\n') block.pop_back();
  Print(block);
}

// Keeps a control's text within one tab-separated field of Snapshot's line. Carriage returns are
// dropped, so a Windows line end becomes a single \n mark.
std::wstring Escaped(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\n') out += L"\\n";
    else if (c == L'\t') out += L"\\t";
    else if (c != L'\r') out += c;
  }
  return out;
}

// Puts tab captions or status fields, which come one a line, into one line: "A\nB" becomes "A|B".
std::wstring Joined(const std::wstring& lines) {
  std::wstring out = lines;
  for (auto& c : out)
    if (c == L'\n') c = L'|';
  return out;
}

// Maps command names to handlers and runs them one at a time. Handlers look the window up afresh
// instead of keeping handles between commands, so one command may open or close what the next one
// works on. The stored lambdas capture this, so a Driver must stay where it was built; a copy's
// table would still call into the original.
class Driver {
 public:
  explicit Driver(Settings settings) : settings_(std::move(settings)) {
    commands_ = {
        {L"wait", [this](const Args& a) { Wait(a); }},
        {L"click", [this](const Args& a) { Need(a, 1); Click(Control(a[1])); }},
        {L"settext", [this](const Args& a) { Need(a, 2); SetText(Control(a[1]), a[2], settings_); }},
        {L"select", [this](const Args& a) { SelectCommand(a); }},
        {L"tab", [this](const Args& a) { Need(a, 1); SelectTab(Target(), Number(a[1]), settings_); }},
        {L"get", [this](const Args& a) { Get(a); }},
        {L"state", [this](const Args& a) { Need(a, 1); Print(State(Control(a[1]))); }},
        {L"tooltip", [this](const Args& a) {
           Need(a, 1);
           // Looked up once, so that the control and the tooltip query refer to the same program
           // window.
           Program program = Target();
           Print(Tooltip(program, RequireControl(program, Number(a[1]))));
         }},
        {L"kind", [this](const Args& a) { Need(a, 1); Print(Kind(Control(a[1]))); }},
        {L"rect", [this](const Args& a) { Need(a, 1); Print(PlacementText(Control(a[1]))); }},
        {L"screenrect", [this](const Args& a) { Need(a, 1); Print(ScreenRect(Control(a[1]))); }},
        {L"repaint", [this](const Args& a) { Need(a, 1); Repaint(Control(a[1])); }},
        {L"controls", [this](const Args&) { Snapshot(); }},
        {L"log", [this](const Args&) { PrintBlock(FullText(Target(), Control(L"11"))); }},
        {L"status", [this](const Args& a) { Need(a, 1); Print(Status(Number(a[1]))); }},
        {L"dialog", [this](const Args&) {
           Print(Describe(WaitForDialog(Target(), DialogKind::Any, settings_)));
         }},
        {L"answer", [this](const Args& a) { Answer(a); }},
        {L"prompt", [this](const Args& a) { Prompt(a); }},
        {L"openfile", [this](const Args& a) { OpenFile(a); }},
        {L"folder", [this](const Args& a) { Folder(a); }},
        {L"quit", [this](const Args&) { Quit(); }},
        {L"window", [this](const Args&) { Window(); }},
        {L"osversion", [](const Args&) { Print(OsVersion()); }},
        {L"env", [](const Args& a) { Need(a, 1); Print(Environment(a[1])); }},
        {L"version", [](const Args& a) { Need(a, 1); Print(FileVersion(a[1])); }},
    };
  }

  // args must not be empty; Main drops empty commands beforehand.
  void Run(const Args& args) {
    auto command = commands_.find(args[0]);
    if (command == commands_.end()) throw Usage("unknown command " + Utf8(args[0]));
    // Restarts the time budget for this command. It has to come before the handler, because Pause,
    // Send and the Deadlines made there all measure against it.
    BeginCommand(Utf8(args[0]), settings_.timeoutMs);
    command->second(args);
  }

 private:
  // Throws Failure when no window matches. Inside Until that means "not yet"; elsewhere it fails
  // the command.
  Program Target() { return RequireProgram(settings_); }

  HWND Control(const std::wstring& number) { return RequireControl(Target(), Number(number)); }

  std::wstring Status(int field) {
    Program program = Target();
    return StatusField(program, RequireControl(program, kStatusBar), field);
  }

  // Polls probe until it holds; a program that is busy or not there yet
  // only means "not yet". A window that exists but does not answer yet (its
  // thread still starting or busy) is "not yet" too: nothing here waits on
  // the program beyond the command's deadline.
  void Until(const std::string& what, const std::function<bool()>& probe) {
    for (;;) {
      bool holds = false;
      try {
        // The probe runs before the time is checked, so a condition that already holds succeeds
        // without a pause.
        holds = probe();
      } catch (const Usage&) {
        // A malformed argument cannot become right by waiting, so it leaves the loop at once.
        throw;
      } catch (const Timeout&) {
        // Send has already used up the command's time when it throws this, so another round would
        // be pointless; the message is only put in terms of the wait.
        throw Timeout("timed out waiting for " + what + " (the program did not answer)");
      } catch (const Failure&) {
      }
      // Answered only once the program is back at its message loop (or in a
      // dialog's), so what the caller reads next is not a command's midway state.
      // (What held, holds: a program that does not come back before the
      // deadline is the next command's to find.)
      if (holds) {
        // WM_NULL asks nothing of the window; only the fact that it is answered counts, and the
        // result is ignored. After "wait gone" there is no window left, and the step is skipped.
        if (auto program = FindProgram(settings_)) TrySend(program->window, WM_NULL, 0, 0, CommandLeft());
        return;
      }
      if (CommandLeft() == 0) throw Timeout("timed out waiting for " + what);
      Pause();
    }
  }

  // The first argument is a keyword or, failing that, the status text to wait for, so a status
  // that reads like a keyword cannot be awaited. The two dialog forms call Target once and
  // therefore need the window to exist already, while the forms that go through Until also wait
  // for it to appear.
  void Wait(const Args& a) {
    std::wstring what = a.size() > 1 ? a[1] : kReady;
    if (what == L"dialog") {
      WaitForDialog(Target(), DialogKind::Any, settings_);
    } else if (what == L"nodialog") {
      WaitForNoDialog(Target(), settings_);
    } else if (what == L"enabled" || what == L"disabled") {
      Need(a, 2);
      bool enabled = what == L"enabled";
      Until(Utf8(what) + " " + Utf8(a[2]),
            [&] { return (IsWindowEnabled(Control(a[2])) != FALSE) == enabled; });
    } else if (what == L"text" || what == L"nottext") {
      Need(a, 3);
      bool equal = what == L"text";
      // "nottext" holds when the comparison is false, but the control must exist: a missing one
      // throws Failure, which Until takes as "not yet".
      Until("the text of " + Utf8(a[2]),
            [&] { return (Contents(Target(), Control(a[2])) == a[3]) == equal; });
    } else if (what == L"log") {
      Need(a, 2);
      Until("\"" + Utf8(a[2]) + "\" in the log", [&] {
        return FullText(Target(), Control(L"11")).find(a[2]) != std::wstring::npos;
      });
    } else if (what == L"gone") {
      // Judged by the window: it holds as soon as no visible main window carries the title prefix.
      // Quit, by contrast, waits for the process itself.
      Until("the program to end", [&] { return !FindProgram(settings_); });
    } else {
      // The whole field must equal the text; a status that merely contains it does not count.
      Until("status \"" + Utf8(what) + "\"", [&] { return Status(0) == what; });
    }
  }

  void SelectCommand(const Args& a) {
    Need(a, 2);
    bool byIndex = a[2] == L"--index";
    // "--index" needs a number after it, which makes three arguments: ID, --index and N.
    if (byIndex) Need(a, 3);
    // Passing N through Number rejects a bad index as a usage error and brings it into plain form:
    // "07" becomes "7".
    Select(Target(), Control(a[1]), byIndex ? std::to_wstring(Number(a[3])) : a[2], byIndex);
  }

  void Get(const Args& a) {
    Need(a, 1);
    Program program = Target();
    HWND control = RequireControl(program, Number(a[1]));
    std::wstring aspect = a.size() > 2 ? a[2] : L"";
    if (aspect.empty()) {
      std::wstring text = Contents(program, control);
      // An empty field prints one empty line, so the caller still reads a value; an empty list
      // prints nothing, which means no rows.
      if (text.empty() && Kind(control) != L"list") Print(L"");
      PrintBlock(text);
    } else if (aspect == L"items") {
      PrintBlock(Items(program, control));
    } else if (aspect == L"columns") {
      PrintBlock(Columns(program, control));
    } else if (aspect == L"parts") {
      PrintBlock(StatusWidths(program, control));
    } else {
      throw Usage("get ID [items|columns|parts]");
    }
  }

  // One line a control: number, where it stands, kind, placement, state, text.
  void Snapshot() {
    Program program = Target();
    // Maps a parent window to its label, so each control can be placed by its direct parent:
    // "window" for the main window, "tab0" to "tab2" for the pages.
    std::map<HWND, std::wstring> where = {{program.window, L"window"}};
    for (int n = 0; n < 3; ++n)
      if (HWND page = FindPage(program, n)) where[page] = L"tab" + std::to_wstring(n);
    for (int number : ExistingControls(program)) {
      HWND control = FindControl(program, number);
      std::wstring kind = Kind(control);
      std::wstring text;
      // Tab captions and status fields are joined into one line. Lists and editors leave the text
      // column empty; "get" and "log" read their contents.
      if (kind == L"tabpanel") text = Joined(Items(program, control));
      else if (kind == L"statusbar") text = Joined(Contents(program, control));
      else if (kind != L"list" && kind != L"editor") text = TextOf(control);
      auto place = where.find(GetParent(control));
      Print(std::to_wstring(number) + L"\t" + (place == where.end() ? L"?" : place->second) + L"\t" +
            kind + L"\t" + PlacementText(control) + L"\t" +
            State(control) + L"\t" + Escaped(text));
    }
  }

  void Answer(const Args& a) {
    Need(a, 1);
    static const std::map<std::wstring, int> buttons = {
        {L"ok", IDOK}, {L"yes", IDYES}, {L"no", IDNO}, {L"cancel", IDCANCEL}};
    auto button = buttons.find(a[1]);
    // Rejected before the wait, so a misspelt answer does not spend the time-out first.
    if (button == buttons.end()) throw Usage("answer yes|no|cancel|ok");
    HWND box = WaitForDialog(Target(), DialogKind::MessageBox, settings_);
    // Printed before the answer, because the box and its text are gone afterwards.
    Print(Describe(box));
    AnswerMessageBox(box, button->second, settings_);
  }

  void Prompt(const Args& a) {
    Need(a, 1);
    HWND dialog = WaitForDialog(Target(), DialogKind::Prompt, settings_);
    Print(Describe(dialog));
    // "--cancel" is taken as the option, so that word cannot be typed into the prompt.
    if (a[1] == L"--cancel") CancelDialog(dialog, settings_);
    else AnswerPrompt(dialog, a[1], settings_);
  }

  void OpenFile(const Args& a) {
    Need(a, 1);
    Program program = Target();
    HWND dialog = WaitForDialog(program, DialogKind::OpenFile, settings_);
    // Prints only the title, where the other dialog commands print the labels too.
    Print(TextOf(dialog));
    if (a[1] == L"--cancel") CancelDialog(dialog, settings_);
    else if (a[1] == L"--preset") AcceptOpenFile(dialog, settings_);
    else AnswerOpenFile(program, dialog, Args(a.begin() + 1, a.end()), settings_);
  }

  void Folder(const Args& a) {
    Need(a, 1);
    Program program = Target();
    HWND dialog = WaitForDialog(program, DialogKind::Folder, settings_);
    Print(Describe(dialog));
    if (a[1] == L"--cancel") CancelDialog(dialog, settings_);
    else AnswerFolder(program, dialog, a[1], settings_);
  }

  void Quit() {
    Program program = Target();
    HWND quit = RequireControl(program, kQuitButton);
    // Opened before the click: the handle keeps the process object, and with it the exit code,
    // available after the program has ended, when its pid could no longer be looked up.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, program.pid);
    if (!process) throw Failure("cannot open the program's process");
    Click(quit);
    // The click was only posted; this wait is what ties the command to the program's end, within
    // the time the command has left.
    DWORD waited = WaitForSingleObject(process, CommandLeft());
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    // Tested after CloseHandle so that the handle is released on this path too. Without a finished
    // wait the code read above is no exit code.
    if (waited != WAIT_OBJECT_0) throw Timeout("the program did not end");
    Print(std::to_wstring(code));
  }

  // The title, then the window's place on the screen and its client size.
  static std::wstring ScreenRect(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // right and bottom lie just outside the control, so the difference is the size: left 100 and
    // right 300 give a width of 200.
    return std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " + std::to_wstring(r.right - r.left) + L" " +
           std::to_wstring(r.bottom - r.top);
  }

  // Posted, not waited for: the window paints when it next handles messages.
  static void Repaint(HWND control) {
    // With neither a rectangle nor a region the whole control is marked. RDW_FRAME takes effect
    // only together with RDW_INVALIDATE.
    if (!RedrawWindow(control, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN))
      throw Failure("RedrawWindow failed");
  }

  void Window() {
    Program program = Target();
    RECT frame{}, client{};
    GetWindowRect(program.window, &frame);
    GetClientRect(program.window, &client);
    Print(TextOf(program.window));
    Print(std::to_wstring(frame.left) + L" " + std::to_wstring(frame.top) + L" " +
          std::to_wstring(frame.right - frame.left) + L" " + std::to_wstring(frame.bottom - frame.top));
    // A client rectangle starts at 0,0, so right and bottom are already the width and height.
    Print(std::to_wstring(client.right) + L" " + std::to_wstring(client.bottom));
  }

  // The version Windows reports without compatibility shims, as the
  // program reads it.
  static std::wstring OsVersion() {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    // ntdll is loaded in every Windows process, so no LoadLibrary is needed. The step through
    // void* avoids a warning about casting between unrelated function types.
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW info{};
    // Must be set before the call, which uses it to tell which structure it was given.
    info.dwOSVersionInfoSize = sizeof info;
    if (!rtlGetVersion || rtlGetVersion(&info) != 0) throw Failure("RtlGetVersion failed");
    // Major, minor and build, for example "10.0.19045".
    return std::to_wstring(info.dwMajorVersion) + L"." + std::to_wstring(info.dwMinorVersion) + L"." +
           std::to_wstring(info.dwBuildNumber);
  }

  static std::wstring Environment(const std::wstring& name) {
    // Reads the driver's own environment, not the program's. With no buffer the call returns the
    // size including the null, with one the length without it: "abc" gives 4, then 3. An unset
    // variable and an empty one both print as empty.
    DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) return L"";
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
  }

  static std::wstring FileVersion(const std::wstring& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (!size) throw Failure("no version resource in " + Utf8(path));
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) throw Failure("unreadable version");
    struct Translation { WORD language, codePage; }* translations = nullptr;
    UINT length = 0;
    // A block may list several translations; the first one is used. The length test makes sure
    // that at least one whole entry is there.
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation))
      throw Failure("no translation in the version resource");
    wchar_t key[64];
    // Both numbers are four hex digits: language 0x0409 with code page 1200 (0x04b0) gives
    // "040904b0". The finished key has 36 characters and fits the buffer.
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", translations->language,
             translations->codePage);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&value), &length) || !value)
      throw Failure("no FileVersion in the version resource");
    // value points into block, so the text must be copied into the returned string before block is
    // destroyed.
    return value;
  }

  Settings settings_;
  std::map<std::wstring, std::function<void(const Args&)>> commands_;
};

int Main(const Args& argv) {
  Settings settings;
  size_t i = 1;
  // Options come in pairs ahead of the first command. The loop stops at the separator, at an
  // unknown option or when no value follows; what remains is read as commands, so an unknown
  // option ends up as an unknown command.
  for (; i + 1 < argv.size() && argv[i].rfind(L"--", 0) == 0 && argv[i] != L"--"; i += 2) {
    if (argv[i] == L"--timeout") settings.timeoutMs = static_cast<DWORD>(Number(argv[i + 1])) * 1000;
    else if (argv[i] == L"--title") settings.titlePrefix = argv[i + 1];
    else break;
  }
  // Splits at "--": click 6 -- wait gone becomes {click, 6} and {wait, gone}. The first list
  // exists from the start, so back() is valid.
  std::vector<Args> commands(1);
  for (; i < argv.size(); ++i) {
    if (argv[i] == L"--") commands.emplace_back();
    else commands.back().push_back(argv[i]);
  }
  // Drops what a leading, doubled or trailing "--" leaves behind, so that Run and the error
  // messages may index element 0.
  std::erase_if(commands, [](const Args& c) { return c.empty(); });
  // Help asked for exits with 0, a missing command with 2; both write the usage text to standard
  // error.
  if (commands.empty() || commands.front().front() == L"help") {
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kUsage, sizeof kUsage - 1, nullptr, nullptr);
    return commands.empty() ? 2 : 0;
  }
  // Must precede the first Run, since it initialises the lock that BeginCommand enters.
  StartWatchdog(settings.timeoutMs);
  Driver driver(settings);
  for (const auto& command : commands) {
    // The first command that fails ends the run, and its kind of error sets the exit status; the
    // commands after it are not started.
    try {
      driver.Run(command);
    } catch (const Usage& e) {
      PrintError(e.what());
      return 2;
    } catch (const Timeout& e) {
      PrintError(Utf8(command[0]) + ": " + e.what());
      return 3;
    } catch (const std::exception& e) {
      PrintError(Utf8(command[0]) + ": " + e.what());
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace uidriver

int wmain(int argc, wchar_t** argv) {
  return uidriver::Main(uidriver::Args(argv, argv + argc));
}
