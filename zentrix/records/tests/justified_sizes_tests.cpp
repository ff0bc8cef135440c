// Every reader refuses counts that the bytes of the file do not justify,
// before anything is allocated for them: a header's sample count beyond the
// blocks of a recorder file, a time axis of many channels over few bytes,
// runs of constant blocks standing for gigabytes, rates far apart. Real
// files of the same kinds still open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "zentrix/records/tests/binrec_builder.h"
#include "zentrix/records/tests/records_test_util.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_text.h"

namespace {

using zxtest::Put16;
using zxtest::Put24;
using zxtest::Put8;
using zxtest::WriteFile;

// A recorder file with the header's last sample number set to `last`.
std::string RecorderWithLast(zxtest::RFileLayout layout, long last) {
  std::string b = zxtest::BuildRFile(layout);
  b[7] = static_cast<char>(last & 0xFF);
  b[8] = static_cast<char>((last >> 8) & 0xFF);
  b[9] = static_cast<char>((last >> 16) & 0xFF);
  return b;
}

// A recorder file of samples 0..last with one digital group whose blocks
// (255 samples each) are each taken `repeat` times.
std::string RepeatedRecorder(long last, int blocks, int repeat) {
  zxtest::RFileLayout layout;
  std::string b = zxtest::BuildRFile(layout);
  b.resize(32);
  b[13] = 1;  // one digital byte
  b[14] = 0;  // no analogue channel
  b[7] = static_cast<char>(last & 0xFF);
  b[8] = static_cast<char>((last >> 8) & 0xFF);
  b[9] = static_cast<char>((last >> 16) & 0xFF);
  Put8(b, 0);
  Put8(b, 0);
  Put8(b, 1);
  for (int k = 0; k < blocks; ++k) {
    Put8(b, 255);
    Put16(b, repeat);
    for (int i = 0; i < 255; ++i) Put8(b, i);
  }
  Put8(b, 0);
  Put8(b, 0xFF);
  Put8(b, 0);
  Put8(b, 0x80);
  return b;
}

// A native recording of `ms` milliseconds at 1000 per second.
std::string NativeHeader(long long ms, const std::string& sections) {
  return "SampleRate=1000\nTTOT=" + std::to_string(ms) + "\n" + sections;
}
std::string Records(const char* section, int count, const char* fields) {
  std::string s = std::string("+") + section + "\n";
  for (int i = 1; i <= count; ++i) s += "#" + std::to_string(i) + fields + "\n";
  return s + "-" + section + "\n";
}
// Constant blocks (type 5) of 256 samples for n samples.
std::string ConstantRuns(long long n) {
  std::string x;
  for (long long at = 0; at < n; at += 256) {
    x += static_cast<char>(5);
    x += static_cast<char>(std::min<long long>(256, n - at) - 1);
    x += static_cast<char>(0x55);
    x += static_cast<char>(0x05);
  }
  return x;
}

std::string ComtradeConfig(int analogue, const std::string& rates) {
  std::string cfg = "S,1\r\n" + std::to_string(analogue) + "," + std::to_string(analogue) + "A,0D\r\n";
  for (int i = 1; i <= analogue; ++i) cfg += std::to_string(i) + ",C" + std::to_string(i) + ",,,V,1,0,0,-9,9\r\n";
  return cfg + "50\r\n" + rates + "01/02/03,10:20:30.0\r\n01/02/03,10:20:30.0\r\nASCII\r\n";
}
std::string ComtradeData(int analogue, int lines) {
  std::string dat;
  for (int i = 1; i <= lines; ++i) {
    dat += std::to_string(i) + ",0";
    for (int c = 0; c < analogue; ++c) dat += ",1";
    dat += "\r\n";
  }
  return dat;
}

struct Files {
  std::vector<std::pair<std::string, std::string>> named;  // file name, bytes
};

class JustifiedSizes : public zxtest::RecordsTest {
 protected:
  // Writes the files and opens the first as the format; the open's code.
  int Open(const Files& f, int format) {
    for (const auto& [name, bytes] : f.named) WriteFile(Path(name), bytes);
    const int rc = ZXsetOpen(1, f.named.front().first, Dir(), format, 0);
    ZXsetClose(1);
    for (const auto& [name, bytes] : f.named) std::filesystem::remove(Path(name));
    return rc;
  }
};

TEST_F(JustifiedSizes, RecorderFilesAreReadAsFarAsTheirBlocksGo) {
  zxtest::RFileLayout one;
  one.analogue = {std::vector<int>(240, 160)};
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      // 527 bytes claiming 16,777,216 samples: a 1.2 GB data file once.
      {"last sample far beyond the blocks", RecorderWithLast(one, 0xFFFFFF), ZX_ERR_FORMAT},
      {"one sample more than the blocks", RecorderWithLast(one, 240), ZX_ERR_FORMAT},
      {"as many as the blocks", RecorderWithLast(one, 239), 0},
      // A converted DOLV recording says sample 0 to 0 above its full blocks.
      {"fewer than the blocks", RecorderWithLast(one, 0), 0},
      // Blocks taken again and again stand for the positions, but the whole
      // time axis of the channels must be justified by the bytes.
      {"repeated blocks cover the header", RepeatedRecorder(5099, 2, 10), 0},
      {"repeated blocks short of the header", RepeatedRecorder(5100, 2, 10), ZX_ERR_FORMAT},
      {"repeats standing for 134 million values", RepeatedRecorder(0xFFFFFF, 3, 32767), ZX_ERR_FORMAT},
  };
  for (const Case& c : cases) EXPECT_EQ(Open({{{"R0001.001", c.bytes}}}, ZX_FMT_BINREC), c.code) << c.what;
}

