#pragma once
// The record store: the one object that holds the state of the record
// library for the process. It owns the loaded records, the display sets and
// the channel definitions, and the settings the library keeps between calls
// (folders, texts, converter mode, set labels, format state). Each section
// names the file whose functions read and change it; no other file touches
// it. Single-threaded, as the programs using it are (a record's channel
// ranges are found side by side, but only within one call).
#include <array>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zentrix/records/zx_channel_data.h"
#include "zentrix/records/zx_host.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_types.h"

// A format handler's own data kept by a record (the parsed native header,
// the binary recorder header...). The store releases it with the record.
struct ZXformatData {
  virtual ~ZXformatData() = default;
};

struct ZXrecord {
  int id = 0;
  ZXpath path;                 // the file the recording was opened from
  int hasFrequency = 0;        // 1 when nominalFrequency holds the network frequency
  float nominalFrequency = 0;  // Hz
  int rate = 0;                // current sample rate (samples per second)
  int recordedRate = 0;        // sample rate as stored
  int anaCount = 0, digCount = 0;
  int recordedCount = 0;       // samples as recorded
  int sampleCount = 0;         // samples at the current rate
  int leadPad = 0, trailPad = 0;  // empty positions before/after on the set's axis
  ZXtime triggerTime;
  ZXtime startTime;            // time of the first sample
  // The microseconds by which the time from the first sample to the
  // trigger exceeds its whole milliseconds (-999..999): a COMTRADE
  // recording's date lines give them; the trigger sample is placed with them.
  int preMicros = 0;
  // The microseconds after triggerTime's milliseconds (0..999) its COMTRADE
  // date line gives; a save as COMTRADE writes them.
  int triggerMicros = 0;
  ZXtime timeShift;            // shift from aligning the set's recordings
  int triggerSample = 1;       // 1-based sample at the trigger
  int hasSecondPath = 0;
  ZXpath secondPath;           // companion file (comment, companion, HDR)
  double scale = 1.0;          // factor applied to every channel
  std::FILE* file = nullptr;   // sample file kept open by the binary recorder handler
  std::unique_ptr<ZXformatData> formatData;
  int headerLine = 0;          // line counter of the header text
  int segmentCount = 0;
  std::array<ZXsegment, ZX_MAX_SEGMENTS> segments{};
  int recordingNumber = 0;
};

// Display sets 0..3: up to three records on one time axis at one rate.
struct ZXset {
  int number = 0;
  int count = 0;
  std::array<int, ZX_MAX_SET_RECORDS> records{};
  int rate = 0;
  int reference = 0;   // id of the record with the earliest trigger
  ZXpath path;         // directory, name or pattern, format the set was opened with
};

// How long the Bundlex hand-off waits for Bundlex before it ends it, and
// for its turn at Bundlex's folder while other conversions have it or wait
// before it (milliseconds; TQV_BUNDLEX_RUN_MS and TQV_BUNDLEX_TURN_MS in the
// environment set others).
constexpr unsigned ZX_BUNDLEX_WAIT_MS = 120000;
constexpr unsigned ZX_BUNDLEX_TURN_MS = 600000;

// The bound named in the environment (milliseconds), else fallback.
unsigned ZXbundlexBound(const char* variable, unsigned fallback);

struct ZXrecordStore {
  // --- records, sets and channels (zx_record.cpp, zx_set.cpp, zx_channel.cpp) ---
  std::list<std::unique_ptr<ZXrecord>> records;  // newest first
  std::list<ZXset> sets;                         // newest first
  std::list<ZXanaChan> anaChannels;              // newest first
  std::list<ZXdigChan> digChannels;
  int lastId = 0;  // the last record id given; never goes back, not even on ZXstoreReset

  // --- set labels and converter mode (zx_set.cpp) ---
  struct Labels {
    std::string object, station, stationNr, unitNr;
  };
  std::array<Labels, ZX_SET_COUNT> labels;
  bool converter = false;  // Distmill's behaviour (ZXsetConverterMode)
  std::vector<std::string> saveNotes;  // what the last save wrote otherwise (ZXsetSaveNotes)
  std::vector<std::string> openNotes;  // what the last open read otherwise (ZXsetOpenNotes)

  // --- folders (zx_path.cpp) ---
  std::string startDir;  // empty: the current folder
  std::string savedDir;  // empty: nothing saved

  // --- settings and options files (zx_settings.cpp) ---
  std::string commandLinePath;
  std::optional<int> defFileType;  // read from the settings file on first use

  // --- texts, boxes, log, debug switch (zx_text.cpp) ---
  ZXhost host;
  std::vector<ZXshownBox> shownBoxes;  // the last 100 boxes of the default host
  bool debug = false;
  bool logEnabled = true;

  // --- format handlers' state ---
  int comtradeRevision = 1;                       // of the last configuration parsed (comtrade_cfg.cpp)
  long binReadCount = 0;                          // binary field reads (zx_binfield.cpp)
  std::string bundlexFolder;                      // empty: the start folder (bundlex_handoff.cpp)
  unsigned bundlexWaitMs = ZXbundlexBound("TQV_BUNDLEX_RUN_MS", ZX_BUNDLEX_WAIT_MS);   // (bundlex_handoff.cpp)
  unsigned bundlexTurnMs = ZXbundlexBound("TQV_BUNDLEX_TURN_MS", ZX_BUNDLEX_TURN_MS);  // (bundlex_handoff.cpp)
  std::string bundlexFailure;                     // why the last hand-off failed (bundlex_handoff.cpp)

  // --- why the last operation failed (zx_reason.cpp) ---
  ZXreason reason;

  ZXrecord* FindRecord(int id);
  ZXset* FindSet(int number);
  // The record and its 1-based channel index that hold a set's channel
  // (channel numbers are 1-based over the set's records in order, kind 0
  // analogue, 1 digital); false when the set or channel is not there.
  bool ChannelOf(int setNumber, int channel, int kind, int& recordId, int& index);
  // Drops every channel definition of a record.
  void FreeChannels(int recordId);
  // Back to the state at program start, for tests: every list emptied (a
  // record's open sample file closed, no format close run), every setting
  // at its default, the id counter at 0.
  void Reset();
};

// The process's store.
ZXrecordStore& ZXstore();
