#pragma once
// How a process shows its 8-bit texts: Windows-1252, or UTF-8 where the
// process shows other systems' files. The conversions themselves are
// codepage.h's; this is the rule that picks one.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tqv::text {

// Texts of files that other systems write (a recording's names, its header
// file) come as Windows-1252 or as UTF-8. A program that shows such texts
// says so once (ShowUtf8Texts(true)): from then on the drawing, the window
// titles and the edit fields of the process show an 8-bit text that is
// valid UTF-8 and not plain ASCII as UTF-8, and any other as Windows-1252.
// Its texts keep their bytes; only how they are shown changes. Programs
// that never say so show every 8-bit text as Windows-1252.
void ShowUtf8Texts(bool on);
bool ShowsUtf8Texts();
// Valid UTF-8 (shortest forms, no surrogates, at most U+10FFFF) with at
// least one byte above 0x7F.
bool IsUtf8Text(std::string_view bytes);
// Whether this process shows the text as UTF-8.
bool ShownAsUtf8(std::string_view text);
// The text as this process shows it, in UTF-8 (what is drawn, a window
// title for the X server).
std::string ShownToUtf8(std::string_view text);
// The characters the text shows as: code points where it is shown as
// UTF-8, else bytes.
size_t ShownLength(std::string_view text);
// Where the character holding byte i of a text shown as UTF-8 starts and
// ends (i and i + 1 for a text shown byte by byte, or a byte not in such a
// character).
size_t Utf8CharStart(std::string_view text, size_t i);
size_t Utf8CharEnd(std::string_view text, size_t i);
// Texts joined to be shown as one: where a part is shown as UTF-8, the
// parts that are not (Windows-1252 with bytes above 0x7F) are turned into
// UTF-8, so every part shows as itself; else the bytes joined as they are.
std::string JoinShown(std::initializer_list<std::string_view> parts);

}  // namespace tqv::text
