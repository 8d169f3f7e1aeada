// A small window built the way the program builds its own (numbered
// controls on the window and on tab pages, a rich edit log, a status bar,
// the four kinds of dialog), on which the driver's own scenario checks that
// every command reaches what it should. It writes every notification it
// receives into its log, so the scenario can see what the owner heard.

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>
#include <shlobj.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

HWND mainWindow, logView, tabs, pages[2];
const wchar_t kPageClass[] = L"UidriverCheckPage";

void Log(const std::wstring& line) {
  int end = GetWindowTextLengthW(logView);
  SendMessageW(logView, EM_SETSEL, end, end);
  std::wstring text = line + L"\r\n";
  SendMessageW(logView, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

HWND Make(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y,
          int w, int h) {
  HWND control = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  return control;
}

// An in-memory dialog template: a label, an edit field 1001, OK and Cancel.
struct PromptTemplate {
  std::vector<WORD> words;
  void Align() {
    if (words.size() % 2) words.push_back(0);
  }
  void Text(const wchar_t* text) {
    for (; *text; ++text) words.push_back(*text);
    words.push_back(0);
  }
  void Words(std::initializer_list<WORD> values) {
    for (WORD value : values) words.push_back(value);
  }
  void Dword(DWORD value) {
    words.push_back(LOWORD(value));
    words.push_back(HIWORD(value));
  }
  void Item(DWORD style, short x, short y, short w, short h, WORD id, WORD cls, const wchar_t* text) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Words({WORD(x), WORD(y), WORD(w), WORD(h), id, 0xFFFF, cls});
    Text(text);
    words.push_back(0);
  }
  PromptTemplate() {
    Dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    Dword(0);
    words.push_back(4);
    Words({30, 30, 200, 70, 0, 0});
    Text(L"Check prompt");
    words.push_back(8);
    Text(L"MS Shell Dlg");
    Item(0, 5, 5, 190, 10, 0xFFFF, 0x0082, L"Server name:");
    Item(WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 5, 18, 190, 12, 1001, 0x0081, L"preset");
    Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 90, 40, 50, 14, IDOK, 0x0080, L"OK");
    Item(WS_TABSTOP, 145, 40, 50, 14, IDCANCEL, 0x0080, L"Cancel");
  }
};

wchar_t promptAnswer[512];

INT_PTR CALLBACK PromptProc(HWND dialog, UINT message, WPARAM w, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    GetDlgItemTextW(dialog, 1001, promptAnswer, 512);
    EndDialog(dialog, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

void AskPrompt() {
  static PromptTemplate dialogTemplate;
  INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.words.data()),
      mainWindow, PromptProc, 0);
  Log(result == IDOK ? L"prompt " + std::wstring(promptAnswer) : L"prompt cancelled");
}

void AskFiles() {
  std::vector<wchar_t> buffer(8192, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = mainWindow;
  ofn.lpstrFilter = L"Text files\0*.txt\0All files\0*.*\0";
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrTitle = L"Check open";
  ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&ofn)) {
    Log(L"open cancelled");
    return;
  }
  // One name is a full path; several are a folder followed by names.
  std::wstring first = buffer.data();
  const wchar_t* next = buffer.data() + first.size() + 1;
  if (!*next) {
    Log(L"open " + first);
    return;
  }
  for (; *next; next += wcslen(next) + 1) Log(L"open " + first + L"\\" + next);
}

void AskFolder(UINT flags) {
  BROWSEINFOW info{};
  info.hwndOwner = mainWindow;
  info.lpszTitle = L"Select check folder";
  info.ulFlags = flags;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) {
    Log(L"folder cancelled");
    return;
  }
  wchar_t path[MAX_PATH] = {};
  SHGetPathFromIDListW(chosen, path);
  CoTaskMemFree(chosen);
  Log(L"folder " + std::wstring(path));
}

