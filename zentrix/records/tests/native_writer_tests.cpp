// The native writer on sets from other formats: header lines, channel
// lines that read back with the same factors, samples that decode equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/fresh_machine.h"
#include "zentrix/records/tests/zx_test_start.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_format_table.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_time.h"

namespace {

struct Source {
  int rate = 1000;
  float frequency = 50;
  int samples = 500;
  std::vector<std::pair<std::string, float>> analogue;  // unit, scale
  int digital = 0;
  double recordScale = 1.0;
  int year = 2041;
  int (*value)(int ch, int i) = nullptr;  // the samples; Value when none
  std::vector<std::string> names;         // the store's names when none
};
Source g_source;

int Value(int ch, int i) { return static_cast<int>(std::lround(3000 * std::sin(0.1 * i + ch))) + ch * 7; }

int SourceOpen(int, ZXpath, int id, ZXrecord& rec) {
  const Source& s = g_source;
  rec.rate = rec.recordedRate = s.rate;
  rec.hasFrequency = 1;
  rec.nominalFrequency = s.frequency;
  ZXtimeMake(s.year, 0, 15, 8, 30, 0, 500, rec.triggerTime);
  rec.startTime = ZXtimeAddMs(rec.triggerTime, -100);
  rec.segmentCount = 1;
  rec.segments[0] = ZXsegment{s.rate, s.samples, 1};
  rec.recordedCount = s.samples;
  rec.scale = s.recordScale;
  for (size_t c = 0; c < s.analogue.size(); ++c) {
    ZXanaChan* ch = nullptr;
    ZXanaNew(id, static_cast<int>(c) + 1, ch);
    ch->unit = s.analogue[c].first;
    if (c < s.names.size()) ch->name = s.names[c];
    ch->scale = s.analogue[c].second;
    rec.anaCount++;
    std::int32_t* data = nullptr;
    ZXanaAddBlock(ch, s.rate, s.samples, 0, 1, data);
    for (int i = 0; i < s.samples; ++i) data[i] = (s.value ? s.value : Value)(static_cast<int>(c), i);
  }
  for (int d = 0; d < s.digital; ++d) {
    ZXdigChan* ch = nullptr;
    ZXdigNew(id, -1, ch);
    rec.digCount++;
    std::int32_t* data = nullptr;
    ZXdigAddBlock(ch, s.rate, s.samples, 0, 1, data);
    for (int i = 0; i < s.samples; ++i) data[i] = ((i >> (d % 5)) + d) & 1;
  }
  return ZXrecApplyRate(id, s.rate);
}

class NativeWriterTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    ZXdirStartSet(ZxTestStartFolder());
    saved_ = ZXformatTable[0];
    ZXformatTable[0] = ZXformatOps{};
    ZXformatTable[0].open = SourceOpen;
    std::filesystem::create_directories(machine_.driveC() / "OUT");
  }
  void TearDown() override {
    ZXstoreReset();
    ZXformatTable[0] = saved_;
  }
  std::string Header(const std::string& base) {
    std::ifstream in(machine_.driveC() / "OUT" / (base + ".ZTH"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ZXformatOps saved_;
};

TEST_F(NativeWriterTest, ForeignSetReadsBackWithItsFactors) {
  g_source = Source{};
  g_source.frequency = 59.5f;
  g_source.analogue = {{"kV", 0.02f}, {"A", 0.5f}, {"V", 3.0f}, {"mV", 2.0f}, {"Hz", 0.25f}};
  g_source.digital = 12;
  g_source.recordScale = 2.0;
  ASSERT_EQ(ZXsetOpen(1, "src", "C:\\SRC\\", 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "W.ZTH", "C:\\OUT\\", 1), 0);
  std::string h = Header("W");
  EXPECT_NE(h.find("LFreq=1\n"), std::string::npos) << h;
  EXPECT_NE(h.find("Sec=0,"), std::string::npos);
  EXPECT_EQ(h.find("Kalmit"), std::string::npos);
  EXPECT_NE(h.find("time=15-01-41,08:30:00.500\n"), std::string::npos) << h;
  EXPECT_NE(h.find("#16,id=,InUse=0\n"), std::string::npos);

  ASSERT_EQ(ZXsetOpen(2, "W.ZTH", "C:\\OUT\\", 1, 0), 0);
  float f = 0;
  ZXsetGetFrequency(2, f);
  EXPECT_EQ(f, 60.0f);
  ZXtime t1, t2;
  ZXsetGetTrigger(1, t1);
  ZXsetGetTrigger(2, t2);
  EXPECT_EQ(t1, t2);  // a trigger after 2038 survives the text form
  int ana = 0, dig = 0;
  ZXsetGetChannelCounts(2, ana, dig);
  EXPECT_EQ(ana, 5);
  EXPECT_EQ(dig, 12);  // the spare places of the group make no channels
  std::vector<int> v(500), fl(500);
  int got = 0;
  for (int c = 1; c <= 5; ++c) {
    ASSERT_EQ(ZXanaGetRaw(2, c, 1, 500, 1, got, v.data(), fl.data()), 0);
    ASSERT_EQ(got, 500);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], Value(c - 1, i)) << c << " " << i;
    float before = 0, after = 0;
    ZXanaGetFactor(1, c, before);
    ZXanaGetFactor(2, c, after);
    // Volts (3) and an unknown unit of an odd channel (5, Hz) become
    // kilovolts, millivolts (4) too.
    const float expected = c == 3 || c == 5 ? before * 0.001f : c == 4 ? before * 1e-6f : before;
    EXPECT_NEAR(after, expected, std::fabs(expected) * 1e-6) << c;
  }
  for (int d = 1; d <= 12; ++d) {
    ASSERT_EQ(ZXdigGetRaw(2, d, 1, 500, 1, got, v.data(), fl.data()), 0);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], ((i >> ((d - 1) % 5)) + d - 1) & 1) << d;
  }
  // 40 Hz has no code: no LFreq line, read back as 50 Hz, samples equal.
  ZXsetClose(1);
  ZXsetClose(2);
  g_source.frequency = 40;
  g_source.digital = 0;
  ASSERT_EQ(ZXsetOpen(1, "src", "C:\\SRC\\", 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "F40.ZTH", "C:\\OUT\\", 1), 0);
  EXPECT_EQ(Header("F40").find("LFreq"), std::string::npos);
  ASSERT_EQ(ZXsetOpen(2, "F40.ZTH", "C:\\OUT\\", 1, 0), 0);
  ASSERT_EQ(ZXanaGetRaw(2, 2, 1, 500, 1, got, v.data(), fl.data()), 0);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], Value(1, i));
}

