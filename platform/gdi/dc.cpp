// Device contexts: creation, saved states, selected objects, colours and
// modes, map modes and clipping.
#include <algorithm>
#include <cmath>

#include "platform/base/win_errors.h"
#include "platform/gdi/internal.h"

namespace tqv::gdi::detail {

DcPtr RemoveDcLocked(HDC hdc);

Dc::~Dc() = default;

// Looks the handle up in the DC table and leaves dc null with ERROR_INVALID_HANDLE when it is
// unknown. Every caller tests the object as a bool before touching dc, so each entry point below
// fails early on a stale handle.
LockedDc::LockedDc(HDC hdc) {
  dc = FindDcLocked(hdc);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
}

namespace {

// Builds a 1x1, 1-bit stock bitmap on first use and caches its handle in a function static, so
// every memory DC starts with the same object. Its only caller runs under Mu(), which keeps that
// first creation from racing. The single pixel reads back as black through GetPixel, which keeps
// only the low 24 bits.
HGDIOBJ DefaultBitmapLocked() {
  static HGDIOBJ handle = nullptr;
  if (!handle) {
    auto o = std::make_shared<Object>();
    o->kind = Kind::Bitmap;
    o->stock = true;
    o->bitsPixel = 1;
    o->pixels = std::make_shared<Pixels>();
    o->pixels->width = 1;
    o->pixels->height = 1;
    o->pixels->data.assign(1, 0xFF000000u);
    handle = AddObjectLocked(o);
  }
  return handle;
}

}  // namespace

// Resets the state and then selects the stock pen, brush and font. dc.device and dc.type must
// already be set, because a raster printer gets the device default font and only memory DCs get
// the default bitmap.
void InitDcStateLocked(Dc& dc) {
  dc.st = DcState{};
  dc.st.penHandle = StockHandleLocked(BLACK_PEN);
  dc.st.pen = StockLocked(BLACK_PEN);
  dc.st.brushHandle = StockHandleLocked(WHITE_BRUSH);
  dc.st.brush = StockLocked(WHITE_BRUSH);
  dc.st.fontHandle = StockHandleLocked(SYSTEM_FONT);
  dc.st.font = StockLocked(SYSTEM_FONT);
  if (dc.device.technology == DT_RASPRINTER) {
    dc.st.fontHandle = StockHandleLocked(DEVICE_DEFAULT_FONT);
    dc.st.font = StockLocked(DEVICE_DEFAULT_FONT);
  }
  if (dc.type == Dc::Type::Memory) {
    dc.st.bitmapHandle = DefaultBitmapLocked();
    dc.st.bitmap = FindObjectLocked(dc.st.bitmapHandle);
  }
}

// Horizontal logical-to-device scale. SetExt rejects zero extents and SetMapMode writes only
// non-zero ones, so the divisor stays non-zero. With MM_LOMETRIC at 96 dpi this gives 96/254,
// about 0.378, and ScaleY gives -0.378.
double ScaleX(const DcState& st) {
  return static_cast<double>(st.viewportExt.cx) / static_cast<double>(st.windowExt.cx);
}
double ScaleY(const DcState& st) {
  return static_cast<double>(st.viewportExt.cy) / static_cast<double>(st.windowExt.cy);
}

// MM_TEXT stays in integers, so no rounding can occur. Other modes scale and then round to the
// nearest pixel. For example, MM_LOMETRIC at 96 dpi with zero origins maps logical (254, 254) to
// device (96, -96).
POINT ToDevice(const DcState& st, int x, int y) {
  const POINT& o = st.deviceOrigin;
  if (st.mapMode == MM_TEXT) {
    return POINT{x - st.windowOrg.x + st.viewportOrg.x + o.x, y - st.windowOrg.y + st.viewportOrg.y + o.y};
  }
  double dx = (static_cast<double>(x) - st.windowOrg.x) * ScaleX(st) + st.viewportOrg.x + o.x;
  double dy = (static_cast<double>(y) - st.windowOrg.y) * ScaleY(st) + st.viewportOrg.y + o.y;
  return POINT{static_cast<LONG>(std::lround(dx)), static_cast<LONG>(std::lround(dy))};
}

// Exact inverse of ToDevice: the device origin is removed first, then the viewport offset, then
// the scale. The rounding in both directions means a round trip can be off by one unit.
POINT ToLogical(const DcState& st, int x, int y) {
  x -= st.deviceOrigin.x;
  y -= st.deviceOrigin.y;
  if (st.mapMode == MM_TEXT) {
    return POINT{x - st.viewportOrg.x + st.windowOrg.x, y - st.viewportOrg.y + st.windowOrg.y};
  }
  double lx = (static_cast<double>(x) - st.viewportOrg.x) / ScaleX(st) + st.windowOrg.x;
  double ly = (static_cast<double>(y) - st.viewportOrg.y) / ScaleY(st) + st.windowOrg.y;
  return POINT{static_cast<LONG>(std::lround(lx)), static_cast<LONG>(std::lround(ly))};
}

// The pointer-to-member lets one routine serve the window origin, the viewport origin and the
// current position. The old value is captured before the change, in both the absolute and the
// relative form.
BOOL MoveDcPoint(HDC hdc, POINT DcState::*point, POINT to, bool relative, POINT* old) {
  LockedDc l(hdc);
  if (!l) return FALSE;
  POINT& p = l.dc->st.*point;
  if (old) *old = p;
  if (relative) {
    p.x += to.x;
    p.y += to.y;
  } else {
    p = to;
  }
  return TRUE;
}

}  // namespace tqv::gdi::detail

