// Rendering of records with cairo (raster targets, PNG files and, through
// platform/print, PDF pages).
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "platform/gdi/internal.h"
#include "platform/text/codepage.h"
#include "platform/text/shown_text.h"

namespace tqv::gdi::detail {
namespace {

// Turns one 0–255 channel of a COLORREF into the 0.0–1.0 value cairo takes, so 128 becomes about
// 0.502.
double R(COLORREF c) { return GetRValue(c) / 255.0; }
double G(COLORREF c) { return GetGValue(c) / 255.0; }
double B(COLORREF c) { return GetBValue(c) / 255.0; }

// Maps a font spec onto one of three DejaVu faces. The monospace test runs first, so "Courier New"
// is monospace even though it would not pass the serif test.
const char* FamilyFor(const FontSpec& f) {
  std::string face = f.face;
  // Lower-cases the face so the name tests below ignore case.
  for (auto& ch : face) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The high nibble of pitchAndFamily holds the family (FF_MODERN, FF_ROMAN, ...). The low two
  // bits, tested below, hold the pitch.
  int family = f.pitchAndFamily & 0xF0;
  if (face.find("courier") != std::string::npos || face.find("mono") != std::string::npos ||
      face.find("fixed") != std::string::npos || face == "terminal" || family == FF_MODERN ||
      (f.pitchAndFamily & 0x03) == FIXED_PITCH) {
    return "DejaVu Sans Mono";
  }
  // "serif" must start the name, so "MS Sans Serif" (lower-cased, "serif" at index 8) falls
  // through to DejaVu Sans. An empty face picks serif only when its family is FF_ROMAN.
  if (face.find("times") != std::string::npos || face.find("roman") != std::string::npos ||
      face.find("serif") == 0 || (face.empty() && family == FF_ROMAN)) {
    return "DejaVu Serif";
  }
  return "DejaVu Sans";
}

// Wraps the vector's memory without copying: the surface reads and writes data in place. The
// Pixels must therefore stay alive and unresized while the surface is in use. The stride is width
// * 4 bytes, one uint32 per pixel, with no row padding.
cairo_surface_t* ImageSurfaceOf(const Pixels& px) {
  return cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(px.data.data())), CAIRO_FORMAT_ARGB32, px.width,
      px.height, px.width * 4);
}

// Chooses the font's face and size on the context.
void SelectFont(cairo_t* cr, const FontSpec& f) {
  // FW_SEMIBOLD and heavier draw bold, lighter weights normal. Weights between the two have no
  // face of their own.
  cairo_select_font_face(cr, FamilyFor(f), f.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         f.weight >= FW_SEMIBOLD ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // Takes the cell height as 1.2 em, so a 16-unit cell gives a font size of about 13.33.
  cairo_set_font_size(cr, f.height / 1.2);
}

// Glyph advances must not be rounded per glyph: a run's drawn width is
// compared with its measured box and must not grow by rounding.
void UnhintedMetrics(cairo_t* cr) {
  // cairo copies the options into the context, so the options object can be destroyed at once.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, fo);
  cairo_font_options_destroy(fo);
}

// The advance of the UTF-8 run with the context's font.
double Advance(cairo_t* cr, const std::string& utf8) {
  // x_advance is where the next text would start, not the ink's extent. Runs drawn one after
  // another therefore join exactly at this width.
  cairo_text_extents_t ext;
  cairo_text_extents(cr, utf8.c_str(), &ext);
  return ext.x_advance;
}

// The code point of the valid UTF-8 character at s[i] of n bytes.
char32_t CodePoint(const std::string& s, size_t i, size_t n) {
  // Single-byte characters are their own code point.
  if (n == 1) return static_cast<unsigned char>(s[i]);
  // The lead byte keeps 7 - n value bits. For "é" (C3 A9, n = 2) that is C3 & 1F = 03, and the
  // loop then gives (03 << 6) | (A9 & 3F) = E9.
  char32_t c = static_cast<unsigned char>(s[i]) & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

// Whether the context's face has a glyph for the UTF-8 character.
bool HasGlyph(cairo_t* cr, const std::string& character) {
  // Asks the context's scaled font to map the character. Glyph index 0 is the face's missing-glyph
  // box, so it counts as no glyph.
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  const cairo_status_t status = cairo_scaled_font_text_to_glyphs(
      cairo_get_scaled_font(cr), 0, 0, character.data(), static_cast<int>(character.size()), &glyphs, &count, nullptr,
      nullptr, nullptr);
  const bool has = status == CAIRO_STATUS_SUCCESS && count > 0 && glyphs[0].index != 0;
  // Frees on every path, including when the mapping failed and glyphs stayed null.
  cairo_glyph_free(glyphs);
  return has;
}

// The family the system's fonts offer for a character the suite's faces
// have no glyph for ("" when none has one), asked once per character.
std::string FallbackFamily(char32_t c) {
  // The cache is shared by every thread's rendering, so the lock guards each lookup and insert.
  // Empty answers are cached too, so a character no font has is asked of fontconfig only once.
  static std::mutex mu;
  static std::map<char32_t, std::string> known;
  std::lock_guard<std::mutex> lock(mu);
  auto it = known.find(c);
  if (it != known.end()) return it->second;
  std::string family;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, static_cast<FcChar32>(c));
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  // Applies the configuration's and the default substitutions before matching, as fontconfig needs
  // for FcFontMatch to rank fonts.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcCharSet* has = nullptr;
    FcChar8* name = nullptr;
    // FcFontMatch returns the nearest font even when that font lacks the character. The family is
    // taken only when the match's character set really holds c.
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, static_cast<FcChar32>(c)) &&
        FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
      family = reinterpret_cast<const char*>(name);
    }
    FcPatternDestroy(match);
  }
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  // Returns a reference into the map, whose nodes never move. A second caller for the same c gets
  // the same string.
  return known.emplace(c, family).first->second;
}

