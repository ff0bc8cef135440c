#pragma once
// Hand-off of binary COMTRADE data to Bundlex: the recording is copied into
// a private folder of the machine's temporary folder (a copy of its own, or
// a clone where the file system shares blocks copy-on-write: never a second
// name of the user's file), Bundlex (job kind 3, word ZTX) turns the copy's
// data file into ASCII, and that text is handed to the reader once Bundlex
// has ended and only when it is the conversion of the recording's own data.
// The user's files are only read. The start folder's job file is held from
// its writing until Bundlex has ended (common/bundlex_job_turn.h), so
// conversions sharing a folder take turns, in the order they asked; Bundlex
// ends with the process that started it. While the hand-off waits for its
// turn or for Bundlex, the host's window goes on answering (ZXhost::waiting).
// The private folder goes when the hand-off ends, and those of conversions
// that ended without removing theirs (killed) go with the next hand-off.
#include <functional>
#include <string>
#include <string_view>

#include "zentrix/records/zx_types.h"

// How long the hand-off waits for Bundlex before it ends it, in
// milliseconds (ZX_BUNDLEX_WAIT_MS unless set).
void ZXbundlexSetWait(unsigned ms);
// How long the hand-off waits in line for its turn at the start folder's job
// file while other conversions have it or asked before it, in milliseconds
// (ZX_BUNDLEX_TURN_MS unless set): apart from the bound of Bundlex's run, so
// that a conversion queued behind several others does not fail for their
// time.
void ZXbundlexSetTurnWait(unsigned ms);

// cfgFull: full path of the configuration file, whose data file (extension
// DAT) is binary with anaCount analogue and digCount digital channels.
// Once Bundlex has turned the copy into ASCII, read gets the path of that
// ASCII file (it goes when the hand-off ends) and its result is returned;
// meanwhile (when given) runs on a thread of its own while Bundlex runs (not
// at all when it cannot be started) and has ended before read is called or
// this returns. 1 when the copy or the job file cannot be written, the
// start fails, Bundlex does not end in time or leaves no conversion of the
// data; ZX_ERR_TURN when the job file's turn does not come in time;
// ZX_ERR_NOBUNDLEX when the program is not found. A failed hand-off leaves
// no job file.
int ZXcomToAscii(std::string_view cfgFull, int anaCount, int digCount,
                 const std::function<int(std::string_view asciiPath)>& read,
                 const std::function<void()>& meanwhile = {});

// Why the last hand-off failed, in words for a log ("C:\WORK\Bundlex.exe did
// not start (exit code 127)"); empty when it did not fail.
std::string ZXbundlexFailure();

// What tells a binary data file's ASCII conversion (taken from the file
// before it is converted): its size, how many whole sample records it
// holds, and the data lines of its first and last record as Bundlex writes
// them.
struct ZXcomConversionKey {
  size_t bytes = 0;
  size_t records = 0;
  size_t anaCount = 0, digCount = 0;
  std::string firstLine, lastLine;
};
// The key of the binary data file (anaCount analogue, digCount digital
// channels); false when it cannot be read.
bool ZXcomConversionKeyOf(std::string_view binaryPath, int anaCount, int digCount, ZXcomConversionKey& key);
// True when the text file is the ASCII conversion of the file the key was
// taken from: its size fits as many data lines as the file held whole
// records, and its first and last lines are those of its first and last
// record.
bool ZXcomIsConversionOf(const ZXcomConversionKey& key, std::string_view textPath);

// The folder holding Bundlex and its job file; the start folder unless a
// test or host sets another (empty text: back to the start folder).
void ZXbundlexSetFolder(std::string_view folder);
std::string ZXbundlexFolder();
