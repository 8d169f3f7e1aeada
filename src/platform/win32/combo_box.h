// Combo boxes and drop-down lists: their items, by position.
#pragma once

#include <windows.h>

#include <string>

namespace ferrule::win32::combo_box {

// Empties the list; an editable combo keeps the text of its field, which
// is not one of the items.
void Clear(HWND combo, bool editable);
void Add(HWND combo, const std::string& text);
void Insert(HWND combo, int position, const std::string& text);
void Remove(HWND combo, int position);
int Count(HWND combo);
std::string ItemText(HWND combo, int position);  // "" for none
// Replaces an item's text; a selected item stays selected.
void SetItemText(HWND combo, int position, const std::string& text);
int Selected(HWND combo);  // -1 for none
void Select(HWND combo, int position);
// Selects the item of exactly this text, or none when there is none.
void SelectText(HWND combo, const std::string& text);

}  // namespace ferrule::win32::combo_box
