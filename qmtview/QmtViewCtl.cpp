// QmtViewCtl: its windows, initialisation and termination, the window
// procedure and the reports to the host.
#include "qmtview/QmtViewCtl.h"

#include "qmtview/ControlIds.h"
#include "qmtview/RegistryHandling.h"
#include "qmtview/ViewIcons.h"
#include "qmtview/WindowClass.h"

namespace qmtview {
namespace {

// A list click counts as pending until this timer first ticks on the view window.
constexpr UINT_PTR kResetTimer = 1;  // tmReset

// The control is hidden unless style includes WS_VISIBLE. It gets the control font when it is
// made, and a failure gives null.
HWND Child(const char* cls, DWORD style, const TwipsRect& r, HWND parent, int id) {
  HWND h = CreateWindowExA(0, cls, "", WS_CHILD | WS_CLIPSIBLINGS | style, ToPixels(r.left), ToPixels(r.top),
                           ToPixels(r.width), ToPixels(r.height), parent,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
  if (h) SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), 0);
  return h;
}

// The column has an empty title, and its width is converted from twips to pixels.
void AddColumn(HWND list, int at, long widthTwips) {
  LVCOLUMNA col;
  col.mask = LVCF_WIDTH | LVCF_TEXT;
  col.cx = ToPixels(widthTwips);
  col.pszText = const_cast<char*>("");
  SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&col));
}

}  // namespace

QmtViewCtl::QmtViewCtl(ViewEvents* events) : events_(events) {}

// The order is fixed: the windows first, then Initialise (access level, columns, settings), then a
// first layout. A view whose windows fail is dropped and null is returned.
std::unique_ptr<QmtViewCtl> QmtViewCtl::Create(HWND parent, int id, const RECT& rect, ViewEvents* events) {
  std::unique_ptr<QmtViewCtl> view(new QmtViewCtl(events));
  if (!view->MakeWindows(parent, id, rect)) return nullptr;
  view->Initialise();
  view->OnResize();
  return view;
}