// A text shown as UTF-8 in pieces: those the font's face draws, and those
// of characters it has no glyph for, each with the family that has them.
struct Piece {
  std::string text;
  std::string family;  // "": the font's own face
};
// Splits the text into runs of characters with the same family. ASCII bytes (n == 1) are never
// tested and stay with the font's own face. For "Ab" followed by a character the face lacks, the
// result is {"Ab", ""} then {that character, its fallback family}. A character with no fallback
// ("") stays in the own-face run.
std::vector<Piece> Pieces(cairo_t* cr, const std::string& utf8) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i < utf8.size();) {
    // n is the byte length of the character that starts at i.
    const size_t n = tqv::text::Utf8CharEnd(utf8, i) - i;
    const std::string character = utf8.substr(i, n);
    std::string family;
    if (n > 1 && !HasGlyph(cr, character)) family = FallbackFamily(CodePoint(utf8, i, n));
    // A new piece starts only when the family changes, so adjacent characters with the same family
    // are drawn in one call.
    if (pieces.empty() || pieces.back().family != family) pieces.push_back(Piece{{}, family});
    pieces.back().text += character;
    i += n;
  }
  return pieces;
}

// Draws (at the current point) or measures a run of an 8-bit text as shown:
// a text shown as UTF-8 takes the system's faces for characters the font's
// face lacks (a name in another script), each piece drawn after the last.
double ShowOrMeasure(cairo_t* cr, const FontSpec& f, const std::string& shown8bit, bool draw) {
  // The conversion is done first because both paths below need UTF-8 for cairo.
  const std::string utf8 = tqv::text::ShownToUtf8(shown8bit);
  // A text not shown as UTF-8 is drawn whole with the font's face. It gets no glyph fallback.
  if (!tqv::text::ShownAsUtf8(shown8bit)) {
    if (draw) cairo_show_text(cr, utf8.c_str());
    return Advance(cr, utf8);
  }
  double advance = 0;
  // Each fallback piece switches face, is measured and shown, and then SelectFont puts the spec's
  // face back. cairo_show_text moves the current point past each piece, so the pieces follow one
  // another.
  for (const Piece& piece : Pieces(cr, utf8)) {
    if (!piece.family.empty())
      cairo_select_font_face(cr, piece.family.c_str(), f.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                             f.weight >= FW_SEMIBOLD ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    advance += Advance(cr, piece.text);
    if (draw) cairo_show_text(cr, piece.text.c_str());
    if (!piece.family.empty()) SelectFont(cr, f);
  }
  return advance;
}

// Write callback for the PNG stream: it appends each block to the string and always reports
// success.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool EncodePng(cairo_surface_t* surface, std::string* png) {
  // Cleared first, so the string holds only this surface's PNG. After a failure it may hold a
  // partial stream, and the false return is what tells the caller.
  png->clear();
  // The flush makes any pending drawing land in memory before cairo reads it.
  cairo_surface_flush(surface);
  return cairo_surface_write_to_png_stream(surface, AppendToString, png) == CAIRO_STATUS_SUCCESS;
}

bool WritePng(cairo_surface_t* surface, const std::string& path) {
  std::string png;
  // The file is written only when encoding succeeded.
  return EncodePng(surface, &png) && tqv::fs::WriteFileAtomic(path, png);
}

