// Mutated COMTRADE and binary recorder files opened through the record store
// (and saved again when they open): never a crash, a hang or a stray file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "zentrix/records/tests/binrec_builder.h"
#include "zentrix/records/tests/records_test_util.h"

namespace {

using zxtest::ReadFile;
using zxtest::WriteFile;

// Applies 1 to 6 random edits to a copy of the text: replacing one character with an alphabet
// character, erasing 1 to 4 characters, inserting 1 to 6 copies of one alphabet character, or
// cutting the text off at the chosen position. The alphabet must not be empty.
std::string Mutate(std::string text, std::mt19937& rng, const std::string& alphabet) {
  const int edits = 1 + static_cast<int>(rng() % 6);
  // The text.empty() test stops the loop before rng() % text.size() could divide by zero, for
  // example after a cut at position 0.
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t at = rng() % text.size();
    switch (rng() % 4) {
      case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
      // erase clamps the count at the end of the string, so an erase near the end only removes
      // what is there.
      case 1: text.erase(at, 1 + rng() % 4); break;
      case 2: text.insert(at, 1 + rng() % 6, alphabet[rng() % alphabet.size()]); break;
      case 3: text.resize(at); break;
    }
  }
  return text;
}

class HostileOpen : public zxtest::RecordsTest {
 protected:
  // Opens, saves in the three formats, closes. What opens claims no more
  // than its sample data justify: every position of every channel.
  void Exercise(const std::string& name, int format, const std::string& dataFile) {
    // A file that fails to open is skipped. Only sets that opened go on to the count check and the
    // saves.
    if (ZXsetOpen(1, name, Dir(), format, 0) != 0) return;
    int recorded = 0, samples = 0, lead = 0, trail = 0, total = 0, ana = 0, dig = 0;
    ASSERT_EQ(ZXsetGetCounts(1, recorded, samples, lead, trail, total), 0);
    ASSERT_EQ(ZXsetGetChannelCounts(1, ana, dig), 0);
    std::error_code ec;
    // If the size cannot be read, ec is set and the check below is given 0 bytes, so the open may
    // then justify nothing.
    const auto bytes = std::filesystem::file_size(Path(dataFile), ec);
    // The claim is positions times channels, with at least one channel so a recording without
    // channels still counts its positions. For example, 100 positions over 3 channels means 300
    // values must be justified by the data file's bytes.
    EXPECT_TRUE(ZXrecValuesJustified(static_cast<std::int64_t>(total) * std::max(1, ana + dig),
                                     ec ? 0 : static_cast<std::int64_t>(bytes)))
        << total << " positions, " << ana + dig << " channels, " << bytes << " bytes";
    // The save results are not checked. Each save only has to return, and the same output names
    // are reused in every round.
    ZXsetConverterMode(true);
    ZXsetSaveAs(1, "out.cfg", Dir(), ZX_FMT_COMTRADE);
    ZXsetSaveAs(1, "R0009.001", Dir(), ZX_FMT_BINREC);
    ZXsetConverterMode(false);
    EXPECT_EQ(ZXsetClose(1), 0);
  }
};

// The loop runs for 1.5 seconds of wall time. The fixed seed fixes the order of mutations, but how
// many rounds run depends on the machine's speed.
TEST_F(HostileOpen, MutatedComtradeRecordings) {
  const std::string cfg = ReadFile(zxtest::DataDir() / "sample1991.cfg");
  const std::string dat = ReadFile(zxtest::DataDir() / "sample1991.dat");
  std::mt19937 rng(4711);
  const std::string alphabet = "0123456789,-./:ABDX \r\n";
  const auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < stop) {
    // Each round mutates either the configuration or the data, never both, so the other file stays
    // as the sample has it.
    const bool cfgOnly = rng() % 2 == 0;
    WriteFile(Path("m.cfg"), cfgOnly ? Mutate(cfg, rng, alphabet) : cfg);
    WriteFile(Path("m.dat"), cfgOnly ? dat : Mutate(dat, rng, alphabet));
    Exercise("m.cfg", ZX_FMT_COMTRADE, "m.dat");
  }
  ZXset* set = nullptr;
  EXPECT_EQ(ZXsetLookup(1, set), 0);
}