TEST_F(NativeWriterTest, RatesWithoutWholeMillisecondsArePaddedNotCut) {
  g_source = Source{};
  g_source.rate = 4000;
  g_source.samples = 1001;  // 250.25 ms
  g_source.analogue = {{"kV", 1.0f}};
  ASSERT_EQ(ZXsetOpen(1, "src", "C:\\SRC\\", 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "P.ZTH", "C:\\OUT\\", 1), 0);
  ASSERT_EQ(ZXsetOpen(2, "P.ZTH", "C:\\OUT\\", 1, 0), 0);
  int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0;
  ZXsetGetCounts(2, recorded, samples, lead, trail, total);
  EXPECT_EQ(samples, 1004);
  std::vector<int> v(1004);
  int got = 0;
  ASSERT_EQ(ZXanaGetRaw(2, 1, 1, 1004, 1, got, v.data(), nullptr), 0);
  for (int i = 0; i < 1001; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], Value(0, i));
  EXPECT_EQ(v[1003], Value(0, 1000));
}

TEST_F(NativeWriterTest, YearsBeyondTwoDigitsAreWrittenInFull) {
  g_source = Source{};
  g_source.analogue = {{"kV", 1.0f}};
  g_source.year = 2075;
  ASSERT_EQ(ZXsetOpen(1, "src", "C:\\SRC\\", 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "Y.ZTH", "C:\\OUT\\", 1), 0);
  EXPECT_NE(Header("Y").find("time=15-01-2075,"), std::string::npos);
  ASSERT_EQ(ZXsetOpen(2, "Y.ZTH", "C:\\OUT\\", 1, 0), 0);
  ZXtime t1, t2;
  ZXsetGetTrigger(1, t1);
  ZXsetGetTrigger(2, t2);
  EXPECT_EQ(t1, t2);
}

