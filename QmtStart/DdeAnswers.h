#pragma once
// The answers of QmtStart's DDE service, byte for byte. Every answer is a
// WM_DDE_DATA to the caller window (wParam the frame window, lParam packed
// from the data block and a new global atom of the request word) whose
// DDEDATA block (moveable, shareable, zero-filled) has the flags word 0x3000
// (fResponse, fRelease) and clipboard format CF_TEXT; the caller frees the
// block and deletes the atom.
//   A, plain (6 bytes, sent): value 0x01 0x00.
//   B, list (137 + 128 x count bytes, posted): value 0xF0, the count (32-bit
//      little-endian, unaligned), 128 zero bytes, then one 128-byte slot per
//      name: the name's bytes, zero-terminated and zero-filled (a name of 128
//      bytes or more is cut to 127).
//   C, empty list (6 bytes, posted): value 0x00 0x00.
#include <string>
#include <vector>

#include "platform/session/handles.h"

namespace qmtstart {

inline constexpr WORD kAnswerFlags = 0x3000;
inline constexpr short kCfText = 1;
inline constexpr std::size_t kListHeaderSize = 137;
inline constexpr std::size_t kNameSlot = 128;

// The value bytes after the four-byte header.
std::string PlainAnswerValue();
std::string ListAnswerValue(const std::vector<std::string>& names);
std::string EmptyListAnswerValue();

// Sends (form A) or posts (B, C) an answer. False, after the box "Couldn't
// Alloc Memory" with the given caption, when no block could be had; false
// also when the message could not be delivered.
bool SendAnswer(HWND caller, HWND frame, const std::string& item, const std::string& value, bool post,
                const char* allocCaption);

inline constexpr char kAllocCaptionModules[] = "In QMTInstalled Modules";
inline constexpr char kAllocCaptionFunctionBlocks[] = "In QMTCheckFunctionBlock";

}  // namespace qmtstart
