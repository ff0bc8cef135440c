#pragma once
// The format table: one row of nine operations per file format (0 binary
// recorder, 1 native, 2 COMTRADE). The record store dispatches all file
// work through it; an operation a format does not have is a null entry,
// which the dispatch treats as a no-op returning 0.
#include <string>
#include <vector>

#include "zentrix/records/zx_types.h"

struct ZXrecord;

struct ZXformatOps {
  // 0 open: set number, path, record id, the cleared record to fill.
  int (*open)(int setNumber, ZXpath path, int id, ZXrecord& rec) = nullptr;
  // 1 close.
  int (*close)(int id) = nullptr;
  // 2 save the set to the target path.
  int (*save)(int setNumber, ZXpath target) = nullptr;
  // 3 companion file path (comment file, companion file, HDR file).
  int (*textPath)(int id, ZXpath& out) = nullptr;
  // 4 delete the files of a recording that is not loaded.
  int (*remove)(ZXpath path) = nullptr;
  // 5 one header text line: fills line by the format text, or sets done
  // when the section has no further line for the record, or skip.
  int (*headerItem)(int id, int firstLine, int lineNumber, int section, int& done, int& skip,
                    std::string& line, const std::string& format, int counter) = nullptr;
  // 6 rate range: lowest, highest, step.
  int (*rateRange)(int id, int& low, int& high, int& step) = nullptr;
  // 7 set rate.
  int (*setRate)(int id, int rate) = nullptr;
  // 8 raw read at a file position.
  int (*rawRead)(int id, long position, int& value) = nullptr;
  // Every file a save to the target path writes (the save's existence and
  // loaded-record tests look at all of them). Empty: the target path alone.
  void (*targetFiles)(const ZXpath& target, std::vector<ZXpath>& out) = nullptr;
};

// Rows by format number, filled in zx_format_rows.cpp (see there for how a
// handler is hooked in).
extern ZXformatOps ZXformatTable[ZX_FORMAT_COUNT];

// Dispatch helpers: 1 (unknown format) for a format outside 0..2.
const ZXformatOps* ZXformatRow(int format);
// The files a save of that format to the target writes (see targetFiles).
std::vector<ZXpath> ZXformatTargetFiles(const ZXpath& target);
