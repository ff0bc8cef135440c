#pragma once
// Binary recorder recordings (format 0): one binary file named R*.nnn, an
// optional companion text file named C*.nnn, and the naming file "plot.txt"
// (in the recording's folder, else in the folder named by the environment
// variable Pomra) that names stations and channels.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_types.h"

// The handler's own data of a record.
struct ZXbinData : ZXformatData {
  int recordingNumber = 0;
  std::string station;  // from plot.txt, at most 15 characters
};

// Raw value encodings of sample blocks.
enum : int {
  ZX_RAW_BYTE = 0,      // 1 byte 0..255
  ZX_RAW_S16 = 1,       // signed 16-bit
  ZX_RAW_12BIT = 2,     // 12-bit offset binary in bits 4-15, times 16
  ZX_RAW_8BIT = 3,      // byte - 128
  ZX_RAW_PACKED3 = 4,   // three-byte packed: not read
  ZX_RAW_OFFSET16 = 5   // u16 - 32768
};

// Reads count values of the encoding; returns the number read (0 for the
// packed and unknown encodings).
int ZXrawReadWords(std::FILE* f, int code, int count, std::int32_t* out);

// Samples per second of a rate byte; 0 for none.
int ZXbinRateOfCode(int code);
// The rate byte that gives exactly this rate; -1 when there is none.
int ZXbinCodeOfRate(int rate);

// Format table row 0. The open gives 0; 3 no file; 1 a read past the end,
// an unknown record kind or encoding; 7 a header value out of range, a
// header sample count beyond what one channel's blocks stand for (one is
// always taken), or a time axis the file's bytes do not justify.
int ZXbinOpen(int setNumber, ZXpath path, int id, ZXrecord& rec);
int ZXbinClose(int id);
int ZXbinSave(int setNumber, ZXpath target);
int ZXbinTextPath(int id, ZXpath& out);
int ZXbinDelete(ZXpath path);
int ZXbinRateRange(int id, int& low, int& high, int& step);
int ZXbinSetRate(int id, int rate);
// The files a save to the target writes: the recording and its companion.
void ZXbinTargetFiles(const ZXpath& target, std::vector<ZXpath>& out);

// The companion name: the file name with its first letter replaced by "C";
// false when the name does not begin with R or r.
bool ZXbinCompanionOf(const ZXpath& path, ZXpath& out);

// plot.txt: one station block of the naming file.
struct ZXplotChannel {
  int number = -1;
  std::string name;      // at most 8 characters
  bool hasFactor = false;
  double factor = 0;     // transducer factor
  std::string unit;      // at most 2 characters
};
struct ZXplotStation {
  int number = -1;
  std::string name;      // at most 16 characters
  bool hasName = false;  // the block has a station line
  std::vector<ZXplotChannel> analogue;
  std::vector<ZXplotChannel> digital;
};
std::vector<ZXplotStation> ZXplotParse(std::string_view text);
// The plot.txt for a folder: the folder's own, else the one in the Pomra
// folder; empty when neither exists.
std::string ZXplotFind(std::string_view directory);
