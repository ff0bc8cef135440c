// String streams as they come from files and other processes: the count in
// front of the text is checked against the bytes the stream really holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/storage/tests/storage_test_util.h"
#include "qmdvkx700/StringStream.h"

namespace {

using tqv::storage::testutil::StreamOf;

std::string Count(std::uint32_t n) { return tqv::storage::testutil::LittleEndian32(n); }

TEST(StringStreamTest, CountsAreCheckedAgainstTheBytesThere) {
  const std::string abc("a\0b\0c\0\0\0", 8);
  struct Case {
    const char* what;
    std::string bytes;
    HRESULT result;
    std::u16string text;
  } cases[] = {
      {"a text", Count(8) + abc, S_OK, u"abc"},
      {"a null text", Count(0), S_OK, u""},
      {"more bytes after the text", Count(8) + abc + "xyz", S_OK, u"abc"},
      {"a count far beyond the stream", Count(0xFFFFFFF0u) + abc, STG_E_DOCFILECORRUPT, u""},
      {"a count one byte beyond", Count(9) + abc, STG_E_DOCFILECORRUPT, u""},
      {"no count", std::string("\x08\x00", 2), STG_E_READFAULT, u""},
  };
  for (const Case& c : cases) {
    auto stream = StreamOf(c.bytes);
    std::u16string text = u"old";
    EXPECT_EQ(qmd::ReadStringStream(stream.Get(), text), c.result) << c.what;
    if (SUCCEEDED(c.result)) { EXPECT_EQ(text, c.text) << c.what; }
  }
}

TEST(StringStreamTest, ReadsFromTheStreamsPosition) {
  auto stream = StreamOf("head" + Count(4) + std::string("x\0\0\0", 4));
  ASSERT_EQ(stream->Seek(4, STREAM_SEEK_SET, nullptr), S_OK);
  std::u16string text;
  EXPECT_EQ(qmd::ReadStringStream(stream.Get(), text), S_OK);
  EXPECT_EQ(text, u"x");
  // The count may not reach back over the bytes before the position.
  auto short_ = StreamOf("head" + Count(8) + std::string("x\0\0\0", 4));
  ASSERT_EQ(short_->Seek(4, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(qmd::ReadStringStream(short_.Get(), text), STG_E_DOCFILECORRUPT);
}

}  // namespace
