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
  bool failed() const { return failed_; }
  // For a file still being written: its bytes up to end are there now; a
  // last line without its line end is not read until its end is there.
  void GrowTo(size_t end);
  // Where in the file the first line not yet read starts.
  size_t Position() const { return at_ - have_ + lines_.position(); }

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
  bool growing_ = false;
};

// A text that another process is still writing: its bytes so far are
// final, its size only grows.
class ZXcomGrowingText {
 public:
  virtual ~ZXcomGrowingText() = default;
  // True once the writer has ended: no more is read ahead.
  virtual bool Ended() const = 0;
  // Waits a moment for more of the text (or the writer's end).
  virtual void Wait() const = 0;
};

// The lowest and highest value of an analogue channel (none: low above high).
struct ZXcomExtremes {
  std::int16_t low, high;
};

// What was read of a text ahead, while it was being written: its first
// `lines` lines, which end at byte `bytes`, are in the blocks; extremes
// [segment][analogue channel] of their values. Not ok: nothing of it is to
// be used (the digital blocks' words may hold some of its bits).
struct ZXcomLead {
  bool ok = false;
  size_t bytes = 0;
  std::int64_t lines = 0;
  std::vector<ZXcomExtremes> extremes;
};

// Reads the data lines of the file from its start into the blocks (as
// ZXcomReadSideBySide) while another process writes it (text): as it
// grows, until text has ended; a line is read only once its end is there.
// The digital blocks' words must start as zeros.
void ZXcomReadAhead(const ZXcomConfig& cfg, tqv::fs::ReadOnlyFile& file, const ZXcomGrowingText& text,
                    std::vector<std::vector<ZXblockWriter>>& writers,
                    const std::vector<std::vector<std::int16_t*>>& narrowOf, ZXcomLead& lead);

// Reads the data lines of the file in pieces side by side into the compact
// blocks of every segment: writers[segment][channel] (analogue channels
// first), narrowOf[segment][channel] the values of each analogue block.
// The digital blocks' words must start as zeros, but for what lead (when
// given: read ahead from this very file) holds, which is not read again.
// False when a line is missing or short, a value needs the wide form or a
// line is too long for a buffer: what was stored is then not to be used.
bool ZXcomReadSideBySide(const ZXcomConfig& cfg, const tqv::fs::ReadOnlyFile& file,
                         std::vector<std::vector<ZXblockWriter>>& writers,
                         const std::vector<std::vector<std::int16_t*>>& narrowOf, const ZXcomLead* lead = nullptr);