using namespace tqv::gdi::detail;

namespace {

using Locked = LockedDc;

RECT Normalized(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Disjoint or merely touching rectangles give an all-zero RECT, which callers treat as empty
// through their left >= right or top >= bottom tests.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) r = RECT{};
  return r;
}

// The clip in force in device units (DC clip within the device's own limit).
bool EffectiveClip(const Dc& dc, RECT* out) {
  // When neither clip is set this returns false, and callers take that to mean the whole surface
  // is drawable.
  if (dc.st.hasClip && dc.hasDeviceClip) {
    *out = Intersect(dc.st.clip, dc.deviceClip);
    return true;
  }
  if (dc.st.hasClip) {
    *out = dc.st.clip;
    return true;
  }
  if (dc.hasDeviceClip) {
    *out = dc.deviceClip;
    return true;
  }
  return false;
}

// Only for MM_ISOTROPIC. It shrinks the viewport extent on the axis with the larger scale, so both
// axes use the smaller one, and it keeps that extent's sign. For example, window 100x100 with
// viewport 200x50 gives xs 2 and ys 0.5, so viewport cx becomes round(100*0.5) = 50.
void AdjustIsotropic(DcState& st) {
  if (st.mapMode != MM_ISOTROPIC) return;
  double xs = std::fabs(static_cast<double>(st.viewportExt.cx) / st.windowExt.cx);
  double ys = std::fabs(static_cast<double>(st.viewportExt.cy) / st.windowExt.cy);
  if (xs < ys) {
    LONG v = static_cast<LONG>(std::lround(std::fabs(static_cast<double>(st.windowExt.cy)) * xs));
    st.viewportExt.cy = st.viewportExt.cy < 0 ? -v : v;
  } else if (ys < xs) {
    LONG v = static_cast<LONG>(std::lround(std::fabs(static_cast<double>(st.windowExt.cx)) * ys));
    st.viewportExt.cx = st.viewportExt.cx < 0 ? -v : v;
  }
}

}  // namespace

// A null hdc gives a memory DC on the default screen device; otherwise the device description is
// copied from hdc. An unknown hdc fails before anything is added to the table.
HDC CreateCompatibleDC(HDC hdc) {
  std::lock_guard<std::mutex> lock(Mu());
  auto dc = std::make_shared<Dc>();
  dc->type = Dc::Type::Memory;
  dc->device = tqv::gdi::ScreenDevice();
  if (hdc) {
    Dc* other = FindDcLocked(hdc);
    if (!other) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    dc->device = other->device;
  }
  InitDcStateLocked(*dc);
  return AddDcLocked(dc);
}

