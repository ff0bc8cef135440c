// BINARY data turned into ASCII on generated recordings of several shapes,
// across the converter's read blocks: the text is exactly what the ASCII
// form of the same recording holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "bundlex/comtrade_ascii.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "zentrix/records/tests/comtrade_maker.h"

namespace fsys = std::filesystem;

namespace {

using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

class GoldenAscii : public tqv::testing::MachineTest {};

TEST_F(GoldenAscii, BinaryBecomesTheAsciiFormOfTheSameRecording) {
  struct Case {
    int analogue, digital;
    long samples;
  } cases[] = {{8, 16, 100000}, {3, 18, 5000}, {0, 5, 700}, {12, 0, 40000}, {1, 33, 20}};
  const fsys::path dir = machine_.root() / "rec";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.analogue) + "A " + std::to_string(c.digital) + "D");
    zx_testing::ComtradeShape shape;
    shape.analogue = c.analogue;
    shape.digital = c.digital;
    shape.segments = {{1000, c.samples}};
    shape.binary = true;
    WriteFile(dir / "REC.CFG", zx_testing::ComtradeCfg(shape));
    WriteFile(dir / "REC.DAT", zx_testing::ComtradeDat(shape));
    ASSERT_EQ(bundlex::ConvertDatToAscii((dir / "REC.DAT").string(), (dir / "REC.CFG").string()), "OK");
    shape.binary = false;
    EXPECT_TRUE(ReadFile(dir / "REC.DAT") == zx_testing::ComtradeDat(shape));
    EXPECT_FALSE(fsys::exists(dir / "ASCIIFile.dat"));
  }
}

}  // namespace
