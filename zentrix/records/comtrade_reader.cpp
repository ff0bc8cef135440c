// Opening COMTRADE recordings: configuration, channels, ASCII samples.
#include "zentrix/records/comtrade_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/pages.h"
#include "platform/base/thread_pool.h"
#include "platform/fs/files.h"
#include "platform/fs/mapped_file.h"
#include "platform/fs/read_only_file.h"
#include "platform/text/numbers.h"
#include "zentrix/records/bundlex_handoff.h"
#include "zentrix/records/comtrade_cfg.h"
#include "zentrix/records/comtrade_data_line.h"
#include "zentrix/records/comtrade_bounds.h"
#include "zentrix/records/comtrade_missing.h"
#include "zentrix/records/comtrade_number.h"
#include "zentrix/records/comtrade_pieces.h"
#include "zentrix/records/comtrade_stamps.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_time.h"

namespace {

int MakeTime(const ZXcomDate& d, ZXtime& out) {
  return ZXtimeMake(d.year, d.month - 1, d.day, d.hour, d.minute, d.second, d.ms, out) ? 0 : 1;
}

int HighestRate(const ZXcomConfig& cfg) {
  int rate = 0;
  for (const auto& s : cfg.segments) rate = std::max(rate, s.rate);
  return rate;
}

// What has been read of a mapped data file is given back this much at a time.
constexpr size_t kReleaseStep = size_t{4} << 20;
// Data texts from this size on are read in pieces side by side.
constexpr size_t kSideBySideBytes = size_t{4} << 20;

// Adds a block for each channel of one segment and the writers that fill
// them (writers[c], analogue channels first); 1 when one cannot be had.
int AddSegmentBlocks(int id, const ZXcomConfig& cfg, const ZXsegment& seg, std::vector<ZXblockWriter>& writers) {
  std::vector<ZXanaChan*> ana(static_cast<size_t>(cfg.anaCount));
  std::vector<ZXdigChan*> dig(static_cast<size_t>(cfg.digCount));
  for (int i = 0; i < cfg.anaCount; ++i)
    if (ZXanaLookup(id, i + 1, ana[static_cast<size_t>(i)]) != 0 || !ana[static_cast<size_t>(i)]) return ZX_ERR_VALUE;
  for (int i = 0; i < cfg.digCount; ++i)
    if (ZXdigLookup(id, i + 1, dig[static_cast<size_t>(i)]) != 0 || !dig[static_cast<size_t>(i)]) return ZX_ERR_VALUE;
  return ZXaddCompactBlocks(ana, dig, seg.rate, seg.count, writers) == 0 ? 0 : ZX_ERR_MEMORY;
}

// The number of blocks of each channel (analogue first), and going back to them.
std::vector<size_t> BlockCounts(int id, const ZXcomConfig& cfg) {
  std::vector<size_t> had;
  for (int i = 0; i < cfg.anaCount; ++i) {
    ZXanaChan* chan = nullptr;
    had.push_back(ZXanaLookup(id, i + 1, chan) == 0 && chan ? chan->blocks.size() : 0);
  }
  for (int i = 0; i < cfg.digCount; ++i) {
    ZXdigChan* chan = nullptr;
    had.push_back(ZXdigLookup(id, i + 1, chan) == 0 && chan ? chan->blocks.size() : 0);
  }
  return had;
}

void DropBlocksAfter(int id, const ZXcomConfig& cfg, const std::vector<size_t>& had) {
  for (int i = 0; i < cfg.anaCount; ++i) {
    ZXanaChan* chan = nullptr;
    if (ZXanaLookup(id, i + 1, chan) == 0 && chan) chan->blocks.resize(had[static_cast<size_t>(i)]);
  }
  for (int i = 0; i < cfg.digCount; ++i) {
    ZXdigChan* chan = nullptr;
    if (ZXdigLookup(id, i + 1, chan) == 0 && chan) chan->blocks.resize(had[static_cast<size_t>(cfg.anaCount + i)]);
  }
}

// Reads the samples line by line: next(values) gives the values of the
// next data line (false when it is missing or short); peek() the text from
// the next line's start, which the stamp watch is given at its lines.
// failedLine: the data line (from 1) that was missing or not read.
template <class Next, class Peek>
int ReadPlain(int id, const ZXcomConfig& cfg, std::int64_t& failedLine, ZXcomStampWatch& watch, Next&& next,
              Peek&& peek) {
  const int channels = cfg.anaCount + cfg.digCount;
  std::vector<std::int32_t> values(static_cast<size_t>(channels) + 1);
  std::vector<ZXblockWriter> blocks(static_cast<size_t>(channels));
  std::int64_t line = 0;
  std::int64_t wanted = watch.NextWanted(0);
  for (const auto& seg : cfg.segments) {
    if (AddSegmentBlocks(id, cfg, seg, blocks) != 0) return ZX_ERR_MEMORY;
    for (int j = 0; j < seg.count; ++j) {
      if (line == wanted) {
        watch.Take(line, peek());
        wanted = watch.NextWanted(line + 1);
      }
      ++line;
      if (!next(values.data())) {
        failedLine = line;
        return ZX_ERR_VALUE;
      }
      for (int c = 0; c < channels; ++c)
        if (!blocks[static_cast<size_t>(c)].Put(static_cast<size_t>(j), values[static_cast<size_t>(c)])) return ZX_ERR_MEMORY;
    }
  }
  return 0;
}

// The blocks of every segment for the reading side by side, made before
// the data text is there: writers[segment][channel] (analogue channels
// first), narrowOf[segment][channel] the values of each analogue block,
// had what each channel held before.
struct ZXcomBlocks {
  bool made = false;
  std::vector<size_t> had;
  std::vector<std::vector<ZXblockWriter>> writers;
  std::vector<std::vector<std::int16_t*>> narrowOf;
};

// Adds the blocks of every segment to the channels (none of them made when
// one cannot be had); with present, their memory is made present and
// writable ahead of the reading.
void MakeBlocks(int id, const ZXcomConfig& cfg, bool present, ZXcomBlocks& blocks) {
  const int channels = cfg.anaCount + cfg.digCount;
  blocks.had = BlockCounts(id, cfg);
  blocks.writers.assign(cfg.segments.size(), std::vector<ZXblockWriter>(static_cast<size_t>(channels)));
  blocks.narrowOf.assign(cfg.segments.size(), {});
  bool made = true;
  for (size_t k = 0; k < cfg.segments.size() && made; ++k)
    made = AddSegmentBlocks(id, cfg, cfg.segments[k], blocks.writers[k]) == 0;
  if (!made) {
    DropBlocksAfter(id, cfg, blocks.had);
    return;
  }
  // Blocks move as a channel's list grows: the writers are made once all
  // are there.
  const std::vector<size_t>& had = blocks.had;
  for (size_t k = 0; k < cfg.segments.size(); ++k) {
    for (int i = 0; i < cfg.anaCount; ++i) {
      ZXanaChan* chan = nullptr;
      ZXanaLookup(id, i + 1, chan);
      ZXblock& block = chan->blocks[had[static_cast<size_t>(i)] + k];
      blocks.writers[k][static_cast<size_t>(i)] = ZXblockWriter(&block);
      blocks.narrowOf[k].push_back(block.narrow.data());
      if (present) tqv::base::MakePagesPresent(block.narrow.data(), block.narrow.data() + block.narrow.size());
    }
    for (int i = 0; i < cfg.digCount; ++i) {
      ZXdigChan* chan = nullptr;
      ZXdigLookup(id, i + 1, chan);
      const size_t c = static_cast<size_t>(cfg.anaCount + i);
      blocks.writers[k][c] = ZXblockWriter(&chan->blocks[had[c] + k]);
    }
  }
  blocks.made = true;
}

// Says why the data text at asciiPath did not give the samples of the
// configuration (code rc), from data line `line` on (0: from the text's
// size alone): how many samples it holds, how many values a line holds,
// or a value that is no whole number. Read only after a failure, so the
// reading of a good file pays nothing for it.
int SayDataFault(int rc, const ZXcomConfig& cfg, std::string_view asciiPath, std::int64_t line) {
  std::int64_t total = 0;
  for (const auto& s : cfg.segments) total += s.count;
  tqv::fs::MappedFile mapped;
  if (!mapped.Open(asciiPath)) return rc;
  ZXcomLines lines(mapped.view());
  std::string_view text;
  std::int64_t held = 0;
  while ((line == 0 || held < line) && held < total && lines.Next(text)) ++held;
  if (line == 0 || held < line) return ZXreasonSet(rc, ZXwhy::datShort, static_cast<long long>(held), static_cast<long long>(total));
  const int channels = cfg.anaCount + cfg.digCount;
  const auto fields = ZXcomFields(text);
  const int values = std::max(0, static_cast<int>(fields.size()) - 2);
  for (int k = 0; k < std::min(values, channels); ++k) {
    std::int64_t v = 0;
    const std::string_view field = fields[static_cast<size_t>(k) + 2];
    if (!ZXcomWholeField(field, v) && !ZXcomBlankField(field))
      return ZXreasonSet(rc, ZXwhy::datNotWhole, std::string(ZXstrTrim(field).substr(0, 40)).c_str(), static_cast<long long>(line));
  }
  return ZXreasonSet(rc, ZXwhy::datLineShort, static_cast<long long>(line), values, channels);
}

// The lines a data text holds after the samples the configuration gives,
// from byte `after`: those that are not blank (blanks, a DOS end-of-file
// mark). Read only where bytes follow, so the reading of
// a file that ends with its last sample pays nothing for it.
std::int64_t SamplesAfter(std::string_view asciiPath, size_t after, size_t size) {
  if (after >= size) return 0;
  tqv::fs::MappedFile mapped;
  if (!mapped.Open(asciiPath)) return 0;
  const std::string_view text = mapped.view();
  ZXcomLines lines(text.substr(std::min(after, text.size())));
  std::int64_t samples = 0;
  for (std::string_view line; lines.Next(line);)
    if (std::any_of(line.begin(), line.end(), [](char c) { return !ZXcomIsBlank(c) && c != '\x1a'; })) ++samples;
  return samples;
}

// Reads the samples of every segment from the ASCII data text into one block
// per channel and segment. 1 when a line is missing or short or a block
// cannot be had; 7 when the time axis of the channels is more than the
// data justify or a value is not a number; each says why. The text goes
// through a buffer of whole lines; only a file with lines too long for it
// is mapped instead (and what has been read is given back to the mapping
// as the reading goes on). `ready`: blocks made ahead for the reading side
// by side (dropped when it is not used). `noun` names the text in reasons.
// `more`: the lines the text holds past those (SamplesAfter).
int ReadSamples(int id, const ZXcomConfig& cfg, std::string_view asciiPath, ZXcomBlocks& ready, const char* noun,
                ZXcomStampWatch& watch, std::int64_t& more) {
  more = 0;
  tqv::fs::ReadOnlyFile file;
  tqv::fs::ReadRefusal refused;
  if (!file.Open(asciiPath, &refused)) return ZXpathRefused(ZX_ERR_FILE, noun, refused);
  const size_t size = file.size();
  const int channels = cfg.anaCount + cfg.digCount;
  // Every data line holds at least a comma per field and its line end: a
  // recording claiming more lines than the data can hold is refused before
  // anything is allocated for it.
  long long total = 0;
  for (const auto& s : cfg.segments) total += s.count;
  const long long minLine = channels + 2;
  if (total * minLine > static_cast<long long>(size) + minLine) return SayDataFault(ZX_ERR_VALUE, cfg, asciiPath, 0);
  // The time axis at the highest rate (slower segments stand for several
  // positions each) times the channels must be justified by the data too.
  const std::int64_t positions = ZXrecPositionsAt(cfg.segments.data(), static_cast<int>(cfg.segments.size()),
                                                  HighestRate(cfg));
  if (positions < 0 || !ZXrecValuesJustified(positions * std::max(1, channels), static_cast<std::int64_t>(size)))
    return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::datTooSmall, static_cast<long long>(positions), channels,
                       static_cast<long long>(size));

