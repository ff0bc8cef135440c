/*
 * Keeps one reason for the latest refusal in the record store and turns a ZXwhy with its printf
 * arguments into words. A constant table indexed by ZXwhy gives each reason's printf form and the
 * code whose words head it. ZXreasonSet formats the text and stores it together with the code it
 * was said with. ZXreasonFor gives it back only for that same nonzero code, and ZXreasonText falls
 * back to the fixed words of the code. Only one reason is held at a time: each Set or Repeat
 * overwrites the one before, and Clear resets it to none.
 */
#include "zentrix/records/zx_reason.h"

#include <cstdarg>
#include <cstdio>

#include "zentrix/records/record_store.h"
#include "zentrix/records/zx_types.h"

namespace {

// One row of the table. A heading of 0 means the code passed to ZXreasonSet also heads the box.
struct ReasonEntry {
  ZXwhy why;
  int heading;  // the error code whose text heads a box: what the reason is a case of
  // The printf form of the text: the arguments passed to ZXreasonSet must match its conversions in
  // number and type (each %lld takes a long long, each %d an int, each %s a C string).
  const char* form;
};

// The reasons, in the order of ZXwhy.
constexpr ReasonEntry kTable[] = {
    {ZXwhy::none, 0, ""},
    {ZXwhy::fileRefused, ZX_ERR_NOFILE, "%s %s"},
    {ZXwhy::cfgNoStation, ZX_ERR_FORMAT, "line 1 of the .CFG holds no comma (station name, recording device)"},
    {ZXwhy::cfgNoCounts, ZX_ERR_FORMAT, "line 2 of the .CFG does not give the channel counts (total, analogue A, digital D)"},
    {ZXwhy::cfgCountNotWhole, ZX_ERR_FORMAT, "line 2 of the .CFG: the %s count \"%s\" is no whole number"},
    {ZXwhy::cfgTooManyChannels, ZX_ERR_CHANNELS,
     "the .CFG gives %lld analogue and %lld digital channels, more than the 150 and 300 that are read"},
    {ZXwhy::cfgRevision, ZX_ERR_UNSUPPORTED, "COMTRADE %s is not read"},
    {ZXwhy::cfgDataType, ZX_ERR_UNSUPPORTED, "line %d of the .CFG: the data file type %s is not read"},
    {ZXwhy::cffForm, ZX_ERR_UNSUPPORTED, "the single-file form .CFF is not read"},
    {ZXwhy::cfgLineMissing, ZX_ERR_FORMAT, "the .CFG ends before line %d (%s)"},
    {ZXwhy::cfgFieldCount, ZX_ERR_FORMAT, "line %d of the .CFG (%s) holds %d fields, not %d"},
    {ZXwhy::cfgNotNumber, ZX_ERR_FORMAT, "line %d of the .CFG, field %d (%s): \"%s\" is no number"},
    {ZXwhy::cfgNotWhole, ZX_ERR_FORMAT, "line %d of the .CFG, field %d (%s): \"%s\" is no whole number"},
    {ZXwhy::cfgMultiplierRange, ZX_ERR_FORMAT,
     "line %d of the .CFG, field 6 (multiplier): \"%s\" is beyond what a multiplier is kept in (single precision)"},
    {ZXwhy::cfgNoRates, ZX_ERR_UNSUPPORTED, "the time stamps give the time (nrates=0), which is not read"},
    {ZXwhy::cfgRateCount, ZX_ERR_FORMAT, "line %d of the .CFG: %lld rates, where 1 to 30 are read"},
    {ZXwhy::cfgRateNotWhole, ZX_ERR_UNSUPPORTED, "line %d of the .CFG: the rate %s is no whole number, which is not read"},
    {ZXwhy::cfgRateValue, ZX_ERR_FORMAT, "line %d of the .CFG: the rate %lld is not one of 1 to 65535"},
    {ZXwhy::cfgLastSample, ZX_ERR_FORMAT,
     "line %d of the .CFG: the last sample %lld cannot follow %lld, the last sample of the rate before"},
    {ZXwhy::cfgDate, ZX_ERR_FORMAT, "line %d of the .CFG (%s): \"%s\" is no date and time"},
    {ZXwhy::datShort, ZX_ERR_FORMAT, "the .DAT holds %lld of %lld samples"},
    {ZXwhy::datLineShort, ZX_ERR_FORMAT, "data line %lld of the .DAT holds %d of %d values"},
    {ZXwhy::datNotWhole, ZX_ERR_FORMAT, "a sample %s on data line %lld is no whole number"},
    {ZXwhy::datTooSmall, ZX_ERR_FORMAT,
     "the .CFG gives %lld samples of %d channels, more than the .DAT of %lld bytes holds"},
    {ZXwhy::datMissing, ZX_ERR_NOFILE, "the .DAT (%s) is not there: without it the recording has no samples"},
    {ZXwhy::datEmpty, ZX_ERR_FORMAT, "the .DAT (%s) is empty, where the .CFG gives %lld samples"},
    {ZXwhy::datBinaryShort, ZX_ERR_FORMAT,
     "the BINARY .DAT holds %lld of the %lld samples the .CFG gives (%lld of %lld bytes, %lld a sample)"},
    {ZXwhy::datBinaryCut, ZX_ERR_FORMAT,
     "the BINARY .DAT holds %lld bytes: %lld %s of %lld bytes and %lld bytes of a sample cut short "
     "(the .CFG gives %lld samples, %lld bytes)"},
    {ZXwhy::natTimes, ZX_ERR_FORMAT,
     "the times of the .ZTH cannot be right (SampleRate=%d, ttot=%lld, tpre=%d%s)"},
    {ZXwhy::natTooSmall, ZX_ERR_FORMAT, "the .ZTH gives %lld sample values, more than the .ZTX of %lld bytes holds"},
    {ZXwhy::natBlockType, ZX_ERR_FORMAT, "the .ZTX has a block of the unknown type %d at byte %lld"},
    {ZXwhy::natEnds, ZX_ERR_FORMAT, "the .ZTX ends at byte %lld, within the samples of %s"},
    {ZXwhy::natBlockPast, ZX_ERR_FORMAT, "the block of the .ZTX at byte %lld holds %d samples past its segment (%s)"},
    {ZXwhy::natFrequencyRes, ZX_ERR_FORMAT, "frequency channel %d of the .ZTH has no Res (the value of a raw unit)"},
    {ZXwhy::binHeaderValue, ZX_ERR_FORMAT, "the %s of the recorder file is %d, not one of %d to %d"},
    {ZXwhy::binEnds, ZX_ERR_FORMAT, "the recorder file ends at byte %lld, within %s"},
    {ZXwhy::binRecordKind, ZX_ERR_FORMAT, "the recorder file has a channel record of the unknown kind %d at byte %lld"},
    {ZXwhy::binEncoding, ZX_ERR_FORMAT, "analogue channel %d of the recorder file has the unknown encoding %d"},
    {ZXwhy::binTime, ZX_ERR_FORMAT, "the trigger time of the recorder file is no time"},
    {ZXwhy::binSamples, ZX_ERR_FORMAT,
     "the head of the recorder file gives %lld samples, more than its channel records of %lld bytes hold"},
    {ZXwhy::writeValue16, 0, "channel %d (%s) holds %d at sample %d, beyond the 16 bits of a recorder file"},
    {ZXwhy::writeRate, 0, "a recorder file has no rate code for %d samples per second"},
    {ZXwhy::writeCount, 0, "%s: %lld, more than %s holds (%lld)"},
    {ZXwhy::writeTime, 0, "the trigger time cannot be written in a %s"},
    {ZXwhy::writeTriggerBefore, 0, "the trigger lies %lld samples before the first sample, where a %s can put it at most %d before"},
    {ZXwhy::writeNotANumber, 0, "%s: its %s is no number that a file can hold"},
    {ZXwhy::writeMadeUp, ZX_ERR_WRITE,
     "%s channel %d (%s) holds %lld of the %lld samples of its recording; the rest would be made up"},
    {ZXwhy::jobNamesData, 0, "a COMTRADE recording is named by its .CFG (%s), not its .DAT"},
};
// One row is needed for each ZXwhy before count, or this does not compile. Rows are found by
// index, so their order must also follow the enum, which this assert does not check.
static_assert(sizeof kTable / sizeof kTable[0] == static_cast<size_t>(ZXwhy::count));

const ReasonEntry& EntryOf(ZXwhy why) {
  const auto i = static_cast<size_t>(why);
  // An out-of-range value (an int cast to ZXwhy) gets the row of none, whose form is empty, so it
  // never reads past the table.
  return i < static_cast<size_t>(ZXwhy::count) ? kTable[i] : kTable[0];
}

}  // namespace

