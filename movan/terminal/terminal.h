#pragma once
// The upload program's dialogue with a relay terminal over the QRB bus, once
// the unit's port is open: identification of the terminal type, the walk
// over its list of disturbance recordings, the fetch of a recording file
// block by block or of a zipped recording packet by packet, and the header
// values of a recording made into a native header file.
//
// Terminal states (by the type text of parameter 0F and the recorder type of
// 3V11): 0 DOLV/PEKA 3A recorder, 1 and 2 VKx terminals and KALMIT 1A/2A,
// 3 "VKx700" and KALMIT 3A, 4 "VKB721" and KALMIT 4A, 5 "VKF721", "VKA771",
// "67I", "65I", "63I" and KALMIT 5A. States 0 to 4 give header values and
// a recording file per recording; state 5 a zipped recording.
//
// Every request goes through the QRB client, with its attempts and
// time-outs; failures leave the QRB error flag set for the unit driver.
#include <string>
#include <vector>

// One file to fetch for a recording.
struct MVTmlRecord {
  std::string fileName;  // date digits + channel field of the sequence number + extension
  std::string setName;   // date digits + "%03d" of the sequence number
  std::string date;      // date digits (YYMMDD)
  std::string time;      // "hh:mm:ss:mmm"
  std::string text;      // the entry's text field (trigger)
  short kind = 0;        // 6 header values, 5 recording file, 10 configuration file, 12 data file
  long value = 0;        // the entry's numeric field
  short number = 0;      // recording number
  std::string version1;  // "61V2", 8 characters (states 1 to 3, when "1V121" is 1)
  std::string version2;  // "61V3", 5 characters
  int state = 0;
};

inline constexpr short kMVKindHeaderValues = 6;
inline constexpr short kMVKindRecordingFile = 5;
inline constexpr short kMVKindConfigFile = 10;
inline constexpr short kMVKindDataFile = 12;

// --- the unit's terminal (terminal_state.cpp) -------------------------
// A new unit: no terminal type known, its files wanted again.
void MVTml_BeginUnit();
// Closes and deletes the partial file of a fetch.
void MVTml_DiscardFile();
int MVTml_GetState();       // -1 before identification
int MVTml_GetFamily();      // column of the parameter table: 0 DOLV/PEKA, 1 others
int MVTml_GetLayout(int n);  // layout numbers 1 to 15
// Whether the recording files and zipped recordings of this unit are
// fetched; cleared when a terminal answers its channel values one at a time.
bool MVTml_FilesWanted();
void MVTml_SetFilesWanted(bool wanted);
// Whether the terminal's zipped recordings are asked for with request kind 5
// (size, packet and repeat codes 0M30, 0M31, 0M32; else 0M33, 0M34, 0M35):
// true when its recorder type (3V11) is "KALMIT 5A".
bool MVTml_SupportsRequestKind5();
// The recording number to select: the list record's, or in the
// single-recording mode ("UNIT:" with "SelDistE" or "SelDistH") the
// command line's file field, which must be a plain recording number (1 to
// 5 digits, at most 32767); false when it is not.
bool MVTml_RecordingNumber(const MVTmlRecord& record, int& number);
// "UNIT:" with the action "SelDistE" or "SelDistH".
bool MVTml_SingleRecordingMode();

// --- identification (identify.cpp) --------------------------------------
int MVTml_Identify();
int MVTml_IdentifyType(const std::string& typeText);

// --- the recording list (recording_list.cpp) ------------------------------
std::vector<MVTmlRecord> MVTml_ListRecordings();
int MVTml_GetRecordCount();

// --- files (file_upload.cpp) ---------------------------------------------
// Fetches a kind-5 record's recording file into "ZTX.TMP", renamed to the
// record's file name when whole; 1, or 0 (nothing under the target name).
int MVTml_UploadFile(const MVTmlRecord& record);
// Fetches a kind-10 record's zipped recording into "Dist.tmp", renamed to
// "Dist.zip" when whole; size gets the announced size. 0 with the QRB error
// flag telling why: 1 general, 10 file, 305 "N" replies, 700 checksums,
// 701 packet numbers, 702 file size (the file keeps its temporary name).
int MVTml_UploadPackets(const MVTmlRecord& record, long& size);
// The unit's status line for the QRB error flag a packet fetch left (700,
// 305, 701, 702, 10, 1); null for any other value.
const char* MVTml_FetchErrorText(int flag);

// --- header values (header_values.cpp) -----------------------------------
// Reads a kind-6 record's header values and writes its native header file
// (the record's file name): the writer's result, or 0 when a request or read
// failed, the recording could not be selected or its entry did not match
// (message 205).
int MVTml_ReadHeaderValues(const MVTmlRecord& record);
