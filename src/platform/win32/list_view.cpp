#include "platform/win32/list_view.h"

#include <climits>

#include "platform/win32/text.h"

namespace ferrule::win32::list_view {

void Prepare(HWND list, const std::vector<ListColumn>& columns) {
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  int index = 0;
  for (const ListColumn& column : columns) {
    std::wstring text = Wide(column.caption);
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    lvc.pszText = text.data();
    lvc.cx = column.width;
    lvc.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, index++, reinterpret_cast<LPARAM>(&lvc));
  }
}

void Clear(HWND list) { SendMessageW(list, LVM_DELETEALLITEMS, 0, 0); }

void InsertRow(HWND list, int position, const std::vector<std::string>& cells, std::uint32_t backgroundRgb) {
  std::wstring first = cells.empty() ? std::wstring() : Wide(cells[0]);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = position < 0 ? INT_MAX : position;
  item.pszText = first.data();
  item.lParam = static_cast<LPARAM>(backgroundRgb);  // read back when the row is drawn
  int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) return;
  for (size_t column = 1; column < cells.size(); ++column) {
    std::wstring text = Wide(cells[column]);
    LVITEMW cell{};
    cell.iSubItem = static_cast<int>(column);
    cell.pszText = text.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  }
}

int RowCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

std::string Cell(HWND list, int row, int column) {
  if (row < 0 || column < 0 || row >= RowCount(list)) return {};
  // LVM_GETITEMTEXT tells only how much it copied: grow until it fits.
  for (size_t size = 256; size <= (1u << 20); size *= 4) {
    std::wstring text(size, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(size);
    auto n = static_cast<size_t>(SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                              reinterpret_cast<LPARAM>(&item)));
    if (n + 1 < size) {
      text.resize(n);
      return Utf8(text);
    }
  }
  return {};
}

int SelectedRow(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void SelectRow(HWND list, int row) {
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  if (row < 0) {
    state.state = 0;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    return;
  }
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

bool IsSelectionChange(const NMHDR* hdr) {
  if (hdr->code != static_cast<UINT>(LVN_ITEMCHANGED)) return false;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(hdr);
  return (change->uChanged & LVIF_STATE) && ((change->uOldState ^ change->uNewState) & LVIS_SELECTED);
}

LRESULT CustomDraw(NMLVCUSTOMDRAW* draw) {
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
    auto rgb = static_cast<std::uint32_t>(draw->nmcd.lItemlParam);
    if (rgb != kDefaultRowColour) draw->clrTextBk = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
  return CDRF_DODEFAULT;
}

}  // namespace ferrule::win32::list_view