// The caller owns the returned surface reference and must destroy it, or hand it to a Painter,
// which destroys it.
cairo_surface_t* SurfaceFor(Pixels& pixels) { return ImageSurfaceOf(pixels); }

// The Painter takes over the caller's surface reference and destroys it in its destructor.
// Antialiasing is off so edges fall on whole pixels.
Painter::Painter(cairo_surface_t* surface) : surface_(surface), cr_(cairo_create(surface)) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  UnhintedMetrics(cr_);
}

namespace {

// One measuring context per thread, on a surface nothing is drawn on.
cairo_t* MeasuringContext() {
  // The 1×1 surface only gives cairo something to create a context on; text is measured, never
  // drawn. thread_local gives each thread its own context, destroyed when that thread ends.
  struct Measure {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    Measure() { UnhintedMetrics(cr); }
    ~Measure() {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  };
  thread_local Measure m;
  return m.cr;
}

}  // namespace

double DrawnTextWidth(const FontSpec& font, std::string_view text) {
  cairo_t* cr = MeasuringContext();
  // The context is shared by every measurement on the thread, so the font is selected on each
  // call.
  SelectFont(cr, font);
  return ShowOrMeasure(cr, font, std::string(text), false);
}

const std::array<double, 256>& CharAdvances(const FontSpec& font) {
  // Measured once per face, size and style on each thread.
  thread_local std::map<std::string, std::array<double, 256>> known;
  // The key holds exactly what SelectFont uses: family, height, bold and italic. An example is
  // "DejaVu Sans|16|b". Specs that differ only in other fields share one table.
  std::string key = std::string(FamilyFor(font)) + "|" + std::to_string(font.height) + "|" +
                    (font.weight >= FW_SEMIBOLD ? "b" : "") + (font.italic ? "i" : "");
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  cairo_t* cr = MeasuringContext();
  SelectFont(cr, font);
  // Byte 0 is never measured and keeps an advance of 0.0.
  std::array<double, 256> advances{};
  // Each byte is read as Windows-1252 and measured as its UTF-8 character, one byte at a time.
  // Summed advances therefore carry no kerning.
  for (int c = 1; c < 256; ++c) advances[c] = Advance(cr, tqv::text::AnsiToUtf8(std::string(1, static_cast<char>(c))));
  // Entries are never removed, so the returned reference stays valid for the thread's life.
  return known.emplace(key, advances).first->second;
}

Painter::~Painter() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Painter::Flush() { cairo_surface_flush(surface_); }

void Painter::ApplyClip(const Record& rec) {
  // Skips the reset when both the clip flag and the rectangle are unchanged. Consecutive records
  // under one clip then cost nothing. memcmp compares the whole RECT.
  if (rec.clipped == clipOn_ &&
      (!rec.clipped || std::memcmp(&rec.clip, &clip_, sizeof(RECT)) == 0)) {
    return;
  }
  // Any previous clip is dropped before the new one is set. cairo would otherwise intersect the
  // two.
  cairo_reset_clip(cr_);
  clipOn_ = rec.clipped;
  clip_ = rec.clip;
  if (rec.clipped) {
    // A rectangle with right < left or bottom < top is clamped to zero size, which clips
    // everything away. The rectangle is in user space, so the page scale applies to it too.
    cairo_rectangle(cr_, rec.clip.left, rec.clip.top, std::max<LONG>(0, rec.clip.right - rec.clip.left),
                    std::max<LONG>(0, rec.clip.bottom - rec.clip.top));
    cairo_clip(cr_);
  }
}

void Painter::SetColor(COLORREF c) {
  // The 0xFFFFFFFF sentinel set elsewhere has a non-zero top byte, which no RGB() value has. The
  // next call after it therefore always sets the source.
  if (c == color_) return;
  color_ = c;
  cairo_set_source_rgb(cr_, R(c), G(c), B(c));
}

void Painter::SetPen(const PenSpec& pen) {
  SetColor(pen.color);
  if (pen.width != lineWidth_) {
    lineWidth_ = pen.width;
    // On a page scaled down, minLineWidth_ raises thin pens so a line stays at least one output
    // pixel wide. lineWidth_ keeps the requested width, not the raised one.
    cairo_set_line_width(cr_, std::max<double>(pen.width, minLineWidth_));
    // Wide pens get round caps and joins; one-pixel pens get square caps and mitred joins.
    cairo_set_line_cap(cr_, pen.width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr_, pen.width > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
  }
  // Pens wider than one are always drawn solid, whatever their style.
  int style = pen.width > 1 ? PS_SOLID : pen.style;
  if (style != dashStyle_) {
    dashStyle_ = style;
    // Dash lengths are in user units and start at offset 0 for each stroke.
    static const double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6},
                        dashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (style) {
      case PS_DASH: cairo_set_dash(cr_, dash, 2, 0); break;
      case PS_DOT: cairo_set_dash(cr_, dot, 2, 0); break;
      case PS_DASHDOT: cairo_set_dash(cr_, dashDot, 4, 0); break;
      case PS_DASHDOTDOT: cairo_set_dash(cr_, dashDotDot, 6, 0); break;
      default: cairo_set_dash(cr_, nullptr, 0, 0); break;
    }
  }
}

// Sets the brush as source; false for a hollow brush.
bool Painter::SetBrush(const BrushSpec& brush, COLORREF bk, int bkMode) {
  // With a hollow brush the caller skips the fill and draws only the outline.
  if (brush.style == static_cast<int>(BS_NULL)) return false;
  // Every style other than null and hatched is drawn as a solid colour.
  if (brush.style != static_cast<int>(BS_HATCHED)) {
    SetColor(brush.color);
    return true;
  }
  // A hatched brush becomes an 8×8 tile repeated over the fill. The tile's background is painted
  // only in OPAQUE mode and stays transparent otherwise.
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* t = cairo_create(tile);
  cairo_set_antialias(t, CAIRO_ANTIALIAS_NONE);
  if (bkMode == OPAQUE) {
    cairo_set_source_rgb(t, R(bk), G(bk), B(bk));
    cairo_paint(t);
  }
  cairo_set_source_rgb(t, R(brush.color), G(brush.color), B(brush.color));
  cairo_set_line_width(t, 1);
  int h = brush.hatch;
  if (h == HS_HORIZONTAL || h == HS_CROSS) {
    // The 3.5 coordinates put the one-pixel line on a pixel centre, so it fills exactly one row or
    // column of the tile.
    cairo_move_to(t, 0, 3.5);
    cairo_line_to(t, 8, 3.5);
  }
  if (h == HS_VERTICAL || h == HS_CROSS) {
    cairo_move_to(t, 3.5, 0);
    cairo_line_to(t, 3.5, 8);
  }
  if (h == HS_FDIAGONAL || h == HS_DIAGCROSS) {
    cairo_move_to(t, 0, 0);
    cairo_line_to(t, 8, 8);
  }
  if (h == HS_BDIAGONAL || h == HS_DIAGCROSS) {
    cairo_move_to(t, 8, 0);
    cairo_line_to(t, 0, 8);
  }
  cairo_stroke(t);
  cairo_destroy(t);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  // The source pattern holds its own references to the pattern and tile, so both can be released
  // right after.
  cairo_set_source(cr_, p);
  cairo_pattern_destroy(p);
  cairo_surface_destroy(tile);
  // The source is now a pattern, so the cached colour is forgotten.
  color_ = 0xFFFFFFFFu;
  return true;
}

void Painter::Draw(const Record& rec) {
  ApplyClip(rec);
  cairo_t* cr = cr_;
  const RECT& r = rec.rect;
  switch (rec.op) {
    case Op::Line: {
      if (rec.pen.style == PS_NULL || rec.points.size() < 2) break;
      SetPen(rec.pen);
      // The 0.5 offsets centre a one-pixel line on the pixel row or column at the integer
      // coordinate.
      cairo_move_to(cr, rec.points[0].x + 0.5, rec.points[0].y + 0.5);
      cairo_line_to(cr, rec.points[1].x + 0.5, rec.points[1].y + 0.5);
      cairo_stroke(cr);
      break;
    }
    case Op::Polyline:
    case Op::Polygon: {
      if (rec.points.empty()) break;
      // fill and stroke each use up the path, so it is rebuilt once for the fill and once for the
      // outline.
      auto path = [&] {
        cairo_move_to(cr, rec.points[0].x + 0.5, rec.points[0].y + 0.5);
        for (size_t i = 1; i < rec.points.size(); ++i) cairo_line_to(cr, rec.points[i].x + 0.5, rec.points[i].y + 0.5);
        if (rec.op == Op::Polygon) cairo_close_path(cr);
      };
      // The fill comes before the outline so the pen draws over the brush. A polyline is never
      // filled.
      if (rec.op == Op::Polygon && SetBrush(rec.brush, rec.bkColor, rec.bkMode)) {
        path();
        cairo_set_fill_rule(cr, rec.fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
      }
      if (rec.pen.style != PS_NULL) {
        SetPen(rec.pen);
        path();
        cairo_stroke(cr);
      }
      break;
    }
    case Op::Rectangle:
    case Op::RoundRect:
    case Op::Ellipse: {
      // GDI rectangles exclude right and bottom, so (0,0,10,10) spans pixels 0 to 9. A box with no
      // area draws nothing.
      double w = r.right - r.left, h = r.bottom - r.top;
      if (w <= 0 || h <= 0) break;
      bool outline = rec.pen.style != PS_NULL;
      auto path = [&](double inset) {
        double x0 = r.left + inset, y0 = r.top + inset, pw = w - 2 * inset, ph = h - 2 * inset;
        if (pw < 0) pw = 0;
        if (ph < 0) ph = 0;
        if (rec.op == Op::Ellipse) {
          // The unit circle is scaled inside save/restore. The path keeps the ellipse's shape, but
          // the line width is applied unscaled at stroke time.
          cairo_save(cr);
          cairo_translate(cr, x0 + pw / 2, y0 + ph / 2);
          // The 0.01 floor keeps the scale matrix invertible when the inset leaves no width or
          // height.
          cairo_scale(cr, std::max(pw / 2, 0.01), std::max(ph / 2, 0.01));
          cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
          cairo_restore(cr);
        } else if (rec.op == Op::RoundRect && !rec.points.empty()) {
          // Corner radii are half the corner size in points[0], capped at half the box. A
          // RoundRect with no points falls through to a plain rectangle.
          double rx = std::min(rec.points[0].x / 2.0, pw / 2), ry = std::min(rec.points[0].y / 2.0, ph / 2);
          cairo_save(cr);
          cairo_new_sub_path(cr);
          auto corner = [&](double cx, double cy, double a0) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, std::max(rx, 0.01), std::max(ry, 0.01));
            cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
            cairo_restore(cr);
          };
          // The four quarter arcs run clockwise from the top right, and close_path joins them into
          // the outline.
          corner(x0 + pw - rx, y0 + ry, -M_PI / 2);
          corner(x0 + pw - rx, y0 + ph - ry, 0);
          corner(x0 + rx, y0 + ph - ry, M_PI / 2);
          corner(x0 + rx, y0 + ry, M_PI);
          cairo_close_path(cr);
          cairo_restore(cr);
        } else {
          cairo_rectangle(cr, x0, y0, pw, ph);
        }
      };
      // The outline's centre line is inset by half the pen width. A one-pixel pen on (0,0,10,10)
      // strokes at 0.5 to 9.5, covering pixels 0–9. A width-3 pen strokes at 1.5 to 8.5, covering
      // pixels 0–9 as well.
      double inset = outline ? rec.pen.width / 2.0 : 0;
      if (outline && rec.pen.width == 1) inset = 0.5;
      if (SetBrush(rec.brush, rec.bkColor, rec.bkMode)) {
        // When there is an outline, the fill uses the same inset path, so the fill reaches only to
        // the pen's centre line.
        path(outline ? inset : 0);
        cairo_fill(cr);
      }
      if (outline) {
        SetPen(rec.pen);
        path(inset);
        cairo_stroke(cr);
      }
      break;
    }
    case Op::FillRect: {
      if (!SetBrush(rec.brush, rec.bkColor, rec.bkMode)) break;
      // FillRect has no 0.5 offset and no inset, so it covers exactly left..right-1 and
      // top..bottom-1.
      cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
      cairo_fill(cr);
      break;
    }
    case Op::Pixel: {
      if (rec.points.empty()) break;
      SetColor(rec.color);
      // A page scaled down keeps each pixel one pixel of its own, as it keeps lines.
      const double side = std::max(1.0, minLineWidth_);
      cairo_rectangle(cr, rec.points[0].x, rec.points[0].y, side, side);
      cairo_fill(cr);
      break;
    }
    case Op::Invert: {
      cairo_save(cr);
      // DIFFERENCE with white turns each channel c into 255 - c. Inverting twice gives back the
      // original.
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
      cairo_fill(cr);
      cairo_restore(cr);
      // Forgets the cached colour, so the next SetColor sets the source again.
      color_ = 0xFFFFFFFFu;
      break;
    }
    case Op::Text: DrawText(rec); break;
    case Op::Image: DrawImage(rec); break;
  }
}

