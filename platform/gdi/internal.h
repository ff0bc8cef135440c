#pragma once
// Internal state of the device interface: the handle tables of objects and
// device contexts (process-local, under one lock) and the state of a
// context. Not for use outside platform/gdi (printing renders pages with the
// painter).
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/record.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace tqv::gdi::detail {

std::mutex& Mu();

enum class Kind { Pen, Brush, Font, Bitmap, Region, Palette };

struct Object {
  Kind kind = Kind::Pen;
  bool stock = false;
  LOGPEN pen;
  LOGBRUSH brush;
  LOGFONTA font;
  std::shared_ptr<Pixels> pixels;  // bitmap
  int bitsPixel = 32;
  RECT region;  // rectangle region; empty when left >= right or top >= bottom
};
using ObjectPtr = std::shared_ptr<Object>;

struct DcState {
  int mapMode = MM_TEXT;
  POINT windowOrg;
  POINT viewportOrg;
  SIZE windowExt{1, 1};
  SIZE viewportExt{1, 1};
  HGDIOBJ penHandle = nullptr;
  HGDIOBJ brushHandle = nullptr;
  HGDIOBJ fontHandle = nullptr;
  HGDIOBJ bitmapHandle = nullptr;
  ObjectPtr pen, brush, font, bitmap;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT textAlign = 0;
  int rop2 = R2_COPYPEN;
  int fillMode = ALTERNATE;
  int stretchMode = 1;
  POINT pos;
  bool hasClip = false;
  RECT clip;  // device units
  POINT deviceOrigin;  // added after the map mode (a window's place in a larger target)
};

class Painter;

struct Dc {
  enum class Type { Memory, Bitmap, Recording };
  Type type = Type::Memory;
  HDC handle = nullptr;
  DeviceInfo device;
  DcState st;
  std::vector<DcState> saved;
  bool recording = false;
  std::vector<Record> records;
  bool hasDeviceClip = false;
  RECT deviceClip;
  std::function<void()> onDelete;
  // Raster target (the selected bitmap), made on first drawing.
  std::unique_ptr<Painter> painter;
  std::shared_ptr<Pixels> painterPixels;
  ~Dc();
};
using DcPtr = std::shared_ptr<Dc>;

// With Mu() held.
ObjectPtr FindObjectLocked(HGDIOBJ h);
HGDIOBJ AddObjectLocked(ObjectPtr obj);
ObjectPtr StockLocked(int index);
HGDIOBJ StockHandleLocked(int index);
Dc* FindDcLocked(HDC hdc);
HDC AddDcLocked(DcPtr dc);
void InitDcStateLocked(Dc& dc);

// A context looked up with the lock held for the lifetime of this object.
struct LockedDc {
  std::unique_lock<std::mutex> lock{Mu()};
  Dc* dc = nullptr;
  explicit LockedDc(HDC hdc);
  explicit operator bool() const { return dc != nullptr; }
};

// A field of a context's state (an origin, an extent, the current
// position) read with the lock held; FALSE for an unknown context or no out.
template <class T>
BOOL GetDcField(HDC hdc, T DcState::*field, T* out) {
  LockedDc l(hdc);
  if (!l || !out) return FALSE;
  *out = l.dc->st.*field;
  return TRUE;
}
// Moves a point of a context's state (an origin, the current position) to
// `to`, or by `to` when relative; the point it had goes to *old.
BOOL MoveDcPoint(HDC hdc, POINT DcState::*point, POINT to, bool relative, POINT* old);

// Coordinates (logical -> device and back).
POINT ToDevice(const DcState& st, int x, int y);
POINT ToLogical(const DcState& st, int x, int y);
double ScaleX(const DcState& st);
double ScaleY(const DcState& st);

// The record prototype with the current pen, brush, colours and clip.
Record MakeRecord(const Dc& dc, Op op);
PenSpec CurrentPen(const Dc& dc);
BrushSpec BrushOf(const Object* brush);
FontSpec CurrentFont(const Dc& dc);
// Keeps and renders a finished record.
void Emit(Dc& dc, Record&& rec);

// Rendering with cairo.
class Painter {
 public:
  explicit Painter(cairo_surface_t* surface);
  ~Painter();
  void Draw(const Record& rec);
  // Draws a whole page of records; runs of solid line pieces with the same
  // pen and clip, each starting where the one before ended, go as one path
  // (one stroke instead of one per piece: what vector targets need).
  void DrawPage(const std::vector<Record>& records);
  cairo_t* cr() { return cr_; }
  void Flush();
  // Lines and pixels are drawn at least this wide, in the records' units
  // (a page scaled down for the screen keeps its thin lines and its dots).
  void SetMinimumLineWidth(double width) { minLineWidth_ = width; }

 private:
  void ApplyClip(const Record& rec);
  void SetColor(COLORREF c);
  void SetPen(const PenSpec& pen);
  bool SetBrush(const BrushSpec& brush, COLORREF bk, int bkMode);
  void DrawText(const Record& rec);
  void DrawImage(const Record& rec);
  cairo_surface_t* surface_;
  cairo_t* cr_;
  bool clipOn_ = false;
  RECT clip_{};
  COLORREF color_ = 0xFFFFFFFFu;
  int lineWidth_ = -1;
  int dashStyle_ = -1;
  double minLineWidth_ = 0;
};

// The bytes of a PNG file of a surface.
bool EncodePng(cairo_surface_t* surface, std::string* png);
// Writes a surface as a PNG file, whole or not at all.
bool WritePng(cairo_surface_t* surface, const std::string& nativePath);
// A cairo surface over the pixels (they must outlive it).
cairo_surface_t* SurfaceFor(Pixels& pixels);
// The width, in device units, a run of text (Windows-1252) takes when the
// renderer draws it: the font's own advances, which may be less or more than
// the model measures (TextWidth). Deciding what fits a rectangle (ellipses)
// uses it.
double DrawnTextWidth(const FontSpec& font, std::string_view text);
// The font's own advance of each Windows-1252 byte in device units (no
// kerning: a run's natural width is the sum of its bytes' advances).
const std::array<double, 256>& CharAdvances(const FontSpec& font);

}  // namespace tqv::gdi::detail