// The DC leaves the table under the mutex, but the delete callback runs after the lock is
// released. That lets the callback call back into these functions without blocking on the same
// non-recursive mutex.
BOOL DeleteDC(HDC hdc) {
  DcPtr dc;
  {
    std::lock_guard<std::mutex> lock(Mu());
    dc = RemoveDcLocked(hdc);
  }
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (dc->onDelete) dc->onDelete();
  return TRUE;
}

// Returns the new stack depth, counting from 1. RestoreDC takes that number directly.
int SaveDC(HDC hdc) {
  Locked l(hdc);
  if (!l) return 0;
  l.dc->saved.push_back(l.dc->st);
  return static_cast<int>(l.dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level) {
  Locked l(hdc);
  if (!l) return FALSE;
  auto& saved = l.dc->saved;
  int n = static_cast<int>(saved.size());
  // Negative levels count back from the top. With three saved states, -1 selects 3, -3 selects 1,
  // and 2 selects 2; anything outside 1..n fails and leaves the stack untouched.
  int target = level < 0 ? n + level + 1 : level;
  if (target < 1 || target > n) return FALSE;
  DcState st = saved[static_cast<size_t>(target - 1)];
  // Discards the chosen state and every state saved after it, so restoring the same level twice
  // fails the second time.
  saved.resize(static_cast<size_t>(target - 1));
  // The painter is bound to the pixels of the bitmap it was built for. Dropping it here makes Emit
  // build a new one for the restored bitmap.
  if (st.bitmap != l.dc->st.bitmap) l.dc->painter.reset();
  l.dc->st = st;
  return TRUE;
}

// Most answers come from the stored DeviceInfo. Sizes in millimetres are derived from pixels and
// dpi, so 1920 px at 96 dpi gives 508. The physical page values are non-zero only for raster
// printers, and unknown indexes give 0.
int GetDeviceCaps(HDC hdc, int index) {
  Locked l(hdc);
  if (!l) return 0;
  const tqv::gdi::DeviceInfo& d = l.dc->device;
  switch (index) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return d.technology;
    case HORZSIZE: return static_cast<int>(std::lround(d.width * 25.4 / d.dpiX));
    case VERTSIZE: return static_cast<int>(std::lround(d.height * 25.4 / d.dpiY));
    case HORZRES: return d.width;
    case VERTRES: return d.height;
    case BITSPIXEL: return d.bitsPixel;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;
    case NUMFONTS: return 1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
    case ASPECTX:
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX: return d.dpiX;
    case LOGPIXELSY: return d.dpiY;
    case SIZEPALETTE: return 0;
    case PHYSICALWIDTH: return d.technology == DT_RASPRINTER ? d.physicalWidth : 0;
    case PHYSICALHEIGHT: return d.technology == DT_RASPRINTER ? d.physicalHeight : 0;
    case PHYSICALOFFSETX: return d.technology == DT_RASPRINTER ? d.offsetX : 0;
    case PHYSICALOFFSETY: return d.technology == DT_RASPRINTER ? d.offsetY : 0;
    default: return 0;
  }
}

// Returns the handle that was previously selected of the same kind. Regions and palettes are the
// exceptions: a region returns its complexity cast to a handle, and a palette returns the palette
// handle itself without changing any state.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  Locked l(hdc);
  if (!l) return nullptr;
  ObjectPtr o = FindObjectLocked(obj);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  DcState& st = l.dc->st;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case Kind::Pen:
      old = st.penHandle;
      st.penHandle = obj;
      st.pen = o;
      break;
    case Kind::Brush:
      old = st.brushHandle;
      st.brushHandle = obj;
      st.brush = o;
      break;
    case Kind::Font:
      old = st.fontHandle;
      st.fontHandle = obj;
      st.font = o;
      break;
    case Kind::Bitmap:
      // Only memory DCs accept a bitmap. Here a null result is returned without setting a last
      // error, and nothing changes.
      if (l.dc->type != Dc::Type::Memory) return nullptr;
      old = st.bitmapHandle;
      st.bitmapHandle = obj;
      st.bitmap = o;
      // Dropping the painter and its pixel reference makes the next Emit draw into the new bitmap
      // instead of the old one.
      l.dc->painter.reset();
      l.dc->painterPixels.reset();
      break;
    case Kind::Region: {
      // The region's rectangle is copied and replaces any DC clip, not intersected with it. Later
      // changes to the region object therefore do not reach the DC.
      RECT r = o->region;
      st.hasClip = true;
      st.clip = r;
      bool empty = r.left >= r.right || r.top >= r.bottom;
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(empty ? NULLREGION : SIMPLEREGION));
    }
    case Kind::Palette: return obj;
  }
  return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Locked l(hdc);
  if (!l) return nullptr;
  switch (type) {
    case OBJ_PEN: return l.dc->st.penHandle;
    case OBJ_BRUSH: return l.dc->st.brushHandle;
    case OBJ_FONT: return l.dc->st.fontHandle;
    case OBJ_BITMAP: return l.dc->st.bitmapHandle;
    default: return nullptr;
  }
}