namespace {

// Pens wider than one are drawn solid by SetPen, so they join runs whatever their style. One-pixel
// pens join only when solid.
bool SolidLinePiece(const Record& rec) {
  return rec.op == Op::Line && rec.points.size() >= 2 && rec.pen.style != PS_NULL &&
         (rec.pen.width > 1 || rec.pen.style == PS_SOLID);
}

// Whether next continues the line piece before it with the same pen and clip.
bool Continues(const Record& before, const Record& next) {
  return SolidLinePiece(next) && next.points[0].x == before.points[1].x && next.points[0].y == before.points[1].y &&
         next.pen.style == before.pen.style && next.pen.width == before.pen.width &&
         next.pen.color == before.pen.color && next.clipped == before.clipped &&
         (!next.clipped || std::memcmp(&next.clip, &before.clip, sizeof(RECT)) == 0);
}

}  // namespace

// Joins consecutive line records that continue one another into one path and one stroke. A
// polyline split into segments then gets proper joins instead of overlapping caps. For example,
// (0,0)→(10,0) followed by (10,0)→(10,10) becomes move (0.5,0.5), line (10.5,0.5), line
// (10.5,10.5).
void Painter::DrawPage(const std::vector<Record>& records) {
  for (size_t i = 0; i < records.size();) {
    const Record& rec = records[i];
    // Anything that starts no run of at least two pieces is drawn singly by Draw.
    if (!SolidLinePiece(rec) || i + 1 == records.size() || !Continues(rec, records[i + 1])) {
      Draw(rec);
      ++i;
      continue;
    }
    ApplyClip(rec);
    SetPen(rec.pen);
    cairo_move_to(cr_, rec.points[0].x + 0.5, rec.points[0].y + 0.5);
    cairo_line_to(cr_, rec.points[1].x + 0.5, rec.points[1].y + 0.5);
    size_t j = i + 1;
    // Each continuing record adds only its end point, because its start is the previous end.
    for (; j < records.size() && Continues(records[j - 1], records[j]); ++j)
      cairo_line_to(cr_, records[j].points[1].x + 0.5, records[j].points[1].y + 0.5);
    cairo_stroke(cr_);
    i = j;
  }
}

