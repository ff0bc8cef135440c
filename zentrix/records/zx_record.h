#pragma once
// Operations on the loaded disturbance recordings (records). The records
// live in the record store (record_store.h), newest first, and are found by
// their id; ids start at 1 and are never reused. Single-threaded, as the
// programs using it are.
#include <cstdint>
#include <string_view>

#include "zentrix/records/record_store.h"

// Creates a record for the path, runs the format's open; on failure nothing
// is left behind and the open's code is returned.
int ZXrecNew(int setNumber, const ZXpath& path, int& id);
// Format's close, then frees the format data, the channel definitions and
// the record; 2 for an unknown id.
int ZXrecClose(int id);
// The save operation of the format named in the target path.
int ZXrecSaveAs(int setNumber, const ZXpath& target);
// 1 when a loaded record has the same format, directory and file name.
int ZXrecFind(const ZXpath& path);
// 1 when found; rec points at the record (owned by the store).
int ZXrecLookup(int id, ZXrecord*& rec);

int ZXrecGetTrigger(int id, ZXtime& out);
int ZXrecGetStart(int id, ZXtime& out);
int ZXrecGetShift(int id, ZXtime& out);
int ZXrecSetShift(int id, ZXtime value);
int ZXrecSetLead(int id, int value);
int ZXrecSetTrail(int id, int value);
// triggerSample + leadPad.
int ZXrecGetTriggerPos(int id, int& out);
int ZXrecGetCounts(int id, int& recorded, int& samples, int& lead, int& trail, int& total);
int ZXrecGetChannelCounts(int id, int& ana, int& dig);
int ZXrecGetRecordedRate(int id, int& out);
int ZXrecGetFrequency(int id, int& has, float& frequency);
int ZXrecGetSecondPath(int id, int& flag, ZXpath& out);
// The second path when there is one, else the format's companion-file operation.
int ZXrecGetHeaderPath(int id, ZXpath& out);
// Brings the record to a new current rate (trigger sample, sample count),
// then the format's set-rate operation.
int ZXrecSetRate(int id, int rate);
// Sets rate and recordedRate-derived counts after a handler filled the
// segments: the current rate becomes `rate` and sampleCount/triggerSample
// follow (used by the format handlers at the end of their open).
int ZXrecApplyRate(int id, int rate);
// Rate segments: current rate, count (1 when above capacity), and per
// segment the cumulative end position (lead pad included) and the rate, one
// less on both when the segment is counted one short.
int ZXrecGetSegments(int id, int capacity, int& rate, int& count, int* ends, int* rates);
// Computes the display range of every analogue channel of the record.
int ZXrecCalcRanges(int id);

// What a recording read from a file may claim. A file's counts decide how
// much the store and every later reader or writer of the record allocate
// (sample blocks, and one value per channel and position of the time axis);
// a reader checks them with these before it allocates anything for them.
//
// Positions of the recording's time axis at the given rate: the segments'
// samples, each repeated rate / segment rate times (as the store counts
// them); -1 for a segment without rate or with a negative count. Stops
// adding once the sum passes INT_MAX / 2 (more than a record holds).
std::int64_t ZXrecPositionsAt(const ZXsegment* segments, int segmentCount, int rate);
// True when `values` (positions x channels, at least one channel counted,
// plus any room the blocks need) is justified by `fileBytes` bytes of
// sample data: at most 16 values per byte beyond a floor of 64 Mi values
// (256 MiB). The floor takes every real recording whose data compress
// well (constant digital runs stand for up to 4096 values in 4 bytes);
// the slope keeps large recordings readable.
bool ZXrecValuesJustified(std::int64_t values, std::int64_t fileBytes);
constexpr std::int64_t ZX_VALUES_FLOOR = std::int64_t{64} << 20;
constexpr std::int64_t ZX_VALUES_PER_BYTE = 16;

// Format from a file name: ZTX/ZTH 1, CFG/DAT 2, R/r + three digits 0;
// otherwise format 6 and the result 1.
int ZXformatOfName(std::string_view fileName, int& format);

// Removes every record and set (tests, program end); the id counter keeps
// growing.
void ZXstoreReset();
