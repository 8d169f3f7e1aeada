// Message boxes, the input prompt and the shell's file and folder dialogs.
#include <windows.h>

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace ferrule::win32 {

namespace {

// ------------------------------------------------------- input prompt

// A dialog template built in memory: the prompt needs no resource script,
// and its class stays the standard #32770 that a driver looks for.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, short cx, short cy, const wchar_t* font, WORD pointSize) {
    DLGTEMPLATE header{};
    header.style = style | DS_SETFONT;
    header.cx = cx;
    header.cy = cy;
    Append(&header, sizeof(header));
    countOffset_ = offsetof(DLGTEMPLATE, cdit);
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    Word(0);  // no title here; it is set when the dialog opens
    Word(pointSize);
    String(font);
  }

  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom) {
    Align();
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = id;
    Append(&item, sizeof(item));
    Word(0xFFFF);
    Word(atom);
    Word(0);  // no text: set when the dialog opens
    Word(0);  // no creation data
    WORD count;
    std::memcpy(&count, bytes_.data() + countOffset_, sizeof(count));
    ++count;
    std::memcpy(bytes_.data() + countOffset_, &count, sizeof(count));
  }

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void Append(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  void Word(WORD w) { Append(&w, sizeof(w)); }
  void String(const wchar_t* s) { Append(s, (wcslen(s) + 1) * sizeof(wchar_t)); }
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }

  // DWORD-aligned storage, as DialogBoxIndirect requires.
  std::vector<unsigned char> bytes_;
  size_t countOffset_ = 0;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;

struct PromptState {
  std::wstring title, prompt, text;
};

INT_PTR CALLBACK PromptProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<PromptState*>(lp);
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      SetWindowTextW(dlg, state->title.c_str());
      SetDlgItemTextW(dlg, kPromptTextId, state->prompt.c_str());
      SetDlgItemTextW(dlg, kPromptEditId, state->text.c_str());
      SetDlgItemTextW(dlg, IDOK, L"OK");
      SetDlgItemTextW(dlg, IDCANCEL, L"Cancel");
      HWND edit = GetDlgItem(dlg, kPromptEditId);
      SendMessageW(edit, EM_SETSEL, 0, -1);
      SetFocus(edit);
      return FALSE;  // focus set here
    }
    case WM_COMMAND: {
      int id = LOWORD(wp);
      if (id != IDOK && id != IDCANCEL) break;
      if (id == IDOK) {
        auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dlg, DWLP_USER));
        HWND edit = GetDlgItem(dlg, kPromptEditId);
        int n = GetWindowTextLengthW(edit);
        state->text.assign(static_cast<size_t>(n) + 1, L'\0');
        state->text.resize(static_cast<size_t>(GetWindowTextW(edit, state->text.data(), n + 1)));
      }
      EndDialog(dlg, id);
      return TRUE;
    }
    default:
      break;
  }
  return FALSE;
}

int CALLBACK BrowseCallback(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED && data) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

// Owner of a message box: the foreground window when it is one of ours, so
// that it is disabled while the box is open; otherwise none.
HWND OurForegroundWindow() {
  HWND foreground = GetForegroundWindow();
  DWORD pid = 0;
  if (foreground) GetWindowThreadProcessId(foreground, &pid);
  return pid == GetCurrentProcessId() ? foreground : nullptr;
}

}  // namespace

MsgAnswer Win32Ui::MessageBox(const std::string& caption, const std::string& text, MsgButtons buttons,
                              MsgIcon icon) {
  ShowPendingLog();  // the dialog handles messages
  Quiet quiet(*this);
  UINT type = MB_OK;
  switch (buttons) {
    case MsgButtons::Ok: type = MB_OK; break;
    case MsgButtons::YesNo: type = MB_YESNO; break;
    case MsgButtons::YesNoCancel: type = MB_YESNOCANCEL; break;
    case MsgButtons::OkCancel: type = MB_OKCANCEL; break;
  }
  switch (icon) {
    case MsgIcon::None: break;
    case MsgIcon::Information: type |= MB_ICONINFORMATION; break;
    case MsgIcon::Warning: type |= MB_ICONWARNING; break;
    case MsgIcon::Error: type |= MB_ICONERROR; break;
    case MsgIcon::Question: type |= MB_ICONQUESTION; break;
  }
  int pressed = MessageBoxW(OurForegroundWindow(), Wide(text).c_str(), Wide(caption).c_str(), type);
  switch (pressed) {
    case IDOK: return MsgAnswer::Ok;
    case IDYES: return MsgAnswer::Yes;
    case IDNO: return MsgAnswer::No;
    default: return MsgAnswer::Cancel;
  }
}

