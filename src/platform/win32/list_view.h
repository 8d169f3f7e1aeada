// Report-view lists: columns, rows of cells, the selected row, and a
// background colour of each row's own.
#pragma once

#include "platform/win32/windows_api.h"

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace ferrule::win32::list_view {

// A new list made ready: whole rows select, these columns.
void Prepare(HWND list, const std::vector<ListColumn>& columns);
void Clear(HWND list);
// At position, or at the end for a negative one; rgb is 0xRRGGBB or
// kDefaultRowColour.
void InsertRow(HWND list, int position, const std::vector<std::string>& cells, std::uint32_t backgroundRgb);
int RowCount(HWND list);
std::string Cell(HWND list, int row, int column);  // "" for none
int SelectedRow(HWND list);                        // -1 for none
void SelectRow(HWND list, int row);                // -1 selects none

// Whether a notification of the list tells of a row selected or deselected.
bool IsSelectionChange(const NMHDR* hdr);
// Answers the list's custom draw notification: each row on its own colour.
LRESULT CustomDraw(NMLVCUSTOMDRAW* draw);

}  // namespace ferrule::win32::list_view
