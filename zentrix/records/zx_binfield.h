#pragma once
// Fixed-width little-endian binary fields of the binary recorder and sample
// files. Widths are the C widths of the source/destination value: 1, 2 or 4.
#include <cstdint>
#include <cstdio>

// Field types: 0 and 3 one byte, 1 16-bit, 2 a byte in bits 8-15 of a
// 16-bit field, 4 24-bit; ZXrawWrite also 5 (16-bit offset binary).
// Return 0 when the field was written/read, 1 for a type or width they do
// not take or a failed transfer.
int ZXbinWrite(std::FILE* f, int type, int width, std::int32_t value);
int ZXbinRead(std::FILE* f, int type, int width, std::int32_t& out);
int ZXrawWrite(std::FILE* f, int type, int width, std::int32_t value);

// Number of ZXbinRead calls so far (the readers' debug dumps print it).
long ZXbinReadCount();