std::string Win32Ui::InputPrompt(const std::string& title, const std::string& prompt, const std::string& initial) {
  ShowPendingLog();  // the dialog handles messages
  Quiet quiet(*this);
  DialogTemplate dlg(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 240, 78, L"MS Shell Dlg", 8);
  dlg.Item(SS_LEFT, 7, 7, 226, 20, kPromptTextId, kStaticAtom);
  dlg.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 32, 226, 14, kPromptEditId, kEditAtom);
  dlg.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 129, 55, 50, 15, IDOK, kButtonAtom);
  dlg.Item(BS_PUSHBUTTON | WS_TABSTOP, 183, 55, 50, 15, IDCANCEL, kButtonAtom);
  PromptState state{Wide(title), Wide(prompt), Wide(initial)};
  INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dlg.Get(), main_, PromptProc,
                                           reinterpret_cast<LPARAM>(&state));
  return result == IDOK ? Utf8(state.text) : std::string();
}

std::string Win32Ui::BrowseForFolder(const std::string& title, const std::string& initialFolder) {
  ShowPendingLog();  // the dialog handles messages
  Quiet quiet(*this);
  ComReady();  // the new-style folder dialog needs COM in a single-threaded apartment
  std::wstring wtitle = Wide(title);
  std::wstring initial = Wide(initialFolder);
  BROWSEINFOW bi{};
  bi.hwndOwner = main_;
  bi.lpszTitle = wtitle.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  bi.lpfn = BrowseCallback;
  bi.lParam = initial.empty() ? 0 : reinterpret_cast<LPARAM>(initial.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
  if (!chosen) return {};
  wchar_t path[MAX_PATH] = {};
  BOOL ok = SHGetPathFromIDListW(chosen, path);
  CoTaskMemFree(chosen);
  return ok ? Utf8(path) : std::string();
}

std::vector<std::string> Win32Ui::OpenFiles(const std::string& title, const std::string& filter, bool multiple,
                                            const std::string& initialFile) {
  ShowPendingLog();  // the dialog handles messages
  Quiet quiet(*this);
  // "desc|pattern|desc|pattern" becomes the NUL-separated list the dialog wants.
  std::wstring wfilter = Wide(filter);
  for (wchar_t& ch : wfilter) {
    if (ch == L'|') ch = L'\0';
  }
  wfilter.append(2, L'\0');
  std::wstring wtitle = Wide(title);
  std::wstring buffer(65536, L'\0');
  const std::wstring preset = Wide(initialFile);
  if (preset.size() < buffer.size()) buffer.replace(0, preset.size(), preset);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = main_;
  ofn.lpstrFilter = filter.empty() ? nullptr : wfilter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrTitle = wtitle.empty() ? nullptr : wtitle.c_str();
  // The current folder stays ours: a later dismount must not find us on the image.
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | (multiple ? OFN_ALLOWMULTISELECT : 0);
  if (!GetOpenFileNameW(&ofn)) return {};

  // One file: its full path. Several: the folder, then each name, each
  // ended by a NUL, the list by a second one.
  std::vector<std::wstring> parts;
  for (const wchar_t* p = buffer.c_str(); *p; p += wcslen(p) + 1) parts.emplace_back(p);
  std::vector<std::string> paths;
  if (parts.size() == 1) {
    paths.push_back(Utf8(parts[0]));
  } else if (parts.size() > 1) {
    std::wstring folder = parts[0];
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    for (size_t i = 1; i < parts.size(); ++i) paths.push_back(Utf8(folder + parts[i]));
  }
  return paths;
}

}  // namespace ferrule::win32