  // Large texts are read in pieces side by side when more than one core
  // can work; anything out of the ordinary there leaves the reading to the
  // plain way below.
  if (size >= kSideBySideBytes && tqv::base::UsableCores() > 1) {
    if (!ready.made) MakeBlocks(id, cfg, false, ready);
    size_t after = 0;
    if (ready.made && ZXcomReadSideBySide(cfg, file, ready.writers, ready.narrowOf, watch, after)) {
      more = SamplesAfter(asciiPath, after, size);
      return 0;
    }
  }
  if (ready.made) DropBlocksAfter(id, cfg, ready.had);
  const std::vector<size_t> had = BlockCounts(id, cfg);
  // A value that is not a number is a format error of the file; a line
  // that is missing or short says so.
  ZXcomLineFault fault = ZXcomLineFault::none;
  std::int64_t failedLine = 0;
  const auto failed = [&](int rc) {
    if (rc != 0 && fault == ZXcomLineFault::notNumber) rc = ZX_ERR_FORMAT;
    return rc != 0 && failedLine > 0 ? SayDataFault(rc, cfg, asciiPath, failedLine) : rc;
  };

  {
    ZXcomBufferedLines lines(file, 0, size);
    const int rc = ReadPlain(
        id, cfg, failedLine, watch, [&](std::int32_t* values) { return lines.NextData(channels, values, &fault); },
        [&] {
          const ZXcomLines* ahead = lines.Ahead();
          return ahead ? ahead->text().substr(ahead->position()) : std::string_view();
        });
    if (!lines.failed()) {
      if (rc == 0) more = SamplesAfter(asciiPath, lines.Offset(), size);
      return failed(rc);
    }
    DropBlocksAfter(id, cfg, had);
    fault = ZXcomLineFault::none;
    failedLine = 0;
  }
  tqv::fs::MappedFile mapped;
  if (!mapped.Open(asciiPath, &refused)) return ZXpathRefused(ZX_ERR_FILE, noun, refused);
  ZXcomLines lines(mapped.view());
  size_t released = 0;
  const int rc = failed(ReadPlain(
      id, cfg, failedLine, watch,
      [&](std::int32_t* values) {
        if (!ZXcomNextDataLine(lines, channels, values, &fault)) return false;
        if (lines.position() >= released + kReleaseStep) {
          released = lines.position();
          mapped.Release(released);
        }
        return true;
      },
      [&] { return lines.text().substr(lines.position()); }));
  if (rc == 0) more = SamplesAfter(asciiPath, lines.position(), size);
  return rc;
}

