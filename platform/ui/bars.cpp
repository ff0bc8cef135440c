// Progress bars, status bars, tool bars, tool tips, scroll bars, tab
// controls and splitter bars.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/ui/automation.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/display_bridge.h"

namespace tqv::ui::detail {
namespace {

// Style bits checked by Align: with either one set, the bar keeps the rectangle it was given and
// does not stretch across its parent.
constexpr DWORD kNoResize = 0x0004;  // CCS_NORESIZE
constexpr DWORD kNoParentAlign = 0x0008;

// ---- Progress bar ----
struct Progress : Control {
  // The range defaults to 0..100 with a step of 10. The clamp at the end of Handle keeps pos
  // inside the range after every message that breaks out of the switch.
  int low = 0, high = 100, pos = 0, step = 10;
  // Messages that change pos or the range break out of the switch, so the shared tail clamps pos
  // and repaints. Getters and PBM_SETSTEP return early and skip both steps.
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    // The position is captured before the switch so SETPOS, DELTAPOS and STEPIT can report the
    // previous position as their result.
    int old = pos;
    switch (msg) {
      // The reply packs the old low bound into the low word and the old high bound into the high
      // word, each cut to 16 bits. The new bounds come from lParam's two unsigned halves, so they
      // fall in 0..65535.
      case PBM_SETRANGE:
        *result = MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high));
        low = LOWORD(lParam);
        high = HIWORD(lParam);
        break;
      // The bounds are taken as full ints from wParam and lParam, but the reply still holds the
      // old range as two truncated words.
      case PBM_SETRANGE32:
        *result = MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high));
        low = static_cast<int>(wParam);
        high = static_cast<int>(lParam);
        break;
      // With a non-null lParam, both bounds are written to a PBRANGE. The result is low when
      // wParam is nonzero and high otherwise.
      case PBM_GETRANGE:
        if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{low, high};
        *result = wParam ? low : high;
        return true;
      case PBM_SETPOS:
        pos = static_cast<int>(wParam);
        *result = old;
        break;
      case PBM_DELTAPOS:
        pos += static_cast<int>(wParam);
        *result = old;
        break;
      case PBM_SETSTEP:
        *result = step;
        step = static_cast<int>(wParam);
        return true;
      case PBM_STEPIT:
        pos += step;
        // Stepping past high wraps to low plus the overshoot. Example: range 0..100, pos 95, step
        // 10 gives 105, which wraps to 5. An overshoot wider than the range is cut down by the
        // clamp below.
        if (pos > high) pos = low + (pos - high);
        *result = old;
        break;
      case PBM_GETPOS: *result = pos; return true;
      default: return false;
    }
    // Using min and max lets a reversed range still clamp. Example: low 100, high 0 and pos 150
    // gives 100.
    pos = std::clamp(pos, std::min(low, high), std::max(low, high));
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
  }
  void Paint(HWND, HDC hdc, const RECT& r) override {
    FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
    Sunken(hdc, r);
    // The fill is drawn only when high > low, which avoids dividing by zero. The inner width
    // (2-pixel border on each side) is scaled by (pos-low)/(high-low) in 64 bits so 32-bit ranges
    // cannot overflow. Example: 204 wide, range 0..100, pos 25 gives 200*25/100 = 50 pixels.
    if (high > low) {
      int w = static_cast<int>((static_cast<long long>(r.right - r.left - 4) * (pos - low)) / (high - low));
      FillSolid(hdc, RECT{r.left + 2, r.top + 2, r.left + 2 + w, r.bottom - 2}, GetSysColor(COLOR_HIGHLIGHT));
    }
  }
  std::string Describe(HWND) const override {
    return "range=" + std::to_string(low) + ".." + std::to_string(high) + " pos=" + std::to_string(pos) +
           " step=" + std::to_string(step);
  }
};