TEST_F(NativeWriterTest, MixedSetsKeepFactorsUnderEveryScaling) {
  struct Case {
    int kalmit, threePhase;
  } cases[] = {{0, 1}, {1, 0}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "Kalmit " << c.kalmit << " ThreePhase " << c.threePhase);
    std::ofstream(machine_.driveC() / "OUT" / "N.ZTH")
        << "Time=01-01-24,00:00:00.000\nTTOT=500\nTPRE=100\nKalmit=" << c.kalmit << "\nThreePhase=" << c.threePhase
        << "\n+AnalogueChannels\n#1,id=UL1,Type=0,Prim=110,Sec=1,Res=0.02\n#2,id=IL1,Type=1,Prim=600,Sec=1,Res=0.001\n"
           "-AnalogueChannels\n";
    std::filesystem::remove(machine_.driveC() / "OUT" / "N.ZTX");
    g_source = Source{};
    g_source.analogue = {{"kV", 0.02f}, {"A", 0.5f}};
    g_source.recordScale = 1.5;
    ASSERT_EQ(ZXsetOpen(1, "N.ZTH", "C:\\OUT\\", 1, 0), 0);
    ASSERT_EQ(ZXsetOpen(2, "src", "C:\\SRC\\", 0, 0), 0);
    ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
    ZXsetConverterMode(true);
    ASSERT_EQ(ZXsetSaveAs(1, "M.ZTH", "C:\\OUT\\", 1), 0);
    ZXsetConverterMode(false);
    ASSERT_EQ(ZXsetOpen(3, "M.ZTH", "C:\\OUT\\", 1, 0), 0);
    for (int ch = 1; ch <= 4; ++ch) {
      float before = 0, after = 0;
      ZXanaGetFactor(1, ch, before);
      ZXanaGetFactor(3, ch, after);
      EXPECT_NEAR(after, before, std::fabs(before) * 1e-6) << ch;
    }
    ZXstoreReset();
  }
}

TEST_F(NativeWriterTest, UnitsWithBlanksAroundThemAreTheirUnits) {
  // Some recorders write " A"; odd channels of an unknown unit would be
  // taken as volts (divided by 1000) and even ones as amperes.
  g_source = Source{};
  g_source.analogue = {{" A", 0.5f}, {"kV ", 0.02f}, {" V\t", 3.0f}, {"\tA ", 0.25f}};
  ASSERT_EQ(ZXsetOpen(1, "src", "C:\\SRC\\", 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "U.ZTH", "C:\\OUT\\", 1), 0);
  ASSERT_EQ(ZXsetOpen(2, "U.ZTH", "C:\\OUT\\", 1, 0), 0);
  struct Expect {
    const char* unit;
    float factor;  // read back = factor x source
  } expects[] = {{"A", 1.0f}, {"kV", 1.0f}, {"kV", 0.001f}, {"A", 1.0f}};
  for (int ch = 1; ch <= 4; ++ch) {
    const Expect& e = expects[ch - 1];
    std::string unit;
    ZXanaGetUnit(2, ch, unit);
    EXPECT_EQ(unit, e.unit) << ch;
    float before = 0, after = 0;
    ZXanaGetFactor(1, ch, before);
    ZXanaGetFactor(2, ch, after);
    EXPECT_NEAR(after, e.factor * before, std::fabs(before) * 1e-6) << ch;
  }
}