// The bytes of one sample record of a BINARY data file: sample number,
// time stamp, 16 bits an analogue value, a 16-bit word per 16 digital
// channels.
long long BinaryRecordBytes(const ZXcomConfig& cfg) {
  return 8 + 2LL * cfg.anaCount + 2LL * ((cfg.digCount + 15) / 16);
}

long long SamplesGiven(const ZXcomConfig& cfg) {
  long long total = 0;
  for (const auto& s : cfg.segments) total += std::max(0, s.count);
  return total;
}

// What the open says of the lines of an ASCII .DAT, or the samples of a
// BINARY one, after the last sample the configuration gives (`more` of
// them), which are not read; empty where there are none.
std::string SayMoreSamples(const ZXcomConfig& cfg, std::int64_t more) {
  if (more <= 0) return {};
  const long long given = SamplesGiven(cfg);
  const char* noun = cfg.binary ? (more == 1 ? "sample" : "samples") : (more == 1 ? "line" : "lines");
  return tqv::text::Format("the %s.DAT holds %lld %s after sample %lld, the last the .CFG gives: %s not read",
                           cfg.binary ? "BINARY " : "", static_cast<long long>(more), noun, given,
                           more == 1 ? "it is" : "they are");
}

// Whether the data file holds what the configuration gives: there at all
// (0 when it is not: no samples are made up for it), not empty, and in
// BINARY form the whole sample records the configuration gives. 0, or the
// refusal with why. `there`: what ZXpathLook said of it.
int DataThere(const ZXcomConfig& cfg, const ZXpath& datPath, int there) {
  const long long given = SamplesGiven(cfg);
  if (given == 0) return 0;
  if (there == 0) return ZXreasonSet(ZX_ERR_NOFILE, ZXwhy::datMissing, datPath.fileName.c_str());
  tqv::fs::ReadOnlyFile file;
  tqv::fs::ReadRefusal refused;
  if (!file.Open(ZXpathFull(datPath), &refused)) return ZXpathRefused(ZX_ERR_FILE, "the .DAT", refused);
  const auto size = static_cast<long long>(file.size());
  if (size == 0) return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::datEmpty, datPath.fileName.c_str(), given);
  if (!cfg.binary) return 0;
  const long long record = BinaryRecordBytes(cfg);
  if (size % record != 0)
    return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::datBinaryCut, size, size / record, size / record == 1 ? "sample" : "samples",
                       record, size % record, given, given * record);
  if (size / record < given)
    return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::datBinaryShort, size / record, given, size, given * record, record);
  return 0;
}

