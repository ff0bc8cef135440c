#pragma once
// Why a recording was refused, in the user's words: the one table of
// reasons of both programs on the record store. Where a reader, a writer or
// the record store refuses, it says why right there (the file and its line,
// field or sample: ZXreasonSet), and the program shows it after its own
// message: Distmill's log line after "Can't convert input file <path>: ",
// the evaluator's box under the text of the error, with the file named
// (ZXmsgErrorIn, zx_text.h). The table is listed in distmill/README.md.
//
// A reason belongs to the code it was said with: it explains a failure
// only when the operation returned that code (a header fault that the
// evaluator skips, opening the recording without samples, does not explain
// a later failure of the set). ZXsetOpen, ZXsetOpenFile and ZXsetSaveAs
// forget the reason of the operation before.
#include <string>
#include <string_view>

enum class ZXwhy : int {
  none,
  // A file of the recording, at the door (tqv::fs::ReadRefusal's words).
  fileRefused,
  // The COMTRADE configuration (.CFG).
  cfgNoStation,
  cfgNoCounts,
  cfgCountNotWhole,
  cfgTooManyChannels,
  cfgRevision,
  cfgDataType,
  cffForm,
  cfgLineMissing,
  cfgFieldCount,
  cfgNotNumber,
  cfgNotWhole,
  cfgMultiplierRange,
  cfgNoRates,
  cfgRateCount,
  cfgRateNotWhole,
  cfgRateValue,
  cfgLastSample,
  cfgDate,
  // The COMTRADE data (.DAT).
  datShort,
  datLineShort,
  datNotWhole,
  datTooSmall,
  datMissing,
  datEmpty,
  datBinaryShort,
  datBinaryCut,
  // Native files (.ZTH, .ZTX).
  natTimes,
  natTooSmall,
  natBlockType,
  natEnds,
  natBlockPast,
  natFrequencyRes,
  // Binary recorder files.
  binHeaderValue,
  binEnds,
  binRecordKind,
  binEncoding,
  binTime,
  binSamples,
  // Writers' own refusals.
  writeValue16,
  writeRate,
  writeCount,
  writeTime,
  writeTriggerBefore,
  writeNotANumber,
  writeMadeUp,
  // A job that names the wrong file of a recording.
  jobNamesData,
  count
};

struct ZXreason {
  ZXwhy why = ZXwhy::none;
  int code = 0;      // the code the failure returned
  int heading = 0;   // the error code whose text heads the evaluator's box
  std::string text;  // in words, without the file's name
};

// Forgets the reason said before.
void ZXreasonClear();
// Says why the operation under way fails with `code`, the arguments as the
// table's text for `why` takes them (printf); returns code, so that a
// refusal reads `return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::..., ...);`.
int ZXreasonSet(int code, ZXwhy why, ...);
// Says a reason said before again, for a failure with `code` (the fault
// that was its cause).
void ZXreasonRepeat(const ZXreason& reason, int code);
// The reason said for a failure with `code`; null when none was.
const ZXreason* ZXreasonFor(int code);
// The reason said for `code`, else the table's words for the code itself
// ("the sample rates are not multiples of each other"); empty for 0 and
// for a code that says nothing of its own (1: memory, a file step, a
// value).
std::string ZXreasonText(int code);

// The table, for its listing and tests: the text of a reason (its printf
// form) and its heading; the words of a code.
const char* ZXreasonForm(ZXwhy why);
int ZXreasonHeading(ZXwhy why);
const char* ZXcodeWords(int code);