// No value changes its meaning: V and A with a prefix go into the native
// format's A and kV with their values scaled, so every value reads back as
// the same quantity; a unit the format has not is written as the
// evaluator's table says, and said once; a channel whose values need more
// than 16 bits comes back within 2 of its own steps, its step widened as
// little as fits, and said once.
TEST_F(NativeWriterTest, ValuesKeepTheirMeaningAndWideChannelsTheirSteps) {
  g_source = Source{};
  // A, kA, kV, V, kA, a 17-bit channel in A, mA, MV, and Hz (on an odd line).
  g_source.analogue = {{"A", 0.5f},  {"kA", 0.0125f}, {"kV", 0.01f}, {"V", 2.0f},       {"kA", 0.002f},
                       {"A", 0.01f}, {"mA", 3.0f},    {"MV", 2e-5f}, {"Hz", 0.001f}};
  g_source.value = [](int ch, int i) {
    // 17 bits: -65536 .. 65535.
    if (ch == 5) return static_cast<int>(std::clamp(std::lround(70000 * std::sin(0.05 * i)), -65536L, 65535L));
    return Value(ch, i);
  };
  g_source.names = {"IL1", "IL2", "UL1", "UL2", "IN", "IW", "IM", "UH", "F"};
  ASSERT_EQ(ZXsetOpen(1, "src", "C:\\SRC\\", 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "Q.ZTH", "C:\\OUT\\", 1), 0);
  // Said once each: the unit the format has not, the step widened.
  const std::vector<std::string> notes = ZXsetSaveNotes();
  ASSERT_EQ(notes.size(), 2u) << testing::PrintToString(notes);
  EXPECT_EQ(notes[0],
            "Channel 6 \"IW\": its values need more than 16 bits; written in steps of 3 of its raw units (0.03 A), "
            "each value rounded to the nearest step");
  EXPECT_EQ(notes[1],
            "Channel 9 \"F\": its unit \"Hz\" is none of the native format's (A, kV); written as kV, its values "
            "divided by 1000");
  ASSERT_EQ(ZXsetOpen(2, "Q.ZTH", "C:\\OUT\\", 1, 0), 0);
  struct Expect {
    const char* unit;  // read back
    double si;         // what one of the unit written is in A or V (Hz as V, as the table has it)
    double siBack;     // and of the unit read back
  } expects[] = {{"A", 1, 1},    {"A", 1e3, 1},  {"kV", 1e3, 1e3}, {"kV", 1, 1e3},  {"A", 1e3, 1},
                 {"A", 1, 1},    {"A", 1e-3, 1}, {"kV", 1e6, 1e3}, {"kV", 1, 1e3}};
  const int n = g_source.samples;
  std::vector<double> before(static_cast<size_t>(n)), after(static_cast<size_t>(n));
  std::vector<int> flags(static_cast<size_t>(n));
  for (int ch = 1; ch <= 9; ++ch) {
    SCOPED_TRACE(ch);
    const Expect& e = expects[ch - 1];
    std::string unit;
    ZXanaGetUnit(2, ch, unit);
    EXPECT_EQ(unit, e.unit);
    int got = 0;
    ASSERT_EQ(ZXanaGetValues(1, ch, 1, n, 1, got, before.data(), flags.data()), 0);
    ASSERT_EQ(ZXanaGetValues(2, ch, 1, n, 1, got, after.data(), flags.data()), 0);
    ASSERT_EQ(got, n);
    double peak = 0;
    for (double v : before) peak = std::max(peak, std::fabs(v * e.si));
    float step = 0;
    ZXanaGetFactor(1, ch, step);
    for (int i = 0; i < n; ++i) {
      const double was = before[static_cast<size_t>(i)] * e.si, is = after[static_cast<size_t>(i)] * e.siBack;
      ASSERT_NEAR(is, was, 0.01 * peak) << i;
      if (ch == 6) {
        ASSERT_LE(std::fabs(is - was), 2 * step * 1.000001) << i;
      }
    }
  }
}