// True when blocks may be made for a binary data file's samples before
// its text is there: no segment claims a negative count, the file holds at
// least the samples the configuration claims (a record: sample number,
// time stamp, 16 bits an analogue value, 16 digital channels a word, so the
// blocks take no more memory than the file's size), and it is large enough
// that its text will be read side by side.
bool BinaryJustifies(const ZXcomConfig& cfg, const ZXpath& datPath) {
  if (tqv::base::UsableCores() < 2) return false;
  tqv::fs::ReadOnlyFile file;
  if (!file.Open(ZXpathFull(datPath))) return false;
  const auto size = static_cast<long long>(file.size());
  const long long record = BinaryRecordBytes(cfg);
  long long total = 0;
  for (const auto& s : cfg.segments) {
    if (s.count < 0) return false;
    total += s.count;
  }
  return size >= static_cast<long long>(kSideBySideBytes) / 4 && total > 0 && total <= size / record;
}

}  // namespace

int ZXcomOpen(int setNumber, ZXpath path, int id, ZXrecord& rec) {
  // The single-file form (.CFF) is not read.
  std::string ext = path.fileName.substr(path.fileName.rfind('.') == std::string::npos ? path.fileName.size()
                                                                                        : path.fileName.rfind('.') + 1);
  for (auto& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext == "CFF") return ZXreasonSet(ZX_ERR_UNSUPPORTED, ZXwhy::cffForm);
  ZXpath cfgPath = ZXpathWithExt(path, "CFG");
  std::string text;
  if (const int rc = ZXpathReadWhole(cfgPath, text, ZX_COM_CFG_BOUND, "the .CFG")) return rc;

  ZXcomConfig cfg;
  int rc = ZXcomParseConfig(text, cfg);
  if (rc != 0) return rc;
  if (cfg.formatError && ZXconverterMode()) return ZX_ERR_FORMAT;  // its reason said by the parser

  // The data and header files: each a regular file or nothing.
  const ZXpath datPath = ZXpathWithExt(path, "DAT");
  const ZXpath hdrPath = ZXpathWithExt(path, "HDR");
  const int dat = ZXpathLook(datPath, "the .DAT");
  const int hdr = ZXpathLook(hdrPath, "the .HDR");
  if (dat < 0 || hdr < 0) return ZX_ERR_NOFILE;  // why said by the look
  // Nothing is made up for samples the data file does not hold.
  if (!cfg.formatError)
    if (const int there = DataThere(cfg, datPath, dat); there != 0) return there;

  // Display set 0 keeps its labels in those of set 1.
  const int labelSet = setNumber == 0 ? 1 : setNumber;
  if (cfg.hasStation) ZXsetSetStation(labelSet, cfg.station);
  ZXsetSetObject(labelSet, "");

  ZXtime start, trigger;
  if (MakeTime(cfg.start, start) != 0)
    return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::cfgDate, cfg.startLine, ZX_COM_START_TIME, cfg.startText.c_str());
  if (MakeTime(cfg.trigger, trigger) != 0)
    return ZXreasonSet(ZX_ERR_VALUE, ZXwhy::cfgDate, cfg.triggerLine, ZX_COM_TRIGGER_TIME, cfg.triggerText.c_str());
  rec.hasFrequency = cfg.hasFrequency ? 1 : 0;
  rec.nominalFrequency = cfg.frequency;
  rec.segmentCount = static_cast<int>(cfg.segments.size());
  rec.recordedCount = 0;
  rec.recordedRate = HighestRate(cfg);
  for (size_t k = 0; k < cfg.segments.size(); ++k) {
    rec.segments[k] = cfg.segments[k];
    rec.recordedCount += cfg.segments[k].count;
  }
  rec.anaCount = cfg.anaCount;
  rec.digCount = cfg.digCount;
  rec.leadPad = 0;
  rec.trailPad = 0;
  rec.startTime = start;
  rec.triggerTime = trigger;
  rec.preMicros = cfg.trigger.us - cfg.start.us;
  rec.triggerMicros = cfg.trigger.us;
  rec.scale = 1.0;

  for (int i = 0; i < cfg.anaCount; ++i) {
    ZXanaChan* chan = nullptr;
    if (ZXanaNew(id, i + 1, chan) != 0 || !chan) {
      ZXchanFreeRecord(id);
      return ZX_ERR_MEMORY;
    }
    chan->name = cfg.analogue[i].name;
    chan->unit = cfg.analogue[i].unit;
    chan->scale = cfg.analogue[i].scale;
    chan->dcOffset = cfg.analogue[i].dcOffset;
  }
  for (int i = 0; i < cfg.digCount; ++i) {
    ZXdigChan* chan = nullptr;
    if (ZXdigNew(id, i + 1, chan) != 0 || !chan) {
      ZXchanFreeRecord(id);
      return ZX_ERR_MEMORY;
    }
    chan->name = cfg.digital[i];
  }
  if (rec.recordedRate > 0) ZXrecApplyRate(id, rec.recordedRate);

  if (!cfg.formatError) {
    // The samples of an ASCII data file, where it is or as Bundlex made it;
    // where its time stamps disagree with the rates, the open says so.
    ZXcomBlocks blocks;
    ZXcomStampWatch watch(cfg);
    std::string stamps;
    std::int64_t more = 0;
    auto read = [&](std::string_view asciiPath) {
      const int rc = ReadSamples(id, cfg, asciiPath, blocks, cfg.binary ? "Bundlex's text of the .DAT" : "the .DAT",
                                 watch, more);
      if (rc == 0) stamps = watch.Disagreement(cfg);
      return rc;
    };
    // While Bundlex makes the text, the blocks it will fill are made ready.
    auto meanwhile = [&] {
      if (BinaryJustifies(cfg, datPath)) MakeBlocks(id, cfg, true, blocks);
    };
    if (dat > 0) {
      rc = cfg.binary ? ZXcomToAscii(ZXpathFull(cfgPath), cfg.anaCount, cfg.digCount, read, meanwhile)
                      : read(ZXpathFull(datPath));
      if (rc != 0) {
        ZXchanFreeRecord(id);
        return rc;
      }
      // Lines past the samples the configuration gives are not read.
      if (std::string note = SayMoreSamples(cfg, more); !note.empty()) ZXsetOpenNote(std::move(note));
      // Samples the file marks as missing read as the sample before.
      if (std::int32_t marker = 0; ZXcomMissingMarker(cfg, marker))
        if (std::string note = ZXcomReadMissing(id, cfg, marker); !note.empty()) ZXsetOpenNote(std::move(note));
      // Values of the text beyond what a sample holds, read as the bound.
      if (std::string note = ZXcomSayBounds(id, cfg); !note.empty()) ZXsetOpenNote(std::move(note));
      if (!stamps.empty()) ZXsetOpenNote(std::move(stamps));
      ZXrecCalcRanges(id);
    }
  }

  rec.secondPath = hdrPath;
  rec.hasSecondPath = hdr > 0 ? 1 : 0;
  return 0;
}
