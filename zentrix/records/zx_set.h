#pragma once
// Display sets 0..3: up to three records on one time axis at one rate.
#include <string>
#include <string_view>

#include "zentrix/records/record_store.h"

int ZXsetOpen(int setNumber, std::string_view fileName, std::string_view directory, int format, int subfolders);
// Opens exactly the named file into a new set (no pattern search, for any
// format), then matches rates and aligns times, as the converter does.
int ZXsetOpenFile(int setNumber, std::string_view fileName, std::string_view directory, int format);
int ZXsetClose(int setNumber);
// Merge of the flagged sets into the target; offsets in milliseconds.
int ZXsetMerge(int target, int useFirst, int first, int firstOffset, int useSecond, int second, int secondOffset);
int ZXsetSaveAs(int setNumber, std::string_view fileName, std::string_view directory, int format);
int ZXfileDelete(std::string_view fileName, std::string_view directory, int format);
int ZXsetMatchRates(int setNumber);
int ZXsetAlignTimes(int setNumber);
int ZXsetPad(int setNumber);

int ZXsetGetPath(int setNumber, ZXpath& out);
int ZXsetGetTrigger(int setNumber, ZXtime& out);
int ZXsetGetTriggerPos(int setNumber, int& out);
// The microseconds after the set's trigger time's milliseconds (0..999):
// what a COMTRADE date line gave, 0 for the other formats.
int ZXsetGetTriggerMicros(int setNumber, int& out);
int ZXsetGetCounts(int setNumber, int& recorded, int& samples, int& lead, int& trail, int& total);
int ZXsetGetRate(int setNumber, int& out);
int ZXsetGetChannelCounts(int setNumber, int& ana, int& dig);
int ZXsetGetFrequency(int setNumber, float& out);
int ZXsetGetHeaderPath(int setNumber, int askFormat, std::string& directory, std::string& fileName);
// Merged segment list: end positions and full-rate flags (1 when the
// entry's rate equals the first record's current rate).
int ZXsetGetSegments(int setNumber, int capacity, int* ends, int* fullRate, int& count);
// 1 when found (channel numbers are 1-based, kind 0 analogue, 1 digital).
int ZXsetChannelOf(int setNumber, int channel, int kind, int& recordId, int& index);
int ZXsetGetRecords(int setNumber, int& count, int* ids);
// 1 when found; set points at the store's set.
int ZXsetLookup(int setNumber, ZXset*& set);
// Every file found for the pattern in the directory (and its subfolders
// when asked), up to capacity path records.
int ZXfileSearch(std::string_view pattern, std::string_view directory, int& count, int capacity, ZXpath* out, int subfolders);

// Set labels: texts of at most 19 characters per set number 0..3. Setters
// and getters return 2 for a set number outside 0..3.
constexpr size_t ZX_LABEL_SIZE = 20;
int ZXsetSetObject(int setNumber, std::string_view text);
int ZXsetGetObject(int setNumber, std::string& out);
int ZXsetSetStation(int setNumber, std::string_view text);
int ZXsetGetStation(int setNumber, std::string& out);
int ZXsetSetStationNr(int setNumber, std::string_view text);
int ZXsetGetStationNr(int setNumber, std::string& out);
int ZXsetSetUnitNr(int setNumber, std::string_view text);
int ZXsetGetUnitNr(int setNumber, std::string& out);

// For a writer that writes the set's samples (not a copy of a recording's
// own files): ZX_OK when every channel of every record holds the samples
// of its recording, else ZX_ERR_VALUE with why (the first channel that
// holds fewer): a writer fills no position that no sample covers.
int ZXsetHoldsItsSamples(int setNumber);

// Distmill's behaviour of the shared code: an existing save target is
// overwritten instead of refused, and a format error on open fails the
// open. Off in the evaluator.
void ZXsetConverterMode(bool on);

// What the last ZXsetSaveAs wrote otherwise than the recording held it so
// that the target format could carry it, one sentence per channel and
// matter ("Channel 5 \"F\": ..."): a unit the format has not, a step
// widened for values beyond 16 bits. Empty when it wrote everything as it
// was (or refused the save). Distmill logs each; the evaluator shows them.
const std::vector<std::string>& ZXsetSaveNotes();
// A writer's note for the save under way.
void ZXsetSaveNote(std::string text);
// What the last ZXsetOpen or ZXsetOpenFile read otherwise than the file
// says it, or found the file to say beside what is read, one sentence per
// recording and matter: samples marked as missing (read as the sample
// before), time stamps of the data that disagree with the rates (which
// are not read). Empty when there is nothing to say (or the open failed).
// Distmill logs each; the evaluator writes each into its log.
const std::vector<std::string>& ZXsetOpenNotes();
// A reader's note for the open under way.
void ZXsetOpenNote(std::string text);
bool ZXconverterMode();