// Stops looking at the message queue, as a program does in a long step,
// until the file C:\uidriver-check\resume exists (two minutes at most); the
// file "hanging" beside it tells that it has stopped.
void Hang() {
  CloseHandle(CreateFileW(L"C:\\uidriver-check\\hanging", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  for (int i = 0; i < 1200 && GetFileAttributesW(L"C:\\uidriver-check\\resume") == INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(100);
  Log(L"resumed");
}

void ShowPage(int n) {
  for (int i = 0; i < 2; ++i) ShowWindow(pages[i], i == n ? SW_SHOW : SW_HIDE);
}

LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Pages only carry controls; their owner is the main window.
  if (message == WM_COMMAND || message == WM_NOTIFY) return SendMessageW(mainWindow, message, w, l);
  return DefWindowProcW(window, message, w, l);
}

void OnCommand(int id, int code) {
  if (id == 11) return;  // the log's own changes
  Log(L"command " + std::to_wstring(id) + L" " + std::to_wstring(code));
  if (code != BN_CLICKED) return;
  switch (id) {
    case 6: PostQuitMessage(5); break;
    case 20: {
      int answer = MessageBoxW(mainWindow, L"Proceed with the check?", L"Check question",
                               MB_YESNOCANCEL | MB_ICONQUESTION);
      Log(L"answer " + std::to_wstring(answer));
      break;
    }
    case 21: AskPrompt(); break;
    case 26: Hang(); break;
    case 22: AskFiles(); break;
    case 23: AskFolder(BIF_RETURNONLYFSDIRS); break;
    case 25: AskFolder(BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE); break;
    case 24: {
      std::wstring lines;
      for (int i = 0; i < 3000; ++i) lines += L"flood line " + std::to_wstring(i) + L" 0123456789\r\n";
      Log(lines + L"flood end");
      break;
    }
  }
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      if (l) OnCommand(LOWORD(w), HIWORD(w));
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(l);
      if (header->code == TCN_SELCHANGE) {
        int tab = static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
        ShowPage(tab);
        Log(L"tab " + std::to_wstring(tab));
      } else if (header->code == LVN_ITEMCHANGED) {
        auto* change = reinterpret_cast<NMLISTVIEW*>(l);
        if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
          Log(L"row " + std::to_wstring(change->iItem));
      }
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(5);
      return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

void Build(HINSTANCE instance) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  LoadLibraryW(L"Msftedit.dll");

  WNDCLASSW cls{};
  cls.lpfnWndProc = MainProc;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  cls.lpszClassName = L"UidriverCheck";
  RegisterClassW(&cls);
  cls.lpfnWndProc = PageProc;
  cls.lpszClassName = kPageClass;
  RegisterClassW(&cls);

  RECT frame{0, 0, 640, 400};
  DWORD style = WS_CAPTION | WS_VISIBLE;
  AdjustWindowRect(&frame, style, FALSE);
  mainWindow = CreateWindowExW(0, L"UidriverCheck", L"uidriver check", style, 40, 40,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                               instance, nullptr);

  HWND status = Make(mainWindow, STATUSCLASSNAMEW, L"", 0, 46, 0, 0, 0, 0);
  int widths[] = {500, -1};
  SendMessageW(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(widths));
  SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"Ready..."));
  SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"9.8.7.6"));

  tabs = Make(mainWindow, WC_TABCONTROLW, L"", WS_CLIPSIBLINGS, 0, 8, 8, 300, 300);
  const wchar_t* captions[] = {L"First", L"Second"};
  for (int i = 0; i < 2; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(captions[i]);
    SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  RECT area{8, 8, 308, 308};
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  for (int i = 0; i < 2; ++i)
    pages[i] = CreateWindowExW(0, kPageClass, L"", WS_CHILD, area.left, area.top,
                               area.right - area.left, area.bottom - area.top, mainWindow,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000 + i)), instance,
                               nullptr);

  HWND first = pages[0];
  Make(first, WC_BUTTONW, L"Press", BS_PUSHBUTTON, 1, 10, 10, 80, 24);
  Make(first, WC_BUTTONW, L"Tick", BS_AUTOCHECKBOX, 2, 10, 40, 80, 20);
  Make(first, WC_BUTTONW, L"One", BS_AUTORADIOBUTTON | WS_GROUP, 33, 10, 64, 80, 20);
  Make(first, WC_BUTTONW, L"Two", BS_AUTORADIOBUTTON, 34, 10, 88, 80, 20);
  SendMessageW(GetDlgItem(first, 33), BM_SETCHECK, BST_CHECKED, 0);
  HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, mainWindow,
                              nullptr, instance, nullptr);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = first;
  tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(first, 1));
  tool.lpszText = const_cast<LPWSTR>(L"Presses the check button");
  SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  HWND off = Make(first, WC_BUTTONW, L"Off", BS_PUSHBUTTON | BS_MULTILINE, 9, 10, 120, 80, 40);
  EnableWindow(off, FALSE);
  HWND list = Make(first, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL, 3, 100, 10, 120, 200);
  for (const wchar_t* item : {L"alpha", L"beta", L"gamma"})
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(list, CB_SETCURSEL, 0, 0);
  HWND combo = Make(first, WC_COMBOBOXW, L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 4, 100,
                    40, 120, 200);
  for (const wchar_t* item : {L"x1", L"x2"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  Make(first, WC_EDITW, L"", WS_BORDER | ES_AUTOHSCROLL, 5, 100, 70, 120, 20);
  Make(first, WC_EDITW, L"fixed", WS_BORDER | ES_READONLY, 7, 100, 94, 120, 20);
  Make(first, WC_EDITW, L"secret", WS_BORDER | ES_PASSWORD, 32, 100, 118, 120, 20);
  Make(first, WC_STATICW, L"A label", 0, 8, 100, 142, 120, 12);

  HWND rows = Make(pages[1], WC_LISTVIEWW, L"", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER,
                   12, 10, 10, 270, 200);
  SendMessageW(rows, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  const wchar_t* columnNames[] = {L"Name", L"Value"};
  int columnWidths[] = {120, 80};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<LPWSTR>(columnNames[i]);
    column.cx = columnWidths[i];
    SendMessageW(rows, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  const wchar_t* cells[][2] = {{L"one", L"1"}, {L"two", L"2"}, {L"three \u00e9\u00df", L"3"}};
  for (int r = 0; r < 3; ++r) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<LPWSTR>(cells[r][0]);
    SendMessageW(rows, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    item.pszText = const_cast<LPWSTR>(cells[r][1]);
    SendMessageW(rows, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
  }

  logView = Make(mainWindow, MSFTEDIT_CLASS, L"",
                 ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL | WS_BORDER,
                 11, 320, 8, 310, 300);
  SendMessageW(logView, EM_LIMITTEXT, static_cast<WPARAM>(-1), 0);

  struct { int id; const wchar_t* caption; } buttons[] = {
      {20, L"Message"}, {21, L"Prompt"}, {22, L"Open"}, {23, L"Folder"}, {25, L"Folder2"},
      {24, L"Flood"}, {6, L"Quit"}};
  int x = 8;
  for (const auto& button : buttons) {
    Make(mainWindow, WC_BUTTONW, button.caption, BS_PUSHBUTTON, button.id, x, 320, 80, 24);
    x += 88;
  }
  Make(mainWindow, WC_BUTTONW, L"Hang", BS_PUSHBUTTON, 26, 8, 350, 80, 24);
  ShowPage(0);
  Log(L"started");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Build(instance);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
