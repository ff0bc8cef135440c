// The real Distmill program on generated recordings like the ones engineers
// convert: every file it writes must stay byte for byte what it was (the
// hashes were taken from the program as it was before its speed work; the
// header files' and the COMTRADE configuration's since their lines are
// written as the writers' own forms give them: "%f" numbers, Res after Val,
// the range -32768 to 32767, and since a channel in kA goes into the native
// format in A; the sample files' are the first ones, but those of
// recordings with values beyond 16 bits, which since go in wider steps and
// are logged, and of every recording with a channel offset, which since is
// rounded to whole raw units, not cut: the channels with the offset 1.25
// are one raw unit higher in every sample; the 1999 form's 99999 of the
// wide values is a missing sample since, read as the one before and
// logged). Data text whose values are no numbers fails the conversion as a
// format error.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "distmill/tests/distmill_process.h"
#include "tests/integration/conversion_golden/odd_text.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "zentrix/records/tests/comtrade_maker.h"

namespace fsys = std::filesystem;

namespace {

using tqv::testing::ReadFile;
using tqv::testing::WriteFile;
using zx_testing::ComtradeShape;
using zx_testing::Fnv1a;
using golden_testing::Odd;

struct GoldenCase {
  const char* name;
  ComtradeShape shape;
  int outType;          // 0 recorder, 1 native, 2 COMTRADE (through native first)
  const char* outName;  // the output file named in the job
  std::map<std::string, std::string> hashes;  // every file written, FNV-1a of its bytes
  Odd odd = Odd::none;  // how the ASCII data text is written
  bool formatError = false;  // the data text is refused: nothing written, the failure logged
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

ComtradeShape Shape(int analogue, int digital, std::vector<std::pair<int, long>> segments, bool binary, bool spikes) {
  ComtradeShape s;
  s.analogue = analogue;
  s.digital = digital;
  s.segments = std::move(segments);
  s.binary = binary;
  s.spikes = spikes;
  return s;
}

class DistmillGolden : public tqv::testing::MachineTest, public ::testing::WithParamInterface<GoldenCase> {
 protected:
  void SetUp() override {
    work_ = machine_.driveC() / "WORK";
    fsys::create_directories(work_ / "Out");
    // Distmill's start folder holds Bundlex for BINARY data.
    fsys::copy_file(tqv::testing::BuildBin() / "Bundlex", work_ / "Bundlex");
  }
  int Run(int inType, const std::string& inFile, int outType, const std::string& outFile) {
    WriteFile(work_ / "KLF_CONV.INI", "[CONVERT]\r\nINPUT_FILE=" + inFile + "\r\nINPUT_PATH=C:\\Work\r\nINPUT_TYPE=" +
                                          std::to_string(inType) + "\r\nOUTPUT_FILE=" + outFile +
                                          "\r\nOUTPUT_PATH=C:\\Work\\Out\r\nOUTPUT_TYPE=" + std::to_string(outType) +
                                          "\r\n");
    return distmill_testing::RunDistmill(work_);
  }
  fsys::path work_;
};

TEST_P(DistmillGolden, WritesTheSameBytes) {
  const GoldenCase& c = GetParam();
  WriteFile(work_ / "REC.CFG", zx_testing::ComtradeCfg(c.shape));
  const std::string dat = golden_testing::OddText(zx_testing::ComtradeDat(c.shape), c.odd);
  WriteFile(work_ / "REC.DAT", dat);
  if (c.outType == 2) {
    // COMTRADE out of a native recording made from the input first.
    ASSERT_EQ(Run(2, "rec.cfg", 1, "rec.zth"), 0) << ReadFile(work_ / "KLF_ERR.LOG");
    fsys::copy_file(work_ / "Out" / "REC.ZTH", work_ / "REC.ZTH");
    fsys::copy_file(work_ / "Out" / "REC.ZTX", work_ / "REC.ZTX");
    ASSERT_EQ(Run(1, "rec.zth", 2, c.outName), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  } else if (c.formatError) {
    ASSERT_EQ(Run(2, "rec.cfg", c.outType, c.outName), 1);
    const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
    // The entry says why after the path: the first sample that is none.
    EXPECT_EQ(log.substr(log.rfind('\n')),
              "\n Can't convert input file C:\\WORK\\REC.CFG: a sample -16e3 on data line 1 is no whole number")
        << log;
    EXPECT_TRUE(fsys::is_empty(work_ / "Out"));
    EXPECT_EQ(ReadFile(work_ / "REC.DAT"), dat);
    return;
  } else {
    ASSERT_EQ(Run(2, "rec.cfg", c.outType, c.outName), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  }
  // Values beyond 16 bits go in wider steps, a line for the channel in the
  // log (and for the wide values one for the samples marked as missing and
  // one for those beyond 32 bits); nothing else is logged.
  if (c.shape.spikes || c.odd == Odd::wide) {
    EXPECT_NE(ReadFile(work_ / "KLF_ERR.LOG").find("its values need more than 16 bits; written in steps of"),
              std::string::npos);
    if (c.odd == Odd::wide) {
      EXPECT_NE(ReadFile(work_ / "KLF_ERR.LOG").find("hold the missing-data marker 99999"), std::string::npos);
      // Its values beyond 32 bits are written as the bound they pass: said.
      EXPECT_NE(ReadFile(work_ / "KLF_ERR.LOG").find("reach the bounds of a sample, -2147483648 and 2147483647"),
                std::string::npos);
    }
  } else if (c.outType == 0) {
    // A recorder file holds its even analogue channels in steps of 16 raw
    // units: each value cut toward zero to its step, a line for each.
    const std::string log = fsys::exists(work_ / "KLF_ERR.LOG") ? ReadFile(work_ / "KLF_ERR.LOG") : "";
    for (int channel = 1; channel <= c.shape.analogue; channel += 2)
      EXPECT_NE(log.find("REC.CFG: Channel " + std::to_string(channel) + " \"CHANNEL" + std::to_string(channel) +
                         "\": a recorder file holds it in steps of 16 of its raw units"),
                std::string::npos)
          << log;
  } else if (c.odd == Odd::trailing) {
    // The lines after the last sample are not read: said, a line in the log.
    const std::string log = fsys::exists(work_ / "KLF_ERR.LOG") ? ReadFile(work_ / "KLF_ERR.LOG") : "";
    EXPECT_NE(log.find("\n C:\\WORK\\REC.CFG: the .DAT holds 3 lines after sample 70000, the last the .CFG gives: "
                       "they are not read"),
              std::string::npos)
        << log;
  } else {
    EXPECT_FALSE(fsys::exists(work_ / "KLF_ERR.LOG")) << ReadFile(work_ / "KLF_ERR.LOG");
  }
  EXPECT_EQ(ReadFile(work_ / "REC.DAT"), dat);  // the input stays as it was
  std::map<std::string, std::string> written;
  for (const auto& e : fsys::directory_iterator(work_ / "Out"))
    written[e.path().filename().string()] = Fnv1a(ReadFile(e.path()));
  EXPECT_EQ(written, c.hashes);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, DistmillGolden,
    ::testing::Values(
        GoldenCase{"AsciiToNative", Shape(8, 16, {{1000, 3000}}, false, false), 1, "out.zth",
                   {{"OUT.ZTH", "4c04e2a752f32751"}, {"OUT.ZTX", "18fec5ab99cb99cd"}}},
        GoldenCase{"AsciiSegmentsAndSpikesToNative",
                   Shape(5, 21, {{2000, 1500}, {1000, 700}, {2000, 400}}, false, true), 1, "out.zth",
                   {{"OUT.ZTH", "1fd7bedf707bc4e6"}, {"OUT.ZTX", "dbfbe454a52957ee"}}},
        // The BINARY form of the first recording gives the same files.
        GoldenCase{"BinaryToNative", Shape(8, 16, {{1000, 3000}}, true, false), 1, "out.zth",
                   {{"OUT.ZTH", "4c04e2a752f32751"}, {"OUT.ZTX", "18fec5ab99cb99cd"}}},
        GoldenCase{"BinaryOddDigitalsToNative", Shape(3, 18, {{4000, 2500}}, true, false), 1, "out.zth",
                   {{"OUT.ZTH", "2eb959796ae79b9d"}, {"OUT.ZTX", "573c6a0f0b59f9cc"}}},
        GoldenCase{"AsciiToRecorder", Shape(8, 16, {{1000, 3000}}, false, false), 0, "R0001.001",
                   {{"R0001.001", "d4f4b8755f538712"}, {"plot.txt", "2cf79998d1f0639f"}}},
        // Large enough to be read in pieces side by side (and, with values
        // beyond 16 bits, the plain way).
        GoldenCase{"LargeAsciiToNative", Shape(8, 16, {{4000, 70000}}, false, false), 1, "out.zth",
                   {{"OUT.ZTH", "d282304b364f87db"}, {"OUT.ZTX", "d0685b84408e74f5"}}},
        GoldenCase{"LargeSegmentsToNative",
                   Shape(6, 20, {{2000, 30000}, {1000, 20000}, {2000, 10000}}, false, false), 1, "out.zth",
                   {{"OUT.ZTH", "241fb70e069f5684"}, {"OUT.ZTX", "d12b403fc08294cd"}}},
        GoldenCase{"LargeSegmentsAndSpikesToNative",
                   Shape(6, 20, {{2000, 30000}, {1000, 20000}, {2000, 10000}}, false, true), 1, "out.zth",
                   {{"OUT.ZTH", "cdc3202f421f509b"}, {"OUT.ZTX", "f2ebc630fa9c76ec"}}},
        GoldenCase{"LargeBinaryToNative", Shape(8, 16, {{4000, 70000}}, true, false), 1, "out.zth",
                   {{"OUT.ZTH", "d282304b364f87db"}, {"OUT.ZTX", "d0685b84408e74f5"}}},
        // The data text as other writers leave it, read the plain way
        // (small) and in pieces side by side (large).
        GoldenCase{"AsciiOddSpacingToNative", Shape(8, 16, {{1000, 3000}}, false, false), 1, "out.zth",
                   {{"OUT.ZTH", "4c04e2a752f32751"}, {"OUT.ZTX", "18fec5ab99cb99cd"}}, Odd::spacing},
        GoldenCase{"AsciiNotNumbersToNative", Shape(8, 16, {{1000, 3000}}, false, false), 1, "out.zth", {},
                   Odd::notNumbers, true},
        // Its digital fields of -98765432109 (held at -2147483648) are active
        // channels, as every value other than 0.
        GoldenCase{"AsciiWideValuesToNative", Shape(8, 16, {{1000, 3000}}, false, false), 1, "out.zth",
                   {{"OUT.ZTH", "11d17859acd851b3"}, {"OUT.ZTX", "243bff29acf91768"}}, Odd::wide},
        GoldenCase{"LargeAsciiOddSpacingToNative", Shape(8, 16, {{4000, 70000}}, false, false), 1, "out.zth",
                   {{"OUT.ZTH", "d282304b364f87db"}, {"OUT.ZTX", "d0685b84408e74f5"}}, Odd::spacing},
        GoldenCase{"LargeAsciiNotNumbersToNative", Shape(8, 16, {{4000, 70000}}, false, false), 1, "out.zth", {},
                   Odd::notNumbers, true},
        GoldenCase{"LargeAsciiWideValuesToNative", Shape(8, 16, {{4000, 70000}}, false, false), 1, "out.zth",
                   {{"OUT.ZTH", "e24fe04781189ba5"}, {"OUT.ZTX", "07e05b5ae19d9f40"}}, Odd::wide},
        GoldenCase{"LargeAsciiRenumberedToNative", Shape(8, 16, {{4000, 70000}}, false, false), 1, "out.zth",
                   {{"OUT.ZTH", "d282304b364f87db"}, {"OUT.ZTX", "d0685b84408e74f5"}}, Odd::renumbered},
        GoldenCase{"LargeAsciiOneNumberToNative", Shape(6, 20, {{2000, 30000}, {1000, 20000}, {2000, 10000}}, false,
                   false), 1, "out.zth", {{"OUT.ZTH", "241fb70e069f5684"}, {"OUT.ZTX", "d12b403fc08294cd"}}, Odd::oneNumber},
        GoldenCase{"LargeAsciiTrailingLinesToNative", Shape(8, 16, {{4000, 70000}}, false, false), 1, "out.zth",
                   {{"OUT.ZTH", "d282304b364f87db"}, {"OUT.ZTX", "d0685b84408e74f5"}}, Odd::trailing},
        GoldenCase{"LargeAnalogueOnlyToNative", Shape(3, 0, {{4000, 200000}}, false, false), 1, "out.zth",
                   {{"OUT.ZTH", "3e053c73f1619138"}, {"OUT.ZTX", "b8c073c1e7717fb0"}}},
        GoldenCase{"LargeDigitalOnlyToNative", Shape(0, 37, {{4000, 70000}}, false, false), 1, "out.zth",
                   {{"OUT.ZTH", "6698691299914fbd"}, {"OUT.ZTX", "de1770808472faf0"}}},
        GoldenCase{"NativeToComtrade", Shape(8, 16, {{1000, 3000}}, false, true), 2, "back.cfg",
                   {{"BACK.CFG", "cb8160d59d4b74a6"},
                    {"BACK.DAT", "259ae858cd2f37a9"},
                    {"REC.ZTH", "1cd4ab48dddf20a6"},
                    {"REC.ZTX", "33042db60f0dba7d"}}}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
