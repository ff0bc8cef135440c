#pragma once
// Fuzz entry points of the native header and sample parsers, in the
// libFuzzer form. They never fail on any input; the harnesses only look
// for crashes, hangs and sanitizer findings.
#include <cstddef>
#include <cstdint>

int FuzzZth(const std::uint8_t* data, size_t size);
int FuzzZtx(const std::uint8_t* data, size_t size);
// A whole recording: header text, a zero byte, then the sample file, read
// into a record's channels as an open does.
int FuzzNatRecording(const std::uint8_t* data, size_t size);