// The header lines field by field and in the order of the evaluator's
// writer: "%f" numbers, generated channel lines with "Sec=0" and the
// unit table's Prim and Res, a native channel's record repeated with Res
// after Val; times in milliseconds (as every reader takes them); where "%f"
// would lose a value (too small for six decimals), the shortest text that
// reads back as the same number.
TEST_F(NativeWriterTest, HeaderLinesInTheirFormUnlessThatLosesTheValue) {
  g_source = Source{};
  g_source.analogue = {{"A", 0.01f}, {"kV", 0.005f}, {"A", 1e-12f}, {"V", 2.5f}};
  g_source.digital = 2;
  g_source.recordScale = 2.0;
  ASSERT_EQ(ZXsetOpen(1, "src", "C:\\SRC\\", 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "L.ZTH", "C:\\OUT\\", 1), 0);
  const std::string h = Header("L");
  for (const char* line : {"ttot=500\n", "tpre=100\n", "tlim=400\n", "SampleRate=1000\n",
                           ",InUse=1,Prim=10.000000,Sec=0,Type=1,Res=0.002000\n",
                           ",InUse=1,Prim=500.000000,Sec=0,Type=0,Res=0.002000\n",
                           ",InUse=1,Prim=1e-09,Sec=0,Type=1,Res=0.002000\n",
                           ",InUse=1,Prim=250.000000,Sec=0,Type=0,Res=0.002000\n", "#3,id=,InUse=0\n",
                           "#16,id=,InUse=0\n-DigitalChannels\n"})
    EXPECT_NE(h.find(line), std::string::npos) << line << "\n" << h;
  // No number with more than six decimals: no single-precision value
  // widened and printed in full.
  for (size_t dot = h.find('.'); dot != std::string::npos; dot = h.find('.', dot + 1))
    EXPECT_LE(h.find_first_not_of("0123456789", dot + 1) - dot - 1, 6u) << h.substr(dot, 20);
  ASSERT_EQ(ZXsetOpen(2, "L.ZTH", "C:\\OUT\\", 1, 0), 0);
  for (int c = 1; c <= 4; ++c) {
    float before = 0, after = 0;
    ZXanaGetFactor(1, c, before);
    ZXanaGetFactor(2, c, after);
    // Volts become kilovolts.
    EXPECT_EQ(after, c == 4 ? static_cast<float>(static_cast<double>(before) * 0.001) : before) << c;
  }
  ZXstoreReset();

  // A native recording's channel records, repeated when it is saved with
  // another recording.
  std::ofstream(machine_.driveC() / "OUT" / "N.ZTH")
      << "Time=01-01-24,00:00:00.000\nTTOT=500\nTPRE=100\n+AnalogueChannels\n"
         "#1,id=UL1,Type=0,Prim=110,Sec=1,Res=0.02,Val=1.5,Low=80,EnabL=1,High=120,EnabH=1,TrigH=1,prRMS=63.5,"
         "poRMS=12\n#2,id=IL1,Type=1,Prim=600,Sec=1,Res=1e-9,Val=0.0000004\n-AnalogueChannels\n";
  {
    // Its samples: each channel 500 values of 7 in two constant blocks.
    std::ofstream ztx(machine_.driveC() / "OUT" / "N.ZTX", std::ios::binary);
    for (int channel = 0; channel < 2; ++channel) ztx << std::string("\x05\xff\x07\x00\x05\xf3\x07\x00", 8);
  }
  g_source = Source{};
  g_source.analogue = {{"kV", 0.02f}};
  ASSERT_EQ(ZXsetOpen(1, "N.ZTH", "C:\\OUT\\", 1, 0), 0);
  ASSERT_EQ(ZXsetOpen(2, "src", "C:\\SRC\\", 0, 0), 0);
  ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
  ASSERT_EQ(ZXsetSaveAs(1, "R.ZTH", "C:\\OUT\\", 1), 0);
  const std::string r = Header("R");
  EXPECT_NE(r.find("#1,id=UL1,InUse=1,Prim=110.000000,Sec=1.000000,Type=0,TrigL=0,Low=80,EnabL=1,TrigH=1,High=120,"
                   "EnabH=1,Val=1.500000,Res=0.020000,prRMS=63.500000,poRMS=12.000000\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("#2,id=IL1,InUse=1,Prim=600.000000,Sec=1.000000,Type=1,TrigL=0,Low=0,EnabL=0,TrigH=0,High=0,"
                   "EnabH=0,Val=4e-07,Res=1e-09,prRMS=0.000000,poRMS=0.000000\n"),
            std::string::npos)
      << r;
}

TEST_F(NativeWriterTest, FailedSaveLeavesNoFiles) {
  g_source = Source{};
  g_source.analogue = {{"kV", 1.0f}};
  ASSERT_EQ(ZXsetOpen(1, "src", "C:\\SRC\\", 0, 0), 0);
  // The sample file's name is taken by a folder: the save fails whole.
  std::filesystem::create_directories(machine_.driveC() / "OUT" / "X.ZTX");
  ZXsetConverterMode(true);
  EXPECT_NE(ZXsetSaveAs(1, "X.ZTH", "C:\\OUT\\", 1), 0);
  ZXsetConverterMode(false);
  EXPECT_FALSE(std::filesystem::exists(machine_.driveC() / "OUT" / "X.ZTH"));
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(machine_.driveC() / "OUT")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
