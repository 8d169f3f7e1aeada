/*
 * Finds the program's open dialogs, tells their kind by the controls inside them, and answers them
 * through window messages. An answer fills in a field or selection where one is needed, posts the
 * button's command and polls until the dialog is gone or hidden. Field texts travel by WM_SETTEXT,
 * which the system carries across processes, while buffers and structures for other messages are
 * placed in the program through RemoteMemory. Waits for a dialog to appear, close or change folder
 * run on a Deadline and throw Timeout once it passes.
 */
#include "dialogs.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <cwctype>

#include "text.h"

namespace uidriver {

namespace {

constexpr int kMessageText = 0xFFFF;  // the static that holds a message box's text
constexpr int kPromptEdit = 1001;
constexpr int kFileNameField = 1148;

struct ClassSearch {
  const wchar_t* cls;
  bool found = false;
};

BOOL CALLBACK MatchClass(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ClassSearch*>(data);
  if (ClassOf(window) != search->cls) return TRUE;
  search->found = true;
  return FALSE;
}

// EnumChildWindows also walks nested children, so a tree inside another child window is found; the
// GetDlgItem tests in KindOf see direct children only.
bool HasDescendant(HWND dialog, const wchar_t* cls) {
  ClassSearch search{cls};
  EnumChildWindows(dialog, MatchClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The first match wins, so a dialog with a tree counts as Folder whatever else it holds. Any means
// that no test fitted; WaitForDialog returns such a dialog only when it is asked for Any.
DialogKind KindOf(HWND dialog) {
  if (HasDescendant(dialog, WC_TREEVIEWW)) return DialogKind::Folder;
  if (GetDlgItem(dialog, kFileNameField)) return DialogKind::OpenFile;
  HWND edit = GetDlgItem(dialog, kPromptEdit);
  if (edit && ClassOf(edit) == WC_EDITW) return DialogKind::Prompt;
  if (GetDlgItem(dialog, kMessageText)) return DialogKind::MessageBox;
  return DialogKind::Any;
}

const char* NameOf(DialogKind kind) {
  switch (kind) {
    case DialogKind::MessageBox: return "message box";
    case DialogKind::Prompt: return "input prompt";
    case DialogKind::OpenFile: return "open-file dialog";
    case DialogKind::Folder: return "folder dialog";
    default: return "dialog";
  }
}

// A window that is merely hidden counts as closed too. The message uses TitleOf rather than
// TextOf, because TitleOf needs no answer from a program that may be stuck.
void WaitUntilClosed(HWND dialog, const Settings& settings) {
  Deadline deadline(settings.timeoutMs);
  while (IsWindow(dialog) && IsWindowVisible(dialog)) {
    if (deadline.Passed()) throw Timeout("the dialog stayed open: " + Utf8(TitleOf(dialog)));
    Pause();
  }
}

// Posts the command a button sends its dialog when clicked. Nothing has happened yet when this
// returns, so each caller waits for the effect it needs.
void Press(HWND dialog, int button) {
  HWND control = GetDlgItem(dialog, button);
  Post(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Brings paths into one form for comparison: "C:\Temp\" becomes "c:\temp", while "C:\", being
// three characters long, keeps its backslash.
std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  while (text.size() > 3 && text.back() == L'\\') text.pop_back();
  return text;
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}

std::wstring NameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The dialog writes the path into its own address space, hence the remote buffer. A refusal or a
// second without an answer gives "", so the polling in AnswerOpenFile simply tries again.
std::wstring CurrentFolder(const Program& program, HWND dialog) {
  RemoteMemory memory(program.pid, MAX_PATH * sizeof(wchar_t));
  auto length = TrySend(dialog, CDM_GETFOLDERPATH, MAX_PATH, memory.At(), 1000);
  if (!length || *length <= 0) return L"";
  return memory.ReadString(0, MAX_PATH);
}

struct StaticTexts {
  std::vector<std::wstring> lines;
};

// Skipped windows return TRUE as well, because FALSE would end the enumeration and lose the labels
// after them.
BOOL CALLBACK CollectStatic(HWND window, LPARAM data) {
  if (ClassOf(window) != WC_STATICW || !IsWindowVisible(window)) return TRUE;
  std::wstring text = UnixLines(TextOf(window));
  if (!text.empty()) reinterpret_cast<StaticTexts*>(data)->lines.push_back(text);
  return TRUE;
}

}  // namespace

// The kind is judged anew on each pass, so a dialog caught before its controls exist can still be
// recognised on a later one.
HWND WaitForDialog(const Program& program, DialogKind kind, const Settings& settings) {
  Deadline deadline(settings.timeoutMs);
  for (;;) {
    for (HWND dialog : Dialogs(program))
      if (kind == DialogKind::Any || KindOf(dialog) == kind) return dialog;
    if (deadline.Passed()) throw Timeout(std::string("no ") + NameOf(kind) + " appeared");
    Pause();
  }
}

void WaitForNoDialog(const Program& program, const Settings& settings) {
  Deadline deadline(settings.timeoutMs);
  while (!Dialogs(program).empty()) {
    if (deadline.Passed()) throw Timeout("a dialog stays open");
    Pause();
  }
}

std::wstring Describe(HWND dialog) {
  std::wstring text = TextOf(dialog);
  StaticTexts statics;
  EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&statics));
  for (const auto& line : statics.lines) text += L"\n" + line;
  return text;
}

void AnswerMessageBox(HWND dialog, int button, const Settings& settings) {
  HWND control = GetDlgItem(dialog, button);
  // Checked before anything is posted, so a wrong answer leaves the box open as it was.
  if (!control || !IsWindowVisible(control)) throw Failure("the message box has no such button");
  Press(dialog, button);
  WaitUntilClosed(dialog, settings);
}

void AnswerPrompt(HWND dialog, const std::wstring& text, const Settings& settings) {
  Send(GetDlgItem(dialog, kPromptEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  Press(dialog, IDOK);
  WaitUntilClosed(dialog, settings);
}

// paths must hold at least one entry, since front() is taken unchecked; the driver's OpenFile
// ensures that with Need.
void AnswerOpenFile(const Program& program, HWND dialog, const std::vector<std::wstring>& paths,
                    const Settings& settings) {
  HWND field = GetDlgItem(dialog, kFileNameField);
  std::wstring typed;
  if (paths.size() == 1) {
    typed = paths.front();
  } else {
    std::wstring folder = FolderOf(paths.front());
    for (const auto& path : paths)
      if (Lower(FolderOf(path)) != Lower(folder)) throw Failure("the files must share one folder");
    // Typing a folder and pressing Open takes the dialog into it.
    Send(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    Press(dialog, IDOK);
    // The press was only posted, so the dialog may still be in its old folder, and the bare names
    // typed below would then refer to files there.
    Deadline deadline(settings.timeoutMs);
    while (Lower(CurrentFolder(program, dialog)) != Lower(folder)) {
      if (deadline.Passed()) throw Timeout("the open-file dialog did not go to " + Utf8(folder));
      Pause();
    }
    // Each name is quoted and separated by a space: a.txt and b.txt become "a.txt" "b.txt".
    for (const auto& path : paths) typed += (typed.empty() ? L"\"" : L" \"") + NameOf(path) + L"\"";
  }
  Send(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
  Press(dialog, IDOK);
  WaitUntilClosed(dialog, settings);
}

namespace {

// The text of the folder tree's selected item ("" when it cannot be read).
std::wstring SelectedTreeText(const Program& program, HWND dialog) {
  // FindWindowExW looks at direct children only, so the dialog itself is searched first and then
  // each of its children, one level down.
  HWND tree = FindWindowExW(dialog, nullptr, L"SysTreeView32", nullptr);
  if (!tree) {
    HWND child = nullptr;
    while (!tree && (child = FindWindowExW(dialog, child, nullptr, nullptr)))
      tree = FindWindowExW(child, nullptr, L"SysTreeView32", nullptr);
  }
  if (!tree) return L"";
  const LRESULT item = Send(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
  if (!item) return L"";
  constexpr size_t kChars = 260;
  // One block holds the request at offset 0 and the text buffer right behind it, since pszText
  // must be an address that is valid in the program.
  RemoteMemory memory(program.pid, sizeof(TVITEMW) + kChars * sizeof(wchar_t));
  TVITEMW request{};
  request.mask = TVIF_TEXT;
  request.hItem = reinterpret_cast<HTREEITEM>(item);
  request.pszText = reinterpret_cast<LPWSTR>(memory.At(sizeof(TVITEMW)));
  request.cchTextMax = kChars;
  memory.Write(0, &request, sizeof request);
  if (!Send(tree, TVM_GETITEMW, 0, memory.At())) return L"";
  return memory.ReadString(sizeof(TVITEMW), kChars);
}

}  // namespace

void AnswerFolder(const Program& program, HWND dialog, const std::wstring& path,
                  const Settings& settings) {
  size_t bytes = (path.size() + 1) * sizeof(wchar_t);
  RemoteMemory memory(program.pid, bytes);
  memory.Write(0, path.c_str(), bytes);
  // A dialog that is still filling its tree ignores the selection: select
  // again until the tree shows the folder (a drive root shows under another
  // name, so it is selected once and trusted).
  std::wstring name = path;
  while (!name.empty() && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
  // "C:\" has been cut to "C:", two characters, and counts as a root. "C:\Data\Reports" is longer
  // and is compared by its last part, "Reports".
  const bool root = name.size() <= 2;
  name = name.substr(name.find_last_of(L"\\/") == std::wstring::npos ? 0 : name.find_last_of(L"\\/") + 1);
  // At most ten seconds; less when the command has less time left, because Deadline caps itself.
  Deadline deadline(10000);
  while (true) {
    Send(dialog, BFFM_SETSELECTIONW, TRUE, memory.At());
    if (root || Lower(SelectedTreeText(program, dialog)) == Lower(name) || deadline.Passed()) break;
    Pause();
  }
  Press(dialog, IDOK);
  WaitUntilClosed(dialog, settings);
}

void AcceptOpenFile(HWND dialog, const Settings& settings) {
  Press(dialog, IDOK);
  WaitUntilClosed(dialog, settings);
}

void CancelDialog(HWND dialog, const Settings& settings) {
  Press(dialog, IDCANCEL);
  WaitUntilClosed(dialog, settings);
}

}  // namespace uidriver
