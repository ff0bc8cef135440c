#pragma once
// Shared value types and return codes of the disturbance record store, its
// format handlers and utilities (used by the evaluator and by Distmill).
#include <cstdint>
#include <string>

// Return codes. 0 is success; the user sees a code as the text object
// "StErrText" followed by the number, so the numbers never change. Three
// names share 1, the number every such failure has always shown; the name
// says which kind of failure the code meant.
enum : int {
  ZX_OK = 0,
  ZX_ERR_MEMORY = 1,      // memory, capacity, set in use, unknown format
  ZX_ERR_FILE = 1,        // a file step failed: create, open, read, write, commit, delete, the Bundlex run
  ZX_ERR_VALUE = 1,       // a value the step cannot use: a missing line or field, a field width or type,
                          // a time or sample the target cannot hold, a record or channel not in the store
  ZX_ERR_ARG = 2,         // bad argument, unknown record id or set, missing name
  ZX_ERR_NOFILE = 3,      // no file matched / could be opened, no companion file
  ZX_ERR_LOADED = 4,      // the recording is loaded (save over it or delete refused)
  ZX_ERR_NOFREQ = 5,      // no record of the set has a nominal frequency
  ZX_ERR_RATES = 6,       // sample rates are not whole multiples of each other
  ZX_ERR_FORMAT = 7,      // format error in a file (also: values that cannot be right)
  ZX_ERR_FREQDIFF = 8,    // records of a set have different nominal frequencies
  ZX_ERR_WINDOW = 9,      // window, row or signal not there
  ZX_ERR_TOOMANY = 12,    // a merge would put more than three records into a set
  ZX_ERR_CHANNELS = 13,   // a COMTRADE configuration with more channels than the reader takes
  ZX_ERR_BINNAME = 17,    // target name not of the binary recorder form
  ZX_ERR_WRITE = 19,      // a write of a COMTRADE save failed
  ZX_ERR_EXISTS = 21,     // a file the save would write exists already
  ZX_ERR_NOBUNDLEX = 22,  // Bundlex or its folder not found at start
  ZX_ERR_UNSUPPORTED = 23, // a file revision or data type this program does not read
  ZX_ERR_TURN = 24        // the conversion waited for another conversion of Bundlex's folder, and did not start
};

// Format numbers: the row of the format table kept in every path record.
enum : int {
  ZX_FMT_BINREC = 0,   // binary recorder files (R*.nnn)
  ZX_FMT_NATIVE = 1,   // native header .ZTH and samples .ZTX
  ZX_FMT_COMTRADE = 2, // COMTRADE .cfg / .dat
  ZX_FMT_UNKNOWN = 6   // given by the file-name test only, never stored in a record
};

constexpr int ZX_FORMAT_COUNT = 3;
constexpr int ZX_MAX_SEGMENTS = 30;
constexpr int ZX_MAX_SET_RECORDS = 3;
constexpr int ZX_SET_COUNT = 4;  // display sets 0..3

// Widths of the path record's texts, terminating zero included.
constexpr size_t ZX_DIR_SIZE = 255;
constexpr size_t ZX_NAME_SIZE = 257;

// Path record: directory (drive and folder as the path splitter gives them,
// normally ending in a backslash), file name or pattern, format number.
// Copied by value wherever it is passed. Texts are Windows-1252 bytes in
// Windows or native form; they are kept shorter than the sizes above.
struct ZXpath {
  std::string directory;
  std::string fileName;
  int format = ZX_FMT_UNKNOWN;
};

// Absolute time or time difference: seconds since 1 January 1970 (64 bits,
// so times after 2038 work) and milliseconds kept in 0..999.
struct ZXtime {
  std::int64_t sec = 0;
  std::uint16_t ms = 0;
};
inline bool operator==(const ZXtime& a, const ZXtime& b) { return a.sec == b.sec && a.ms == b.ms; }

// One sampling-rate segment of a recording. flag 0: the segment's samples
// are counted one short when its rate differs from the record's current rate.
struct ZXsegment {
  int rate = 0;       // samples per second
  int count = 0;      // samples in the segment
  int flag = 1;
};