void Painter::DrawText(const Record& rec) {
  cairo_t* cr = cr_;
  // The opaque box is filled in the record's own coordinates, before the translation and rotation
  // below.
  if (rec.opaqueRect) {
    SetColor(rec.bkColor);
    cairo_rectangle(cr, rec.rect.left, rec.rect.top, rec.rect.right - rec.rect.left, rec.rect.bottom - rec.rect.top);
    cairo_fill(cr);
  }
  if (rec.points.empty() || rec.text.empty()) return;
  const FontSpec& f = rec.font;
  cairo_save(cr);
  SelectFont(cr, f);
  // Layouts measure text with the metric model (the measured box, w); the
  // glyphs keep the font's own advances and are never scaled, so a run may
  // be narrower or wider than its box. Where it sits in the box follows the
  // alignment; what passes the record's clip is cut off there.
  double w = TextWidth(f, rec.text);
  // The box's height is the cell height, not the drawn glyphs' height.
  double h = f.height;
  double drawn = ShowOrMeasure(cr, f, rec.text, false);
  // The measured box's and the drawn run's left edges relative to the
  // reference point.
  double bx = 0, by = 0;
  UINT a = rec.textAlign;
  // TA_CENTER includes the TA_RIGHT bit, so it is tested first with an exact match. The box's left
  // edge is -w/2 when centred, -w when right-aligned and 0 when left-aligned.
  if ((a & TA_CENTER) == TA_CENTER) {
    bx = -w / 2;
  } else if (a & TA_RIGHT) {
    bx = -w;
  }
  // For example, with w = 80 and drawn = 72, both alignments centred: bx = -40 and tx = -40 + 4 =
  // -36.
  UINT run = rec.runAlign ? rec.runAlign : a;
  double tx = bx;
  if ((run & TA_CENTER) == TA_CENTER) {
    tx = bx + (w - drawn) / 2;
  } else if (run & TA_RIGHT) {
    tx = bx + (w - drawn);
  }
  // TA_BASELINE includes the TA_BOTTOM bit, so it is tested first. The box top sits -ascent above
  // the reference point for a baseline, -h for bottom and 0 for top.
  if ((a & TA_BASELINE) == TA_BASELINE) {
    by = -f.ascent;
  } else if (a & TA_BOTTOM) {
    by = -h;
  }
  cairo_translate(cr, rec.points[0].x, rec.points[0].y);
  // Escapement is in tenths of a degree counter-clockwise. With y growing downward the angle is
  // negated, so 900 rotates by -π/2.
  if (f.escapement) cairo_rotate(cr, -f.escapement * M_PI / 1800.0);
  if (rec.bkMode == OPAQUE && !rec.opaqueRect) {
    // The background behind the box and the drawn run, whichever is wider.
    double left = std::min(bx, tx), right = std::max(bx + w, tx + drawn);
    cairo_set_source_rgb(cr, R(rec.bkColor), G(rec.bkColor), B(rec.bkColor));
    cairo_rectangle(cr, left, by, right - left, h);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, R(rec.textColor), G(rec.textColor), B(rec.textColor));
  // The baseline sits ascent below the box's top edge.
  cairo_move_to(cr, tx, by + f.ascent);
  ShowOrMeasure(cr, f, rec.text, true);
  // Drops the current point that showing the text left behind, so the strokes below start fresh
  // paths.
  cairo_new_path(cr);
  if (rec.mnemonic >= 0 && static_cast<size_t>(rec.mnemonic) < rec.text.size()) {
    // The mnemonic's underline: under its character, one pixel below the base line.
    // The whole character (several bytes in a text shown as UTF-8).
    const auto m = static_cast<size_t>(rec.mnemonic);
    const size_t end = tqv::text::ShownAsUtf8(rec.text) ? tqv::text::Utf8CharEnd(rec.text, m) : m + 1;
    const bool utf8 = tqv::text::ShownAsUtf8(rec.text);
    auto shown = [&](size_t n) {
      return utf8 ? rec.text.substr(0, n) : tqv::text::AnsiToUtf8(rec.text.substr(0, n));
    };
    std::string before = shown(m), upTo = shown(end);
    // The underline's centre sits half a pixel into the row just below the baseline's pixel row,
    // so it fills exactly that row. Both ends are rounded to whole pixels.
    double y = std::floor(by + f.ascent) + 1.5;
    cairo_set_line_width(cr, 1.0);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_move_to(cr, std::round(tx + Advance(cr, before)), y);
    cairo_line_to(cr, std::round(tx + Advance(cr, upTo)), y);
    cairo_stroke(cr);
  }
  // Underline and strike-out thickness grows with the cell height: h = 28 gives 2, and anything
  // under 14 gives 1.
  double lw = std::max(1.0, h / 14);
  cairo_set_line_width(cr, lw);
  cairo_set_dash(cr, nullptr, 0, 0);
  if (f.underline) {
    // Both lines span the drawn run, not the measured box, and take the text colour.
    cairo_move_to(cr, tx, by + f.ascent + lw + 0.5);
    cairo_line_to(cr, tx + drawn, by + f.ascent + lw + 0.5);
    cairo_stroke(cr);
  }
  if (f.strikeOut) {
    cairo_move_to(cr, tx, by + f.ascent * 0.65);
    cairo_line_to(cr, tx + drawn, by + f.ascent * 0.65);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  // save/restore and the direct set_source calls leave the caches unreliable. Colour, width and
  // dash are all forgotten, so the next SetColor or SetPen sets them anew.
  color_ = 0xFFFFFFFFu;
  lineWidth_ = -1;
  dashStyle_ = -1;
}

void Painter::DrawImage(const Record& rec) {
  if (!rec.image || rec.image->width == 0 || rec.image->height == 0) return;
  cairo_t* cr = cr_;
  const Pixels* src = rec.image.get();
  Pixels inverted;
  // NOTSRCCOPY inverts the RGB of a copy and keeps alpha opaque. The record's image itself is left
  // untouched.
  if (rec.rop == NOTSRCCOPY) {
    inverted = *src;
    for (auto& v : inverted.data) v = 0xFF000000u | (~v & 0x00FFFFFFu);
    src = &inverted;
  }
  cairo_surface_t* s = ImageSurfaceOf(*src);
  double sw = rec.srcRect.right - rec.srcRect.left, sh = rec.srcRect.bottom - rec.srcRect.top;
  double dw = rec.rect.right - rec.rect.left, dh = rec.rect.bottom - rec.rect.top;
  // An empty source or destination draws nothing. The wrapped surface is released on this path as
  // well.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) {
    cairo_surface_destroy(s);
    return;
  }
  cairo_save(cr);
  // SRCAND, SRCPAINT and SRCINVERT map to MULTIPLY, LIGHTEN and DIFFERENCE. Any other rop keeps
  // the default OVER, which with opaque pixels is a plain copy.
  if (rec.rop == SRCAND) cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
  if (rec.rop == SRCPAINT) cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN);
  if (rec.rop == SRCINVERT) cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  cairo_translate(cr, rec.rect.left, rec.rect.top);
  // A 16×16 srcRect drawn into a 32×32 rect gives a scale of 2. Nearest filtering keeps every
  // source pixel a sharp 2×2 block.
  cairo_scale(cr, dw / sw, dh / sh);
  // The offset puts srcRect's top-left at the origin, and the rectangle below covers only srcRect.
  cairo_set_source_surface(cr, s, -rec.srcRect.left, -rec.srcRect.top);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, sw, sh);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(s);
  color_ = 0xFFFFFFFFu;
}

}  // namespace tqv::gdi::detail

