#pragma once
// The S-record dump of a DOLV recorder: one record line parsed and checked,
// the dump's lines taken one by one with their gaps and repeats (what goes
// into "dist.dat" and what the recorder is answered), and the
// interpolation that turns "dist.dat" into "new.dat".
//
// Record lines: "S", the type digit, two hex digits of the byte count (0x19
// for data lines, 03 for the end line), then address (4 hex digits), data
// and checksum (2 hex digits); the checksum is the ones' complement of the
// sum of the count, address and data bytes. A data line holds ten 16-bit
// channel values and two status bytes. The address of a data line is its
// line number.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MVSRecord {
  int type = 0;   // the digit after "S"
  int count = 0;  // bytes after the count
  int address = 0;
  std::vector<std::uint8_t> data;  // between address and checksum
  bool checksumOk = false;
};

inline constexpr const char* kMVDolvEndLine = "S9030000FC";

// The record of a line ("S1..." without CR LF); nullopt when it is no
// record (no "S", no hex type digit, a count other than 0x19 or 3, too few
// or non-hex digits).
std::optional<MVSRecord> MVDolv_ParseSRecord(const std::string& line);
// The line that stands for a missing line number: "S119" and 50 zeros.
std::string MVDolv_FillerLine();

// The lines of one dump as the recorder sends them. A recording holds one
// line per 16-bit line number, so a dump never has more than
// kMVDolvMaxLines data lines (fillers included); a recorder that goes past
// that, or repeats one line more than kMVDolvMaxRepeats times in a row, does
// not stop by itself and its dump is over-run.
inline constexpr size_t kMVDolvMaxLines = 0x10000;
inline constexpr int kMVDolvMaxRepeats = 9;

class MVDolvDump {
 public:
  enum class Answer { kAck, kNak, kEnd, kFailed, kOverrun };
  // One record line: ACK for a line written (or a repeat skipped), NAK for
  // a line that fails parsing or its checksum, kEnd for the end line
  // (written), kFailed after the fifth bad line in a row, kOverrun for a
  // line past the dump's bound and every line after it (none written).
  Answer Take(const std::string& line);
  // "dist.dat" so far: the accepted lines and fillers, each with CR LF.
  const std::string& text() const { return text_; }

 private:
  int counter_ = 0;  // the last line number written
  int badInRow_ = 0;
  int repeatsInRow_ = 0;
  size_t lines_ = 0;  // data and filler lines in text_
  bool overrun_ = false;
  std::string text_;
};

// "new.dat" from the text of "dist.dat": every data line copied and, in an
// interpolated section (it starts after two consecutive "S2" lines), a
// line of the averages before each further line; the section ends after a
// pair of "S1" lines or at the end line. Ends with the end line.
std::string MVDolv_Interpolate(const std::string& distText);
