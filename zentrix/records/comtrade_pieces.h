#pragma once
// Reading the lines of an ASCII data file through buffers of whole lines,
// and a large one in pieces side by side.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/fs/read_only_file.h"
#include "zentrix/records/comtrade_cfg.h"
#include "zentrix/records/comtrade_data_line.h"
#include "zentrix/records/comtrade_stamps.h"
#include "zentrix/records/zx_channel_data.h"

// Bytes a buffered reader holds: lines longer than that are read from the
// mapped file instead.
constexpr size_t ZX_COM_BUFFER_BYTES = size_t{64} << 10;

// The lines of the bytes begin .. end of a data file (begin at a line
// start, end at a line start or the file's end), read into a buffer of its
// own a stretch of whole lines at a time: the lines and values are those
// of ZXcomLines and ZXcomNextDataLine on the whole text. A line that does
// not fit the buffer, or a read error, stops it (failed()).
class ZXcomBufferedLines {
 public:
  ZXcomBufferedLines(const tqv::fs::ReadOnlyFile& file, size_t begin, size_t end, size_t room = ZX_COM_BUFFER_BYTES);

  // The lines at hand with at least one not yet read (refilled when they
  // are used up); null at the end of the bytes or when failed.
  ZXcomLines* Ahead();
  // The values of the next data line (ZXcomNextDataLine).
  bool NextData(int count, std::int32_t* values, ZXcomLineFault* fault = nullptr);
  // Adds the number of lines not yet read to n; false when failed.
  bool Count(std::int64_t& n);
  // Where in the file the next line not yet read starts.
  size_t Offset() const { return at_ - have_ + lines_.position(); }
  bool failed() const { return failed_; }

 private:
  // The next stretch of whole lines; false at the end or on failure.
  bool Fill();

  const tqv::fs::ReadOnlyFile& file_;
  size_t at_, end_;
  size_t room_;
  std::unique_ptr<char[]> buf_;
  size_t have_ = 0, used_ = 0;
  ZXcomLines lines_{std::string_view()};
  bool failed_ = false;
};

// Reads the data lines of the file in pieces side by side into the compact
// blocks of every segment: writers[segment][channel] (analogue channels
// first), narrowOf[segment][channel] the values of each analogue block.
// The digital blocks' words must start as zeros. False when a line is
// missing or short, a value needs the wide form or a line is too long for
// a buffer: what was stored is then not to be used.
// The stamp watch is given the text of each of its lines as the pieces
// pass them. `after`: where in the file the line after the last sample the
// configuration gives starts (the file's size when none does).
bool ZXcomReadSideBySide(const ZXcomConfig& cfg, const tqv::fs::ReadOnlyFile& file,
                         std::vector<std::vector<ZXblockWriter>>& writers,
                         const std::vector<std::vector<std::int16_t*>>& narrowOf, ZXcomStampWatch& watch,
                         size_t& after);
