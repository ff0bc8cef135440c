// Bitmaps: device-dependent ones as 32-bit pixel blocks, device-independent
// ones read from memory and BMP files, and the block transfers between
// contexts.
#include <algorithm>
#include <cstring>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/gdi/internal.h"

using namespace tqv::gdi;
using namespace tqv::gdi::detail;

namespace {

std::uint32_t Opaque(BYTE r, BYTE g, BYTE b) {
  return 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}

HBITMAP AddBitmap(std::shared_ptr<Pixels> px, int bitsPixel) {
  auto o = std::make_shared<Object>();
  o->kind = Kind::Bitmap;
  o->pixels = std::move(px);
  o->bitsPixel = bitsPixel;
  std::lock_guard<std::mutex> lock(Mu());
  return static_cast<HBITMAP>(AddObjectLocked(o));
}

std::shared_ptr<Pixels> Blank(int w, int h, std::uint32_t fill) {
  auto px = std::make_shared<Pixels>();
  px->width = w;
  px->height = h;
  px->data.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
  return px;
}

constexpr int kMaxSide = 32768;

// Decodes DIB rows (BI_RGB; 1, 4, 8, 24 or 32 bits) bounded by the bytes given.
bool DecodeDib(const BITMAPINFOHEADER& h, const RGBQUAD* colors, size_t colorCount, const BYTE* bits,
               size_t bitsLen, Pixels* out) {
  if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) return false;
  int w = h.biWidth;
  int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (w > kMaxSide || rows > kMaxSide) return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  if (!bits || bitsLen < stride * static_cast<size_t>(rows)) return false;
  out->width = w;
  out->height = rows;
  out->data.assign(static_cast<size_t>(w) * rows, 0xFF000000u);
  for (int r = 0; r < rows; ++r) {
    const BYTE* row = bits + stride * static_cast<size_t>(r);
    int y = h.biHeight < 0 ? r : rows - 1 - r;
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = 0xFF000000u;
      if (bpp >= 24) {
        const BYTE* p = row + static_cast<size_t>(x) * (bpp / 8);
        v = Opaque(p[2], p[1], p[0]);
      } else {
        unsigned idx = 0;
        if (bpp == 8) idx = row[x];
        if (bpp == 4) idx = (row[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F;
        if (bpp == 1) idx = (row[x / 8] >> (7 - x % 8)) & 1;
        if (idx < colorCount) {
          v = Opaque(colors[idx].rgbRed, colors[idx].rgbGreen, colors[idx].rgbBlue);
        } else if (bpp == 1) {
          v = idx ? 0xFFFFFFFFu : 0xFF000000u;
        }
      }
      out->data[static_cast<size_t>(y) * w + x] = v;
    }
  }
  return true;
}

size_t ColorCount(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  return h.biClrUsed ? h.biClrUsed : (size_t{1} << h.biBitCount);
}

// The pixels shown by a context (its bitmap), or null.
std::shared_ptr<Pixels> SourcePixels(Dc& dc) {
  if (!dc.st.bitmap || !dc.st.bitmap->pixels) return nullptr;
  if (dc.painter) dc.painter->Flush();
  return dc.st.bitmap->pixels;
}

std::shared_ptr<Pixels> Crop(const Pixels& src, RECT r) {
  r.left = std::clamp<LONG>(r.left, 0, src.width);
  r.right = std::clamp<LONG>(r.right, 0, src.width);
  r.top = std::clamp<LONG>(r.top, 0, src.height);
  r.bottom = std::clamp<LONG>(r.bottom, 0, src.height);
  auto out = std::make_shared<Pixels>();
  out->width = std::max<LONG>(0, r.right - r.left);
  out->height = std::max<LONG>(0, r.bottom - r.top);
  out->data.resize(static_cast<size_t>(out->width) * out->height);
  for (int y = 0; y < out->height; ++y) {
    std::memcpy(&out->data[static_cast<size_t>(y) * out->width],
                &src.data[static_cast<size_t>(r.top + y) * src.width + r.left],
                static_cast<size_t>(out->width) * 4);
  }
  return out;
}

void EmitImage(Dc& dc, std::shared_ptr<const Pixels> image, RECT dst, DWORD rop) {
  Record rec = MakeRecord(dc, Op::Image);
  rec.rect = dst;
  rec.srcRect = RECT{0, 0, image->width, image->height};
  rec.image = std::move(image);
  rec.rop = rop;
  Emit(dc, std::move(rec));
}

RECT DeviceRectOf(const DcState& st, int x, int y, int w, int h, bool* flipX, bool* flipY) {
  POINT a = ToDevice(st, x, y), b = ToDevice(st, x + w, y + h);
  *flipX = b.x < a.x;
  *flipY = b.y < a.y;
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

std::shared_ptr<Pixels> Flipped(std::shared_ptr<Pixels> px, bool fx, bool fy) {
  if (!fx && !fy) return px;
  auto out = std::make_shared<Pixels>(*px);
  for (int y = 0; y < px->height; ++y) {
    for (int x = 0; x < px->width; ++x) {
      int sx = fx ? px->width - 1 - x : x, sy = fy ? px->height - 1 - y : y;
      out->data[static_cast<size_t>(y) * px->width + x] = px->at(sx, sy);
    }
  }
  return out;
}

BOOL Blt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  if (!src || rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT) {
    return PatBlt(dest, x, y, w, h, rop);
  }
  std::unique_lock<std::mutex> lock(Mu());
  Dc* d = FindDcLocked(dest);
  Dc* s = FindDcLocked(src);
  if (!d || !s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::shared_ptr<Pixels> px = SourcePixels(*s);
  if (!px) return FALSE;
  bool sfx, sfy, dfx, dfy;
  RECT sr = DeviceRectOf(s->st, sx, sy, sw, sh, &sfx, &sfy);
  RECT dr = DeviceRectOf(d->st, x, y, w, h, &dfx, &dfy);
  auto part = Flipped(Crop(*px, sr), sfx != dfx, sfy != dfy);
  if (part->width == 0 || part->height == 0) return TRUE;
  EmitImage(*d, part, dr, rop);
  return TRUE;
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (hdc && !tqv::gdi::IsDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return AddBitmap(Blank(std::max(width, 1), std::max(height, 1), 0xFF000000u), 32);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  UINT bpp = planes * bitsPerPixel;
  auto px = Blank(width, height, 0xFF000000u);
  if (bits) {
    const BYTE* b = static_cast<const BYTE*>(bits);
    if (bpp == 1) {
      size_t stride = ((static_cast<size_t>(width) + 15) / 16) * 2;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          bool on = (b[stride * y + x / 8] >> (7 - x % 8)) & 1;
          px->data[static_cast<size_t>(y) * width + x] = on ? 0xFFFFFFFFu : 0xFF000000u;
        }
      }
    } else if (bpp == 24 || bpp == 32) {
      size_t bytes = bpp / 8;
      size_t stride = ((static_cast<size_t>(width) * bytes + 1) / 2) * 2;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const BYTE* p = b + stride * y + x * bytes;
          px->data[static_cast<size_t>(y) * width + x] = Opaque(p[2], p[1], p[0]);
        }
      }
    } else {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  return AddBitmap(px, static_cast<int>(bpp));
}

HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT) {
  if (!header || header->biWidth <= 0 || header->biHeight == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int rows = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (header->biWidth > kMaxSide || rows > kMaxSide) return nullptr;
  auto px = Blank(header->biWidth, rows, 0xFF000000u);
  if ((init & CBM_INIT) && bits && info) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    size_t stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    size_t hRows = static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    if (!DecodeDib(h, info->bmiColors, ColorCount(h), static_cast<const BYTE*>(bits), stride * hRows, px.get())) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  return AddBitmap(px, 32);
}

HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int, int, UINT flags) {
  if (type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || !name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  std::string bytes;
  if (!tqv::fs::ReadFileBytes(name, bytes)) return nullptr;
  Pixels px;
  if (!DecodeBmp(bytes, &px)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return AddBitmap(std::make_shared<Pixels>(std::move(px)), 32);
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
  std::shared_ptr<Pixels> px = BitmapPixels(bitmap);
  if (!px || !info) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits) {
    h.biWidth = px->width;
    h.biHeight = px->height;
    h.biPlanes = 1;
    if (h.biBitCount == 0) h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(((px->width * h.biBitCount + 31) / 32) * 4 * px->height);
    return px->height;
  }
  if (h.biBitCount != 24 && h.biBitCount != 32) return 0;
  size_t bytes = h.biBitCount / 8;
  size_t stride = ((static_cast<size_t>(px->width) * h.biBitCount + 31) / 32) * 4;
  BYTE* out = static_cast<BYTE*>(bits);
  UINT done = 0;
  for (UINT i = 0; i < lines && start + i < static_cast<UINT>(px->height); ++i, ++done) {
    UINT row = start + i;  // bottom-up row number
    int y = h.biHeight < 0 ? static_cast<int>(row) : px->height - 1 - static_cast<int>(row);
    BYTE* dst = out + stride * i;
    std::memset(dst, 0, stride);
    for (int x = 0; x < px->width; ++x) {
      std::uint32_t v = px->at(x, y);
      dst[x * bytes] = v & 0xFF;
      dst[x * bytes + 1] = (v >> 8) & 0xFF;
      dst[x * bytes + 2] = (v >> 16) & 0xFF;
    }
  }
  return static_cast<int>(done);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  return Blt(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  return Blt(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
}

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT, DWORD rop) {
  if (!info || !bits) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  Pixels whole;
  size_t stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  size_t rows = static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  if (!DecodeDib(h, info->bmiColors, ColorCount(h), static_cast<const BYTE*>(bits), stride * rows, &whole)) return 0;
  LockedDc l(hdc);
  if (!l) return 0;
  // Source coordinates count from the bottom row of a bottom-up DIB.
  int top = h.biHeight < 0 ? srcY : whole.height - srcY - srcHeight;
  auto part = Crop(whole, RECT{srcX, top, srcX + srcWidth, top + srcHeight});
  bool fx, fy;
  RECT dr = DeviceRectOf(l.dc->st, x, y, width, height, &fx, &fy);
  EmitImage(*l.dc, Flipped(part, fx, fy), dr, rop);
  return srcHeight;
}

namespace tqv::gdi {

std::shared_ptr<Pixels> BitmapPixels(HBITMAP bitmap) {
  std::lock_guard<std::mutex> lock(Mu());
  ObjectPtr o = FindObjectLocked(bitmap);
  if (!o || o->kind != Kind::Bitmap || !o->pixels) return nullptr;
  return std::make_shared<Pixels>(*o->pixels);
}

HBITMAP CreateBitmapFromPixels(const Pixels& pixels) {
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.data.size() != static_cast<size_t>(pixels.width) * pixels.height) {
    return nullptr;
  }
  return AddBitmap(std::make_shared<Pixels>(pixels), 32);
}

bool DecodePackedDib(const std::string& bytes, Pixels* out) {
  if (bytes.size() < 40) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, bytes.data(), 40);
  if (h.biSize < 40 || h.biSize > bytes.size()) return false;
  size_t colors = ColorCount(h);
  size_t colorBytes = colors * 4;
  if (bytes.size() < h.biSize + colorBytes) return false;
  std::vector<RGBQUAD> table(colors);
  if (colors) std::memcpy(table.data(), bytes.data() + h.biSize, colorBytes);
  size_t off = h.biSize + colorBytes;
  return DecodeDib(h, table.data(), colors, reinterpret_cast<const BYTE*>(bytes.data()) + off, bytes.size() - off,
                   out);
}

bool DecodeBmp(const std::string& bytes, Pixels* out) {
  if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, bytes.data(), 14);
  BITMAPINFOHEADER h;
  std::memcpy(&h, bytes.data() + 14, 40);
  if (h.biSize < 40 || 14 + static_cast<size_t>(h.biSize) > bytes.size()) return false;
  size_t colors = ColorCount(h);
  size_t tableOff = 14 + h.biSize;
  if (tableOff + colors * 4 > bytes.size()) return false;
  std::vector<RGBQUAD> table(colors);
  if (colors) std::memcpy(table.data(), bytes.data() + tableOff, colors * 4);
  size_t bitsOff = fh.bfOffBits ? fh.bfOffBits : tableOff + colors * 4;
  if (bitsOff > bytes.size()) return false;
  return DecodeDib(h, table.data(), colors, reinterpret_cast<const BYTE*>(bytes.data()) + bitsOff,
                   bytes.size() - bitsOff, out);
}

