// The handle tables of the device interface and the drawing objects: pens,
// brushes, fonts, regions, stock objects.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/base/win_errors.h"
#include "platform/gdi/internal.h"

namespace tqv::gdi::detail {
namespace {

// Objects and contexts live in two maps but take handles from the same counter, so a value in one
// map never appears in the other. GetObjectType relies on this when it tests contexts first.
struct Tables {
  std::unordered_map<std::uintptr_t, ObjectPtr> objects;
  std::unordered_map<std::uintptr_t, DcPtr> dcs;
  // Handles start at 0x20000 and step by 4, and none is reused after deletion.
  std::uintptr_t next = 0x20000;
  // Indexed by the stock constants; entry 9 has no object, and its handle stays null.
  ObjectPtr stock[18];
  HGDIOBJ stockHandles[18] = {};
};

// Allocated once and never freed, so the tables stay valid through static destruction at exit.
Tables& T() {
  static Tables* t = new Tables;
  return *t;
}

// Fonts made here are marked stock. Copying at most 31 bytes leaves the zero-initialized last byte
// of the face name as its terminator.
ObjectPtr MakeFont(LONG height, const char* face, BYTE pitchFamily) {
  auto o = std::make_shared<Object>();
  o->kind = Kind::Font;
  o->stock = true;
  o->font.lfHeight = height;
  o->font.lfWeight = FW_NORMAL;
  o->font.lfPitchAndFamily = pitchFamily;
  std::strncpy(o->font.lfFaceName, face, LF_FACESIZE - 1);
  return o;
}

// Builds the stock objects on first use, with Mu() held by the caller; a filled stock[0] marks the
// work as done. Handles go out in index order: WHITE_BRUSH gets 0x20000 and indices 0 to 8 reach
// 0x20020. OEM_FIXED_FONT (10) then gets 0x20024, because the empty index 9 uses no handle.
void MakeStockLocked() {
  Tables& t = T();
  if (t.stock[0]) return;
  auto brush = [](UINT style, COLORREF c) {
    auto o = std::make_shared<Object>();
    o->kind = Kind::Brush;
    o->stock = true;
    o->brush.lbStyle = style;
    o->brush.lbColor = c;
    return o;
  };
  auto pen = [](UINT style, COLORREF c) {
    auto o = std::make_shared<Object>();
    o->kind = Kind::Pen;
    o->stock = true;
    o->pen.lopnStyle = style;
    // Stock pens are one unit wide.
    o->pen.lopnWidth.x = 1;
    o->pen.lopnColor = c;
    return o;
  };
  t.stock[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
  t.stock[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
  t.stock[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
  t.stock[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
  t.stock[BLACK_BRUSH] = brush(BS_SOLID, RGB(0, 0, 0));
  t.stock[NULL_BRUSH] = brush(BS_NULL, 0);
  t.stock[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
  t.stock[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
  t.stock[NULL_PEN] = pen(PS_NULL, 0);
  t.stock[OEM_FIXED_FONT] = MakeFont(16, "Terminal", FIXED_PITCH | FF_MODERN);
  t.stock[ANSI_FIXED_FONT] = MakeFont(16, "Courier New", FIXED_PITCH | FF_MODERN);
  t.stock[ANSI_VAR_FONT] = MakeFont(16, "MS Sans Serif", VARIABLE_PITCH | FF_SWISS);
  t.stock[SYSTEM_FONT] = MakeFont(16, "System", VARIABLE_PITCH | FF_SWISS);
  // A height of 0 takes the device's default height under the font model.
  t.stock[DEVICE_DEFAULT_FONT] = MakeFont(0, "System", VARIABLE_PITCH | FF_SWISS);
  t.stock[SYSTEM_FIXED_FONT] = MakeFont(16, "Fixedsys", FIXED_PITCH | FF_MODERN);
  t.stock[DEFAULT_GUI_FONT] = MakeFont(16, "MS Sans Serif", VARIABLE_PITCH | FF_SWISS);
  // The default palette carries nothing beyond its kind.
  auto pal = std::make_shared<Object>();
  pal->kind = Kind::Palette;
  pal->stock = true;
  t.stock[DEFAULT_PALETTE] = pal;
  for (int i = 0; i < 18; ++i) {
    if (!t.stock[i]) continue;
    t.stockHandles[i] = reinterpret_cast<HGDIOBJ>(t.next);
    t.objects[t.next] = t.stock[i];
    t.next += 4;
  }
}

}  // namespace

// Never freed, like the tables.
std::mutex& Mu() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Returns null for an unknown or deleted handle. The returned pointer keeps the object alive even
// if DeleteObject runs afterwards.
ObjectPtr FindObjectLocked(HGDIOBJ h) {
  MakeStockLocked();
  auto it = T().objects.find(reinterpret_cast<std::uintptr_t>(h));
  return it == T().objects.end() ? nullptr : it->second;
}

// Running MakeStockLocked first lets the stock objects claim the lowest handles, whichever call
// comes first.
HGDIOBJ AddObjectLocked(ObjectPtr obj) {
  MakeStockLocked();
  Tables& t = T();
  std::uintptr_t h = t.next;
  t.next += 4;
  t.objects[h] = std::move(obj);
  return reinterpret_cast<HGDIOBJ>(h);
}

// Returns null for indices outside 0..17 and for 9.
ObjectPtr StockLocked(int index) {
  MakeStockLocked();
  if (index < 0 || index >= 18) return nullptr;
  return T().stock[index];
}

HGDIOBJ StockHandleLocked(int index) {
  MakeStockLocked();
  if (index < 0 || index >= 18) return nullptr;
  return T().stockHandles[index];
}

// Unlike the object lookups, this skips MakeStockLocked. A context can only be found after
// AddDcLocked, which has already run it.
Dc* FindDcLocked(HDC hdc) {
  auto it = T().dcs.find(reinterpret_cast<std::uintptr_t>(hdc));
  return it == T().dcs.end() ? nullptr : it->second.get();
}

// The context learns its own handle before it is stored; from then on the table owns it.
HDC AddDcLocked(DcPtr dc) {
  MakeStockLocked();
  Tables& t = T();
  std::uintptr_t h = t.next;
  t.next += 4;
  dc->handle = reinterpret_cast<HDC>(h);
  t.dcs[h] = std::move(dc);
  return reinterpret_cast<HDC>(h);
}

// Removes a context from the table; returns it so that it dies unlocked.
DcPtr RemoveDcLocked(HDC hdc) {
  auto it = T().dcs.find(reinterpret_cast<std::uintptr_t>(hdc));
  if (it == T().dcs.end()) return nullptr;
  DcPtr dc = std::move(it->second);
  T().dcs.erase(it);
  return dc;
}

}  // namespace tqv::gdi::detail

using namespace tqv::gdi::detail;

namespace {
// Takes Mu() for the public creation calls below, which build their objects unlocked.
HGDIOBJ Add(ObjectPtr o) {
  std::lock_guard<std::mutex> lock(Mu());
  return AddObjectLocked(std::move(o));
}
}  // namespace

// The object is built before the style check; a rejected style just drops it without using a
// handle.
HPEN CreatePen(int style, int width, COLORREF color) {
  auto o = std::make_shared<Object>();
  o->kind = Kind::Pen;
  o->pen.lopnStyle = static_cast<UINT>(style);
  o->pen.lopnWidth.x = width;
  o->pen.lopnColor = color;
  if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HPEN>(Add(o));
}

// A null LOGPEN gives null without setting an error code; the style is checked by CreatePen.
HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto o = std::make_shared<Object>();
  o->kind = Kind::Brush;
  o->brush.lbStyle = BS_SOLID;
  o->brush.lbColor = color;
  return static_cast<HBRUSH>(Add(o));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<Object>();
  o->kind = Kind::Brush;
  o->brush.lbStyle = BS_HATCHED;
  o->brush.lbColor = color;
  o->brush.lbHatch = static_cast<ULONG_PTR>(hatch);
  return static_cast<HBRUSH>(Add(o));
}

// Styles other than hatched and null, including unknown ones, become solid brushes.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  if (brush->lbStyle == BS_HATCHED) return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
  if (brush->lbStyle == BS_NULL) {
    auto o = std::make_shared<Object>();
    o->kind = Kind::Brush;
    o->brush.lbStyle = BS_NULL;
    return static_cast<HBRUSH>(Add(o));
  }
  return CreateSolidBrush(brush->lbColor);
}

// Copies the whole LOGFONTA, then cuts the face name at 31 characters in case the caller left it
// unterminated.
HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<Object>();
  o->kind = Kind::Font;
  o->font = *font;
  o->font.lfFaceName[LF_FACESIZE - 1] = '\0';
  return static_cast<HFONT>(Add(o));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
  // lf starts zeroed from its member initializers, so a null face gives an empty name.
  LOGFONTA lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic != 0);
  lf.lfUnderline = static_cast<BYTE>(underline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

// Corners are sorted so that left <= right and top <= bottom. A zero-width region such as (5, 5,
// 5, 9) is stored as given; GetRgnBox and CombineRgn report it as empty.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto o = std::make_shared<Object>();
  o->kind = Kind::Region;
  o->region = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return static_cast<HRGN>(Add(o));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

static bool EmptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

int GetRgnBox(HRGN rgn, RECT* out) {
  std::lock_guard<std::mutex> lock(Mu());
  ObjectPtr o = FindObjectLocked(rgn);
  if (!o || o->kind != Kind::Region) return ERROR;
  if (out) *out = EmptyRect(o->region) ? RECT{} : o->region;
  return EmptyRect(o->region) ? NULLREGION : SIMPLEREGION;
}

// Only results that are rectangles again are exact; union and difference
// keep the bounding box of the result.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  // dest may be a or b. r is a copy, and b's rectangle is read before d->region is written.
  std::lock_guard<std::mutex> lock(Mu());
  ObjectPtr d = FindObjectLocked(dest), ra = FindObjectLocked(a), rb = FindObjectLocked(b);
  if (!d || d->kind != Kind::Region || !ra || ra->kind != Kind::Region) return ERROR;
  RECT r = ra->region;
  // For RGN_DIFF and any unknown mode, none of the branches below applies, so the result is a's
  // rectangle.
  if (mode != RGN_COPY) {
    if (!rb || rb->kind != Kind::Region) return ERROR;
    const RECT& o = rb->region;
    // {0,0,10,10} AND {5,5,20,20} gives {5,5,10,10}. Disjoint inputs give left > right, which is
    // stored as zeros with NULLREGION.
    if (mode == RGN_AND) {
      r = RECT{std::max(r.left, o.left), std::max(r.top, o.top), std::min(r.right, o.right),
               std::min(r.bottom, o.bottom)};
    } else if (mode == RGN_OR || mode == RGN_XOR) {
      if (EmptyRect(r)) {
        r = o;
      } else if (!EmptyRect(o)) {
        r = RECT{std::min(r.left, o.left), std::min(r.top, o.top), std::max(r.right, o.right),
                 std::max(r.bottom, o.bottom)};
      }
    }
  }
  d->region = EmptyRect(r) ? RECT{} : r;
  return EmptyRect(d->region) ? NULLREGION : SIMPLEREGION;
}

HGDIOBJ GetStockObject(int index) {
  std::lock_guard<std::mutex> lock(Mu());
  return StockHandleLocked(index);
}

// The object leaves the table under the lock, but `dying` frees it only after the lock is
// released, and only if no context still holds it.
BOOL DeleteObject(HGDIOBJ obj) {
  ObjectPtr dying;
  {
    std::lock_guard<std::mutex> lock(Mu());
    ObjectPtr o = FindObjectLocked(obj);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Stock objects stay in the table, so their handles keep working.
    if (o->stock) return TRUE;
    // Contexts that still have it selected keep their own reference.
    auto& objects = T().objects;
    auto it = objects.find(reinterpret_cast<std::uintptr_t>(obj));
    dying = std::move(it->second);
    objects.erase(it);
  }
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ obj) {
  std::lock_guard<std::mutex> lock(Mu());
  // Contexts are checked first; since handles never overlap, the order doesn't change the answer.
  if (Dc* dc = FindDcLocked(static_cast<HDC>(obj))) return dc->type == Dc::Type::Memory ? OBJ_MEMDC : OBJ_DC;
  ObjectPtr o = FindObjectLocked(obj);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::Palette: return OBJ_PAL;
  }
  return 0;
}

int GetObjectA(HGDIOBJ obj, int size, void* out) {
  std::lock_guard<std::mutex> lock(Mu());
  ObjectPtr o = FindObjectLocked(obj);
  if (!o) return 0;
  // A null out asks for the size; a buffer smaller than the structure gets nothing and 0.
  auto copy = [&](const void* src, int n) {
    if (!out) return n;
    if (size < n) return 0;
    std::memcpy(out, src, static_cast<size_t>(n));
    return n;
  };
  switch (o->kind) {
    case Kind::Pen: return copy(&o->pen, sizeof(LOGPEN));
    case Kind::Brush: return copy(&o->brush, sizeof(LOGBRUSH));
    case Kind::Font: return copy(&o->font, sizeof(LOGFONTA));
    case Kind::Bitmap: {
      BITMAP bm;
      bm.bmWidth = o->pixels ? o->pixels->width : 0;
      bm.bmHeight = o->pixels ? o->pixels->height : 0;
      bm.bmBitsPixel = static_cast<WORD>(o->bitsPixel);
      // Row bytes are rounded up to whole 16-bit words. Width 10 at 24 bits gives (240 + 15) / 16
      // = 15 words, which is 30 bytes; at 1 bit it gives 2 bytes.
      bm.bmWidthBytes = ((bm.bmWidth * o->bitsPixel + 15) / 16) * 2;
      return copy(&bm, sizeof(BITMAP));
    }
    // Regions and palettes have no structure to copy.
    default: return 0;
  }
}
