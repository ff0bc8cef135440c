/*
 * Tests the native recording format, a header text (.ZTH) with a sample file (.ZTX) of encoded
 * blocks, from single blocks up to whole recordings opened through the record store. Words and
 * Block build raw block bytes, and Decode runs them through one ZXnatSampleReader segment using
 * tables from ZXnatTables::Build. Header parsing and segment layout are checked on small texts,
 * and the encoder is checked by decoding its output and by comparing stretch-wise against
 * whole-segment encoding. Recording, WriteRecording and MakeRecording write file pairs onto the
 * fresh machine's drive C, which NativeFilesTest opens, saves, reopens and deletes. Its TearDown
 * resets the store, converter mode and shown boxes so that no test sees another's state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/fresh_machine.h"
#include "zentrix/records/tests/records_test_util.h"
#include "zentrix/records/tests/zx_test_start.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/native_encoder.h"
#include "zentrix/records/native_files.h"
#include "zentrix/records/native_header.h"
#include "zentrix/records/native_samples.h"
#include "zentrix/records/native_writer.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_time.h"

namespace {

// Packs each value as a 16-bit little-endian word, keeping only its low 16 bits, so -7 is stored
// as 0xF9, 0xFF.
std::string Words(std::initializer_list<int> ws) {
  std::string s;
  for (int w : ws) {
    s += static_cast<char>(w & 0xFF);
    s += static_cast<char>((w >> 8) & 0xFF);
  }
  return s;
}

// A block is its type byte, a byte holding the sample count minus one, then its words. A count of
// 256 is stored as 255, and counts above 256 do not fit.
std::string Block(int type, int count, std::initializer_list<int> ws) {
  std::string s;
  s += static_cast<char>(type);
  s += static_cast<char>(count - 1);
  return s + Words(ws);
}

// Decodes one segment of count samples. The output buffer has 512 zero entries beyond count, so a
// block that runs past the end of the segment still writes inside the buffer before the result is
// trimmed to count. When rc is given it receives the reader's return code.
std::vector<std::int32_t> Decode(const std::string& file, int count, int rate = 1000, float f = 50,
                                 bool doubled = false, int* rc = nullptr) {
  ZXnatTables t;
  t.Build(f, rate, 1024);
  ZXnatSampleReader r(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  std::vector<std::int32_t> out(static_cast<size_t>(count) + 512, 0);
  int code = r.ReadSegment(count, true, t, doubled, out.data());
  if (rc) *rc = code;
  out.resize(static_cast<size_t>(count));
  return out;
}

TEST(NativeBlocks, EveryTypeAndFlag) {
  ZXdirStartSet(ZxTestStartFolder());  // the format errors below are logged there
  ZXnatTables t;
  t.Build(50, 1000, 1024);
  // Plain values.
  EXPECT_EQ(Decode(Block(1, 3, {5, -7, 32767}), 3), (std::vector<std::int32_t>{5, -7, 32767}));
  // Constant.
  EXPECT_EQ(Decode(Block(5, 4, {-3}), 4), (std::vector<std::int32_t>{-3, -3, -3, -3}));
  // Sine only: w0 then the prediction.
  std::vector<std::int32_t> sine = Decode(Block(4, 3, {1000, 0}), 3);
  EXPECT_EQ(sine[0], 1000);
  // Each sample after the first must equal the table's prediction from the block's two words at
  // that position.
  EXPECT_EQ(sine[1], t.Predict(1, 1000, 0));
  EXPECT_EQ(sine[2], t.Predict(2, 1000, 0));
  // 4-bit differences: fields from bits 0-3 on, signed.
  std::vector<std::int32_t> d4 = Decode(Block(2, 6, {0, 0, 0xF871, 0x0002}), 6);
  // Reading the 4-bit fields of 0xF871 from bit 0 gives 1, 7, 8 and F; read as signed these are 1,
  // 7, -8 and -1. The low field of 0x0002 gives 2. With both leading words 0, these fields are
  // exactly the expected values after the first 0.
  EXPECT_EQ(d4, (std::vector<std::int32_t>{0, 1, 7, -8, -1, 2}));
  // 8-bit differences: low byte first.
  std::vector<std::int32_t> d8 = Decode(Block(3, 4, {0, 0, 0x80FF, 0x007F}), 4);
  // In 0x80FF the low byte FF reads as -1 and the high byte 80 as -128. The low byte of 0x007F
  // gives 127.
  EXPECT_EQ(d8, (std::vector<std::int32_t>{0, -1, -128, 127}));
  // x16, and the reduced-rate bit changes nothing.
  EXPECT_EQ(Decode(Block(0x25, 2, {3}), 2), (std::vector<std::int32_t>{48, 48}));
  std::vector<std::int32_t> plain = Decode(Block(0x02, 2, {2, 0, 0x0001}), 2);
  std::vector<std::int32_t> x16 = Decode(Block(0x22, 2, {2, 0, 0x0001}), 2);
  EXPECT_EQ(x16[0], plain[0] * 16);
  EXPECT_EQ(x16[1], plain[1] * 16);
  // Type 0x82 is type 2 with bit 0x80 set, and it must decode exactly like plain type 2.
  EXPECT_EQ(Decode(Block(0x82, 2, {2, 0, 0x0001}), 2), Decode(Block(0x02, 2, {2, 0, 0x0001}), 2));
  // A type-2 block of one sample has two words.
  EXPECT_EQ(ZXnatBlockWords(2, 0), 2);
  // Doubled prediction (500/s) looks up position 2j.
  std::vector<std::int32_t> dd = Decode(Block(4, 2, {1000, 300}), 2, 1000, 50, true);
  // With doubling, the second sample (j = 1) must match the prediction at position 2 and not at
  // position 1.
  EXPECT_EQ(dd[1], t.Predict(2, 1000, 300));
  // Types 0, 6 and 7 are refused, while types 1 to 5 decode above.
  for (int bad : {0, 6, 7}) {
    int rc = 0;
    Decode(Block(bad, 1, {1, 1}), 1, 1000, 50, false, &rc);
    EXPECT_EQ(rc, ZX_ERR_FORMAT) << bad;
  }
  // Truncated words: analogue 7; a missing block head: 1.
  int rc = 0;
  // This block claims 4 plain words but carries only 2.
  Decode(Block(1, 4, {1, 2}), 4, 1000, 50, false, &rc);
  EXPECT_EQ(rc, ZX_ERR_FORMAT);
  // This block of 2 samples is complete, but the segment asks for 4, so the reader finds no head
  // for a second block. The expected code here differs from the truncated-words case.
  Decode(Block(1, 2, {1, 2}), 4, 1000, 50, false, &rc);
  EXPECT_EQ(rc, ZX_ERR_MEMORY);
  // An analogue block may run 2 samples past its segment, not 3.
  Decode(Block(5, 6, {1}), 4, 1000, 50, false, &rc);
  EXPECT_EQ(rc, ZX_OK);
  Decode(Block(5, 7, {1}), 4, 1000, 50, false, &rc);
  EXPECT_EQ(rc, ZX_ERR_FORMAT);
}

// Returns the parsed header and ignores ZXnatParseHeader's return code.
ZXnatHeader Parse(const std::string& text) {
  ZXnatHeader h;
  ZXnatParseHeader(text, h);
  return h;
}

TEST(NativeHeader, Grammar) {
  // This text tests several rules at once. A lowercase key is still read. A '!' starts a comment,
  // so the line "!Kalmit=9" is ignored and SrcType is cut before "comment". A line of 99 'x' runs
  // straight into "TTOT=5". Lines without '#' inside a section are skipped. TPRE is still read
  // after the sections.
  ZXnatHeader h = Parse(
      "samplerate=2000\r\nSrcType=VKA717 relay! comment\n!Kalmit=9\nKalmit=1\n" + std::string(99, 'x') +
      "TTOT=5\n+AnalogueChannels\n#1,id=Ua,Type=0,Sec=2,Prim=20\n#2,id=Ib,type=1,SEC=1,PRANG=3\nnot a record\n"
      "-AnalogueChannels\n+Event\n#1,first!\nnoise\n#3,third\n#4,!\n#5,lost\n-Event\nTPRE=7\n");
  EXPECT_EQ(h.sampleRate, 2000);
  // The expected reduced rate is half the sample rate: 2000 gives 1000.
  EXPECT_EQ(h.reducedRate, 1000);
  EXPECT_EQ(h.srcType, "VKA717 relay");
  EXPECT_EQ(h.threePhase, 0);
  EXPECT_EQ(h.kalmit, 1);
  EXPECT_EQ(h.ttot, 5);  // the piece after 99 characters is a line of its own
  ASSERT_EQ(h.analogue.size(), 2u);
  EXPECT_EQ(h.analogue[0].id, "Ua");
  // Under Kalmit=1 the Sec value is not itself the rated value: Sec=2 on a type 0 channel gives
  // 0.115 kV, and SEC=1 on type 1 gives 5.0 A. Under Kalmit=3 below, 0.11 stays 0.11.
  EXPECT_DOUBLE_EQ(h.analogue[0].secRated, 0.115);
  EXPECT_EQ(h.analogue[0].unit, "kV");
  EXPECT_DOUBLE_EQ(h.analogue[1].secRated, 5.0);
  EXPECT_EQ(h.analogue[1].unit, "A");
  // PRANG appears on both analogue records, and with it in the header anglesPresent is expected to
  // be 1.
  EXPECT_EQ(h.anglesPresent, 1);
  // Events #1, #3, #4 and #5 are given, but three are expected: "first" without its '!', an empty
  // one, and "third". "lost" never appears.
  ASSERT_EQ(h.events.size(), 3u);
  EXPECT_EQ(h.events[0], "first");
  EXPECT_EQ(h.events[1], "");
  EXPECT_EQ(h.events[2], "third");
  EXPECT_EQ(h.tpre, 7);
  ZXnatHeader k3 = Parse("Kalmit=3\n+AnalogueChannels\n#1,Sec=0.11\n");
  EXPECT_DOUBLE_EQ(k3.analogue[0].secRated, 0.11);
}

TEST(NativeHeader, AByteOrderMarkIsNoPartOfTheFirstKey) {
  // The three bytes before "StationId" are the UTF-8 byte order mark.
  ZXnatHeader h = Parse("\xEF\xBB\xBFStationId=NORTH\r\nSampleRate=2000\r\n");
  EXPECT_EQ(h.stationId, "NORTH");
  EXPECT_EQ(h.sampleRate, 2000);
}

// Each case is a header, the code ZXnatComputeLayout must return, and for success the (rate,
// sample count) of each segment. For the first case, TPRE 100 + PF2S1 200 gives 300 ms at 1000/s,
// which is 300 samples, and TP2 500 ms at 500/s gives 250. With TP2=800, only 700 of TTOT's 1000
// ms remain, so the count is 350.
TEST(NativeHeader, Layouts) {
  struct Case {
    const char* text;
    int rc;
    std::vector<std::pair<int, int>> segs;  // rate, count
  } cases[] = {
      {"TPRE=100\nTTOT=1000\nPF2S1=200\nTP2=500\n", 0, {{1000, 300}, {500, 250}}},
      {"TPRE=100\nTTOT=1000\nPF2S1=200\nTP2=800\n", 0, {{1000, 300}, {500, 350}}},
      {"TPRE=100\nTTOT=1000\nPF2S1=200\n", 0, {{1000, 300}}},
      {"TPRE=100\nTTOT=1000\n", 0, {{1000, 1000}}},
      {"TPRE=0\nTTOT=1\nSampleRate=1000\n", 0, {{1000, 1}}},
      {"TPRE=100\nTTOT=1000\nPF2S1=100\nPF2R1=300\nPF2S2=400\nPF2R2=500\nPF2S3=600\nTP2=100\n", 0,
       {{1000, 200}, {500, 100}, {1000, 100}, {500, 50}, {1000, 100}, {500, 50}}},
      {"SampleRate=4000\nTPRE=10\nTTOT=20\n", 0, {{4000, 80}}},
      {"TPRE=500\nTTOT=100\n", ZX_ERR_FORMAT, {}},
      {"SampleRate=0\nTTOT=100\n", ZX_ERR_FORMAT, {}},
      {"SampleRate=-5\nTTOT=100\n", ZX_ERR_FORMAT, {}},
      {"TTOT=100\nPF2S1=-50\n", ZX_ERR_FORMAT, {}},
      {"TTOT=-1\n", ZX_ERR_FORMAT, {}},
      {"TTOT=2000000000\nSampleRate=30000\n", ZX_ERR_FORMAT, {}},
      {"SampleRate=1\nTTOT=100\nPF2S1=50\nTP2=20\n", ZX_ERR_FORMAT, {}},
  };
  for (const auto& c : cases) {
    ZXnatLayout l;
    // In the six-segment case, the numbers fit PF2Sn and PF2Rn being ms after the trigger. Segment
    // 2 is PF2S1 100 to PF2R1 300, 200 ms at 500/s, which is 100 samples. The last 500/s stretch
    // lasts TP2 100 ms, which is 50 samples.
    EXPECT_EQ(ZXnatComputeLayout(Parse(c.text), l), c.rc) << c.text;
    if (c.rc != 0) continue;
    ASSERT_EQ(l.segmentCount, static_cast<int>(c.segs.size())) << c.text;
    for (size_t i = 0; i < c.segs.size(); ++i) {
      EXPECT_EQ(l.segments[i].rate, c.segs[i].first) << c.text << i;
      EXPECT_EQ(l.segments[i].count, c.segs[i].second) << c.text << i;
    }
  }
  // The flag of a 500/s segment with an odd duration.
  ZXnatLayout l;
  // A 501 ms stretch at 500/s does not come to a whole number of 2 ms steps, and the expected flag
  // for it is 0.
  ZXnatComputeLayout(Parse("TPRE=100\nTTOT=1000\nPF2S1=200\nTP2=501\n"), l);
  EXPECT_EQ(l.segments[1].flag, 0);
  // Times: day-month-year, the start TPRE before the trigger; 2040 fits.
  ZXnatComputeLayout(Parse("Time=12-03-40,10:05:07.250\nTPRE=300\nTTOT=1000\n"), l);
  ZXtime want;
  ZXtimeMake(2040, 2, 12, 10, 5, 7, 250, want);
  EXPECT_EQ(l.triggerTime, want);
  // The trigger time is the Time key's stamp, and the start lies TPRE ms before it, so their
  // difference is exactly 300.
  EXPECT_EQ(ZXtimeDiffMs(l.triggerTime, l.startTime), 300);
}

// Test signal: a sine at the network frequency with harmonics, noise and
// a step, as a disturbance looks.
std::vector<std::int32_t> Signal(size_t n, int rate, double f, unsigned seed, int amplitude = 12000) {
  // The generator is seeded, so a given seed always gives the same signal.
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 3);
  std::vector<std::int32_t> x(n);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / rate;
    // The second half is at full amplitude and the first at 20%. A third harmonic at a tenth of
    // the amplitude and Gaussian noise with standard deviation 3 are added, and a 20000 step is
    // added at n/3.
    double a = i < n / 2 ? amplitude * 0.2 : amplitude;  // the fault
    double v = a * std::sin(2 * M_PI * f * t + 0.3) + 0.1 * a * std::sin(2 * M_PI * 3 * f * t) + noise(rng);
    if (i == n / 3) v += 20000;
    // Clamping before rounding keeps every value within the 16-bit range, so the signal alone
    // needs no sixteenths.
    x[i] = static_cast<std::int32_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
  }
  return x;
}

TEST(NativeEncoder, RoundTripRatesAndFrequencies) {
  for (int rate : {1000, 2000, 4000}) {
    for (float f : {50.0f, 60.0f, 50.0f / 3.0f}) {
      for (bool doubled : {false, true}) {
        // Doubling is tested only at 1000/s, whose reduced segment runs at 500/s. The other rates
        // skip the doubled pass.
        int segRate = doubled ? 500 : rate;
        if (doubled && rate != 1000) continue;
        ZXnatTables t;
        t.Build(f, rate, 30000);
        std::vector<std::int32_t> x = Signal(3000, segRate, f, static_cast<unsigned>(rate + f));
        // Beyond 16 bits, inside what would be a block of differences and
        // at the end: written in sixteenths, the blocks around them exact.
        const std::vector<std::int32_t> wide{INT32_MAX, INT32_MIN, -1 << 30, (1 << 30) + 5, 40000, -40000};
        // Four of the wide values are set at positions 1000, 1037, 1074 and 1111, inside the
        // signal. The last two are appended, so the segment ends on values beyond 16 bits.
        for (size_t i = 0; i < 4; ++i) x[1000 + 37 * i] = wide[i];
        x.push_back(wide[4]);
        x.push_back(wide[5]);
        std::string file;
        ZXnatEncodeAnalogue(x.data(), x.size(), t, doubled, doubled, file);
        ZXnatSampleReader r(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
        std::vector<std::int32_t> y(x.size() + 512);
        ASSERT_EQ(r.ReadSegment(static_cast<int>(x.size()), true, t, doubled, y.data()), 0);
        // The reader must use up the encoded bytes exactly, with no bytes left over.
        EXPECT_EQ(r.remaining(), 0u);
        for (size_t i = 0; i < x.size(); ++i) {
          const std::int64_t v = x[i];
          // Values in the 16-bit range must come back exactly. Others come back as sixteenths
          // rounded half away from zero, clamped to 16 bits and multiplied by 16. For example,
          // 40000 gives (40000 + 8) / 16 = 2500, so exactly 40000, while INT32_MAX clamps to 32767
          // × 16 = 524272.
          const std::int64_t sixteenths = std::clamp<std::int64_t>((v >= 0 ? v + 8 : v - 8) / 16, -32768, 32767);
          ASSERT_EQ(y[i], v >= -32768 && v <= 32767 ? v : sixteenths * 16) << rate << " " << f << " " << i;
        }
        EXPECT_EQ(y[x.size() - 2], 40000);
        EXPECT_EQ(y[x.size() - 1], -40000);
      }
    }
  }
  // A clean sine at the network frequency costs about 4 bits a sample.
  {
    ZXnatTables t;
    t.Build(50, 1000, 30000);
    std::vector<std::int32_t> x(5000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<std::int32_t>(std::lround(8000 * std::sin(2 * M_PI * 50 * i / 1000.0 + 0.4)));
    std::string file;
    ZXnatEncodeAnalogue(x.data(), x.size(), t, false, false, file);
    // The bound is 3/4 of a byte per sample, that is under 6 bits.
    EXPECT_LT(file.size(), x.size() * 3 / 4);
  }
  // A zero channel: blocks of 256 type-2 samples.
  ZXnatTables t;
  t.Build(50, 1000, 1024);
  std::vector<std::int32_t> zeros(512, 0);
  std::string file;
  ZXnatEncodeAnalogue(zeros.data(), zeros.size(), t, false, false, file);
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file[0], 2);
  EXPECT_EQ(static_cast<unsigned char>(file[1]), 255);
  // 512 zeros make two blocks of 256 samples. Each block has 2 head bytes and 66 words of 2 bytes,
  // 2 leading words plus 64 words of 4-bit fields, so the total is 2 × (2 + 132) = 268 bytes.
  EXPECT_EQ(file.size(), 2u * (2 + 2 * (2 + 64)));
}

// Encoding a stretch at a time, whatever the stretch, gives the bytes of one
// call on the whole segment: values that a stretch leaves start the next.
TEST(NativeEncoder, StretchByStretchIsTheWholeSegment) {
  ZXnatTables t;
  t.Build(50, 1000, 30000);
  std::vector<std::int32_t> x = Signal(5000, 1000, 50, 7);
  // Thirty values of 40000 need sixteenths, so the stretch boundaries also cut through a wide run.
  for (size_t i = 1200; i < 1230; ++i) x[i] = 40000;  // a run in sixteenths
  std::vector<std::uint16_t> words(5000);
  // The digital words are 0 for the first 600 positions and then change every 700, so runs cross
  // every stretch size.
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(i < 600 ? 0 : (i / 700) & 3);
  for (bool doubled : {false, true}) {
    std::string whole, wholeWords;
    ZXnatEncodeAnalogue(x.data(), x.size(), t, doubled, doubled, whole);
    ZXnatEncodeDigital(words.data(), words.size(), doubled, wholeWords);
    // The stretch sizes straddle the 256-sample block size and the 1000-sample stretch, and 4999
    // leaves a last stretch of one value.
    for (size_t stretch : {size_t{1}, size_t{100}, size_t{255}, size_t{256}, size_t{257}, size_t{1000}, size_t{4999}}) {
      std::string parts, partWords;
      std::vector<std::int32_t> pending;
      std::vector<std::uint16_t> pendingWords;
      for (size_t at = 0; at < x.size(); at += stretch) {
        const size_t end = std::min(x.size(), at + stretch);
        const bool last = end == x.size();
        pending.insert(pending.end(), x.begin() + static_cast<std::ptrdiff_t>(at), x.begin() + static_cast<std::ptrdiff_t>(end));
        // Each Some call returns how many leading pending values it encoded. Those are erased, and
        // the rest are given again at the front of the next call. Passing last on the final
        // stretch makes it encode everything, so pending must end empty.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(ZXnatEncodeAnalogueSome(
                                                             pending.data(), pending.size(), last, t, doubled, doubled, parts)));
        pendingWords.insert(pendingWords.end(), words.begin() + static_cast<std::ptrdiff_t>(at),
                            words.begin() + static_cast<std::ptrdiff_t>(end));
        pendingWords.erase(pendingWords.begin(),
                           pendingWords.begin() + static_cast<std::ptrdiff_t>(ZXnatEncodeDigitalSome(
                                                      pendingWords.data(), pendingWords.size(), last, doubled, partWords)));
      }
      EXPECT_TRUE(pending.empty());
      EXPECT_TRUE(pendingWords.empty());
      EXPECT_EQ(parts, whole) << "stretch " << stretch << " doubled " << doubled;
      EXPECT_EQ(partWords, wholeWords) << "stretch " << stretch << " doubled " << doubled;
    }
  }
}

// A native recording written by hand: header text and encoded samples.
struct Recording {
  // The rate is in samples per second. lfreq is the line frequency code: 0, 1 and 2 are 50, 60 and
  // 16 2/3 Hz, as used below. tpre is in ms, and samples is the length of every channel.
  int rate = 1000;
  int lfreq = 0;
  int tpre = 100;
  int samples = 1000;
  std::vector<std::vector<std::int32_t>> analogue;
  // There is one vector of 0/1 values per digital channel. Only full groups of 16 are written to
  // the sample file.
  std::vector<std::vector<int>> digital;
  std::vector<std::int32_t> frequency;  // stored (decoded) values
  double freqRes = 0.01;
};

// Writes base.ZTH and base.ZTX into dir. Every analogue channel gets the same Prim, Sec and Res,
// which is why the factor test below can compare each channel's factor with channel 1's.
void WriteRecording(const std::filesystem::path& dir, const std::string& base, const Recording& r) {
  std::filesystem::create_directories(dir);
  // TTOT is samples × 1000 / rate in whole ms, so 1000 samples at 2000/s give 500.
  std::string h = "Time=01-06-40,12:00:00.000\nSampleRate=" + std::to_string(r.rate) + "\nLFreq=" +
                  std::to_string(r.lfreq) + "\nTPRE=" + std::to_string(r.tpre) +
                  "\nTTOT=" + std::to_string(r.samples * 1000 / r.rate) + "\nStationId=North\n+AnalogueChannels\n";
  for (size_t i = 0; i < r.analogue.size(); ++i)
    h += "#" + std::to_string(i + 1) + ",id=U" + std::to_string(i + 1) + ",Type=0,Prim=110,Sec=1,Res=0.01\n";
  h += "-AnalogueChannels\n+DigitalChannels\n";
  for (size_t i = 0; i < r.digital.size(); ++i) h += "#" + std::to_string(i + 1) + ",id=B" + std::to_string(i + 1) + "\n";
  h += "-DigitalChannels\n";
  if (!r.frequency.empty()) h += "+Frequency\n#1,id=f,InUse=1,Res=0.01\n-Frequency\n";
  // The temporary stream writes the whole text and closes at the end of this statement, before the
  // sample file is written.
  std::ofstream(dir / (base + ".ZTH"), std::ios::binary) << h;
  ZXnatTables t;
  t.Build(ZXnatFrequencyOf(r.lfreq), r.rate, r.samples);
  std::string x;
  // All channels are appended to one .ZTX string in this order: analogue channels, then digital
  // groups, then the frequency channel.
  for (const auto& a : r.analogue) ZXnatEncodeAnalogue(a.data(), a.size(), t, false, false, x);
  // Only complete groups of 16 are encoded. With 20 digital channels, channels 17 to 20 are
  // declared in the header but get no samples.
  for (size_t g = 0; g + 16 <= r.digital.size(); g += 16) {
    std::vector<std::uint16_t> words(static_cast<size_t>(r.samples), 0);
    for (size_t i = 0; i < 16; ++i)
      for (size_t j = 0; j < words.size(); ++j)
        if (r.digital[g + i][j]) words[j] = static_cast<std::uint16_t>(words[j] | (1u << (15 - i)));
    ZXnatEncodeDigital(words.data(), words.size(), false, x);
  }
  if (!r.frequency.empty()) ZXnatEncodeAnalogue(r.frequency.data(), r.frequency.size(), t, false, false, x);
  std::ofstream(dir / (base + ".ZTX"), std::ios::binary) << x;
}

// Builds one second of recording. The three analogue channels use the seeds seed, seed + 1 and
// seed + 2. Each digital channel flips state with a chance of 1 in 97 per sample. The frequency
// values repeat 5000 to 5049.
Recording MakeRecording(int rate, int lfreq, int digital, bool frequency, unsigned seed) {
  Recording r;
  r.rate = rate;
  r.lfreq = lfreq;
  r.samples = rate;  // one second
  float f = ZXnatFrequencyOf(lfreq);
  for (int i = 0; i < 3; ++i) r.analogue.push_back(Signal(static_cast<size_t>(r.samples), rate, f, seed + i));
  std::mt19937 rng(seed);
  for (int d = 0; d < digital; ++d) {
    std::vector<int> bits(static_cast<size_t>(r.samples));
    int state = 0;
    for (auto& b : bits) {
      if (rng() % 97 == 0) state ^= 1;
      b = state;
    }
    r.digital.push_back(bits);
  }
  if (frequency)
    for (int i = 0; i < r.samples; ++i) r.frequency.push_back(static_cast<std::int32_t>(5000 + (i % 50)));
  return r;
}

class NativeFilesTest : public tqv::testing::MachineTest {
 protected:
  // The start folder is set before each test, because opens log format errors there.
  void SetUp() override { ZXdirStartSet(ZxTestStartFolder()); }
  void TearDown() override {
    ZXstoreReset();
    ZXsetConverterMode(false);
    ZXshownBoxes().clear();
  }
  std::filesystem::path Dir() { return machine_.driveC() / "REC"; }
  // Checks that set holds the recording's raw values. The analogue count includes one more channel
  // when a frequency channel exists, and digitalLines counts every declared digital channel,
  // including a partial group. Only the channels of full groups are compared sample by sample.
  void ExpectChannels(int set, const Recording& r, int digitalLines) {
    int ana = 0, dig = 0;
    ASSERT_EQ(ZXsetGetChannelCounts(set, ana, dig), 0);
    EXPECT_EQ(ana, static_cast<int>(r.analogue.size() + (r.frequency.empty() ? 0 : 1)));
    EXPECT_EQ(dig, digitalLines);
    std::vector<int> v(static_cast<size_t>(r.samples)), fl(static_cast<size_t>(r.samples));
    int got = 0;
    for (size_t c = 0; c < r.analogue.size(); ++c) {
      ASSERT_EQ(ZXanaGetRaw(set, static_cast<int>(c) + 1, 1, r.samples, 1, got, v.data(), fl.data()), 0);
      ASSERT_EQ(got, r.samples);
      for (int i = 0; i < r.samples; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], r.analogue[c][static_cast<size_t>(i)]) << c << " " << i;
    }
    size_t fullGroups = r.digital.size() / 16 * 16;
    for (size_t d = 0; d < fullGroups; ++d) {
      ASSERT_EQ(ZXdigGetRaw(set, static_cast<int>(d) + 1, 1, r.samples, 1, got, v.data(), fl.data()), 0);
      for (int i = 0; i < r.samples; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], r.digital[d][static_cast<size_t>(i)]) << d;
    }
    if (!r.frequency.empty()) {
      int fc = static_cast<int>(r.analogue.size()) + 1;
      ASSERT_EQ(ZXanaGetRaw(set, fc, 1, r.samples, 1, got, v.data(), fl.data()), 0);
      int base = static_cast<int>(ZXnatFrequencyOf(r.lfreq) / 0.01f);
      // The frequency channel reads as stored value minus nominal frequency / 0.01. At 50 Hz the
      // base is 5000, so the stored 5000 to 5049 read as 0 to 49.
      for (int i = 0; i < r.samples; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], r.frequency[static_cast<size_t>(i)] - base);
      double value = 0;
      std::string unit;
      ASSERT_EQ(ZXanaGetValueAt(set, fc, 1, value, unit), 0);
      EXPECT_EQ(unit, "Hz");
    }
  }
};

TEST_F(NativeFilesTest, ReadThenWriteGivesBackTheSamples) {
  struct Case {
    int rate, lfreq, digital;
  };
  std::vector<Case> cases;
  // The three loops give 3 rates × 3 frequency codes × 4 digital counts = 36 cases. The digital
  // counts 12 and 20 leave a partial group.
  for (int rate : {1000, 2000, 4000})
    for (int lfreq : {0, 1, 2})  // 50, 60 and 16 2/3 Hz
      for (int digital : {12, 16, 20, 32}) cases.push_back({rate, lfreq, digital});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << "/s code " << c.lfreq << " " << c.digital << " digital");
    Recording r = MakeRecording(c.rate, c.lfreq, c.digital, true, static_cast<unsigned>(c.rate + c.digital));
    WriteRecording(Dir(), "SRC", r);
    ASSERT_EQ(ZXsetOpen(1, "SRC.ZTH", "C:\\REC\\", 1, 0), 0);
    // The reader leaves a partial group of digital channels without samples.
    ExpectChannels(1, r, c.digital);
    // Two records make the writer write (one native record is copied).
    ASSERT_EQ(ZXsetOpen(2, "SRC.ZTH", "C:\\REC\\", 1, 0), 0);
    ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
    if (c.digital % 16 != 0) {
      // The channels of that group hold no samples: the writer makes none
      // up (before, it wrote them as zeros), and writes nothing.
      const int first = c.digital / 16 * 16 + 1;
      // The named channel is the first one of the partial group. With 20 digital channels it is
      // 17, named B17.
      const int rc = ZXsetSaveAs(1, "OUT.ZTH", "C:\\REC\\", 1);
      EXPECT_EQ(rc, ZX_ERR_VALUE);
      const ZXreason* why = ZXreasonFor(rc);
      ASSERT_NE(why, nullptr);
      EXPECT_EQ(why->text, "digital channel " + std::to_string(first) + " (B" + std::to_string(first) + ") holds 0 of the " +
                               std::to_string(r.samples) + " samples of its recording; the rest would be made up");
      // The refused save must leave neither output file.
      EXPECT_FALSE(std::filesystem::exists(Dir() / "OUT.ZTH"));
      EXPECT_FALSE(std::filesystem::exists(Dir() / "OUT.ZTX"));
      ZXsetClose(1);
      ZXsetClose(2);
      continue;
    }
    ASSERT_EQ(ZXsetSaveAs(1, "OUT.ZTH", "C:\\REC\\", 1), 0);
    ZXsetClose(1);
    ZXsetClose(2);
    ASSERT_EQ(ZXsetOpen(3, "OUT.ZTH", "C:\\REC\\", 1, 0), 0);
    int rate = 0;
    ZXsetGetRate(3, rate);
    EXPECT_EQ(rate, c.rate);
    int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0, trig = 0;
    ZXsetGetCounts(3, recorded, samples, lead, trail, total);
    EXPECT_EQ(samples, r.samples);
    ZXsetGetTriggerPos(3, trig);
    // The trigger position counts from 1: 100 ms at 2000/s is 200 samples before it, so the
    // trigger is position 201.
    EXPECT_EQ(trig, r.tpre * c.rate / 1000 + 1);
    float f = 0;
    ZXsetGetFrequency(3, f);
    EXPECT_EQ(f, ZXnatFrequencyOf(c.lfreq));
    // Analogue channels of both records, then the frequency channels.
    int ana = 0, dig = 0;
    ZXsetGetChannelCounts(3, ana, dig);
    // Each record has 3 signal channels and 1 frequency channel, so two records give 8 analogue
    // channels. The first record's frequency channel is channel 7.
    EXPECT_EQ(ana, 8);
    EXPECT_EQ(dig, 2 * c.digital);  // the spare places of the last group of 16 make no channels
    std::vector<int> v(static_cast<size_t>(r.samples)), fl(static_cast<size_t>(r.samples));
    int got = 0;
    for (int ch = 0; ch < 6; ++ch) {
      ASSERT_EQ(ZXanaGetRaw(3, ch + 1, 1, r.samples, 1, got, v.data(), fl.data()), 0);
      // Channels 4 to 6 belong to the second copy of the same recording, so ch % 3 picks the
      // source channel.
      for (int i = 0; i < r.samples; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], r.analogue[static_cast<size_t>(ch % 3)][static_cast<size_t>(i)]) << ch << " " << i;
      float factor = 0, want = 0;
      ZXanaGetFactor(3, ch + 1, factor);
      ZXanaGetFactor(3, 1, want);
      EXPECT_FLOAT_EQ(factor, want);
    }
    // Every digital channel of the first record was written with its samples.
    for (int d = 0; d < c.digital; ++d) {
      ASSERT_EQ(ZXdigGetRaw(3, d + 1, 1, r.samples, 1, got, v.data(), fl.data()), 0);
      for (int i = 0; i < r.samples; ++i)
        ASSERT_EQ(v[static_cast<size_t>(i)], r.digital[static_cast<size_t>(d)][static_cast<size_t>(i)]) << d;
    }
    ASSERT_EQ(ZXanaGetRaw(3, 7, 1, r.samples, 1, got, v.data(), fl.data()), 0);
    int base = static_cast<int>(ZXnatFrequencyOf(c.lfreq) / 0.01f);
    for (int i = 0; i < r.samples; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], r.frequency[static_cast<size_t>(i)] - base);
    ZXsetClose(3);
    // The outputs are removed so the next case's save does not meet an existing target, which a
    // save outside converter mode refuses.
    for (auto* n : {"OUT.ZTH", "OUT.ZTX"}) std::filesystem::remove(Dir() / n);
  }
}

TEST_F(NativeFilesTest, ReducedRateSegmentsRoundTrip) {
  // 1000/s with a 500/s part: written by hand, read, then saved as a
  // second copy through the writer (a merge of two), read back equal.
  std::string h =
      "Time=01-06-24,12:00:00.000\nTPRE=100\nTTOT=1000\nPF2S1=200\nTP2=800\nLFreq=0\n"
      "+AnalogueChannels\n#1,id=U1,Type=1,Prim=1,Sec=0,Res=1\n-AnalogueChannels\n";
  std::filesystem::create_directories(Dir());
  std::ofstream(Dir() / "RED.ZTH", std::ios::binary) << h;
  ZXnatTables t;
  // 650 is the total of the two segments, 300 + 350.
  t.Build(50, 1000, 650);
  std::vector<std::int32_t> base = Signal(300, 1000, 50, 7), reduced = Signal(350, 500, 50, 8);
  std::string x;
  // The layout of this header is 300 samples at 1000/s (TPRE 100 + PF2S1 200) followed by 350 at
  // 500/s, because TP2 800 is cut to the 700 ms left. The second segment is therefore encoded
  // doubled.
  ZXnatEncodeAnalogue(base.data(), base.size(), t, false, false, x);
  ZXnatEncodeAnalogue(reduced.data(), reduced.size(), t, true, true, x);
  std::ofstream(Dir() / "RED.ZTX", std::ios::binary) << x;
  ASSERT_EQ(ZXsetOpen(1, "RED.ZTH", "C:\\REC\\", 1, 0), 0);
  ZXanaChan* c = nullptr;
  ASSERT_EQ(ZXanaFind(1, 1, c), 0);
  // The channel holds one block per segment.
  ASSERT_EQ(c->blocks.size(), 2u);
  for (size_t i = 0; i < reduced.size(); ++i) ASSERT_EQ(c->blocks[1].data[i], reduced[i]);
  // Save through the writer: one record but through a merge-free path,
  // as a copy would not exercise it; the fake second set is empty.
  ASSERT_EQ(ZXsetOpen(2, "RED.ZTH", "C:\\REC\\", 1, 0), 0);
  ZXset* s2 = nullptr;
  ZXsetLookup(2, s2);
  ZXrecClose(s2->records[0]);
  // After this, set 2 still exists but holds no record.
  s2->count = 0;
  ASSERT_EQ(ZXnatWrite(1, ZXpath{"C:\\REC\\", "SAME.ZTH", 1}), ZX_OK);
  ZXsetClose(1);
  std::string written;
  {
    // The written header text is kept only to print if the block check below fails.
    std::ifstream in(Dir() / "SAME.ZTH");
    written.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(ZXsetOpen(3, "SAME.ZTH", "C:\\REC\\", 1, 0), 0);
  ASSERT_EQ(ZXanaFind(3, 1, c), 0);
  ASSERT_EQ(c->blocks.size(), 2u) << written;
  EXPECT_EQ(c->blocks[0].count, 300);
  EXPECT_EQ(c->blocks[1].count, 350);
  EXPECT_EQ(c->blocks[1].rate, 500);
  for (size_t i = 0; i < base.size(); ++i) ASSERT_EQ(c->blocks[0].data[i], base[i]);
  for (size_t i = 0; i < reduced.size(); ++i) ASSERT_EQ(c->blocks[1].data[i], reduced[i]);
}

TEST_F(NativeFilesTest, SaveRefusesExistingLoadedAndFailsWhole) {
  Recording r = MakeRecording(1000, 0, 0, false, 1);
  WriteRecording(Dir(), "A", r);
  WriteRecording(Dir(), "B", r);
  ASSERT_EQ(ZXsetOpen(1, "A.ZTH", "C:\\REC\\", 1, 0), 0);
  // Any file the save would write counts, whatever extension was typed.
  EXPECT_EQ(ZXsetSaveAs(1, "B.TXT", "C:\\REC\\", 1), ZX_ERR_EXISTS);
  EXPECT_EQ(ZXsetSaveAs(1, "a.ztx", "C:\\REC\\", 1), ZX_ERR_LOADED);
  // Deleting the files of a loaded recording is refused as well.
  EXPECT_EQ(ZXfileDelete("A.ZTH", "C:\\REC\\", 1), ZX_ERR_LOADED);
  // A single native record is copied byte for byte, the comment too.
  std::ofstream(Dir() / "A.TXT") << "note";
  ZXsetClose(1);
  ASSERT_EQ(ZXsetOpen(1, "A.ZTH", "C:\\REC\\", 1, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "C.ZTH", "C:\\REC\\", 1), 0);
  for (auto* ext : {".ZTH", ".ZTX", ".TXT"})
    EXPECT_EQ(std::filesystem::file_size(Dir() / (std::string("C") + ext)),
              std::filesystem::file_size(Dir() / (std::string("A") + ext)));
  // A target folder that does not exist: failure, and nothing is left.
  EXPECT_NE(ZXsetSaveAs(1, "D.ZTH", "C:\\NOWHERE\\", 1), 0);
  EXPECT_FALSE(std::filesystem::exists(machine_.driveC() / "NOWHERE"));
  // Deleting a recording that is not loaded removes its files.
  EXPECT_EQ(ZXfileDelete("B.zth", "C:\\REC\\", 1), 0);
  EXPECT_FALSE(std::filesystem::exists(Dir() / "B.ZTH"));
  EXPECT_FALSE(std::filesystem::exists(Dir() / "B.ZTX"));
  // The comment file of a record without one is created empty.
  ZXset* s = nullptr;
  ZXsetLookup(1, s);
  ZXpath p;
  ASSERT_EQ(ZXnatTextPath(s->records[0], p), 0);
  ZXsetClose(1);
  // C's comment file is removed before C is opened, so the next ZXnatTextPath has to create it.
  std::filesystem::remove(Dir() / "C.TXT");
  ASSERT_EQ(ZXsetOpen(2, "C.ZTH", "C:\\REC\\", 1, 0), 0);
  ZXsetLookup(2, s);
  ASSERT_EQ(ZXnatTextPath(s->records[0], p), 0);
  EXPECT_TRUE(std::filesystem::exists(Dir() / "C.TXT"));
  EXPECT_EQ(std::filesystem::file_size(Dir() / "C.TXT"), 0u);
}

TEST_F(NativeFilesTest, TheCommentFileIsMadeOnlyUnderItsOwnName) {
  WriteRecording(Dir(), "C", MakeRecording(1000, 0, 0, false, 1));
  std::filesystem::remove(Dir() / "C.TXT");
  ASSERT_EQ(ZXsetOpen(1, "C.ZTH", "C:\\REC\\", 1, 0), 0);
  zxtest::ExpectCompanionMadeOnlyUnderItsOwnName(Dir() / "C.TXT", [] {
    std::string dir, name;
    return ZXsetGetHeaderPath(1, 1, dir, name);
  });
}

TEST_F(NativeFilesTest, PatternsAndLoadedTargets) {
  Recording r = MakeRecording(1000, 0, 0, false, 5);
  r.samples = 100;
  for (auto& a : r.analogue) a.resize(100);
  // Four recordings of 100 samples each are written, with three analogue channels and no frequency
  // channel.
  for (const char* n : {"P1", "P2", "P3", "P4"}) WriteRecording(Dir(), n, r);
  // More than three matches: the first three are opened.
  ASSERT_EQ(ZXsetOpen(1, "P*.ZTH", "C:\\REC\\", 1, 0), 0);
  int count = 0, ids[3];
  ZXsetGetRecords(1, count, ids);
  EXPECT_EQ(count, 3);
  // Opening one named file does not expand a pattern.
  EXPECT_EQ(ZXsetOpenFile(2, "P*.ZTH", "C:\\REC\\", 1), ZX_ERR_NOFILE);
  ASSERT_EQ(ZXsetOpenFile(2, "p2.zth", "C:\\REC\\", 1), 0);
  ZXsetClose(2);
  // The loaded path is refused even when its file has gone.
  std::filesystem::remove(Dir() / "P1.ZTH");
  EXPECT_EQ(ZXsetSaveAs(1, "P1.ZTH", "C:\\REC\\", 1), ZX_ERR_LOADED);
  // P4 was not among the three records the pattern opened, so it only counts as existing.
  EXPECT_EQ(ZXsetSaveAs(1, "P4.ZTH", "C:\\REC\\", 1), ZX_ERR_EXISTS);
  // The converter overwrites an existing target.
  ZXsetConverterMode(true);
  EXPECT_EQ(ZXsetSaveAs(1, "P4.ZTH", "C:\\REC\\", 1), 0);
  ZXsetConverterMode(false);
  ZXsetClose(1);
  ASSERT_EQ(ZXsetOpen(1, "P4.ZTH", "C:\\REC\\", 1, 0), 0);
  int ana = 0, dig = 0;
  ZXsetGetChannelCounts(1, ana, dig);
  // The converter's save of the three opened records holds 3 × 3 = 9 analogue channels.
  EXPECT_EQ(ana, 9);
}

TEST_F(NativeFilesTest, HostileFilesNeverCrash) {
  std::filesystem::create_directories(Dir());
  const std::string ana = "+AnalogueChannels\n#1,id=U1\n-AnalogueChannels\n";
  struct Case {
    const char* name;
    std::string header;
    std::string samples;
    // This is the code ZXsetOpen must return with converter mode on.
    int want;
  } cases[] = {
      {"truncated", "TTOT=100\n" + ana, Block(1, 20, {1, 2, 3}), ZX_ERR_FORMAT},
      {"empty samples", "TTOT=100\n" + ana, "", ZX_ERR_MEMORY},
      {"huge count", "TTOT=2000000\nSampleRate=1000\n" + ana, Block(5, 256, {1}), ZX_ERR_MEMORY},
      {"zero rate", "TTOT=100\nSampleRate=0\n" + ana, "", ZX_ERR_FORMAT},
      {"pre-trigger beyond the end", "TTOT=100\nTPRE=200\n" + ana, "", ZX_ERR_FORMAT},
      {"negative segment", "TTOT=100\nPF2S1=-300\n" + ana, "", ZX_ERR_FORMAT},
      {"one sample", "TTOT=1\n" + ana, Block(1, 1, {42}), ZX_OK},
      {"no samples at all", "TTOT=0\n" + ana, "", ZX_OK},
      {"zero frequency resolution", "TTOT=2\n+Frequency\n#1,id=f,InUse=1,Res=0\n-Frequency\n", Block(5, 2, {1}),
       ZX_ERR_FORMAT},
      {"unknown block type", "TTOT=4\n" + ana, Block(6, 4, {1, 2, 3, 4}), ZX_ERR_FORMAT},
  };
  ZXsetConverterMode(true);  // format errors fail the open, as in the converter
  for (const auto& c : cases) {
    std::ofstream(Dir() / "H.ZTH", std::ios::binary) << c.header;
    std::ofstream(Dir() / "H.ZTX", std::ios::binary) << c.samples;
    EXPECT_EQ(ZXsetOpen(1, "H.ZTH", "C:\\REC\\", 1, 0), c.want) << c.name;
    // The set is closed after every case, including refused ones, so slot 1 is free for the next.
    ZXsetClose(1);
  }
  // In the evaluator a format error is shown and the open keeps what was read.
  ZXsetConverterMode(false);
  std::ofstream(Dir() / "H.ZTH", std::ios::binary) << "TTOT=4\n+AnalogueChannels\n#1\n#2\n-AnalogueChannels\n";
  // The first block is 2 head bytes plus 4 words, which fills bytes 0 to 9. The type 6 head
  // therefore sits at byte 10, as the message says, and channel 1 keeps its four values.
  std::ofstream(Dir() / "H.ZTX", std::ios::binary) << Block(1, 4, {1, 2, 3, 4}) + Block(6, 4, {1});
  ZXshownBoxes().clear();
  ASSERT_EQ(ZXsetOpen(1, "H.ZTH", "C:\\REC\\", 1, 0), 0);
  ASSERT_EQ(ZXshownBoxes().size(), 1u);
  EXPECT_EQ(ZXshownBoxes()[0].text, "StErrText7\nC:\\REC\\H.ZTH: the .ZTX has a block of the unknown type 6 at byte 10");
  int v[4], fl[4], got = 0;
  ASSERT_EQ(ZXanaGetRaw(1, 1, 1, 4, 1, got, v, fl), 0);
  EXPECT_EQ(v[3], 4);
}

}  // namespace

namespace {

TEST_F(NativeFilesTest, LongRecordingWarningDebugDumpAndHeaderText) {
  Recording r = MakeRecording(1000, 0, 0, false, 3);
  // 40000 samples at 1000/s, with a single analogue channel, give a TTOT of 40000 ms.
  r.samples = 40000;
  r.analogue.resize(1);
  r.analogue[0] = Signal(40000, 1000, 50, 3);
  WriteRecording(Dir(), "LONG", r);
  {
    // Appending adds more keys and an Event section after the header that WriteRecording wrote.
    std::ofstream out(Dir() / "LONG.ZTH", std::ios::app);
    out << "UnitId=Bay 5\nRecording=42\nFaultLocInst=1\nFaultLocStat=0\nFaultLocDist=12.5\nLineLength=80\n"
           "FaultLocLoop=4\n+Event\n#1,Start\n#2,Trip\n-Event\n";
  }
  std::string before = ZXdirCurrent();
  std::string start = ZXdirStart();
  // Changing into the recording's folder and saving it as the start folder makes the debug dump
  // ztx.txt land next to the files, where it is read below.
  ASSERT_EQ(ZXdirChange("C:\\REC\\"), 0);
  ZXdirStartSave();
  ZXdebugSet(true);
  ZXshownBoxes().clear();
  int rc = ZXsetOpen(1, "LONG.ZTH", "C:\\REC\\", 1, 0);
  ZXdebugSet(false);
  ZXdirChange(before);
  ZXdirStartSet(start);
  // The debug flag, current folder and start folder are restored before any ASSERT, because a
  // failed ASSERT returns early and would leave them changed.
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(ZXshownBoxes().size(), 1u);
  EXPECT_EQ(ZXshownBoxes()[0].caption, "Zentrix - Disturbance Evaluator");
  // Despite the warning about 30000, all 40000 samples are read back below.
  EXPECT_NE(ZXshownBoxes()[0].text.find("The maximum value 30000 has been used."), std::string::npos);
  EXPECT_EQ(ZXshownBoxes()[0].kind, 4) << "a warning without owner window";
  std::vector<int> v(40000);
  int got = 0;
  ASSERT_EQ(ZXanaGetRaw(1, 1, 1, 40000, 1, got, v.data(), nullptr), 0);
  EXPECT_EQ(got, 40000);
  EXPECT_EQ(v[39999], r.analogue[0][39999]);
  std::ifstream dump(Dir() / "ztx.txt");
  std::string first, second;
  std::getline(dump, first);
  std::getline(dump, second);
  EXPECT_EQ(first, "File name: LONG.ZTH");
  EXPECT_EQ(second, "Channel name: U1");

  ZXset* s = nullptr;
  ZXsetLookup(1, s);
  int id = s->records[0];
  int done = 0, skip = 0;
  std::string line;
  ASSERT_EQ(ZXnatHeaderText(id, 1, 0, 0, done, skip, line, "%s / %s", 0), 0);
  // rfind with position 0 checks only that the line starts with this text.
  EXPECT_EQ(line.rfind("Bay 5 / 1 StMon6 2040  12:00:00.000", 0), 0u) << line;
  ZXnatHeaderText(id, 0, 2, 0, done, skip, line, "No %d", 2);
  // The value comes from the header's Recording=42.
  EXPECT_EQ(line, "No 42");
  ZXnatHeaderText(id, 0, 3, 0, done, skip, line, "%s", 16);
  // The numbers fit FaultLocDist being a percentage of LineLength: 12.5 % of 80 km is 10 km, shown
  // as "12 %".
  EXPECT_EQ(line, "12 %, 10 km");
  ZXnatHeaderText(id, 0, 3, 0, done, skip, line, "%s", 17);
  EXPECT_EQ(line, "L1-L2");
  ZXnatHeaderText(id, 0, 3, 0, done, skip, line, "%s", 22);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(line, "");
  ZXnatHeaderText(id, 0, 3, 0, done, skip, line, "%s", 23);
  EXPECT_EQ(skip, 1);
  ZXnatHeaderText(id, 0, 0, 1, done, skip, line, "%d %s", 0);
  EXPECT_EQ(line, "1 U1");
  ZXnatHeaderText(id, 0, 1, 6, done, skip, line, "%d:%s", 1);
  EXPECT_EQ(line, "2:Trip");
  EXPECT_EQ(done, 0);
  ZXnatHeaderText(id, 0, 2, 6, done, skip, line, "%d:%s", 2);
  EXPECT_EQ(done, 1);
  // An unknown record id returns 1.
  EXPECT_EQ(ZXnatHeaderText(9999, 0, 0, 0, done, skip, line, "%s", 0), 1);
}

}  // namespace
