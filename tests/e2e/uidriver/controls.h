// Reading and working the program's controls the way a user would.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "target.h"

namespace uidriver {

// The kind of control in the window table's words: button, multilinebutton,
// label, textfield, readonlyfield, passwordfield, editablecombo,
// dropdownlist, checkbox, option, list, editor, tabpanel, statusbar; other
// classes by their class name.
std::wstring Kind(HWND control);

// "enabled|disabled visible|hidden", then "checked|unchecked" for check
// boxes and options, "selected=N" for lists, combos and the tab panel.
// Visibility is the control's own: a control on a page that is not shown
// still counts as visible.
std::wstring State(HWND control);

// Position and size relative to the client area of its page or the window.
RECT Placement(HWND control);
std::wstring PlacementText(HWND control);

// The text a user reads: a field's text, a combo's current text, a tab
// panel's current tab caption, the status bar's fields (one a line), a
// list's rows (one a line, cells separated by tabs).
std::wstring Contents(const Program& program, HWND control);
// The proposals of a combo or the captions of a tab panel, one a line.
std::wstring Items(const Program& program, HWND control);
// A list's columns: caption, tab, width, one a line.
std::wstring Columns(const Program& program, HWND control);

std::vector<std::vector<std::wstring>> ListRows(const Program& program, HWND list);
std::wstring StatusField(const Program& program, HWND bar, int field);
// The widths of the status bar's fields, one a line.
std::wstring StatusWidths(const Program& program, HWND bar);
// The whole text of a field or the activity log, of any size.
std::wstring FullText(const Program& program, HWND control);

// The tooltip text the program gave the control; Failure when it has none.
std::wstring Tooltip(const Program& program, HWND control);

// Posted, so that a command that opens a dialog never blocks the driver.
void Click(HWND control);
// Replaces the text of a field, an editable combo or the log by typing it,
// and waits until the field shows it.
void SetText(HWND control, const std::wstring& text, const Settings& settings);
// Chooses a combo item or a list row whose (first) text is text, or, with
// byIndex, the item at that position; the owner hears of it as of a user's
// choice.
void Select(const Program& program, HWND control, const std::wstring& text, bool byIndex);
// Switches the tab panel to tab n and waits until that tab is current.
void SelectTab(const Program& program, int n, const Settings& settings);

}  // namespace uidriver
