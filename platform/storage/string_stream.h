#pragma once
// The counted string stream: one text as a 32-bit little-endian count of
// the bytes that follow (the UTF-16LE text and its 2-byte terminator; 0 and
// nothing else for a null text), then those bytes. The form the module
// objects, the client, the print server and the terminal hubs keep their
// texts in.
//
// A count comes from a file or another process: it is trusted only as far
// as the bytes actually in the stream. Memory follows the bytes that arrive,
// never the count; what the count promised but the stream did not hold is
// reported (kCut), and each reader decides what such a stream means to it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/storage/storage_interfaces.h"

namespace tqv::storage {

// What one read found at the stream's position.
struct StringStreamText {
  enum Shape {
    kText,     // a count and all the bytes it names
    kNull,     // a count of 0
    kNoCount,  // fewer than 4 bytes: countBytes tells how many
    kCut,      // a count beyond the bytes there: text holds those that were
  };
  Shape shape = kNoCount;
  // The text up to its first zero unit (the terminator, or an early end).
  std::u16string text;
  std::uint32_t count = 0;
  ULONG countBytes = 0;

  // A count and all its bytes, in whole UTF-16 units (a null text too).
  bool whole() const { return (shape == kText && count % 2 == 0) || shape == kNull; }
};

// The bytes of the stream form of text (nullopt: the null text).
std::string EncodeStringStream(std::optional<std::u16string_view> text);

// Writes the stream form of text (nullopt: the null text) at the stream's
// position, in one write; a write that takes fewer bytes is STG_E_MEDIUMFULL.
HRESULT WriteStringStream(IStream* stream, std::optional<std::u16string_view> text);
// Creates the stream name in storage (replacing one of that name, exclusive
// read-write) and writes the text into it.
HRESULT CreateStringStream(IStorage* storage, std::u16string_view name, std::optional<std::u16string_view> text);

// Reads one text from the stream's position. Failures are the stream's own;
// every shape of bytes is S_OK with out.shape telling it.
HRESULT ReadStringStream(IStream* stream, StringStreamText& out);
// Opens the stream name of storage (exclusive read-only) and reads its text.
// The opening's failure is returned as it is; *opened tells it apart from a
// failing read.
HRESULT ReadStringStream(IStorage* storage, std::u16string_view name, StringStreamText& out, bool* opened = nullptr);
// The strict reading of the stream name, for texts that must arrive whole:
// an empty stream is an empty text, and so is a null text; part of a count,
// an odd count or a count beyond the bytes there is STG_E_DOCFILECORRUPT.
HRESULT ReadWholeStringStream(IStorage* storage, std::u16string_view name, std::u16string* text);

}  // namespace tqv::storage
