#pragma once
// What a device context records, and the platform's own ways to make device
// contexts on a target (used by the window toolkit and by printing). Every
// coordinate here is in device units, after the map mode.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace tqv::gdi {

// A block of 32-bit pixels, 0xAARRGGBB with opaque alpha, rows top-down.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> data;
  std::uint32_t at(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
};

struct PenSpec {
  int style = PS_SOLID;
  int width = 1;  // device units, at least 1
  COLORREF color = 0;
};
struct BrushSpec {
  int style = BS_SOLID;
  int hatch = 0;
  COLORREF color = RGB(255, 255, 255);
};
struct FontSpec {
  std::string face;
  int height = 16;     // cell height
  int charWidth = 8;   // every character's advance
  int ascent = 13;
  int weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int escapement = 0;  // tenths of a degree, counter-clockwise
  int pitchAndFamily = 0;
};

enum class Op {
  Line,       // points[0] -> points[1] with the pen
  Polyline,   // points with the pen
  Polygon,    // points filled with the brush, outlined with the pen
  Rectangle,  // rect filled and outlined
  RoundRect,  // rect, corner = points[0] (width, height)
  Ellipse,    // bounding rect filled and outlined
  FillRect,   // rect filled with the brush, no outline
  Pixel,      // points[0] in color
  Text,       // text at points[0] (reference point), alignment, font, colours; rect when opaque
  Image,      // image (part srcRect) stretched into rect with rop
  Invert,     // rect inverted
};

struct Record {
  Op op = Op::Line;
  std::vector<POINT> points;
  RECT rect;
  std::string text;  // Windows-1252 bytes
  PenSpec pen;
  BrushSpec brush;
  FontSpec font;
  COLORREF color = 0;  // pixel colour
  COLORREF textColor = 0;
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT textAlign = 0;
  int fillMode = ALTERNATE;
  bool opaqueRect = false;  // text: fill rect with bkColor first
  // Text: where the drawn run sits in its measured box (TA_LEFT, TA_CENTER,
  // TA_RIGHT; 0 follows textAlign) and the index in text of the character
  // to underline as a mnemonic (-1: none). Drawn runs keep the font's own
  // advances (never scaled to the box), so both are placed by the renderer,
  // not by the layout. Text holds no TAB that a layout expanded: each run
  // between stops is a record of its own.
  UINT runAlign = 0;
  int mnemonic = -1;
  bool clipped = false;     // clip is in force
  RECT clip;
  std::shared_ptr<const Pixels> image;
  RECT srcRect;
  DWORD rop = SRCCOPY;
};

// What a device is like.
struct DeviceInfo {
  int technology = DT_RASDISPLAY;
  int width = 1280;  // HORZRES, pixels
  int height = 1024;  // VERTRES
  int dpiX = 96;
  int dpiY = 96;
  int bitsPixel = 32;
  int physicalWidth = 1280;
  int physicalHeight = 1024;
  int offsetX = 0;
  int offsetY = 0;
  int defaultFontHeight = 16;
};
DeviceInfo ScreenDevice();

// A context that only records (printers), with the device's properties.
HDC CreateRecordingDC(const DeviceInfo& device);
// A context drawing into a bitmap (window back buffers): it renders every
// call into the bitmap at once and records it as well.
HDC CreateBitmapDC(HBITMAP target, const DeviceInfo& device);
void SetDeviceInfo(HDC hdc, const DeviceInfo& device);
DeviceInfo GetDeviceInfo(HDC hdc);
// Limits drawing to a device rectangle (a window's area in a larger target).
void SetDeviceClip(HDC hdc, const RECT* rect);
// Moves everything drawn by (x, y) device units, under any map mode.
void SetDeviceOrigin(HDC hdc, int x, int y);
// Called once when the context is deleted (printing ends its job).
void SetDeleteCallback(HDC hdc, std::function<void()> callback);
bool IsDC(HDC hdc);

// Recording: on by default for recording and bitmap-target contexts, off for
// memory contexts (turn it on in tests).
void SetRecording(HDC hdc, bool on);
const std::vector<Record>& Records(HDC hdc);
std::vector<Record> TakeRecords(HDC hdc);
void ClearRecords(HDC hdc);

// The pixels of a bitmap (nullptr for no bitmap); copies.
std::shared_ptr<Pixels> BitmapPixels(HBITMAP bitmap);
HBITMAP CreateBitmapFromPixels(const Pixels& pixels);
// Draws records onto a white page of the given size and writes a PNG.
bool RenderPng(const std::vector<Record>& records, int width, int height, const std::string& nativePath);
// A printed page's records (in the printer's device units) drawn onto a
// white page of width x height pixels, scaled by (scaleX, scaleY) as the
// page's PDF is scaled to its paper, every line at least one pixel wide:
// the page a print preview shows.
Pixels RenderScaledPage(const std::vector<Record>& records, int width, int height, double scaleX, double scaleY);
bool SavePixelsPng(const Pixels& pixels, const std::string& nativePath);
// The bytes of a PNG file of the pixels (the same bytes SavePixelsPng writes).
std::optional<std::string> EncodePixelsPng(const Pixels& pixels);
bool SaveBitmapPng(HBITMAP bitmap, const std::string& nativePath);
// The pixels of a PNG file's bytes (tests compare snapshots with it); false
// when the bytes are no PNG image.
bool DecodePng(const std::string& bytes, Pixels* out);
// Reads a BMP file's bytes (bounded by the bytes present).
bool DecodeBmp(const std::string& bytes, Pixels* out);
// A BMP file (24 bits) of the pixels, and the packed DIB (header + bits) used on the clipboard.
std::string EncodeBmp(const Pixels& pixels);
std::string EncodePackedDib(const Pixels& pixels);
bool DecodePackedDib(const std::string& bytes, Pixels* out);

// Font metrics of the model described in gdi.h, in device units.
FontSpec FontFor(const LOGFONTA& font, int defaultHeight, double scaleY, double scaleX);
int TextWidth(const FontSpec& font, std::string_view text);
// The width, in the context's logical units, that the text takes as drawn
// with the selected font (the font's own advances, which may be less or
// more than GetTextExtentPoint32 measures): for carets and selections placed
// on drawn text and for room made for a text. 0 for a bad context.
int DrawnTextExtent(HDC hdc, std::string_view text);
// The selected font's own advance of each Windows-1252 byte in the
// context's logical units, unrounded: a run's drawn width is the sum of its
// bytes' advances (no kerning), so an editor places its caret and selection
// on every character without measuring each prefix. False for a bad context.
bool DrawnCharAdvances(HDC hdc, std::array<double, 256>* advances);
// The width, in logical units, a layout gives a text so that it shows whole:
// the larger of what GetTextExtentPoint32 measures and what it takes as
// drawn. 0 for a bad context.
int TextRoom(HDC hdc, std::string_view text);
// The least room, in logical units, between the letters of a scale's label
// (a ruler's, a time scale's) and those of the label before it along the
// scale: a digit's width (as drawn) before a label that begins with a minus
// sign, which closer reads as a dash joining the two ("-290-285"), else 2.
int ScaleLabelGap(HDC hdc, std::string_view label);

}  // namespace tqv::gdi
