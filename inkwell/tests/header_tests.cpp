// The print header: PrintInfo stream <-> environment file.
#include "inkwell/HeaderInfo.h"
#include "inkwell_fixture.h"

namespace {

using namespace inkwell;
using inktest::InkwellTest;

class HeaderTest : public InkwellTest {
 protected:
  const std::string env_ = "C:\\Print\\QmtEnv.ini";
};

TEST_F(HeaderTest, GetTabFieldCountsTabEndedFields) {
  const struct {
    const char* text;
    int n;
    const char* field;
  } cases[] = {{"a\tb\tc\t", 0, "a"}, {"a\tb\tc\t", 2, "c"}, {"a\tb\tc\t", 3, ""},
               {"a\t\tc\t", 1, ""},   {"a\tb", 1, ""},       {"", 0, ""}};
  // A field counts only when a tab ends it: in "a\tb" field 1 is empty, and an empty text has no
  // field 0.
  for (const auto& c : cases) EXPECT_EQ(GetTabField(c.text, c.n), c.field) << c.text << " " << c.n;
}

TEST_F(HeaderTest, ThreeFieldsGiveTwelveLines) {
  auto kept = inktest::NewStorage();
  inktest::PutText(kept.Get(), "PrintInfo", "ACME\tD-17\tSettings\t");
  Write(env_, "[OTHER]\r\nA=1\r\n[ENV_VAR]\r\nHEADER = old\r\n");
  ASSERT_EQ(WriteEnvironmentFile(kept.Get(), env_), S_OK);
  // Only ENV_VAR is written back: the three fields fill COMP_NAME, DOCUMENT_NO and HEADER, the old
  // HEADER and OTHER section go, and nine keys are written empty.
  EXPECT_EQ(Read(env_),
            "[ENV_VAR]\r\nCOMP_NAME = ACME\r\nDOCUMENT_NO = D-17\r\nHEADER = Settings\r\nSTATION_BAY = \r\n"
            "PREPARED_BY = \r\nAPPROVED_BY = \r\nREPONSIBLE_DEPT = \r\nREVISION = \r\nCUSTOMER = \r\n"
            "CUSTOMER_REF = \r\nDOCUMENT = \r\nLANGUAGE = \r\n");
}

TEST_F(HeaderTest, StorageWithoutPrintInfoLeavesTheFileAndBadStreamEmptiesIt) {
  Write(env_, "[ENV_VAR]\r\nHEADER = kept\r\n");
  auto none = inktest::NewStorage();
  ASSERT_EQ(WriteEnvironmentFile(none.Get(), env_), S_OK);
  EXPECT_EQ(Read(env_), "[ENV_VAR]\r\nHEADER = kept\r\n");

  // A count beyond the stream's bytes cannot be read.
  auto bad = inktest::NewStorage();
  inktest::ComPtr<IStream> s;
  ASSERT_EQ(bad->CreateStream(u"PrintInfo", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Put()), S_OK);
  // Read little-endian, the first four bytes give 0x7FFFFFFF, far more than the two bytes after
  // them.
  const unsigned char bytes[] = {0xFF, 0xFF, 0xFF, 0x7F, 'A', 0};
  ULONG n = 0;
  ASSERT_EQ(s->Write(bytes, sizeof bytes, &n), S_OK);
  s = nullptr;
  ASSERT_EQ(WriteEnvironmentFile(bad.Get(), env_), S_OK);
  // The failed read still returns S_OK, and the file is left empty.
  EXPECT_EQ(Read(env_), "");
}

TEST_F(HeaderTest, RoundTripKeepsTwelveFieldsCutTo99Characters) {
  std::string info;
  for (int i = 0; i < 12; ++i) info += (i == 6 ? std::string(120, 'x') : "v" + std::to_string(i)) + "\t";
  auto kept = inktest::NewStorage();
  inktest::PutText(kept.Get(), "PrintInfo", info);
  ASSERT_EQ(WriteEnvironmentFile(kept.Get(), env_), S_OK);
  EXPECT_EQ(Read(env_), "");  // its folder is missing: no file
  // Once the file exists, the second call writes the twelve fields.
  Write(env_, "");
  ASSERT_EQ(WriteEnvironmentFile(kept.Get(), env_), S_OK);

  inktest::ComPtr<IStorage> header;
  ASSERT_EQ(CreateHeaderStorage(header, GUID_NULL), S_OK);
  ASSERT_EQ(BuildPrintInfo(header.Get(), env_), S_OK);
  std::string back = inktest::GetText(header.Get(), "PrintInfo");
  std::string expected;
  for (int i = 0; i < 12; ++i) expected += (i == 6 ? std::string(99, 'x') : "v" + std::to_string(i)) + "\t";
  EXPECT_EQ(back, expected);
  // Field 6 is REPONSIBLE_DEPT, the seventh key in the written order, so it is stored already cut
  // to 99.
  EXPECT_EQ(ReadEnvValue(env_, "REPONSIBLE_DEPT").size(), 99u);
  EXPECT_EQ(ReadEnvValue(env_, "MISSING"), "");
  // A missing key and a missing file both read as an empty string.
  EXPECT_EQ(ReadEnvValue("C:\\nowhere.ini", "HEADER"), "");

  // A new header storage each time: the previous one is let go.
  inktest::ComPtr<IStorage> first = header;
  ASSERT_EQ(CreateHeaderStorage(header, GUID_NULL), S_OK);
  // first keeps its own reference, so the old pointer can still be compared once header is
  // replaced.
  EXPECT_NE(header.Get(), first.Get());
}

}  // namespace