// Generates a Set/Get pair over one DcState field. Set returns the previous value, and both
// functions return bad when the handle is unknown.
#define TQV_DC_SETTER(Type, Name, field, bad)   \
  Type Set##Name(HDC hdc, Type value) {         \
    Locked l(hdc);                              \
    if (!l) return bad;                         \
    Type old = l.dc->st.field;                  \
    l.dc->st.field = value;                     \
    return old;                                 \
  }                                             \
  Type Get##Name(HDC hdc) {                     \
    Locked l(hdc);                              \
    if (!l) return bad;                         \
    return l.dc->st.field;                      \
  }
// Colours report failure as CLR_INVALID and text alignment as GDI_ERROR.
TQV_DC_SETTER(COLORREF, TextColor, textColor, CLR_INVALID)
TQV_DC_SETTER(COLORREF, BkColor, bkColor, CLR_INVALID)
TQV_DC_SETTER(UINT, TextAlign, textAlign, GDI_ERROR)
#undef TQV_DC_SETTER

int SetBkMode(HDC hdc, int mode) {
  Locked l(hdc);
  // An unknown mode returns 0 and leaves the old mode in place, the same result as a bad handle.
  if (!l || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = l.dc->st.bkMode;
  l.dc->st.bkMode = mode;
  return old;
}
int GetBkMode(HDC hdc) {
  Locked l(hdc);
  return l ? l.dc->st.bkMode : 0;
}
// Unlike the background and fill modes, the ROP2 and stretch modes are stored without checking
// their values.
int SetROP2(HDC hdc, int rop) {
  Locked l(hdc);
  if (!l) return 0;
  int old = l.dc->st.rop2;
  l.dc->st.rop2 = rop;
  return old;
}
int SetPolyFillMode(HDC hdc, int mode) {
  Locked l(hdc);
  if (!l || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = l.dc->st.fillMode;
  l.dc->st.fillMode = mode;
  return old;
}
int SetStretchBltMode(HDC hdc, int mode) {
  Locked l(hdc);
  if (!l) return 0;
  int old = l.dc->st.stretchMode;
  l.dc->st.stretchMode = mode;
  return old;
}

// For the metric and English modes, k is logical units per inch. The window extent becomes k and
// the viewport extent becomes the dpi with y negated, so y grows upward. For example, MM_LOENGLISH
// at 96 dpi maps 100 logical units to 96 pixels.
int SetMapMode(HDC hdc, int mode) {
  Locked l(hdc);
  if (!l || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  DcState& st = l.dc->st;
  int old = st.mapMode;
  const auto& d = l.dc->device;
  int k = 0;
  switch (mode) {
    case MM_TEXT:
      st.windowExt = SIZE{1, 1};
      st.viewportExt = SIZE{1, 1};
      break;
    case MM_LOMETRIC: k = 254; break;
    case MM_HIMETRIC: k = 2540; break;
    case MM_LOENGLISH: k = 100; break;
    case MM_HIENGLISH: k = 1000; break;
    case MM_TWIPS: k = 1440; break;
    case MM_ISOTROPIC:
      // Switching between the two scalable modes keeps the extents the caller set. Entering
      // MM_ISOTROPIC from any other mode starts from the same extents as MM_LOMETRIC.
      if (old != MM_ANISOTROPIC && old != MM_ISOTROPIC) {
        st.windowExt = SIZE{254, 254};
        st.viewportExt = SIZE{d.dpiX, -d.dpiY};
      }
      break;
    // MM_ANISOTROPIC lands here and keeps whatever extents are current.
    default: break;
  }
  if (k) {
    st.windowExt = SIZE{k, k};
    st.viewportExt = SIZE{d.dpiX, -d.dpiY};
  }
  st.mapMode = mode;
  // Runs after mapMode is stored because it does nothing unless the new mode is MM_ISOTROPIC.
  AdjustIsotropic(st);
  return old;
}

int GetMapMode(HDC hdc) {
  Locked l(hdc);
  return l ? l.dc->st.mapMode : 0;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
  return MoveDcPoint(hdc, &DcState::windowOrg, POINT{x, y}, false, old);
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  return MoveDcPoint(hdc, &DcState::viewportOrg, POINT{x, y}, false, old);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  return MoveDcPoint(hdc, &DcState::viewportOrg, POINT{dx, dy}, true, old);
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  return MoveDcPoint(hdc, &DcState::windowOrg, POINT{dx, dy}, true, old);
}

// The old extent is reported even in fixed modes, where the call succeeds but changes nothing.
// Zero is rejected because the extents are divisors in ScaleX, ScaleY and AdjustIsotropic.
static BOOL SetExt(HDC hdc, int x, int y, SIZE* old, bool viewport) {
  Locked l(hdc);
  if (!l) return FALSE;
  DcState& st = l.dc->st;
  SIZE& ext = viewport ? st.viewportExt : st.windowExt;
  if (old) *old = ext;
  if (st.mapMode != MM_ISOTROPIC && st.mapMode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  ext = SIZE{x, y};
  // In isotropic mode, changing either extent can also shrink one axis of the viewport extent.
  AdjustIsotropic(st);
  return TRUE;
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) { return SetExt(hdc, x, y, old, false); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) { return SetExt(hdc, x, y, old, true); }

BOOL GetWindowOrgEx(HDC hdc, POINT* out) { return GetDcField(hdc, &DcState::windowOrg, out); }
BOOL GetViewportOrgEx(HDC hdc, POINT* out) { return GetDcField(hdc, &DcState::viewportOrg, out); }
BOOL GetWindowExtEx(HDC hdc, SIZE* out) { return GetDcField(hdc, &DcState::windowExt, out); }
BOOL GetViewportExtEx(HDC hdc, SIZE* out) { return GetDcField(hdc, &DcState::viewportExt, out); }

// Converts in place. A null array with count 0 succeeds, and a negative count converts nothing yet
// returns TRUE.
BOOL DPtoLP(HDC hdc, POINT* points, int count) {
  Locked l(hdc);
  if (!l || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = ToLogical(l.dc->st, points[i].x, points[i].y);
  return TRUE;
}
BOOL LPtoDP(HDC hdc, POINT* points, int count) {
  Locked l(hdc);
  if (!l || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = ToDevice(l.dc->st, points[i].x, points[i].y);
  return TRUE;
}

int SelectClipRgn(HDC hdc, HRGN rgn) {
  Locked l(hdc);
  if (!l) return ERROR;
  // A null region clears only the DC clip, while any device clip still applies through
  // EffectiveClip.
  if (!rgn) {
    l.dc->st.hasClip = false;
    return SIMPLEREGION;
  }
  ObjectPtr o = FindObjectLocked(rgn);
  if (!o || o->kind != Kind::Region) return ERROR;
  l.dc->st.hasClip = true;
  l.dc->st.clip = o->region;
  bool empty = o->region.left >= o->region.right || o->region.top >= o->region.bottom;
  return empty ? NULLREGION : SIMPLEREGION;
}

// Both corners go to device units before the intersection, because the clip is kept in device
// units. With no DC clip the device limit is used instead. An empty result is still stored, so
// later drawing is clipped away entirely.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Locked l(hdc);
  if (!l) return ERROR;
  DcState& st = l.dc->st;
  POINT a = ToDevice(st, left, top), b = ToDevice(st, right, bottom);
  RECT r = Normalized(a.x, a.y, b.x, b.y);
  if (st.hasClip) {
    r = Intersect(st.clip, r);
  } else if (l.dc->hasDeviceClip) {
    r = Intersect(l.dc->deviceClip, r);
  }
  st.hasClip = true;
  st.clip = r;
  return (r.left >= r.right || r.top >= r.bottom) ? NULLREGION : SIMPLEREGION;
}

// With no clip, the box is the selected bitmap if it has pixels and otherwise the whole device. It
// is converted back to logical units and reordered, because a negative y scale swaps top and
// bottom.
int GetClipBox(HDC hdc, RECT* out) {
  Locked l(hdc);
  if (!l || !out) return ERROR;
  RECT r;
  if (!EffectiveClip(*l.dc, &r)) {
    r = RECT{0, 0, l.dc->device.width, l.dc->device.height};
    if (l.dc->st.bitmap && l.dc->st.bitmap->pixels) {
      r = RECT{0, 0, l.dc->st.bitmap->pixels->width, l.dc->st.bitmap->pixels->height};
    }
  }
  POINT a = ToLogical(l.dc->st, r.left, r.top), b = ToLogical(l.dc->st, r.right, r.bottom);
  *out = Normalized(a.x, a.y, b.x, b.y);
  return (r.left >= r.right || r.top >= r.bottom) ? NULLREGION : SIMPLEREGION;
}

// With no clip in force every point counts as visible, even one off the surface. The clip
// rectangle is half-open: right and bottom are excluded.
BOOL PtVisible(HDC hdc, int x, int y) {
  Locked l(hdc);
  if (!l) return FALSE;
  POINT p = ToDevice(l.dc->st, x, y);
  RECT r;
  if (!EffectiveClip(*l.dc, &r)) return TRUE;
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

namespace tqv::gdi {

DeviceInfo ScreenDevice() { return DeviceInfo{}; }

// A recording DC holds no bitmap, so Emit only appends records to its list.
HDC CreateRecordingDC(const DeviceInfo& device) {
  std::lock_guard<std::mutex> lock(Mu());
  auto dc = std::make_shared<Dc>();
  dc->type = Dc::Type::Recording;
  dc->device = device;
  dc->recording = true;
  InitDcStateLocked(*dc);
  return AddDcLocked(dc);
}

// The target must be an existing bitmap object. Emit both paints into its pixels and keeps
// records, since recording starts on.
HDC CreateBitmapDC(HBITMAP target, const DeviceInfo& device) {
  std::lock_guard<std::mutex> lock(Mu());
  ObjectPtr bm = FindObjectLocked(target);
  if (!bm || bm->kind != Kind::Bitmap) return nullptr;
  auto dc = std::make_shared<Dc>();
  dc->type = Dc::Type::Bitmap;
  dc->device = device;
  dc->recording = true;
  InitDcStateLocked(*dc);
  dc->st.bitmapHandle = target;
  dc->st.bitmap = bm;
  return AddDcLocked(dc);
}

void SetDeviceInfo(HDC hdc, const DeviceInfo& device) {
  Locked l(hdc);
  if (l) l.dc->device = device;
}

DeviceInfo GetDeviceInfo(HDC hdc) {
  Locked l(hdc);
  return l ? l.dc->device : DeviceInfo{};
}

// The device clip lives on the Dc, outside DcState, so SaveDC and RestoreDC never change it. A
// null rect removes it.
void SetDeviceClip(HDC hdc, const RECT* rect) {
  Locked l(hdc);
  if (!l) return;
  l.dc->hasDeviceClip = rect != nullptr;
  if (rect) l.dc->deviceClip = *rect;
}

void SetDeviceOrigin(HDC hdc, int x, int y) {
  Locked l(hdc);
  if (!l) return;
  l.dc->st.deviceOrigin = POINT{x, y};
  // Saved states are updated too, so a later RestoreDC cannot bring back an older device origin.
  for (auto& s : l.dc->saved) s.deviceOrigin = POINT{x, y};
}

void SetDeleteCallback(HDC hdc, std::function<void()> callback) {
  Locked l(hdc);
  if (l) l.dc->onDelete = std::move(callback);
}

bool IsDC(HDC hdc) {
  std::lock_guard<std::mutex> lock(Mu());
  return FindDcLocked(hdc) != nullptr;
}

void SetRecording(HDC hdc, bool on) {
  Locked l(hdc);
  if (l) l.dc->recording = on;
}

// Returns a reference into the DC's own list. An unknown handle gets a shared static empty vector.
const std::vector<Record>& Records(HDC hdc) {
  static const std::vector<Record> none;
  Locked l(hdc);
  return l ? l.dc->records : none;
}

std::vector<Record> TakeRecords(HDC hdc) {
  Locked l(hdc);
  if (!l) return {};
  std::vector<Record> out;
  // Swapping moves the records out without copying them and leaves the DC with an empty list.
  out.swap(l.dc->records);
  return out;
}

void ClearRecords(HDC hdc) {
  Locked l(hdc);
  if (l) l.dc->records.clear();
}

}  // namespace tqv::gdi

namespace tqv::gdi::detail {

// Widths of 0 and 1 stay at one device pixel whatever the mapping. Wider pens are scaled by the
// horizontal scale's magnitude and never drop below 1; for example, width 10 in MM_LOMETRIC at 96
// dpi gives round(3.78) = 4.
PenSpec CurrentPen(const Dc& dc) {
  PenSpec p;
  const Object* o = dc.st.pen.get();
  if (!o) return p;
  // Only the line-style bits of the style are kept.
  p.style = static_cast<int>(o->pen.lopnStyle & PS_STYLE_MASK);
  p.color = o->pen.lopnColor;
  int w = o->pen.lopnWidth.x;
  if (w <= 1) {
    p.width = 1;
  } else {
    p.width = std::max(1, static_cast<int>(std::lround(std::fabs(w * ScaleX(dc.st)))));
  }
  return p;
}

BrushSpec BrushOf(const Object* o) {
  BrushSpec b;
  if (!o) return b;
  b.style = static_cast<int>(o->brush.lbStyle);
  b.color = o->brush.lbColor;
  b.hatch = static_cast<int>(o->brush.lbHatch);
  return b;
}

FontSpec CurrentFont(const Dc& dc) {
  LOGFONTA lf;
  if (dc.st.font) lf = dc.st.font->font;
  return FontFor(lf, dc.device.defaultFontHeight, ScaleY(dc.st), ScaleX(dc.st));
}

// Snapshots the pen, brush, text attributes and clip at the moment of the call, so later state
// changes leave earlier records unchanged. clipped is false when no clip applies.
Record MakeRecord(const Dc& dc, Op op) {
  Record r;
  r.op = op;
  r.pen = CurrentPen(dc);
  r.brush = BrushOf(dc.st.brush.get());
  r.textColor = dc.st.textColor;
  r.bkColor = dc.st.bkColor;
  r.bkMode = dc.st.bkMode;
  r.textAlign = dc.st.textAlign;
  r.fillMode = dc.st.fillMode;
  r.clipped = EffectiveClip(dc, &r.clip);
  return r;
}

void Emit(Dc& dc, Record&& rec) {
  // A memory DC holding only the stock default bitmap is not treated as raster, so that 1x1 bitmap
  // is never painted.
  bool raster = dc.type == Dc::Type::Bitmap ||
                (dc.type == Dc::Type::Memory && dc.st.bitmap && !dc.st.bitmap->stock);
  if (raster && dc.st.bitmap && dc.st.bitmap->pixels) {
    // The painter is rebuilt when there is none yet, or when the selected bitmap's pixels differ
    // from the ones it was built over.
    if (!dc.painter || dc.painterPixels != dc.st.bitmap->pixels) {
      dc.painterPixels = dc.st.bitmap->pixels;
      dc.painter = std::make_unique<Painter>(SurfaceFor(*dc.painterPixels));
    }
    dc.painter->Draw(rec);
  }
  // The record is moved into the list only after Draw has used it.
  if (dc.recording) dc.records.push_back(std::move(rec));
}

}  // namespace tqv::gdi::detail