TEST_F(JustifiedSizes, NativeRecordingsClaimOnlyWhatTheirSampleFileCarries) {
  const std::string group = Records("DigitalChannels", 16, "");
  struct Case {
    const char* what;
    Files files;
    int code;
  } cases[] = {
      // 70 KB of constant runs standing for 72 million digital values.
      {"constant runs beyond the cap",
       {{{"a.zth", NativeHeader(4500000, group)}, {"a.ztx", ConstantRuns(4500000)}}},
       ZX_ERR_FORMAT},
      {"constant runs of a long recording", {{{"b.zth", NativeHeader(300000, group)}, {"b.ztx", ConstantRuns(300000)}}}, 0},
      // Channels without samples still span the whole time axis.
      {"many channels, no samples",
       {{{"c.zth", NativeHeader(200000, Records("AnalogueChannels", 400, ",InUse=0"))}, {"c.ztx", ""}}},
       ZX_ERR_FORMAT},
      {"a header alone claiming 100 million positions", {{{"d.zth", NativeHeader(100000000, "")}}}, ZX_ERR_FORMAT},
      {"a header alone of a long recording", {{{"e.zth", NativeHeader(3600000, "")}}}, 0},
  };
  ZXsetConverterMode(true);
  for (const Case& c : cases) EXPECT_EQ(Open(c.files, ZX_FMT_NATIVE), c.code) << c.what;
  // In the evaluator too the refusal fails the open (no box, no record).
  ZXsetConverterMode(false);
  ZXshownBoxes().clear();
  EXPECT_EQ(Open(cases[0].files, ZX_FMT_NATIVE), ZX_ERR_FORMAT);
  EXPECT_TRUE(ZXshownBoxes().empty());
}

TEST_F(JustifiedSizes, ComtradeRatesFarApartNeedTheirData) {
  struct Case {
    const char* what;
    Files files;
    int code;
  } cases[] = {
      // Ten samples at 1 per second before one at 65535: 98 million values
      // from 4 KB of data.
      {"rates far apart",
       {{{"f.cfg", ComtradeConfig(150, "2\r\n1,10\r\n65535,11\r\n")}, {"f.dat", ComtradeData(150, 11)}}},
       ZX_ERR_FORMAT},
      {"rates far apart on few channels",
       {{{"g.cfg", ComtradeConfig(2, "2\r\n1,10\r\n65535,11\r\n")}, {"g.dat", ComtradeData(2, 11)}}},
       0},
      {"more lines than data", {{{"h.cfg", ComtradeConfig(2, "1\r\n1000,500\r\n")}, {"h.dat", ComtradeData(2, 11)}}}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Open(c.files, ZX_FMT_COMTRADE), c.code) << c.what;
}

}  // namespace