// Places a bar along the top or bottom of its parent's client area.
void Align(HWND hwnd, bool bottom, int height) {
  if (StyleOf(hwnd) & (kNoResize | kNoParentAlign)) return;
  HWND parent = GetParent(hwnd);
  RECT pc;
  // Without a parent, or when the parent's client rectangle cannot be read, the bar is left alone.
  if (!parent || !GetClientRect(parent, &pc)) return;
  // The rectangle held by Model(hwnd) is changed directly. When there is no model, nothing
  // changes.
  UiWindow* m = Model(hwnd);
  if (!m) return;
  // The bar spans the parent's full client width and takes the last or the first height pixels.
  // Example: a 640x480 client with height 22 and bottom set gives {0,458,640,480}.
  RECT want{0, bottom ? pc.bottom - height : 0, pc.right, bottom ? pc.bottom : height};
  // The bar is invalidated only when the rectangle really changes, so repeated WM_SIZE messages
  // with the same size do not repaint it.
  if (!EqualRect(&want, &m->rect)) {
    m->rect = want;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
}

// ---- Status bar ----
struct StatusBar : Control {
  // Each entry is a part's right edge in client coordinates, and -1 means the part runs to the
  // bar's right edge. The bar starts as one part spanning its whole width.
  std::vector<int> rights{-1};
  // Keyed by part index, each entry holds the text plus the high-byte drawing flags from
  // SB_SETTEXTA's wParam. Key 255 holds the text shown in simple mode.
  std::map<int, std::pair<std::string, WPARAM>> texts;
  bool simple = false;
  int height = 22;
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    switch (msg) {
      case WM_CREATE:
      case WM_SIZE:
        Align(hwnd, true, height);
        // WM_CREATE returns false so default creation processing still runs after aligning.
        // WM_SIZE is consumed.
        return msg == WM_SIZE;
      case SB_SETPARTS: {
        // The part count is clamped to 1..256, so a count of zero still reads one edge. A null
        // array leaves the parts unchanged and the result at 0.
        int n = std::clamp(static_cast<int>(wParam), 1, 256);
        const int* r = reinterpret_cast<const int*>(lParam);
        if (!r) return true;
        rights.assign(r, r + n);
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = TRUE;
        return true;
      }
      case SB_GETPARTS: {
        int* out = reinterpret_cast<int*>(lParam);
        // At most wParam edges are copied. The result is always the total part count, so a caller
        // can pass 0 and null just to learn the size.
        for (size_t i = 0; out && i < rights.size() && i < wParam; ++i) out[i] = rights[i];
        *result = static_cast<LRESULT>(rights.size());
        return true;
      }
      case SB_SETTEXTA: {
        // The low byte of wParam picks the part and the high byte (mask 0xFF00) holds flags such
        // as SBT_NOBORDERS, which are stored with the text. A null lParam stores empty text.
        int part = static_cast<int>(wParam & 0xFF);
        if (part == 0xFF) part = 255;
        texts[part] = {lParam ? reinterpret_cast<const char*>(lParam) : "", wParam & 0xFF00};
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = TRUE;
        return true;
      }
      case WM_SETTEXT:
        // WM_SETTEXT sets part 0's text and also goes to DefWindowProcA, so the window's own text
        // tracks it.
        texts[0] = {lParam ? reinterpret_cast<const char*>(lParam) : "", 0};
        DefWindowProcA(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = TRUE;
        return true;
      case SB_GETTEXTA:
      case SB_GETTEXTLENGTHA: {
        // Both messages share this lookup, and a missing part gives empty text with zero flags.
        // The result holds the length in its low word and the flags in its high word. GETTEXT
        // copies the text with its terminator into lParam.
        auto it = texts.find(static_cast<int>(wParam & 0xFF));
        std::string t = it == texts.end() ? "" : it->second.first;
        WORD flags = it == texts.end() ? 0 : static_cast<WORD>(it->second.second);
        if (msg == SB_GETTEXTA && lParam) std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
        *result = MAKELONG(static_cast<WORD>(t.size()), flags);
        return true;
      }
      // Switches between drawing the panes and drawing only the part-255 text.
      case SB_SIMPLE:
        simple = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case SB_SETMINHEIGHT:
        // The height never drops below 22, and the bar is realigned at once.
        height = std::max(22, static_cast<int>(wParam));
        Align(hwnd, true, height);
        return true;
      // Part i runs from the previous edge (0 for the first) to its own edge, with -1 meaning the
      // client's right side, at full client height. Example: rights {100,250,-1} on a 400-wide bar
      // gives part 1 {100,0,250,bottom} and part 2 {250,0,400,bottom}.
      case SB_GETRECT: {
        auto* out = reinterpret_cast<RECT*>(lParam);
        size_t i = wParam;
        if (!out || i >= rights.size()) return true;
        RECT c;
        GetClientRect(hwnd, &c);
        int left = i == 0 ? 0 : rights[i - 1];
        int right = rights[i] < 0 ? c.right : rights[i];
        *out = RECT{left, 0, right, c.bottom};
        *result = TRUE;
        return true;
      }
      default: return false;
    }
  }
  void Paint(HWND, HDC hdc, const RECT& r) override {
    FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
    // In simple mode only the part-255 text is drawn, inset 4 pixels, with no panes or borders.
    if (simple) {
      auto it = texts.find(255);
      Text(hdc, RECT{r.left + 4, r.top, r.right, r.bottom}, it == texts.end() ? "" : it->second.first,
           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, RGB(0, 0, 0));
      return;
    }
    int left = 0;
    for (size_t i = 0; i < rights.size(); ++i) {
      // Edges beyond the paint rectangle are cut to it. Each pane stops 2 pixels short of its edge
      // to leave a gap and starts 2 pixels below the top.
      int right = rights[i] < 0 ? r.right : std::min<int>(rights[i], r.right);
      RECT pane{left, r.top + 2, right - 2, r.bottom};
      auto it = texts.find(static_cast<int>(i));
      // A part with no stored text always gets a sunken border. SBT_NOBORDERS removes the border
      // only for parts whose text carries that flag.
      if (it == texts.end() || !(it->second.second & SBT_NOBORDERS)) Sunken(hdc, pane);
      if (it != texts.end()) {
        Text(hdc, RECT{pane.left + 3, pane.top, pane.right - 2, pane.bottom}, it->second.first,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, RGB(0, 0, 0));
      }
      left = right;
    }
  }
  std::string Describe(HWND) const override {
    std::string s = "parts=" + std::to_string(rights.size());
    for (const auto& [i, t] : texts) s += " [" + std::to_string(i) + "]=\"" + t.first + "\"";
    return s;
  }
};

// ---- Tool bar ----
struct ToolButton {
  // The button as supplied by the caller. Its text is resolved once, in Add.
  TBBUTTON b;
  std::string text;
};

struct ToolBar : Control {
  std::vector<ToolButton> buttons;
  // String pool filled by TB_ADDSTRINGA. A button's iString indexes into it.
  std::vector<std::string> strings;
  // Count of images announced through TB_ADDBITMAP. It is returned as the first index of the next
  // addition.
  int bitmaps = 0;
  HIMAGELIST images = nullptr;
  // Bitmap handles from TB_ADDBITMAP. Paint draws from the first one only.
  std::vector<HBITMAP> strips;
  // bw and bh give each button's cell. imgW and imgH give the picture size, which is centred in
  // the cell.
  int bw = 24, bh = 22, imgW = 16, imgH = 15;
  // Tool tip window set by TB_SETTOOLTIPS. ToolTips::ButtonAt compares it with itself before
  // treating buttons as tools.
  HWND tips = nullptr;
  int height = 28;

  // Returns the first non-separator whose command matches, or -1. Separators are skipped, so their
  // idCommand is never matched.
  int IndexOf(int cmd) const {
    for (size_t i = 0; i < buttons.size(); ++i) {
      if (!(buttons[i].b.fsStyle & TBSTYLE_SEP) && buttons[i].b.idCommand == cmd) return static_cast<int>(i);
    }
    return -1;
  }
  // Items are laid out left to right from x = 2, adding the widths of all earlier items. Example:
  // a 24-wide button and an 8-wide separator put item 2 at x = 34. Hidden items have zero width,
  // so later items close up.
  RECT ItemRect(size_t i) const {
    int x = 2;
    for (size_t k = 0; k < i; ++k) x += Width(k);
    return RECT{x, 2, x + Width(i), 2 + bh};
  }
  int Width(size_t k) const {
    const ToolButton& t = buttons[k];
    if (t.b.fsState & TBSTATE_HIDDEN) return 0;
    // A separator uses a positive iBitmap as its width and 8 pixels otherwise.
    if (t.b.fsStyle & TBSTYLE_SEP) return t.b.iBitmap > 0 ? t.b.iBitmap : 8;
    return bw;
  }
  // Text comes from the pool when iString indexes it, from a char pointer when iString is above
  // 0xFFFF, and is empty otherwise. The insert position is clamped to the end, and each button
  // goes after the previous one, so src order is kept.
  void Add(const TBBUTTON* src, int n, int at) {
    for (int i = 0; i < n; ++i) {
      ToolButton t{src[i], ""};
      if (src[i].iString >= 0 && src[i].iString < static_cast<INT_PTR>(strings.size())) {
        t.text = strings[static_cast<size_t>(src[i].iString)];
      } else if (src[i].iString > 0xFFFF) {
        t.text = reinterpret_cast<const char*>(src[i].iString);
      }
      buttons.insert(buttons.begin() + std::min<int>(at + i, static_cast<int>(buttons.size())), t);
    }
  }
  // Unknown or disabled commands are ignored. A check-group button clears the checked state on
  // every check-group button in the bar, not only its neighbours, then checks itself. A plain
  // check button toggles. All pressed buttons send WM_COMMAND with BN_CLICKED and the bar handle
  // to the parent.
  void Press(HWND hwnd, int cmd) {
    int i = IndexOf(cmd);
    if (i < 0) return;
    TBBUTTON& b = buttons[static_cast<size_t>(i)].b;
    if (!(b.fsState & TBSTATE_ENABLED)) return;
    if (b.fsStyle & TBSTYLE_CHECK) {
      if ((b.fsStyle & TBSTYLE_GROUP) == TBSTYLE_GROUP) {
        for (auto& o : buttons) {
          if ((o.b.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) o.b.fsState &= ~TBSTATE_CHECKED;
        }
        b.fsState |= TBSTATE_CHECKED;
      } else {
        b.fsState ^= TBSTATE_CHECKED;
      }
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    HWND parent = GetParent(hwnd);
    if (parent) {
      SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(cmd), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
    }
  }
  // Returns false when no button has the command. Handle still repaints, because these callers
  // break out of the switch.
  bool SetFlag(int cmd, BYTE flag, bool on) {
    int i = IndexOf(cmd);
    if (i < 0) return false;
    BYTE& s = buttons[static_cast<size_t>(i)].b.fsState;
    s = on ? (s | flag) : (s & ~flag);
    return true;
  }
  bool GetFlag(int cmd, BYTE flag) const {
    int i = IndexOf(cmd);
    return i >= 0 && (buttons[static_cast<size_t>(i)].b.fsState & flag);
  }
  // wParam is read as a command number for the command-based messages. State changes break out to
  // the shared repaint at the end, while queries return directly.
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    int cmd = static_cast<int>(wParam);
    switch (msg) {
      case WM_CREATE:
      case WM_SIZE:
      case TB_AUTOSIZE:
        Align(hwnd, false, height);
        // WM_CREATE is not consumed, so default creation still runs. WM_SIZE and TB_AUTOSIZE are
        // consumed.
        return msg != WM_CREATE;
      // The structure size is accepted and ignored, because TBBUTTON is always read at its
      // compiled size.
      case TB_BUTTONSTRUCTSIZE: return true;
      case TB_ADDBUTTONSA:
        Add(reinterpret_cast<const TBBUTTON*>(lParam), static_cast<int>(wParam), static_cast<int>(buttons.size()));
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = TRUE;
        return true;
      case TB_INSERTBUTTONA:
        Add(reinterpret_cast<const TBBUTTON*>(lParam), 1, static_cast<int>(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = TRUE;
        return true;
      case TB_DELETEBUTTON:
        // Deletes by index, not by command. An index out of range leaves the result at 0 but still
        // repaints.
        if (wParam < buttons.size()) {
          buttons.erase(buttons.begin() + static_cast<long>(wParam));
          *result = TRUE;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case TB_BUTTONCOUNT: *result = static_cast<LRESULT>(buttons.size()); return true;
      case TB_GETBUTTON:
        if (wParam < buttons.size() && lParam) {
          *reinterpret_cast<TBBUTTON*>(lParam) = buttons[wParam].b;
          *result = TRUE;
        }
        return true;
      case TB_COMMANDTOINDEX: *result = IndexOf(cmd); return true;
      case TB_ENABLEBUTTON: *result = SetFlag(cmd, TBSTATE_ENABLED, LOWORD(lParam) != 0); break;
      case TB_CHECKBUTTON: *result = SetFlag(cmd, TBSTATE_CHECKED, LOWORD(lParam) != 0); break;
      case TB_PRESSBUTTON: *result = SetFlag(cmd, TBSTATE_PRESSED, LOWORD(lParam) != 0); break;
      case TB_HIDEBUTTON: *result = SetFlag(cmd, TBSTATE_HIDDEN, LOWORD(lParam) != 0); break;
      case TB_ISBUTTONENABLED: *result = GetFlag(cmd, TBSTATE_ENABLED); return true;
      case TB_ISBUTTONCHECKED: *result = GetFlag(cmd, TBSTATE_CHECKED); return true;
      case TB_ISBUTTONPRESSED: *result = GetFlag(cmd, TBSTATE_PRESSED); return true;
      case TB_ISBUTTONHIDDEN: *result = GetFlag(cmd, TBSTATE_HIDDEN); return true;
      case TB_SETSTATE: {
        int i = IndexOf(cmd);
        // Replaces the whole state byte with the low word of lParam. The result is TRUE only when
        // the command exists.
        if (i >= 0) buttons[static_cast<size_t>(i)].b.fsState = static_cast<BYTE>(LOWORD(lParam));
        *result = i >= 0;
        break;
      }
      case TB_GETSTATE: {
        int i = IndexOf(cmd);
        *result = i >= 0 ? buttons[static_cast<size_t>(i)].b.fsState : -1;
        return true;
      }
      case TB_ADDBITMAP: {
        const auto* ab = reinterpret_cast<const TBADDBITMAP*>(lParam);
        *result = bitmaps;
        // A handle is kept only when hInst is null and nID is nonzero. nID is then taken as the
        // bitmap handle.
        if (ab && !ab->hInst && ab->nID) strips.push_back(reinterpret_cast<HBITMAP>(ab->nID));
        bitmaps += static_cast<int>(wParam);
        return true;
      }
      case TB_ADDSTRINGA: {
        *result = static_cast<LRESULT>(strings.size());
        const char* p = reinterpret_cast<const char*>(lParam);
        if (!p || IS_INTRESOURCE(p)) return true;
        while (*p) {
          strings.emplace_back(p);
          p += std::strlen(p) + 1;
        }
        return true;
      }
      case TB_SETBUTTONSIZE:
        // Both sides are at least 8. The bar height becomes bh + 6, but the bar is realigned only
        // on the next WM_SIZE or TB_AUTOSIZE.
        bw = std::max(8, static_cast<int>(LOWORD(lParam)));
        bh = std::max(8, static_cast<int>(HIWORD(lParam)));
        height = bh + 6;
        *result = TRUE;
        return true;
      case TB_SETBITMAPSIZE:
        imgW = LOWORD(lParam);
        imgH = HIWORD(lParam);
        *result = TRUE;
        return true;
      case TB_SETIMAGELIST: {
        // Returns the previous image list and keeps the new handle as given.
        HIMAGELIST old = images;
        images = reinterpret_cast<HIMAGELIST>(lParam);
        *result = reinterpret_cast<LRESULT>(old);
        return true;
      }
      case TB_GETIMAGELIST: *result = reinterpret_cast<LRESULT>(images); return true;
      case TB_SETTOOLTIPS: tips = reinterpret_cast<HWND>(wParam); return true;
      case TB_GETTOOLTIPS: *result = reinterpret_cast<LRESULT>(tips); return true;
      case TB_GETITEMRECT:
        if (wParam < buttons.size() && lParam) {
          *reinterpret_cast<RECT*>(lParam) = ItemRect(wParam);
          *result = TRUE;
        }
        return true;
      case TB_GETRECT: {
        int i = IndexOf(cmd);
        if (i >= 0 && lParam) {
          *reinterpret_cast<RECT*>(lParam) = ItemRect(static_cast<size_t>(i));
          *result = TRUE;
        }
        return true;
      }
      // Presses by the command number in wParam, following the same path as a mouse click.
      case kMsgClickButton: Press(hwnd, cmd); return true;
      case WM_LBUTTONUP: {
        // Coordinates are sign-extended from the two words. Every non-separator button containing
        // the point is pressed on release. Hidden buttons have empty rectangles, so they never
        // match.
        POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        for (size_t i = 0; i < buttons.size(); ++i) {
          RECT r = ItemRect(i);
          if (PtInRect(&r, p) && !(buttons[i].b.fsStyle & TBSTYLE_SEP)) Press(hwnd, buttons[i].b.idCommand);
        }
        return true;
      }
      default: return false;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  void Paint(HWND, HDC hdc, const RECT& r) override {
    FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
    for (size_t i = 0; i < buttons.size(); ++i) {
      const ToolButton& t = buttons[i];
      // Hidden buttons are skipped. A separator draws an etched line only when its width is 8 or
      // less, so wider ones stay blank gaps.
      if (t.b.fsState & TBSTATE_HIDDEN) continue;
      RECT br = ItemRect(i);
      if (t.b.fsStyle & TBSTYLE_SEP) {
        if (t.b.iBitmap <= 8) Sunken(hdc, RECT{br.left + 3, br.top, br.left + 5, br.bottom});
        continue;
      }
      bool enabled = (t.b.fsState & TBSTATE_ENABLED) != 0;
      // Checked or pressed buttons get a light grey fill and a sunken edge. Others get a raised
      // edge.
      if (t.b.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED)) {
        FillSolid(hdc, br, RGB(223, 223, 223));
        Sunken(hdc, br);
      } else {
        Raised(hdc, br);
      }
      // The picture is centred in the cell. Example: a 24x22 cell and a 16x15 picture give offsets
      // of 4 and 3.
      int ix = br.left + (bw - imgW) / 2, iy = br.top + (bh - imgH) / 2;
      // An image list takes precedence. Otherwise the first strip is used, copying the iBitmap-th
      // slice that is imgW wide. Example: iBitmap 3 with imgW 16 reads from x = 48.
      if (images) {
        ImageList_Draw(images, t.b.iBitmap, hdc, ix, iy, ILD_TRANSPARENT);
      } else if (!strips.empty()) {
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(mem, strips.front());
        BitBlt(hdc, ix, iy, imgW, imgH, mem, t.b.iBitmap * imgW, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
      } else {
        // No pictures: the button shows its command number small.
        std::string label = t.text.empty() ? std::to_string(t.b.iBitmap + 1) : t.text.substr(0, 3);
        Text(hdc, br, label, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX,
             enabled ? RGB(0, 0, 128) : RGB(128, 128, 128));
      }
      // A disabled button with a picture gets a face-coloured diagonal cross-hatch over it.
      // Text-only buttons show as disabled through their grey text instead. The old brush and pen
      // are restored and the hatch brush is deleted.
      if (!enabled && (images || !strips.empty())) {
        HBRUSH gray = CreateHatchBrush(HS_DIAGCROSS, GetSysColor(COLOR_BTNFACE));
        HGDIOBJ ob = SelectObject(hdc, gray);
        SetBkMode(hdc, TRANSPARENT);
        HGDIOBJ op = SelectObject(hdc, GetStockObject(NULL_PEN));
        Rectangle(hdc, br.left + 2, br.top + 2, br.right - 1, br.bottom - 1);
        SelectObject(hdc, op);
        SelectObject(hdc, ob);
        DeleteObject(gray);
      }
    }
  }
  std::string Describe(HWND) const override {
    std::string s = "buttons=" + std::to_string(buttons.size());
    for (const auto& t : buttons) {
      if (t.b.fsStyle & TBSTYLE_SEP) continue;
      s += " " + std::to_string(t.b.idCommand);
      if (!(t.b.fsState & TBSTATE_ENABLED)) s += "(disabled)";
      if (t.b.fsState & TBSTATE_CHECKED) s += "(checked)";
    }
    return s;
  }
};

// ---- Tool tips ----
// On the display a tool tip window shows its tool's text near the pointer
// once the pointer has rested on the tool for the hover delay, and hides
// when the pointer leaves the tool or a button is pressed.
constexpr UINT_PTR kShowTipTimer = 0x7151;
// Delay for kShowTipTimer, counted from the last time the pointer reached a new tool.
constexpr UINT kHoverDelayMs = 500;
// Tool tip windows created on this thread. The factory in RegisterBars adds each one and
// WM_DESTROY removes it. ToolTipsPointer and ToolTipsHide walk this list.
thread_local std::vector<HWND> t_tipWindows;

struct ToolTips : Control {
  // tools and texts are parallel and share indexes. An empty text means the owner is asked through
  // TTN_GETDISPINFOA at show time.
  std::vector<TOOLINFOA> tools;
  std::vector<std::string> texts;
  bool active = true;
  // pending is the tool waiting for the timer and shown is the tool on display. Each is -1 when
  // there is none. Values of kButtonTool and above stand for tool bar buttons.
  int pending = -1, shown = -1;
  // Screen point where the pointer came to rest. The tip is placed 20 pixels below it.
  POINT at{};
  // A tool bar button under the pointer counts as a tool of its own
  // (kButtonTool + its command) when the bar's tips are these.
  static constexpr int kButtonTool = 0x100000;
  // The target must have the tool bar class, have TBSTYLE_TOOLTIPS set and report this window as
  // its tips. Buttons are then queried through messages, and the result is kButtonTool plus the
  // command of the first visible non-separator button under the point. Example: command 40001
  // gives kButtonTool + 40001.
  int ButtonAt(HWND hwnd, HWND target, POINT client) const {
    char cls[64] = {};
    GetClassNameA(target, cls, sizeof(cls));
    if (std::strcmp(cls, TOOLBARCLASSNAMEA) != 0 || !(StyleOf(target) & TBSTYLE_TOOLTIPS) ||
        reinterpret_cast<HWND>(SendMessageA(target, TB_GETTOOLTIPS, 0, 0)) != hwnd) {
      return -1;
    }
    int n = static_cast<int>(SendMessageA(target, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      TBBUTTON b{};
      RECT r{};
      SendMessageA(target, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
      SendMessageA(target, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
      if (!(b.fsStyle & TBSTYLE_SEP) && !(b.fsState & TBSTATE_HIDDEN) && PtInRect(&r, client)) {
        return kButtonTool + b.idCommand;
      }
    }
    return -1;
  }
  // The command alone cannot lead back to its tool bar, so the bar is stored here for Show.
  HWND bar = nullptr;  // the tool bar of a button tool
  // A TTF_IDISHWND tool matches anywhere in the window held in uId. Other tools need the owner
  // window and the point inside their rectangle. The first match wins.
  int ToolAt(HWND target, POINT client) const {
    for (size_t i = 0; i < tools.size(); ++i) {
      const TOOLINFOA& t = tools[i];
      bool hit = (t.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.uId) == target
                                           : t.hwnd == target && PtInRect(&t.rect, client);
      if (hit) return static_cast<int>(i);
    }
    return -1;
  }
  // The timer is killed only while a tool is pending, and the window is hidden only while one is
  // shown. Both indexes are reset afterwards.
  void Hide(HWND hwnd) {
    if (pending >= 0) KillTimer(hwnd, kShowTipTimer);
    pending = -1;
    if (shown >= 0) ShowWindow(hwnd, SW_HIDE);
    shown = -1;
  }
  // When inactive, i is -1, so any tip is hidden. Registered tools come before tool bar buttons.
  // Staying on the pending or shown tool returns early so moves do not restart the delay. Reaching
  // another tool hides the current tip and starts the delay again.
  void Pointer(HWND hwnd, HWND target, POINT client, POINT screen) {
    int i = active ? ToolAt(target, client) : -1;
    if (i < 0 && active) i = ButtonAt(hwnd, target, client);
    if (i >= 0 && (i == shown || i == pending)) return;
    Hide(hwnd);
    if (i < 0) return;
    if (i >= kButtonTool) bar = target;
    pending = i;
    at = screen;
    SetTimer(hwnd, kShowTipTimer, kHoverDelayMs, nullptr);
  }
  // Stored text wins. Otherwise the tool's owner gets TTN_GETDISPINFOA carrying the tool's id and
  // lParam. A string pointer in lpszText is used, and failing that the szText buffer. i must be
  // below tools.size().
  std::string TextOfTool(HWND hwnd, size_t i) const {
    if (!texts[i].empty()) return texts[i];
    NMTTDISPINFOA n{};
    n.hdr.hwndFrom = hwnd;
    n.hdr.idFrom = tools[i].uId;
    n.hdr.code = TTN_GETDISPINFOA;
    n.lParam = tools[i].lParam;
    SendMessageA(tools[i].hwnd, WM_NOTIFY, tools[i].uId, reinterpret_cast<LPARAM>(&n));
    if (n.lpszText && n.lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(n.lpszText)) return n.lpszText;
    return n.szText;
  }
  // Runs when the timer fires and consumes pending. Tips with the WS_CHILD style never appear.
  // Button text comes from the automation helper, and only while the bar still exists. Empty text
  // shows nothing and leaves shown at -1.
  void Show(HWND hwnd) {
    KillTimer(hwnd, kShowTipTimer);
    int i = pending;
    pending = -1;
    if (i < 0 || (StyleOf(hwnd) & WS_CHILD)) return;
    std::string text;
    if (i >= kButtonTool) {
      if (IsWindow(bar)) text = tqv::ui::automation::ToolTipText(bar, i - kButtonTool);
    } else if (static_cast<size_t>(i) < tools.size()) {
      text = TextOfTool(hwnd, static_cast<size_t>(i));
    }
    if (text.empty()) return;
    SetWindowTextA(hwnd, text.c_str());
    // Text is measured with DEFAULT_GUI_FONT on a memory DC. The height is the text height (at
    // least 14) plus 6, and the width is TextRoom's value plus 10.
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE sz{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    int width = tqv::gdi::TextRoom(dc, text);  // the tip shows its text whole
    DeleteDC(dc);
    // The tip is made topmost so it stays above other windows, then is shown without taking
    // activation.
    SetWindowLongA(hwnd, GWL_EXSTYLE, GetWindowLongA(hwnd, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_TOPMOST));
    SetWindowPos(hwnd, nullptr, at.x, at.y + 20, width + 10, std::max<int>(sz.cy, 14) + 6, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    shown = i;
  }
  // A tool is identified by its owner window together with its uId, as TOOLINFOA carries them.
  int Find(const TOOLINFOA* ti) const {
    for (size_t i = 0; i < tools.size(); ++i) {
      if (tools[i].hwnd == ti->hwnd && tools[i].uId == ti->uId) return static_cast<int>(i);
    }
    return -1;
  }
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
    switch (msg) {
      case TTM_ACTIVATE:
        active = wParam != 0;
        if (!active) Hide(hwnd);
        return true;
      case WM_TIMER:
        // Other timers are left to default handling.
        if (wParam != kShowTipTimer) return false;
        Show(hwnd);
        return true;
      case WM_DESTROY:
        t_tipWindows.erase(std::remove(t_tipWindows.begin(), t_tipWindows.end(), hwnd), t_tipWindows.end());
        // Returns false so default destroy handling still runs after the window leaves the list.
        return false;
      case TTM_ADDTOOLA:
        if (!ti) return true;
        // Callback and resource-id text are stored as empty, so TextOfTool asks the owner each
        // time the tip is shown.
        tools.push_back(*ti);
        texts.emplace_back(ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(ti->lpszText)
                               ? ti->lpszText
                               : "");
        *result = TRUE;
        return true;
      case TTM_DELTOOLA: {
        int i = ti ? Find(ti) : -1;
        if (i >= 0) {
          // The tip is hidden before erasing, because pending and shown hold indexes that the
          // erase would shift.
          Hide(hwnd);
          tools.erase(tools.begin() + i);
          texts.erase(texts.begin() + i);
        }
        return true;
      }
      case TTM_UPDATETIPTEXTA: {
        int i = ti ? Find(ti) : -1;
        // The text is replaced. Callback text resets it to empty, which sends later lookups to the
        // owner.
        if (i >= 0) texts[static_cast<size_t>(i)] = ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACKA ? ti->lpszText : "";
        return true;
      }
      case TTM_GETTEXTA: {
        int i = ti ? Find(ti) : -1;
        if (i >= 0 && ti->lpszText) std::strcpy(ti->lpszText, texts[static_cast<size_t>(i)].c_str());
        return true;
      }
      case TTM_GETTOOLCOUNT: *result = static_cast<LRESULT>(tools.size()); return true;
      default: return false;
    }
  }
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    FillSolid(hdc, r, GetSysColor(COLOR_INFOBK));
    Frame(hdc, r, RGB(0, 0, 0));
    // Draws the window text that Show set.
    Text(hdc, r, TextOf(hwnd), DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX, RGB(0, 0, 0));
  }
};

// ---- Scroll bar ----
struct ScrollBarControl : Control {
  ScrollState s;
  bool Vertical(HWND hwnd) const { return (StyleOf(hwnd) & SBS_VERT) != 0; }
  // Sends the scroll code and then SB_ENDSCROLL to the parent, as WM_VSCROLL or WM_HSCROLL by
  // orientation. The bar's own position is not changed here.
  void Scroll(HWND hwnd, int code) {
    HWND parent = GetParent(hwnd);
    if (parent) {
      SendMessageA(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), 0),
                   reinterpret_cast<LPARAM>(hwnd));
      SendMessageA(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(hwnd));
    }
  }
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    switch (msg) {
      // Returns the old position. The new one is clamped to min..max, with max raised to min so a
      // reversed range collapses to min. A nonzero lParam repaints.
      case SBM_SETPOS: {
        *result = s.pos;
        s.pos = std::clamp(static_cast<int>(wParam), s.min, std::max(s.min, s.max));
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      }
      case SBM_GETPOS: *result = s.pos; return true;
      // The range is set and pos is clamped again, without a repaint.
      case SBM_SETRANGE:
        s.min = static_cast<int>(wParam);
        s.max = static_cast<int>(lParam);
        s.pos = std::clamp(s.pos, s.min, std::max(s.min, s.max));
        return true;
      case SBM_GETRANGE:
        // wParam and lParam are pointers that receive the bounds.
        if (wParam) *reinterpret_cast<int*>(wParam) = s.min;
        if (lParam) *reinterpret_cast<int*>(lParam) = s.max;
        return true;
      case SBM_SETSCROLLINFO:
        *result = SetScrollInfo(hwnd, SB_CTL, reinterpret_cast<const SCROLLINFO*>(lParam), static_cast<BOOL>(wParam));
        return true;
      case SBM_GETSCROLLINFO:
        // Without a structure the toolkit asks for the state itself.
        if (!lParam) {
          *result = reinterpret_cast<LRESULT>(&s);
          return true;
        }
        *result = GetScrollInfo(hwnd, SB_CTL, reinterpret_cast<SCROLLINFO*>(lParam));
        return true;
      case WM_LBUTTONDOWN: {
        RECT c;
        GetClientRect(hwnd, &c);
        // The outer 16 pixels at each end act as arrows and step one line. Elsewhere the half of
        // the bar decides page up or page down. Example: 200 tall vertical, y 10 gives LINEUP, 190
        // LINEDOWN, 60 PAGEUP, 150 PAGEDOWN.
        int at = Vertical(hwnd) ? static_cast<SHORT>(HIWORD(lParam)) : static_cast<SHORT>(LOWORD(lParam));
        int len = Vertical(hwnd) ? c.bottom : c.right;
        if (at < 16) Scroll(hwnd, SB_LINEUP);
        else if (at >= len - 16) Scroll(hwnd, SB_LINEDOWN);
        else Scroll(hwnd, at < len / 2 ? SB_PAGEUP : SB_PAGEDOWN);
        return true;
      }
      default: return false;
    }
  }
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    PaintScrollBar(hdc, r, Vertical(hwnd), s.min, s.max, s.pos);
  }
  std::string Describe(HWND) const override {
    return "range=" + std::to_string(s.min) + ".." + std::to_string(s.max) + " pos=" + std::to_string(s.pos);
  }
};

// ---- Tab control ----
struct TabItem {
  std::string text;
  LPARAM param = 0;
  // -1 means the tab has no image.
  int image = -1;
};
struct Tab : Control {
  std::vector<TabItem> items;
  // Index of the selected tab, or -1 when there are no tabs.
  int cur = -1;
  // Width is estimated at 8 pixels per character plus 16. Example: "General" has 7 characters and
  // gives 72.
  int TabWidth(const TabItem& t) const { return static_cast<int>(t.text.size()) * 8 + 16; }
  // Out-of-range indexes fail. A user pick first sends TCN_SELCHANGING, and a nonzero reply vetoes
  // it, then sends TCN_SELCHANGE after switching. Program-driven selection sends no notifications.
  bool Select(HWND hwnd, int i, bool byUser) {
    if (i < 0 || i >= static_cast<int>(items.size())) return false;
    if (byUser) {
      NMHDR hdr;
      hdr.code = TCN_SELCHANGING;
      if (NotifyParentNm(hwnd, &hdr)) return false;
    }
    cur = i;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (byUser) {
      NMHDR hdr;
      hdr.code = TCN_SELCHANGE;
      NotifyParentNm(hwnd, &hdr);
    }
    return true;
  }
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    auto* ti = reinterpret_cast<TCITEMA*>(lParam);
    switch (msg) {
      case TCM_GETITEMCOUNT: *result = static_cast<LRESULT>(items.size()); return true;
      case TCM_INSERTITEMA: {
        if (!ti) {
          *result = -1;
          return true;
        }
        // Fields the mask leaves out keep their defaults.
        TabItem t;
        if (ti->mask & TCIF_TEXT && ti->pszText) t.text = ti->pszText;
        if (ti->mask & TCIF_PARAM) t.param = ti->lParam;
        if (ti->mask & TCIF_IMAGE) t.image = ti->iImage;
        // The position is clamped to 0..count, and the result is the index actually used.
        int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(items.size()));
        items.insert(items.begin() + at, t);
        // The first tab becomes current automatically. An insert at or before the current tab
        // shifts cur, so the same tab stays selected. Example: cur 2 and an insert at 1 give cur
        // 3.
        if (cur < 0) cur = 0;
        else if (cur >= at && items.size() > 1) ++cur;
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = at;
        return true;
      }
      case TCM_SETITEMA:
      case TCM_GETITEMA: {
        if (!ti || wParam >= items.size()) return true;
        TabItem& t = items[wParam];
        if (msg == TCM_SETITEMA) {
          if (ti->mask & TCIF_TEXT && ti->pszText) t.text = ti->pszText;
          if (ti->mask & TCIF_PARAM) t.param = ti->lParam;
          InvalidateRect(hwnd, nullptr, TRUE);
        } else {
          // The text is copied into the caller's buffer through CopyItemText, bounded by
          // cchTextMax.
          if (ti->mask & TCIF_TEXT && ti->pszText && ti->cchTextMax > 0) {
            CopyItemText(t.text, ti->pszText, ti->cchTextMax);
          }
          if (ti->mask & TCIF_PARAM) ti->lParam = t.param;
          if (ti->mask & TCIF_IMAGE) ti->iImage = t.image;
        }
        *result = TRUE;
        return true;
      }
      case TCM_DELETEITEM:
        if (wParam < items.size()) {
          items.erase(items.begin() + static_cast<long>(wParam));
          // When cur falls past the end it moves to the last tab, and to -1 once the list is
          // empty.
          if (cur >= static_cast<int>(items.size())) cur = static_cast<int>(items.size()) - 1;
          *result = TRUE;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case TCM_DELETEALLITEMS:
        items.clear();
        cur = -1;
        *result = TRUE;
        return true;
      case TCM_GETCURSEL: *result = cur; return true;
      case TCM_SETCURSEL: {
        int old = cur;
        *result = Select(hwnd, static_cast<int>(wParam), false) ? old : -1;
        return true;
      }
      // Selects as the user would, with both notifications. The result is TRUE unless the index is
      // out of range or the parent vetoes.
      case kMsgPick: *result = Select(hwnd, static_cast<int>(wParam), true); return true;
      // With the focus, Left and Right pick the tab beside the current one.
      case WM_GETDLGCODE: *result = DLGC_WANTARROWS; return true;
      case WM_KEYDOWN:
        // Selection stops at either end and does not wrap.
        if (wParam == VK_LEFT && cur > 0) Select(hwnd, cur - 1, true);
        if (wParam == VK_RIGHT && cur + 1 < static_cast<int>(items.size())) Select(hwnd, cur + 1, true);
        return true;
      case WM_LBUTTONDOWN: {
        // Hit-testing uses the same widths as Paint, summed from x = 0. y is not tested, so a
        // click anywhere in a tab's column picks it.
        int x = static_cast<SHORT>(LOWORD(lParam)), left = 0;
        for (size_t i = 0; i < items.size(); ++i) {
          int w = TabWidth(items[i]);
          if (x >= left && x < left + w) Select(hwnd, static_cast<int>(i), true);
          left += w;
        }
        return true;
      }
      default: return false;
    }
  }
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
    // The page body is raised from y 22 and each tab is 23 tall. The selected tab starts at 0 and
    // the others at 2, so the selected one stands taller.
    Raised(hdc, RECT{r.left, r.top + 22, r.right, r.bottom});
    int left = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      int w = TabWidth(items[i]);
      bool sel = static_cast<int>(i) == cur;
      RECT t{left, sel ? 0 : 2, left + w, 23};
      FillSolid(hdc, t, GetSysColor(COLOR_BTNFACE));
      Raised(hdc, t);
      Text(hdc, t, items[i].text, DT_SINGLELINE | DT_CENTER | DT_VCENTER, RGB(0, 0, 0));
      if (sel && HasFocus(hwnd)) FocusMark(hdc, RECT{t.left + 3, t.top + 3, t.right - 3, t.bottom - 3});
      left += w;
    }
  }
  std::string Describe(HWND) const override {
    return "tabs=" + std::to_string(items.size()) + " cursel=" + std::to_string(cur);
  }
};

// ---- Splitter bar ----
struct Splitter : Control {
  // dragging is true between press and release. start is the press point in client coordinates.
  bool dragging = false;
  POINT start;
  bool Vertical(HWND hwnd) const { return (StyleOf(hwnd) & SBS_VERT) != 0; }
  bool Handle(HWND hwnd, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    switch (msg) {
      case WM_LBUTTONDOWN:
        dragging = true;
        start = p;
        // Capture keeps moves and the release coming to the splitter even off its area. Vertical
        // splitters show the west-east sizing cursor.
        SetCapture(hwnd);
        SetCursor(LoadCursorA(nullptr, Vertical(hwnd) ? IDC_SIZEWE : IDC_SIZENS));
        return true;
      case WM_MOUSEMOVE:
        if (dragging) {
          UiWindow* m = Model(hwnd);
          // The offset along the splitter's axis moves the model rectangle directly, and the whole
          // parent is invalidated to redraw both sides.
          int d = Vertical(hwnd) ? p.x - start.x : p.y - start.y;
          if (m && d) {
            if (Vertical(hwnd)) {
              OffsetRect(&m->rect, d, 0);
            } else {
              OffsetRect(&m->rect, 0, d);
            }
            HWND parent = GetParent(hwnd);
            if (parent) InvalidateRect(parent, nullptr, TRUE);
          }
        }
        return true;
      case WM_LBUTTONUP:
        // Capture is released and the parent gets SPLN_MOVED once per drag.
        if (dragging) {
          dragging = false;
          ReleaseCapture();
          NotifyParent(hwnd, SPLN_MOVED);
        }
        return true;
      default: return false;
    }
  }
  void Paint(HWND, HDC hdc, const RECT& r) override {
    FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
    Raised(hdc, r);
  }
};

}  // namespace

void ToolTipsPointer(HWND target, POINT client, POINT screen) {
  // A copy of the list is walked, so tips created or destroyed during the calls do not upset the
  // loop. Handles that are not ToolTips controls are skipped.
  for (HWND h : std::vector<HWND>(t_tipWindows)) {
    if (ToolTips* t = ControlOf<ToolTips>(h)) t->Pointer(h, target, client, screen);
  }
}

// Hides or cancels any pending or shown tip in every tool tip window on this thread.
void ToolTipsHide() {
  for (HWND h : std::vector<HWND>(t_tipWindows)) {
    if (ToolTips* t = ControlOf<ToolTips>(h)) t->Hide(h);
  }
}

void RegisterBars() {
  RegisterControlClass(
      PROGRESS_CLASSA, [](HWND, const CREATESTRUCTA&) { return std::make_unique<Progress>(); }, COLOR_BTNFACE,
      {PBM_GETRANGE});
  RegisterControlClass(
      STATUSCLASSNAMEA, [](HWND, const CREATESTRUCTA&) { return std::make_unique<StatusBar>(); }, COLOR_BTNFACE,
      {SB_SETPARTS, SB_GETPARTS, SB_SETTEXTA, SB_GETTEXTA, SB_GETRECT});
  RegisterControlClass(
      TOOLBARCLASSNAMEA, [](HWND, const CREATESTRUCTA&) { return std::make_unique<ToolBar>(); }, COLOR_BTNFACE,
      {TB_ADDBUTTONSA, TB_INSERTBUTTONA, TB_GETBUTTON, TB_ADDBITMAP, TB_ADDSTRINGA, TB_GETITEMRECT, TB_GETRECT});
  // The tool tips factory records the new window in t_tipWindows, which is how pointer events
  // reach it later.
  RegisterControlClass(
      TOOLTIPS_CLASSA,
      [](HWND hwnd, const CREATESTRUCTA&) {
        t_tipWindows.push_back(hwnd);
        return std::make_unique<ToolTips>();
      },
      COLOR_INFOBK, {TTM_ADDTOOLA, TTM_DELTOOLA, TTM_UPDATETIPTEXTA, TTM_GETTEXTA});
  RegisterControlClass(
      WC_SCROLLBARA, [](HWND, const CREATESTRUCTA&) { return std::make_unique<ScrollBarControl>(); }, COLOR_SCROLLBAR);
  RegisterControlClass(
      WC_TABCONTROLA, [](HWND, const CREATESTRUCTA&) { return std::make_unique<Tab>(); }, COLOR_BTNFACE,
      {TCM_INSERTITEMA, TCM_SETITEMA, TCM_GETITEMA});
  RegisterControlClass(
      WC_SPLITTERA, [](HWND, const CREATESTRUCTA&) { return std::make_unique<Splitter>(); }, COLOR_BTNFACE);
}

}  // namespace tqv::ui::detail
