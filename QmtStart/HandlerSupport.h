#pragma once
// What the worker's handler files share: the captions of the argument
// boxes, the box type, texts for the client and error texts with a code.
#include <cstdio>
#include <string>

#include "platform/com/bstr.h"
#include "platform/text/codepage.h"
#include "platform/ui/ui.h"

namespace qmtstart {

inline constexpr char kCaptionView[] = "ERROR:OnQMTViewTerminal";
inline constexpr char kCaptionCreate[] = "ERROR:OnQMTCreateTerminal";
inline constexpr char kCaptionElement[] = "ERROR:OnQMTViewElement";
inline constexpr unsigned kStop = MB_OK | MB_ICONSTOP;
// The refusal of a second view while the tool is open: the starter's own
// (one view at a time), and the client's (the instance is open in a
// parameter window on this machine already).
inline constexpr char kAlreadyOpenText[] = "QMT Already Open. Please close QMT and try again.";
inline constexpr char kAlreadyOpenCaption[] = "Warning";
inline constexpr unsigned kAlreadyOpenType = MB_OK | MB_ICONEXCLAMATION;

// An ANSI text as a BSTR for the client.
inline tqv::com::Bstr Wide(const std::string& ansi) { return tqv::com::Bstr(tqv::text::AnsiToWide(ansi)); }

// A box text with an error code ("Error open Key, hr = %d").
inline std::string Code(const char* format, long code) {
  char text[160];
  std::snprintf(text, sizeof text, format, code);
  return text;
}

}  // namespace qmtstart
