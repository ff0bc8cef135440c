#pragma once
// Channel definitions of the loaded records and the reading of samples on a
// set's common time axis. Analogue and digital definitions are kept in two
// lists of the record store keyed by record id and 1-based channel index;
// each has a chain of sample blocks that the format handlers append while
// loading.
#include <cstdint>
#include <string>
#include <vector>

#include "zentrix/records/zx_channel_data.h"

// Find or create (record id, number); a negative number never matches and
// takes the index. 1 when memory is exhausted.
int ZXanaNew(int recordId, int number, ZXanaChan*& out);
int ZXdigNew(int recordId, int number, ZXdigChan*& out);
// Appends a block; data points at its count + room samples (room: what a
// decoder may write past the count; readers that write exactly count
// samples pass 0). 1 (and a block marked not valid) when the data cannot
// be allocated.
constexpr int ZX_BLOCK_ROOM = 1000;
int ZXanaAddBlock(ZXanaChan* chan, int rate, int count, int repeat, int flag, std::int32_t*& data,
                  int room = ZX_BLOCK_ROOM);
int ZXdigAddBlock(ZXdigChan* chan, int rate, int count, int repeat, int flag, std::int32_t*& data,
                  int room = ZX_BLOCK_ROOM);
// Appends a block in compact form (analogue narrow, digital bits) that the
// reader fills through the writer; 1 when it cannot be allocated.
int ZXanaAddCompactBlock(ZXanaChan* chan, int rate, int count, ZXblockWriter& writer);
int ZXdigAddCompactBlock(ZXdigChan* chan, int rate, int count, ZXblockWriter& writer);
// The same for several channels at once: a compact block of count values
// at rate appended to each analogue channel of ana and each digital one of
// dig, writers[k] filling the k-th (analogue ones first). Their values lie
// in one room, each channel's part after the other, whose whole large pages
// are asked for as such (one fault of the system for 512 pages; the blocks
// of one channel each rarely hold a whole one). 1 when memory cannot be had
// (then no block is appended).
int ZXaddCompactBlocks(const std::vector<ZXanaChan*>& ana, const std::vector<ZXdigChan*>& dig, int rate, int count,
                       std::vector<ZXblockWriter>& writers);
int ZXanaFree(int recordId, int index);
int ZXdigFree(int recordId, int index);
// Frees every definition of a record (the store on close).
void ZXchanFreeRecord(int recordId);
int ZXanaIndexOf(int recordId, int number, int& index);
int ZXdigIndexOf(int recordId, int number, int& index);
int ZXanaLookup(int recordId, int index, ZXanaChan*& out);
int ZXdigLookup(int recordId, int index, ZXdigChan*& out);
int ZXanaFind(int setNumber, int channel, ZXanaChan*& out);
int ZXdigFind(int setNumber, int channel, ZXdigChan*& out);

// count values from position first with step; flags 0 recorded, 1 made up.
int ZXanaGetRaw(int setNumber, int channel, int first, int count, int step, int& delivered, int* values, int* flags);
int ZXdigGetRaw(int setNumber, int channel, int first, int count, int step, int& delivered, int* values, int* flags);
// What ZXdigGetRaw gives with step 1, each value (0 or 1; a value that is
// neither is 1, an active channel as the window draws it) as bit k % 64 of
// bits[k / 64] (room for (count + 63) / 64 words; the bits past the values
// delivered are 0).
int ZXdigGetBits(int setNumber, int channel, int first, int count, int& delivered, std::uint64_t* bits);
// Physical values: offset + record scale x scale x raw, the scales taken as
// the decimals they stand for (a value written with two decimals reads
// back with them).
int ZXanaGetValues(int setNumber, int channel, int first, int count, int step, int& delivered, double* values, int* flags);
int ZXanaGetValueAt(int setNumber, int channel, int position, double& value, std::string& unit);
int ZXanaGetFactor(int setNumber, int channel, float& out);
int ZXanaGetRange(int setNumber, int channel, double& range, int& rawRange);
int ZXanaGetUnit(int setNumber, int channel, std::string& out);
int ZXanaGetName(int setNumber, int channel, std::string& out);
int ZXdigGetName(int setNumber, int channel, std::string& out);
int ZXanaGetFormat(int setNumber, int channel, int& out);
int ZXanaGetRms(int setNumber, int channel, int position, int& enabled, double& rms, int& valid);
int ZXanaCalcRange(int recordId, int index);
// The lowest and the highest of a record channel's raw values (its offset
// folded in, as they are delivered); 0 and 0 without values.
int ZXanaExtremes(int recordId, int index, std::int64_t& lowest, std::int64_t& highest);

// The samples a record channel's blocks hold: each block's count times
// the stretches it stands for (0 for an unknown channel).
std::int64_t ZXanaSamplesHeld(int recordId, int index);
std::int64_t ZXdigSamplesHeld(int recordId, int index);

// Reading by record id (no set), used by the writers and the set readers.
int ZXanaGetRawOf(int recordId, int index, int first, int count, int step, int& delivered, int* values, int* flags);
// The physical offset of a record channel's raw values as they are
// delivered (its offset in whole raw units folded in): what ZXanaGetValues
// adds to them times the scales. 0 for an unknown channel.
double ZXanaOffsetOf(int recordId, int index);
// What a record channel's offset in whole raw units leaves of its offset b,
// in raw units (-0.5 to 0.5): the values the recording gives are its raw
// values as delivered plus this, times the scales. 0 for an unknown
// channel.
double ZXanaRawOffsetLeft(int recordId, int index);
int ZXdigGetRawOf(int recordId, int index, int first, int count, int step, int& delivered, int* values, int* flags);
