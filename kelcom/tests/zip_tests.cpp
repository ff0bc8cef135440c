// DOWNLOAD_ZIP and UPLOAD_ZIP: the six-bit codec, the requests, round trips
// through the Linkhub stand-in (whose terminal decodes and encodes the form
// on its own) and the failures, which leave the previous kelcom.zip alone.
#include <random>

#include "kelcom/ZipCodec.h"
#include "kelcom/ZipCommands.h"
#include "kelcom/tests/command_fixture.h"
#include "outside/linkhub/graphics_file.h"

namespace kelcom::testing {
namespace {

// Fills n bytes from a Mersenne Twister seeded with seed, so the same size and seed give the same
// file twice; any byte value 0..255 can occur.
std::string Bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

// A group of three bytes as the codec writes it.
std::string Group(unsigned char b0, unsigned char b1, unsigned char b2) {
  // The first character puts the top two bits of b0, b1 and b2 at bits 4-5, 2-3 and 0-1 above 64,
  // and each byte follows as its low six bits plus 64. Example: Group(1, 2, 3) has no top bits, so
  // it gives "@ABC".
  return {static_cast<char>(64 + ((b0 >> 6) << 4) + ((b1 >> 6) << 2) + (b2 >> 6)), static_cast<char>(64 + (b0 & 63)),
          static_cast<char>(64 + (b1 & 63)), static_cast<char>(64 + (b2 & 63))};
}

// An encoded list is a count packet holding the byte count in decimal, then data packets of at
// most eleven three-byte groups (33 bytes), then an end packet holding 0. The codes are V5, M5 and
// V5, and each packet text starts with "\n0\n".
TEST(ZipCodec, PacketsCarryTheCountElevenGroupsEachAndTheEnd) {
  const std::string abc33 = [] {
    std::string s;
    for (int i = 0; i < 11; ++i) s += "ABC";
    return s;
  }();
  std::string groups33;
  // 'A', 'B' and 'C' (0x41..0x43) each have top bits 01, so the header is 64 + 16 + 4 + 1 = 85
  // ('U'), and their low six bits give back 'A', 'B' and 'C'.
  for (int i = 0; i < 11; ++i) groups33 += "UABC";  // 'A' 'B' 'C' all have the top bits 01
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> codes;
    std::vector<std::string> packets;
  };
  // In the 34-byte case the last 'A' alone makes the header 64 + 16 = 'P', followed by one
  // character 'A'. A short tail writes characters only for the bytes it has, while its header
  // counts the absent bytes as 0; for example, 0xC0 0x80 gives 64 + 48 + 8.
  const Case cases[] = {
      {"33 bytes: one full packet", abc33, {"V5", "M5", "V5"}, {"\n0\n33", "\n0\n1" + groups33, "\n0\n0"}},
      {"34 bytes: a second packet of one byte", abc33 + "A", {"V5", "M5", "M5", "V5"},
       {"\n0\n34", "\n0\n1" + groups33, "\n0\n2PA", "\n0\n0"}},
      {"no bytes: only the count and the end", "", {"V5", "V5"}, {"\n0\n0", "\n0\n0"}},
      {"0xFF alone: header 112, byte 127", "\xFF", {"V5", "M5", "V5"}, {"\n0\n1", "\n0\n1\x70\x7F", "\n0\n0"}},
      {"two bytes: the third counts as 0", "\xC0\x80", {"V5", "M5", "V5"},
       {"\n0\n2", std::string("\n0\n1") + static_cast<char>(64 + 48 + 8) + "@@", "\n0\n0"}},
  };
  for (const Case& c : cases) {
    ZipPacketList list = EncodeZipBytes(c.bytes);
    EXPECT_EQ(list.codes, c.codes) << c.what;
    EXPECT_EQ(list.Packets(), c.packets) << c.what;
  }
  // Sequence digits run 1..9, 0, 1 ...
  ZipPacketList list = EncodeZipBytes(std::string(33 * 11 + 1, 'x'));
  // 33 * 11 + 1 = 364 bytes need eleven full packets and one packet of a single byte. That makes
  // twelve data packets between the count and the end, 14 in all.
  ASSERT_EQ(list.size(), 14u);
  std::string digits;
  // Index 3 is the sequence digit right after "\n0\n"; the first and last packets are left out.
  for (std::size_t i = 1; i + 1 < list.size(); ++i) digits += list.Packet(i)[3];
  EXPECT_EQ(digits, "123456789012");
  // Every character lies in 64..127.
  const auto packets = EncodeZipBytes(Bytes(3000, 1)).Packets();
  // From index 4 on only group characters remain, and any of them, including a header of at most
  // 64 + 48 + 12 + 3, stays within 64..127.
  for (std::size_t k = 1; k + 1 < packets.size(); ++k)
    for (std::size_t i = 4; i < packets[k].size(); ++i) EXPECT_GE(static_cast<unsigned char>(packets[k][i]), 64u);
}

TEST(ZipCodec, AnUploadAsksForTheLengthIn48ByteStepsAndOneMore) {
  // The count is the number of packets of up to 48 bytes, rounded up, plus one. Example: 49 bytes
  // give 2 + 1 = 3, and 100000 bytes give 2084 + 1 = 2085.
  const std::pair<std::size_t, long> cases[] = {{1, 2}, {47, 2}, {48, 2}, {49, 3}, {96, 3}, {97, 4}, {100000, 2085}};
  for (auto [n, codes] : cases) EXPECT_EQ(ZipReadCodeCount(n), codes) << n;

  // Only plain decimal digits from 1 to 67108864 are accepted. Zero, an empty text, a sign, a
  // leading space, trailing characters, a value over the limit and a value too big for any integer
  // all fail.
  const std::pair<const char*, std::size_t> lengths[] = {
      {"33", 33}, {"1", 1}, {"67108864", 67108864}, {"0", 0}, {"", 0}, {"-5", 0}, {"12x", 0}, {" 12", 0},
      {"67108865", 0}, {"99999999999999999999999", 0}};
  for (auto [text, n] : lengths) {
    std::size_t got = 0;
    EXPECT_EQ(ParseZipLength(text, &got), n != 0) << text;
    // The output is compared only on success, so nothing is asserted about got after a failure.
    if (n) {
      EXPECT_EQ(got, n) << text;
    }
  }
}

TEST(ZipCodec, DecodingFollowsTheDigitsAndNeedsEveryByte) {
  const std::string file = Bytes(100, 7);
  // The terminal's answers: 48 bytes a packet (its own encoder), then empty texts.
  auto answer = [&](const std::string& bytes) {
    // Each text is the digit k mod 10 followed by up to 48 bytes as groups. A 100-byte file gives
    // texts for 48, 48 and 4 bytes, then the empty text.
    std::vector<std::string> texts;
    for (std::size_t at = 0, k = 1; at < bytes.size(); at += 48, ++k)
      texts.push_back(std::string(1, static_cast<char>('0' + k % 10)) +
                      tqv::linkhub::GraphicsGroups(std::string_view(bytes).substr(at, 48)));
    texts.push_back("");
    return texts;
  };
  std::string out;
  EXPECT_EQ(DecodeZipTexts(answer(file), file.size(), &out), ZipDecode::kOk);
  EXPECT_EQ(out, file);

  // Texts of one character or none are skipped without advancing the digit.
  auto texts = answer(file);
  // If "9" were counted it would be the wrong digit for the second place, so success shows that
  // one-character texts are passed over; the empty text put in front shows the same for texts of
  // none.
  texts.insert(texts.begin() + 1, "9");
  texts.insert(texts.begin(), "");
  EXPECT_EQ(DecodeZipTexts(texts, file.size(), &out), ZipDecode::kOk);
  EXPECT_EQ(out, file);

  // What follows the n-th byte is not written.
  EXPECT_EQ(DecodeZipTexts(answer(file + "tail"), file.size(), &out), ZipDecode::kOk);
  // The 104-byte answer still yields exactly the 100 bytes, because only as many bytes as the
  // given length are written.
  EXPECT_EQ(out, file);

  texts = answer(file);
  // The second text must carry the digit '2', so '3' breaks the sequence.
  texts[1][0] = '3';
  EXPECT_EQ(DecodeZipTexts(texts, file.size(), &out), ZipDecode::kSequenceError);
  EXPECT_EQ(DecodeZipTexts(answer(file.substr(0, 99)), file.size(), &out), ZipDecode::kTooShort);
  // A short answer still leaves in out the bytes decoded so far, here the first 99.
  EXPECT_EQ(out, file.substr(0, 99));
  EXPECT_EQ(DecodeZipTexts({}, 1, &out), ZipDecode::kTooShort);
  // A group cut short by the end of its text.
  EXPECT_EQ(DecodeZipTexts({"1" + Group(1, 2, 3).substr(0, 3)}, 3, &out), ZipDecode::kTooShort);
  // The header and two characters of the cut group give the bytes 1 and 2, and the missing third
  // makes n = 3 too short.
  EXPECT_EQ(out, std::string("\x01\x02", 2));
}

class ZipTransferTest : public KelcomCommandTest {
 protected:
  // The unit folder's kelcom.zip is the file DOWNLOAD_ZIP sends and UPLOAD_ZIP replaces.
  std::filesystem::path ZipFile() const { return Unit() / "kelcom.zip"; }
  // Both verbs run for kUnit1; control is the setting text for the terminal's side, empty for a
  // normal run.
  bool DownloadZip(const std::string& control = "") { return RunVerb<CDownloadZipCommand>("DOWNLOAD_ZIP", kUnit1, control); }
  bool UploadZip(const std::string& control = "") { return RunVerb<CUploadZipCommand>("UPLOAD_ZIP", kUnit1, control); }
};

TEST_F(ZipTransferTest, ADownloadIsOneWriteRequestOfNumberedStreams) {
  SetKrt("Debug", "YES2");
  // 33 bytes fill exactly one data packet, so the request holds three streams.
  tqv::testing::WriteFile(ZipFile(), std::string(33, 'A'));
  ASSERT_TRUE(DownloadZip()) << ::testing::PrintToString(BoxTexts());
  Streams request = RequestFile(1);
  ASSERT_EQ(request.size(), 3u);
  // Each stream name is the code followed by its 1-based place in the request: V51, M52, V53.
  EXPECT_EQ(request[0], (std::pair<std::string, std::string>{"V51", "V5\n0\n33"}));
  EXPECT_EQ(request[1].first, "M52");
  EXPECT_EQ(request[1].second.substr(0, 6), "M5\n0\n1");
  EXPECT_EQ(request[2], (std::pair<std::string, std::string>{"V53", "V5\n0\n0"}));
  // Record().packets gets one entry per terminal operation, here the single write of three
  // packets.
  EXPECT_EQ(Record().packets, std::vector<long>{3});
  EXPECT_EQ(Transcript(), "Connect\nWrite graphics file (packets 3): 33 bytes\nDisConnect\n");
  EXPECT_EQ(tqv::testing::ReadFile(TerminalOf() / "graphics.zip"), std::string(33, 'A'));
}

TEST_F(ZipTransferTest, FilesComeBackByteForByte) {
  std::mt19937 random(42);
  std::vector<std::size_t> sizes = {1, 2, 3, 33, 47, 48, 49, 96, 97, 363, 1000};
  // Besides the sizes at the 33- and 48-byte packet edges, three random sizes up to 100000 come
  // from a fixed seed, so every run tests the same sizes.
  for (int i = 0; i < 3; ++i) sizes.push_back(random() % 100001);
  sizes.push_back(100000);
  for (std::size_t n : sizes) {
    // Seeding by the size makes each file differ from the others.
    const std::string file = Bytes(n, static_cast<unsigned>(n));
    tqv::testing::WriteFile(ZipFile(), file);
    // Resetting the record for each size leaves packets with only this round trip's three
    // operations.
    Record() = LinkhubRecord();
    ASSERT_TRUE(DownloadZip()) << n << ::testing::PrintToString(BoxTexts());
    // Overwriting the local file means the bytes compared next must have come back from the
    // terminal.
    tqv::testing::WriteFile(ZipFile(), "the unit's older graphics");
    ASSERT_TRUE(UploadZip()) << n << ::testing::PrintToString(BoxTexts());
    EXPECT_TRUE(tqv::testing::ReadFile(ZipFile()) == file) << n;
    // The write takes ceil(n / 33) data packets plus the count and end packets; for example, 100
    // bytes give 4 + 2 = 6. Then comes one packet for the length read, then ZipReadCodeCount(n)
    // for the file read.
    EXPECT_EQ(Record().packets, (std::vector<long>{static_cast<long>((n + 32) / 33 + 2), 1, ZipReadCodeCount(n)})) << n;
  }
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
  // An empty file reads as no file at the terminal.
  tqv::testing::WriteFile(ZipFile(), "");
  // The empty file still downloads, but the terminal then reports no file, so the upload fails and
  // the empty local file stays.
  ASSERT_TRUE(DownloadZip());
  EXPECT_FALSE(UploadZip());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No graphics file in terminal, issue a download command to download graphics."});
  EXPECT_EQ(tqv::testing::ReadFile(ZipFile()), "");
}

TEST_F(ZipTransferTest, AFailedUploadKeepsThePreviousFile) {
  // Most failures end with this box; a sequence error shows its own box first.
  const std::string kLength = "File is in terminal, but error in length, please retry";
  const std::string kTitle = "ERROR in Kelcom (upload_zip)";
  tqv::testing::WriteFile(ZipFile(), Bytes(200, 3));
  ASSERT_TRUE(DownloadZip());
  struct Case {
    const char* control;
    std::vector<std::pair<std::string, std::string>> boxes;
    const char* lastRead;  // the terminal's line for the last read
  };
  // With 200 bytes the file read takes ZipReadCodeCount(200) = 5 + 1 = 6 packets, as the
  // transcripts show, and an answer short by 5 reports 195 bytes.
  const Case cases[] = {
      {"GraphicsWrongDigit=2\n", {{kTitle, "Sequence error from terminal"}, {kTitle, kLength}},
       "Read graphics file (packets 6): 200 bytes"},
      {"GraphicsShortBy=5\n", {{kTitle, kLength}}, "Read graphics file (packets 6): 195 bytes"},
      {"GraphicsLength=abc\n", {{kTitle, kLength}}, "Read graphics length (packets 1): abc"},
      {"GraphicsLength=-5\n", {{kTitle, kLength}}, "Read graphics length (packets 1): -5"},
      {"GraphicsLength=0\n",
       {{kTitle, "No graphics file in terminal, issue a download command to download graphics."}},
       "Read graphics length (packets 1): 0"},
      {"Refuse=1\n", {{kTitle, "The terminal refused the connection."}}, "Connect"},
  };
  for (const Case& c : cases) {
    // Each case starts from "previous", so the check below shows that a failed upload leaves the
    // file unchanged.
    tqv::testing::WriteFile(ZipFile(), "previous");
    // Removing the transcript first leaves it with only this case's lines.
    std::filesystem::remove(TerminalOf() / "transcript.txt");
    // Begin is called before each run so that Boxes is compared against this run's boxes only.
    tqv::ui::automation::Begin();
    EXPECT_FALSE(UploadZip(c.control)) << c.control;
    EXPECT_EQ(Boxes(), c.boxes) << c.control;
    EXPECT_EQ(tqv::testing::ReadFile(ZipFile()), "previous") << c.control;
    std::string transcript = Transcript();
    // The terminal's last line must be the case's read, followed directly by DisConnect, so the
    // upload stopped after that read and still closed the connection.
    EXPECT_NE(transcript.find(std::string(c.lastRead) + "\nDisConnect\n"), std::string::npos) << c.control << transcript;
    // Removing control.txt keeps one case's setting out of the next case.
    std::filesystem::remove(TerminalOf() / "control.txt");
  }
  // An answer that cannot be fetched.
  Record().refuseAnswer = true;
  // With the answer refused, two boxes follow (the lost answer, then the retrieve error), and the
  // local file stays as it was.
  tqv::ui::automation::Begin();
  EXPECT_FALSE(UploadZip());
  EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{{kTitle, "The answer was lost."},
                                                                       {kTitle, "ERROR retrieve answer"}}));
  EXPECT_EQ(tqv::testing::ReadFile(ZipFile()), "previous");
  Record().refuseAnswer = false;
  // Nothing in the terminal yet.
  std::filesystem::remove(TerminalOf() / "graphics.zip");
  // Without graphics.zip at the terminal, the upload ends with the no-file box.
  tqv::ui::automation::Begin();
  EXPECT_FALSE(UploadZip());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No graphics file in terminal, issue a download command to download graphics."});
}

TEST_F(ZipTransferTest, ADownloadWithoutAFileOrWithABrokenLineFails) {
  // No kelcom.zip has been written yet, so the download fails with only a connect and a disconnect
  // in the transcript.
  EXPECT_FALSE(DownloadZip());
  EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{
                         {"ERROR in Kelcom (download zip)", "Unable to find a kelcom.zip file to download"}}));
  EXPECT_EQ(Transcript(), "Connect\nDisConnect\n");

  SetKrt("Debug", "YES2");
  tqv::testing::WriteFile(ZipFile(), "graphics");
  tqv::ui::automation::Begin();
  // With FailAfter=0 in the control text, the download fails with the lost-connection box and a
  // second box titled with a numeric code.
  EXPECT_FALSE(DownloadZip("FailAfter=0\n"));
  EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{
                         {"ERROR in Kelcom (download zip)", "The connection to the terminal was lost."},
                         {"-2147023660", "ERROR in Wait from Linkhub place2 (Kelcom download_zip)"}}));
}

}  // namespace
}  // namespace kelcom::testing