// A well-formed recorder file is built from two analogue channels of five samples each and one
// digital group. The mutation alphabet is every byte value 0 to 255, so any byte can be written
// anywhere.
TEST_F(HostileOpen, MutatedRecorderFiles) {
  zxtest::RFileLayout layout;
  layout.analogue = {{16, 32, -48, 64, 80}, {1, 2, 3, 4, 5}};
  layout.digitalGroups = {{1, 2, 3, 4, 5}};
  const std::string good = zxtest::BuildRFile(layout);
  std::string alphabet;
  for (int c = 0; c < 256; ++c) alphabet += static_cast<char>(c);
  std::mt19937 rng(815);
  const auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < stop) {
    WriteFile(Path("R0001.001"), Mutate(good, rng, alphabet));
    // The opened file is also the data file here, so the justification check compares against the
    // recorder file's own size.
    Exercise("R0001.001", ZX_FMT_BINREC, "R0001.001");
  }
}

// Each case gives a configuration, its data and the code the open must return. Only cases that
// open with 0 are saved afterwards.
TEST_F(HostileOpen, TableOfEdgeRecordings) {
  struct Case {
    const char* what;
    std::string cfg, dat;
    int code;
  };
  // This is the shared start of every configuration, up to the line frequency. Each case appends
  // the number of rates, one "rate,last sample" line, the two time stamps and the file type.
  const std::string head = "S,1\r\n2,1A,1D\r\n1,U,,,V,1,0,0,0,0\r\n1,T,0\r\n50\r\n";
  const std::string dates = "01/02/03,10:20:30.0\r\n01/02/03,10:20:30.0\r\nASCII\r\n";
  // The two large-count cases differ only in the last sample number, 900000000 against 2000000000,
  // and the expected codes show that only the larger one is refused as a format error.
  const Case cases[] = {
      {"zero rate", head + "1\r\n0,10\r\n" + dates, "1,0,1,0\r\n", ZX_ERR_FORMAT},
      {"huge count, no data", head + "1\r\n1000,900000000\r\n" + dates, "1,0,1,0\r\n", 1},
      {"count beyond what a record holds", head + "1\r\n1000,2000000000\r\n" + dates, "1,0,1,0\r\n", ZX_ERR_FORMAT},
      {"one sample", head + "1\r\n1000,1\r\n" + dates, "1,0,1,0\r\n", 0},
      {"no samples", head + "1\r\n1000,0\r\n" + dates, "", 0},
      {"trigger long after the end", head + "1\r\n1000,1\r\n01/02/03,10:20:30.0\r\n01/02/03,11:20:30.0\r\nASCII\r\n",
       "1,0,1,0\r\n", 0},
      {"zero multiplier", "S,1\r\n2,1A,1D\r\n1,U,,,V,0,5,0,0,0\r\n1,T,0\r\n50\r\n1\r\n1000,1\r\n" + dates, "1,0,1,0\r\n", 0},
  };
  for (const auto& c : cases) {
    WriteFile(Path("e.cfg"), c.cfg);
    WriteFile(Path("e.dat"), c.dat);
    EXPECT_EQ(ZXsetOpen(1, "e.cfg", Dir(), ZX_FMT_COMTRADE, 0), c.code) << c.what;
    // Only an opened set is saved and closed, so a refused case leaves slot 1 free for the next
    // case.
    if (c.code == 0) {
      ZXsetConverterMode(true);
      ZXsetSaveAs(1, "out.cfg", Dir(), ZX_FMT_COMTRADE);
      ZXsetSaveAs(1, "R0009.001", Dir(), ZX_FMT_BINREC);
      ZXsetConverterMode(false);
      ZXsetClose(1);
    }
  }
}

}  // namespace