// Sets why to none and code to 0, so ZXreasonFor returns null for every code afterwards.
void ZXreasonClear() { ZXstore().reason = ZXreason{}; }

// Heading example: cfgTooManyChannels is always headed by ZX_ERR_CHANNELS, whatever code is
// passed, while writeValue16 (heading 0) passed with ZX_ERR_WRITE is headed by ZX_ERR_WRITE.
int ZXreasonSet(int code, ZXwhy why, ...) {
  const ReasonEntry& e = EntryOf(why);
  char text[512];
  va_list args;
  va_start(args, why);
  // vsnprintf keeps at most 511 characters plus the terminator, so a longer text is cut short
  // rather than overrunning the buffer.
  std::vsnprintf(text, sizeof text, e.form, args);
  va_end(args);
  ZXstore().reason = ZXreason{why, code, e.heading == 0 ? code : e.heading, text};
  return code;
}

// Keeps the earlier why, heading and text and changes only the code. ZXreasonFor then explains the
// new failure with the earlier words.
void ZXreasonRepeat(const ZXreason& reason, int code) {
  ZXstore().reason = reason;
  ZXstore().reason.code = code;
}

const ZXreason* ZXreasonFor(int code) {
  const ZXreason& r = ZXstore().reason;
  // Null for ZX_OK, when nothing was said, or when the reason was said with another code: a reason
  // set with ZX_ERR_FORMAT does not explain a later ZX_ERR_NOFILE.
  return code != ZX_OK && r.why != ZXwhy::none && r.code == code ? &r : nullptr;
}

