#pragma once
// The DOLV recorder dialogue over the bus: the list of recordings, and per
// recording its sample interval, its time stamp, the S-record dump of its
// memory into "dist.dat" (every line answered with ACK or NAK), the time
// stamp read again, the interpolation and the conversion into a binary
// recorder file.
//
// Replies of the recorder carry a time stamp as one field
// "d.cc.ss.mm.hh.DD.MM.YY" (thousandths digit, hundredths, seconds,
// minutes, hours, day, month, year) followed by two 4-digit fields that
// give the kind letter of the recording: "<5D:d.cc.ss.mm.hh.DD.MM.YY/ffff/gggg:CS".
#include <optional>
#include <string>
#include <vector>

#include "movan/dolv/dolv.h"

struct MVDolvEntry {
  std::string date;  // "YYMMDD"
  std::string time;  // "hh:mm:ss.ccd"
  char kind = 0;     // 'A', 'D', 'E', 'S' or 0
  int index = 0;     // in the list
  int number = 0;    // recording number
};

// A recorder reply as parsed: slave, type letter, the data fields (as
// texts), and for "A" and "E" the text after the ":".
struct MVDolvReply {
  int slave = 0;
  char type = 0;
  std::vector<std::string> fields;
  std::string text;
};

// Results of MVDolv_UploadDisturbance other than 1.
enum MVDolvCode {
  kDolvStampNotRead = 301,
  kDolvIntervalNotRead = 302,
  kDolvDumpFailed = 303,
  kDolvConversionFailed = 304,
  kDolvSilent = 305,
  kDolvChanged = 306,
  kDolvDumpComplete = 308,
  kDolvNotSent = 309,
  kDolvNoWorkFile = 310,
};

// The reply when framing (LF "<" ... ":" checksum CR LF), slave number
// (1 to 900), type letter (D, N, E, A) and checksum ("XX" always) are right.
std::optional<MVDolvReply> MVDolv_ParseReply(const std::string& reply);
// The kind letter from the two 4-digit fields of a time-stamp reply and of
// a list reply (0: none); the channel configuration of a letter (none:
// the previous one).
char MVDolv_StampKind(const std::string& first, const std::string& second);
char MVDolv_ListKind(const std::string& first, const std::string& second);
int MVDolv_Configuration(char kind, int previous);
// The list entry of a list reply's data ("d.cc.ss.mm.hh.DD.MM.YY/ffff/gggg").
std::optional<MVDolvEntry> MVDolv_EntryOfData(const std::string& data);
// The number of two decimal digits (0..99); -1 when they are none.
int MVDolv_TwoDigits(const std::string& text);

// Request line forms: LF, text, "%02x" checksum, CR (from the third
// character on in capitals); and ">" slave "R" channel category number ":"
// checksum CR LF. Both sent with the recorder sender; 1/0.
int MVDolv_SendRequest(const std::string& text);
int MVDolv_BuildRequest(int slave, int channel, char category, int number);

// Receives the dump the recorder was asked for into "dist.dat" of the
// current directory, answering every line; *silent is set when the
// recorder sent nothing at all in the last wait. kOverrun: the recorder
// sent more than one recording holds (see MVDolvDump) and was not answered
// further.
enum class MVDolvDumpResult { kOk, kFailed, kNoFile, kOverrun };
MVDolvDumpResult MVDolv_ReceiveDump(bool* silent);

// The recorder's recordings, newest first (empty: none or failed).
std::vector<MVDolvEntry> MVDolv_ListRecordings(int& count);
// 1 when the last listing needed more than two passes or gave up.
int MVDolv_GetListFailed();
// Uploads and converts one recording of the current unit in the current
// directory, numbered among the unit's listed recordings; 1, or a code 301
// to 310 (written to the event log).
int MVDolv_UploadDisturbance(int slave, const MVDolvEntry& entry, const std::vector<MVDolvListed>& listed = {});
