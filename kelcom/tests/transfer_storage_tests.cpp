// Request and answer storages: stream names, counted UTF-16LE texts,
// "Contains", the debug files and the answer lines.
#include <gtest/gtest.h>

#include "kelcom/TransferStorage.h"
#include "platform/fs/path.h"
#include "platform/testing/fresh_machine.h"
#include "platform/text/codepage.h"

namespace kelcom {
namespace {

using tqv::com::ComPtr;

// The storage counters number the debug files. Resetting them on both sides of each test makes
// every test's numbering start at 1, and none carries over into the next test.
class TransferStorageTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { ResetStorageCounters(); }
  void TearDown() override { ResetStorageCounters(); }
};

// Every stream named in "Contains" with its text.
std::vector<std::pair<std::string, std::string>> Streams(IStorage* s) {
  std::vector<std::pair<std::string, std::string>> out;
  // Names come in the order "Contains" lists them, so comparing whole lists also checks that
  // order.
  for (const auto& name : ContainedNames(s)) out.emplace_back(name, StreamText(s, name));
  return out;
}

using Streamlist = std::vector<std::pair<std::string, std::string>>;

// Each stream is named by its code. Its text is the code followed by the value text, and a read,
// having no values, gets "\n0\n". When a write begins with V5, or a read ends with 0M5, every
// stream name gets its position from 1 appended, even for other codes such as "x2". This keeps
// repeated codes apart, as with "M52" and "M53".
TEST_F(TransferStorageTest, StreamNamesAndTextsOfWriteAndReadRequests) {
  struct Case {
    RequestSpec spec;
    Streamlist streams;
  };
  const Case cases[] = {
      {{{"10V1", "57S2"}, {"\n190\n0", "\n45\n0"}, true}, {{"10V1", "10V1\n190\n0"}, {"57S2", "57S2\n45\n0"}}},
      // A write that starts with V5 numbers every stream.
      {{{"V5", "M5", "M5", "V5"}, {"\n0\n33", "\n0\n1AB", "\n0\n2C", "\n0\n0"}, true},
       {{"V51", "V5\n0\n33"}, {"M52", "M5\n0\n1AB"}, {"M53", "M5\n0\n2C"}, {"V54", "V5\n0\n0"}}},
      {{{"0V5", "x"}, {"\n0\n1", "\n0\n2"}, true}, {{"0V51", "0V5\n0\n1"}, {"x2", "x\n0\n2"}}},
      // A read that ends with 0M5 numbers every stream.
      {{{"0M5", "0M5", "0M5"}, {}, false}, {{"0M51", "0M5\n0\n"}, {"0M52", "0M5\n0\n"}, {"0M53", "0M5\n0\n"}}},
      {{{"10V1", "57S2"}, {}, false}, {{"10V1", "10V1\n0\n"}, {"57S2", "57S2\n0\n"}}},
      // V5 first only counts for writes, M5 last only for reads.
      {{{"V5", "10V1"}, {}, false}, {{"V5", "V5\n0\n"}, {"10V1", "10V1\n0\n"}}},
      {{{}, {}, true}, {}},
  };
  for (const Case& c : cases) {
    // The false argument means no debug file is written for the request.
    BuiltRequest r = BuildRequestStorage(c.spec, false);
    ASSERT_TRUE(r.storage);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(Streams(r.storage.Get()), c.streams);
  }
}

// Each name is followed by its own line feed, so two codes give "10V1\n57S2\n". An empty request
// still has a "Contains" stream, holding empty text.
TEST_F(TransferStorageTest, ContainsListsTheNamesEachEndedByALineFeed) {
  BuiltRequest r = BuildRequestStorage({{"10V1", "57S2"}, {}, false}, false);
  std::u16string contains;
  ASSERT_EQ(ReadCountedText(r.storage.Get(), u"Contains", &contains), S_OK);
  EXPECT_EQ(contains, u"10V1\n57S2\n");
  BuiltRequest empty = BuildRequestStorage({{}, {}, true}, false);
  ASSERT_EQ(ReadCountedText(empty.storage.Get(), u"Contains", &contains), S_OK);
  EXPECT_EQ(contains, u"");
}

// The stream holds a four-byte little-endian byte count, then the UTF-16LE text with its two-byte
// zero. For "ab" the count is 2×2+2 = 6 and the stream is 10 bytes long; for empty text the count
// is 2.
TEST_F(TransferStorageTest, TextStreamsHoldAByteCountAndUtf16WithItsZero) {
  ComPtr<IStorage> s;
  ASSERT_EQ(CreateAnswerStorage(false, &s), S_OK);
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  for (const Case& c : {Case{u"", std::string("\x02\0\0\0\0\0", 6)},
                        Case{u"ab", std::string("\x06\0\0\0a\0b\0\0\0", 10)},
                        Case{u"\u00e9\u20ac", std::string("\x06\0\0\0\xe9\0\xac\x20\0\0", 10)}}) {
    ASSERT_EQ(WriteCountedText(s.Get(), u"T", c.text), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(s->OpenStream(u"T", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()), S_OK);
    std::string bytes(64, '\0');
    ULONG got = 0;
    stream->Read(bytes.data(), 64, &got);
    // The stream is opened with STGM_SHARE_EXCLUSIVE, so it must be released before
    // ReadCountedText can open it again.
    stream.Reset();
    EXPECT_EQ(bytes.substr(0, got), c.bytes);
    std::u16string back;
    ASSERT_EQ(ReadCountedText(s.Get(), u"T", &back), S_OK);
    EXPECT_EQ(back, c.text);
  }
  // "T" still holds the last case's text; converted for Kelcom, each UTF-16 character becomes one
  // byte.
  EXPECT_EQ(StreamText(s.Get(), "T"), "\xe9\x80");  // Windows-1252 on Kelcom's side
}

TEST_F(TransferStorageTest, ACountBeyondTheStreamIsRefused) {
  ComPtr<IStorage> s;
  ASSERT_EQ(CreateAnswerStorage(false, &s), S_OK);
  // The three streams are a count far past the two bytes that follow it, a count of three over
  // three remaining bytes, and a stream too short to hold the four-byte count. Each one must read
  // as corrupt.
  for (const std::string& bad : {std::string("\xFF\0\0\0a\0", 6), std::string("\x03\0\0\0a\0\0", 7),
                                 std::string("\x02\0", 2)}) {
    ComPtr<IStream> stream;
    // STGM_CREATE replaces the "X" stream left by the previous round.
    ASSERT_EQ(s->CreateStream(u"X", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put()), S_OK);
    stream->Write(bad.data(), static_cast<ULONG>(bad.size()), nullptr);
    stream.Reset();
    std::u16string text;
    EXPECT_EQ(ReadCountedText(s.Get(), u"X", &text), STG_E_DOCFILECORRUPT);
  }
}

// Requests and answers are numbered separately, so three requests give To_tr1 to To_tr3 and one
// answer gives Fr_t1. Resetting the counters stands for a new process: its first request takes
// number 1 again and overwrites To_tr1.DFL.
TEST_F(TransferStorageTest, DebugRequestsAndAnswersAreNumberedFilesInTheTemporaryFolder) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(BuildRequestStorage({{"10V1"}, {"\n0\n5"}, true}, true).storage);
  ComPtr<IStorage> answer;
  ASSERT_EQ(CreateAnswerStorage(true, &answer), S_OK);
  answer.Reset();
  EXPECT_EQ(RequestFilePath(3), "C:\\Temp\\To_tr3.DFL");
  auto temp = machine_.driveC() / "Temp";
  for (const char* name : {"To_tr1.DFL", "To_tr2.DFL", "To_tr3.DFL", "Fr_t1.DFL"})
    EXPECT_TRUE(std::filesystem::exists(temp / name)) << name;
  // The next process starts at 1 again and replaces the files.
  ResetStorageCounters();
  BuiltRequest again = BuildRequestStorage({{"57S2"}, {"\n45\n1"}, true}, true);
  // The storage is closed so the file can then be opened for exclusive reading.
  again.storage.Reset();
  ComPtr<IStorage> file;
  ASSERT_EQ(StgOpenStorage(tqv::text::AnsiToWide(RequestFilePath(1)).c_str(), nullptr,
                           STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, file.Put()),
            S_OK);
  EXPECT_EQ(Streams(file.Get()), (Streamlist{{"57S2", "57S2\n45\n1"}}));
}

// AnswerLines follows "Contains" and splits each name after its leading digits: "57S2" becomes
// "57" and "S2". A name without digits gives an empty first field. An empty line in "Contains" is
// skipped, and a listed name with no stream still gets a line, with an empty value.
TEST_F(TransferStorageTest, AnswerLinesSplitTheNameAfterItsLeadingDigits) {
  ComPtr<IStorage> s;
  ASSERT_EQ(CreateAnswerStorage(false, &s), S_OK);
  ASSERT_EQ(WriteCountedText(s.Get(), u"57S2", u"1"), S_OK);
  ASSERT_EQ(WriteCountedText(s.Get(), u"V5", u"33"), S_OK);
  ASSERT_EQ(WriteCountedText(s.Get(), u"0M51", u"1ABC"), S_OK);
  ASSERT_EQ(WriteCountedText(s.Get(), u"Contains", u"57S2\n\nV5\n0M51\nmissing\n"), S_OK);
  EXPECT_EQ(AnswerLines(s.Get()), "57\tS2\t1\n\tV5\t33\n0\tM51\t1ABC\n\tmissing\t\n");
  EXPECT_EQ(CodeLine("21V1", "&"), "21\tV1\t&\n");
  ComPtr<IStorage> none;
  ASSERT_EQ(CreateAnswerStorage(false, &none), S_OK);
  EXPECT_EQ(AnswerLines(none.Get()), "");  // no "Contains": no lines
}

}  // namespace
}  // namespace kelcom
