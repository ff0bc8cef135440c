#pragma once
// The COMTRADE configuration file (.CFG) as the evaluator reads it, 1991 and
// 1999 forms: parsed from its text into plain values, without touching the
// record store, so that the parser can be tested and fuzzed on its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_types.h"

constexpr int ZX_COM_MAX_ANALOGUE = 150;
constexpr int ZX_COM_MAX_DIGITAL = 300;
constexpr size_t ZX_COM_LINE_SIZE = 3000;  // lines are read in pieces of 2999 characters
constexpr size_t ZX_COM_NAME_SIZE = 9;     // names and units keep 8 characters
// The most bytes a configuration file is read with: its 150 + 300 channel
// lines and some 40 others, each of at most 2999 characters, stay under
// 1.5 MB; a larger file is refused before a byte is read.
constexpr std::uint64_t ZX_COM_CFG_BOUND = std::uint64_t{4} << 20;

struct ZXcomAnaDef {
  std::string name;
  std::string unit;
  float scale = 1.0f;     // multiplier a
  double dcOffset = 0.0;  // offset b
};

// One date/time line: the first two numbers are month/day (revision 1) or
// day/month (revision 2).
struct ZXcomDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int ms = 0;
  int us = 0;  // the microseconds after ms (0..999)
};

struct ZXcomConfig {
  int revision = 1;          // 1: 1991 form (month/day/year); 2: 1999 form (day/month/year)
  bool formatError = false;  // a header line was not as expected: no samples are read
  ZXreason formatFault;      // why the first such line was not
  bool hasStation = false;
  std::string station;       // line 1 before its first comma
  int anaCount = 0, digCount = 0;
  std::vector<ZXcomAnaDef> analogue;
  std::vector<std::string> digital;  // names
  bool hasFrequency = false;
  float frequency = 0.0f;
  std::vector<ZXsegment> segments;   // rate and sample count per rate line
  ZXcomDate start, trigger;
  int startLine = 0, triggerLine = 0;    // the lines of the two dates, from 1, and
  std::string startText, triggerText;   // their texts (for reasons)
  bool binary = false;       // data file type line holds BINARY
  // The 1999 form's time multiplier (the line after the data file type):
  // the data lines' time stamps are in units of it (microseconds). 1 where
  // the line is not there or gives no positive number. Read only to say
  // where the stamps disagree with the rates, which place the samples.
  double timeMultiplier = 1.0;
};

// The date lines' names in reasons.
inline constexpr const char* ZX_COM_START_TIME = "time of the first sample";
inline constexpr const char* ZX_COM_TRIGGER_TIME = "trigger time";

// Parses the configuration text. Returns 0 (also when only a format error
// was met, see formatError), 1 for a missing or short channel, date or type
// line, 13 for more than 150 analogue or 300 digital channels,
// ZX_ERR_FORMAT for values that cannot be right (rate 0, sample numbers
// going backwards, more rate lines than a record holds) and
// ZX_ERR_UNSUPPORTED for the revision and data types this reader does not
// take (revision year 2013, BINARY32, FLOAT32; every other third field of
// line 1 is read as the 1999 form). Each failure, and each format error,
// says why (zx_reason.h): the line and field.
int ZXcomParseConfig(std::string_view text, ZXcomConfig& out);

// Splits text into lines as the reader sees them: at line feeds, a carriage
// return before the feed dropped, lines longer than max - 1 characters
// continued as further lines.
class ZXcomLines {
 public:
  explicit ZXcomLines(std::string_view text, size_t max = ZX_COM_LINE_SIZE) : text_(text), max_(max) {}
  // The next line; false at the end of the text.
  bool Next(std::string_view& line);
  // The whole text and where the next line starts in it (MoveTo: after a
  // line read without Next).
  std::string_view text() const { return text_; }
  size_t position() const { return pos_; }
  void MoveTo(size_t pos) { pos_ = pos; }
  size_t longest() const { return max_ - 1; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  size_t max_;
};

// Splits a line at every comma (empty fields kept).
std::vector<std::string_view> ZXcomFields(std::string_view line);

// The revision flag of the last configuration read, process-wide (1 or 2).
int ZXcomRevision();
