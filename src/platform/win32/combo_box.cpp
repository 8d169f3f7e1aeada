#include "platform/win32/combo_box.h"

#include <commctrl.h>

#include "platform/win32/text.h"

namespace ferrule::win32::combo_box {

namespace {

std::wstring FieldText(HWND combo) {
  int n = GetWindowTextLengthW(combo);
  if (n <= 0) return {};
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  int got = GetWindowTextW(combo, text.data(), n + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

}  // namespace

void Clear(HWND combo, bool editable) {
  // CB_RESETCONTENT also empties the edit field.
  std::wstring text = editable ? FieldText(combo) : std::wstring();
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (editable) SetWindowTextW(combo, text.c_str());
}

void Add(HWND combo, const std::string& text) {
  std::wstring wtext = Wide(text);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wtext.c_str()));
}

void Insert(HWND combo, int position, const std::string& text) {
  std::wstring wtext = Wide(text);
  SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(wtext.c_str()));
}

void Remove(HWND combo, int position) { SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(position), 0); }

int Count(HWND combo) {
  LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  return n == CB_ERR ? 0 : static_cast<int>(n);
}

std::string ItemText(HWND combo, int position) {
  if (position < 0) return {};
  LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(position), 0);
  if (n == CB_ERR) return {};
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  LRESULT got = SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text.data()));
  if (got == CB_ERR) return {};
  text.resize(static_cast<size_t>(got));
  return Utf8(text);
}

void SetItemText(HWND combo, int position, const std::string& text) {
  if (position < 0 || position >= Count(combo)) return;
  int selected = Selected(combo);
  std::wstring wtext = Wide(text);
  SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(position), 0);
  SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(wtext.c_str()));
  if (selected == position) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

int Selected(HWND combo) {
  LRESULT n = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return n == CB_ERR ? -1 : static_cast<int>(n);
}

void Select(HWND combo, int position) { SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(position), 0); }

void SelectText(HWND combo, const std::string& text) {
  std::wstring wtext = Wide(text);
  LRESULT found = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wtext.c_str()));
  SendMessageW(combo, CB_SETCURSEL, found == CB_ERR ? static_cast<WPARAM>(-1) : found, 0);
}

}  // namespace ferrule::win32::combo_box