QmtViewCtl* QmtViewCtl::FromWindow(HWND hwnd) {
  char cls[64] = {};
  // As with rows, the class name is checked before the user data is read as an object.
  if (!hwnd || !GetClassNameA(hwnd, cls, sizeof cls) || std::string(cls) != kViewClass) return nullptr;
  return reinterpret_cast<QmtViewCtl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

QmtViewCtl::~QmtViewCtl() {
  if (hwnd_) {
    // Settings are written while the windows still exist. WM_DESTROY calls Terminate again, and
    // terminated_ makes that call do nothing.
    Terminate();
    HWND h = hwnd_;
    DestroyWindow(h);
  }
  if (icons_) ImageList_Destroy(icons_);
}

bool QmtViewCtl::MakeWindows(HWND parent, int id, const RECT& rect) {
  EnsureWindowClass(kViewClass, &QmtViewCtl::WindowProc, COLOR_BTNFACE);
  // The object goes in as the creation parameter, so WindowProc can find it from the first
  // messages on.
  hwnd_ = CreateWindowExA(0, kViewClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP, rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top, parent,
                          reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, this);
  if (!hwnd_) return false;
  self_.Attach(hwnd_, TwipsRect{ToTwips(rect.left), ToTwips(rect.top), ToTwips(rect.right - rect.left),
                                ToTwips(rect.bottom - rect.top)});
  // All sizes below are in twips. For example, a height of 4000 gives the tree and the list 3640
  // below their top of 360. std::max keeps those sizes at 0 or more for a very small view.
  const long width = self_.ScaleWidth(), height = self_.ScaleHeight();
  auto forward = [this](ViewPanel& panel, UINT msg, WPARAM wParam, LPARAM lParam) {
    return OnPanelMessage(panel, msg, wParam, lParam);
  };
  const COLORREF face = GetSysColor(COLOR_BTNFACE);

  // picTitles with the two titles.
  titles_.Create(hwnd_, kIdTitles, TwipsRect{0, 0, width, 300}, face, false, true, forward);
  title_[0].r = TwipsRect{0, 12, 2016, 285};
  title_[0].caption = " TreeView:";
  title_[1].r = TwipsRect{2085, 0, 7770, 285};
  title_[1].caption = " ListView:";
  for (auto& t : title_) t.border = true;
  titles_.labels = {&title_[0], &title_[1]};

  icons_ = MakeIconList();
  tree_.Attach(
      Child(WC_TREEVIEWA,
            WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
            TwipsRect{0, 360, 1965, std::max(0L, height - 360)}, hwnd_, kIdTree),
      TwipsRect{0, 360, 1965, std::max(0L, height - 360)});
  SendMessageA(tree_.Window(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(icons_));
  TakeEnterInTree();
  // The strip between the tree's right edge (1965) and the list (2160): the mouse starts a
  // splitter drag only there.
  splitter_ = TwipsRect{1965, 360, 150, std::max(0L, height - 360)};

  const TwipsRect listPlace{2160, 360, std::max(0L, width - 2160), std::max(0L, height - 360)};
  list_.Attach(Child(WC_LISTVIEWA, WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                     listPlace, hwnd_, kIdListView),
               listPlace);
  SendMessageA(list_.Window(), LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(icons_));
  SendMessageA(list_.Window(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons_));
  const TwipsRect paramListPlace{3120, 2880, 4000, 2000};
  // This list is made without WS_VISIBLE.
  paramList_.Attach(Child(WC_LISTVIEWA, WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                          paramListPlace, hwnd_, kIdParamView1),
                    paramListPlace);

  // picView: the column titles, the rows and the scroll bars.
  view_.Create(hwnd_, kIdView, TwipsRect{2040, 1320, 7000, 3000}, face, true, false, forward);
  paramTitles_.Create(view_.Window(), kIdParamTitles, TwipsRect{0, 0, 6255, 360}, face, false, true, forward);
  const char* paramTitles[] = {"Parameter Name", "Present Value", "New Value", "Unit"};
  // The titles line up with the template row, which sits 120 twips in. The text box at 3720 and
  // the unit at 5640 come out at 3840 and 5760.
  const long paramTitleLeft[] = {120, 2280, 3840, 5760};
  for (int i = 0; i < 4; ++i) {
    paramTitle_[i].r = TwipsRect{paramTitleLeft[i], 60, 0, 195};
    paramTitle_[i].autoSize = true;
    paramTitle_[i].bold = true;
    paramTitle_[i].SetCaption(paramTitles[i]);
    paramTitles_.labels.push_back(&paramTitle_[i]);
  }
  parameters_.Create(view_.Window(), kIdParameters, TwipsRect{0, 360, 6255, 0}, face, false, true, forward);
  const TwipsRect hPlace{0, 2500, 3000, 255}, vPlace{6700, 360, 255, 2000};
  hScroll_.Attach(Child(WC_SCROLLBARA, SBS_HORZ, hPlace, view_.Window(), kIdHScroll), hPlace);
  vScroll_.Attach(Child(WC_SCROLLBARA, SBS_VERT, vPlace, view_.Window(), kIdVScroll), vPlace);
  fill_.Create(view_.Window(), kIdFill, TwipsRect{0, 0, 255, 255}, face, false, false, forward);

  // ctlField(0): the template row.
  ParameterField* field =
      ParameterField::Create(parameters_.Window(), kIdFirstField, TwipsRect{120, 0, 6135, 375}, this, baseLevel_);
  if (!field) return false;
  rows_.push_back(field);

  // picSplitter: last, so that it is drawn over the views while dragged.
  splitterBar_.Create(hwnd_, kIdSplitterBar, TwipsRect{0, 0, 72, 0}, RGB(0x80, 0x80, 0x80), false, false, forward);
  // The result depends on the tree, both lists, the view, the scroll bars and the splitter bar;
  // the other panels are not checked here.
  return tree_.Window() && list_.Window() && paramList_.Window() && view_.Window() && hScroll_.Window() &&
         vScroll_.Window() && splitterBar_.Window();
}

void QmtViewCtl::Initialise() {
  // The rows' access level: read once for all rows.
  RegistryHandling::Level level = RegistryHandling::ReadBaseLevel();
  baseLevel_ = level.level;
  // A failed read is reported, and setup goes on with the level it returned.
  if (level.failure) ReportException(*level.failure);
  try {
    SendMessageA(tree_.Window(), TVM_SETINDENT, static_cast<WPARAM>(ToPixels(350)), 0);
    rowsTop_ = paramTitles_.Place().Height();
    rowsLeft_ = paramTitles_.Place().Left();
    AddColumn(list_.Window(), 0, listColumns_[0]);
    AddColumn(list_.Window(), 1, listColumns_[1]);
    for (int i = 0; i < 3; ++i) AddColumn(paramList_.Window(), i, paramColumns_[i]);
    // From here on, WM_SIZE lays the view out; before this point it is ignored.
    initialised_ = true;
    ReadSettings();
    language_ = "en";
    hasWritableParameter_ = false;
  } catch (const ControlFailure& f) {
    ReportException(f.Error());
  }
}

void QmtViewCtl::Terminate() {
  // The guard keeps the settings from being written twice. When writing fails, the error is
  // reported and the form keeps its content.
  if (terminated_) return;
  terminated_ = true;
  try {
    WriteSettings();
  } catch (const ControlFailure& f) {
    ReportException(f.Error());
    return;
  }
  ClearForm();
}

LRESULT QmtViewCtl::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* view = WindowOwner<QmtViewCtl>(hwnd, msg, lParam);
  if (!view) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // The object is not deleted here; Create's unique_ptr owns it. hwnd_ is cleared so the
  // destructor does not destroy the window again, and rows_ is emptied without deleting, since
  // each row's own window deletes it.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    view->hwnd_ = nullptr;
    view->rows_.clear();
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  return view->Handle(msg, wParam, lParam);
}

LRESULT QmtViewCtl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  const long x = ToTwips(static_cast<SHORT>(LOWORD(lParam)));
  const long y = ToTwips(static_cast<SHORT>(HIWORD(lParam)));
  switch (msg) {
    case WM_SIZE:
      if (initialised_) OnResize();
      return 0;
    case WM_NOTIFY:
      return OnNotify(reinterpret_cast<const NMHDR*>(lParam));
    case WM_SETFOCUS:
      // The dialog's Tab reaches the control's window: the focus goes on
      // to the control's next (Shift: previous) place.
      OnFocusArrives(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      if (splitter_.Contains(x, y)) OnSplitterDown(x, y);
      return 0;
    case WM_MOUSEMOVE:
      if (splitterDragging_) {
        OnSplitterMove(x);
      } else if (splitter_.Contains(x, y)) {
        SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
      }
      return 0;
    case WM_LBUTTONUP:
      if (splitterDragging_) OnSplitterUp();
      return 0;
    case WM_TIMER:
      // The pending list click ends one second after it began.
      if (wParam == kResetTimer) {
        itemClickPending_ = false;
        KillTimer(hwnd_, kResetTimer);
      }
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd_, kResetTimer);
      // This also writes the settings when the parent destroys the window before the object goes.
      Terminate();
      return 0;
    default:
      return DefWindowProcA(hwnd_, msg, wParam, lParam);
  }
}

