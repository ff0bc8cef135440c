#include "reaper/AllProcessWindow.h"

#include "reaper/Pictures.h"
#include "reaper/Twips.h"

namespace reaper {

namespace {

constexpr int kOffset = 300;  // twips right of and below the main window

DialogTemplate Template() {
  DialogTemplate t;
  t.caption = kAllProcessesTitle;
  t.style |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  // Dialog units are 2 pixels: the inner area is 4680 x 3000 twips.
  t.cx = ToPixels(kInnerWidth) / 2;
  t.cy = ToPixels(kInnerHeight) / 2;
  t.items.push_back(MakeDialogItem(WC_LISTVIEWA, "", kAllListId,
                                   WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL, 0, 0, 1, 1));
  t.items.push_back(MakeDialogItem(WC_BUTTONA, "", kAllCloseId, WS_TABSTOP | BS_OWNERDRAW, 0, 0, 1, 1));
  return t;
}

}  // namespace

void CAllProcessWindow::Load() {
  rows_.clear();
  sortAscending_ = false;
}

void CAllProcessWindow::ShowModal(HWND owner) {
  owner_ = owner;
  const DialogTemplate t = Template();
  DialogBoxIndirectParamA(nullptr, &t, owner, &CAllProcessWindow::Proc, reinterpret_cast<LPARAM>(this));
  // The scan that showed it goes on.
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

INT_PTR CAllProcessWindow::Proc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lParam);
  auto* self = reinterpret_cast<CAllProcessWindow*>(GetWindowLongPtrA(dialog, DWLP_USER));
  return self ? self->Handle(dialog, msg, wParam, lParam) : FALSE;
}

void CAllProcessWindow::Layout(HWND dialog) {
  const SIZE inner = InnerTwips(dialog);
  HWND list = GetDlgItem(dialog, kAllListId);
  HWND close = GetDlgItem(dialog, kAllCloseId);
  TwipsRect l = PlaceOf(list);
  TwipsRect c = PlaceOf(close);
  l.height = inner.cy - 2 * l.top;
  l.width = inner.cx - 15 * l.left;
  // A window made too small gives sizes that do not exist: nothing moves.
  if (l.height < 0 || l.width < 0) return;
  c.left = l.left + l.width + 300;
  if (l.height > c.height) c.top = l.top + l.height - c.height;
  PlaceTwips(list, l);
  PlaceTwips(close, c);
  list_.FitFileColumn();
}

INT_PTR CAllProcessWindow::Handle(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      HWND list = GetDlgItem(dialog, kAllListId);
      PlaceTwips(list, kListPlace);
      PlaceTwips(GetDlgItem(dialog, kAllCloseId), kClosePlace);
      list_.Attach(list);
      SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(ListFont()), 0);
      list_.SetUpColumns(kListPlace.width);
      for (const auto& [pid, path] : rows_) list_.Add(pid, path);
      RECT main;
      GetWindowRect(owner_, &main);
      SetWindowPos(dialog, nullptr, main.left + ToPixels(kOffset), main.top + ToPixels(kOffset), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
      Layout(dialog);
      return TRUE;
    }
    case WM_SIZE:
      Layout(dialog);
      return TRUE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType == ODT_LISTVIEW) list_.DrawRow(*item);
      if (item->CtlType == ODT_BUTTON) DrawGraphicalButton(*item, Picture::kExit, "");
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->code == LVN_COLUMNCLICK) {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        list_.Sort(nm->iSubItem, sortAscending_);
        sortAscending_ = !sortAscending_;
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kAllCloseId || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace reaper
