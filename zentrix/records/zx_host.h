#pragma once
// The host program's hooks for texts and message boxes, and the boxes the
// default host records (see zx_text.h for the functions that use them).
#include <functional>
#include <string>
#include <string_view>

// The host's functions. Any left empty keeps the default.
struct ZXhost {
  std::function<std::string(std::string_view objectName)> text;
  // caption text, message text, kind -> button
  std::function<int(std::string_view caption, std::string_view text, int kind)> box;
};

// A box shown through the default host.
struct ZXshownBox {
  std::string caption;
  std::string text;
  int kind = 0;
};
