#pragma once
// A pen made for a scope: selected into the device context while it lives,
// then the earlier object is selected back and the pen deleted.
#include "platform/gdi/gdi.h"

class ZXpen {
 public:
  ZXpen(HDC dc, int style, int width, COLORREF colour) : dc_(dc), pen_(CreatePen(style, width, colour)) {
    old_ = SelectObject(dc_, pen_);
  }
  ~ZXpen() {
    SelectObject(dc_, old_);
    DeleteObject(pen_);
  }
  ZXpen(const ZXpen&) = delete;
  ZXpen& operator=(const ZXpen&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_;
};