std::string EncodePackedDib(const Pixels& px) {
  BITMAPINFOHEADER h;
  h.biWidth = px.width;
  h.biHeight = px.height;
  h.biBitCount = 24;
  size_t stride = ((static_cast<size_t>(px.width) * 24 + 31) / 32) * 4;
  h.biSizeImage = static_cast<DWORD>(stride * px.height);
  std::string out(40 + h.biSizeImage, '\0');
  std::memcpy(out.data(), &h, 40);
  for (int r = 0; r < px.height; ++r) {
    int y = px.height - 1 - r;
    char* row = out.data() + 40 + stride * r;
    for (int x = 0; x < px.width; ++x) {
      std::uint32_t v = px.at(x, y);
      row[x * 3] = static_cast<char>(v & 0xFF);
      row[x * 3 + 1] = static_cast<char>((v >> 8) & 0xFF);
      row[x * 3 + 2] = static_cast<char>((v >> 16) & 0xFF);
    }
  }
  return out;
}

std::string EncodeBmp(const Pixels& px) {
  std::string dib = EncodePackedDib(px);
  BITMAPFILEHEADER fh;
  fh.bfType = 0x4D42;
  fh.bfSize = static_cast<DWORD>(14 + dib.size());
  fh.bfOffBits = 14 + 40;
  std::string out(14, '\0');
  std::memcpy(out.data(), &fh, 14);
  return out + dib;
}

}  // namespace tqv::gdi