namespace tqv::gdi {

using detail::Painter;

bool RenderPng(const std::vector<Record>& records, int width, int height, const std::string& nativePath) {
  if (width <= 0 || height <= 0) return false;
  // The page is first painted white on a context of its own; records are drawn in device units,
  // unscaled and unmerged.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  // The Painter destroys one reference when it goes out of scope. This extra reference keeps the
  // surface alive until the destroy below.
  cairo_surface_reference(surface);
  bool ok;
  {
    Painter painter(surface);
    for (const auto& rec : records) painter.Draw(rec);
    // The PNG is written while the painter still exists, after every record has been drawn.
    ok = detail::WritePng(surface, nativePath);
  }
  cairo_surface_destroy(surface);
  return ok;
}

Pixels RenderScaledPage(const std::vector<Record>& records, int width, int height, double scaleX, double scaleY) {
  Pixels page;
  if (width <= 0 || height <= 0 || scaleX <= 0 || scaleY <= 0) return page;
  page.width = width;
  page.height = height;
  // 0xFFFFFFFF is opaque white, so the page starts blank without a paint.
  page.data.assign(static_cast<size_t>(width) * height, 0xFFFFFFFFu);
  {
    Painter painter(detail::SurfaceFor(page));
    // The scale comes before any drawing, so records in printer units land on page pixels.
    cairo_scale(painter.cr(), scaleX, scaleY);
    // At scale 0.25 the minimum width is 4 printer units, which is exactly one page pixel.
    painter.SetMinimumLineWidth(1.0 / std::min(scaleX, scaleY));
    painter.DrawPage(records);
    // The flush runs before the Painter destroys its surface, so every pixel is in page.data when
    // it is returned.
    painter.Flush();
  }
  return page;
}

bool SavePixelsPng(const Pixels& pixels, const std::string& nativePath) {
  if (pixels.width <= 0 || pixels.height <= 0) return false;
  // The surface only reads the pixels here while encoding, so the const data is left unchanged.
  cairo_surface_t* s = detail::SurfaceFor(const_cast<Pixels&>(pixels));
  bool ok = detail::WritePng(s, nativePath);
  cairo_surface_destroy(s);
  return ok;
}

std::optional<std::string> EncodePixelsPng(const Pixels& pixels) {
  if (pixels.width <= 0 || pixels.height <= 0) return std::nullopt;
  cairo_surface_t* s = detail::SurfaceFor(const_cast<Pixels&>(pixels));
  std::string png;
  bool ok = detail::EncodePng(s, &png);
  cairo_surface_destroy(s);
  if (!ok) return std::nullopt;
  return png;
}

namespace {
// A read cursor over a string; at counts the bytes already handed to cairo.
struct PngSource {
  const std::string* bytes;
  size_t at = 0;
};
cairo_status_t ReadFromString(void* closure, unsigned char* data, unsigned int length) {
  auto* source = static_cast<PngSource*>(closure);
  // at never passes size, so the subtraction cannot wrap. With 100 bytes, at = 90 and a request
  // for 16, only 10 remain and the read fails.
  if (source->bytes->size() - source->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, source->bytes->data() + source->at, length);
  source->at += length;
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

bool DecodePng(const std::string& bytes, Pixels* out) {
  PngSource source{&bytes};
  // On failure cairo returns an error surface, not null, so the status is checked and the surface
  // is always destroyed.
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadFromString, &source);
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // out is written only on success; after a failure it keeps its old contents.
    ok = data != nullptr && w > 0 && h > 0;
    if (ok) {
      out->width = w;
      out->height = h;
      out->data.resize(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        // Rows are addressed by cairo's stride, which may exceed w * 4 bytes.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        // Every pixel is forced opaque to match the 0xAARRGGBB opaque form of Pixels.
        for (int x = 0; x < w; ++x) out->data[static_cast<size_t>(y) * w + x] = row[x] | 0xFF000000u;
      }
    }
  }
  cairo_surface_destroy(s);
  return ok;
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& nativePath) {
  // BitmapPixels gives nullptr for no bitmap, so a null bitmap returns false without writing a
  // file.
  auto px = BitmapPixels(bitmap);
  return px && SavePixelsPng(*px, nativePath);
}

}  // namespace tqv::gdi
