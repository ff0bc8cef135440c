#pragma once
// The host program's hooks for texts and message boxes, and the boxes the
// default host records (see zx_text.h for the functions that use them).
#include <functional>
#include <string>
#include <string_view>

// What a step of the store waits for while its host's window goes on
// answering: the turn at Bundlex's folder (another conversion has it), or
// the conversion itself (the recording's copy, Bundlex's run).
enum class ZXwaitFor { nothing, turn, conversion };

// The host's functions. Any left empty keeps the default.
struct ZXhost {
  std::function<std::string(std::string_view objectName)> text;
  // caption text, message text, kind -> button (kinds: zx_text.h)
  std::function<int(std::string_view caption, std::string_view text, int kind)> box;
  // Called on the waiting thread while a step waits for another program
  // (once it has waited a moment): with what it waits for, again every few
  // tens of milliseconds, and once with nothing when the wait is over. The
  // host lets its window messages run meanwhile (its windows take no input
  // then). The default waits without it.
  std::function<void(ZXwaitFor what)> waiting;
};

// A box shown through the default host.
struct ZXshownBox {
  std::string caption;
  std::string text;
  int kind = 0;
};