// A code missing from ZXcodeWords' switch (0, 1 and any other) gives "", so the text is empty.
std::string ZXreasonText(int code) {
  if (const ZXreason* r = ZXreasonFor(code)) return r->text;
  return ZXcodeWords(code);
}

// Both read the same row that ZXreasonSet uses, so a listing shows exactly the forms that are
// formatted.
const char* ZXreasonForm(ZXwhy why) { return EntryOf(why).form; }
int ZXreasonHeading(ZXwhy why) { return EntryOf(why).heading; }

const char* ZXcodeWords(int code) {
  switch (code) {
    case ZX_ERR_ARG: return "an unknown recording or display set";
    case ZX_ERR_NOFILE: return "the file was not found or cannot be opened";
    case ZX_ERR_LOADED: return "the recording is loaded already";
    case ZX_ERR_NOFREQ: return "the recording has no nominal frequency";
    case ZX_ERR_RATES: return "the sample rates are not multiples of each other";
    case ZX_ERR_FORMAT: return "a format error in the file";
    case ZX_ERR_FREQDIFF: return "the recordings have different nominal frequencies";
    case ZX_ERR_TOOMANY: return "a set holds at most three recordings";
    case ZX_ERR_CHANNELS: return "more channels than the 150 analogue and 300 digital that are read";
    case ZX_ERR_BINNAME: return "the output name is not of the form of recorder files (R, a name, three digits as extension)";
    case ZX_ERR_WRITE: return "a write of the output failed";
    case ZX_ERR_EXISTS: return "the output exists already";
    case ZX_ERR_NOBUNDLEX: return "Bundlex was not found";
    case ZX_ERR_UNSUPPORTED: return "a file revision or data type that is not read";
    // ZX_OK and codes without words of their own fall here.
    default: return "";
  }
}