LRESULT QmtViewCtl::OnNotify(const NMHDR* hdr) {
  if (!hdr) return 0;
  if (hdr->hwndFrom == tree_.Window()) {
    const auto* nm = reinterpret_cast<const NMTREEVIEWA*>(hdr);
    auto caret = [&] {
      return reinterpret_cast<HTREEITEM>(SendMessageA(tree_.Window(), TVM_GETNEXTITEM, TVGN_CARET, 0));
    };
    if (hdr->code == NM_CLICK) {
      if (HTREEITEM item = caret()) OnNodeClick(item);
    } else if (hdr->code == TVN_SELCHANGINGA) {
      // A person's click or key does not move the selection away from an
      // element whose field holds a value its check refused.
      const bool person = nm->action == TVC_BYMOUSE || nm->action == TVC_BYKEYBOARD;
      // Returning TRUE keeps the selection where it is. Changes made by code, rather than by mouse
      // or keyboard, are never refused.
      return person && FieldRefusesLeaving() ? TRUE : FALSE;
    } else if (hdr->code == TVN_SELCHANGEDA) {
      // Up, Down, Left: the keys change the element as a click does (a
      // click raises its event with NM_CLICK).
      if (nm->action == TVC_BYKEYBOARD) OnNodeClick(nm->itemNew.hItem);
    } else if (hdr->code == TVN_KEYDOWN) {
      if (reinterpret_cast<const NMKEY*>(hdr)->nVKey == VK_RETURN) {
        if (HTREEITEM item = caret()) OnNodeClick(item);
      }
    } else if (hdr->code == TVN_ITEMEXPANDEDA) {
      if (nm->action == TVE_EXPAND) OnNodeOpen(nm->itemNew.hItem);
    } else if (hdr->code == TVN_DELETEITEMA) {
      OnNodeDeleted(reinterpret_cast<const NMTREEVIEWA*>(hdr)->itemOld.lParam);
    }
    return 0;
  }
  if (hdr->hwndFrom == list_.Window()) {
    // A click counts only when a list row is selected. Each such click restarts the 1000 ms timer.
    if (hdr->code == NM_CLICK &&
        SendMessageA(list_.Window(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) >= 0) {
      itemClickPending_ = true;
      SetTimer(hwnd_, kResetTimer, 1000, nullptr);
    } else if (hdr->code == NM_DBLCLK) {
      OnListDoubleClick();
    } else if (hdr->code == LVN_COLUMNCLICK) {
      OnListColumnClick(reinterpret_cast<const NMLISTVIEW*>(hdr)->iSubItem);
    }
    return 0;
  }
  if (hdr->hwndFrom == paramList_.Window() && hdr->code == LVN_COLUMNCLICK) {
    OnParamColumnClick(reinterpret_cast<const NMLISTVIEW*>(hdr)->iSubItem);
  }
  return 0;
}

LRESULT QmtViewCtl::OnPanelMessage(ViewPanel& panel, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only scroll messages from the view's own two bars are handled; the low word is the scroll
  // request and the high word the thumb position.
  if (&panel == &view_ && (msg == WM_HSCROLL || msg == WM_VSCROLL)) {
    HWND bar = reinterpret_cast<HWND>(lParam);
    if (bar == hScroll_.Window() || bar == vScroll_.Window()) {
      OnScroll(bar == vScroll_.Window(), LOWORD(wParam), static_cast<int>(HIWORD(wParam)));
    }
  }
  return 0;
}

void QmtViewCtl::ReportException(const ControlError& e) {
  if (events_) events_->Exception(e);
}

void QmtViewCtl::ReportException(const ControlError& e, const std::string& prefix) {
  ControlError copy = e;
  // The prefix goes before the description of a copy, so the caller's error stays unchanged.
  copy.description = prefix + copy.description;
  ReportException(copy);
}

}  // namespace qmtview
