// The counted string stream: its bytes, and what a reader finds in streams
// of every shape, with the count trusted only as far as the bytes there.
#include "platform/storage/string_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/storage/tests/storage_test_util.h"

namespace tqv::storage {
namespace {

using namespace testutil;

// The 4-byte count that opens each encoded text, taken from its byte length.
std::string Count(std::uint32_t n) { return LittleEndian32(n); }

TEST(StringStream, BytesAreTheCountThenUtf16LeAndTheTerminator) {
  // Four UTF-16 units plus a two-byte terminator give a count of 10, and the euro sign's unit is
  // written low byte first.
  EXPECT_EQ(EncodeStringStream(u"Ab\u00e9\u20ac"), Count(10) + std::string("A\0b\0\xe9\0\xac\x20\0\0", 10));
  // An empty text still carries its terminator, so its count is 2, while a null text is the count
  // 0 with nothing after it.
  EXPECT_EQ(EncodeStringStream(u""), Count(2) + std::string(2, '\0'));
  EXPECT_EQ(EncodeStringStream(std::nullopt), Count(0));

  auto stream = StreamOf("");
  ASSERT_EQ(WriteStringStream(stream.Get(), u"xy"), S_OK);
  // Consecutive writes append, each at the stream's current position.
  ASSERT_EQ(WriteStringStream(stream.Get(), std::nullopt), S_OK);
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  char buf[64];
  ULONG got = 0;
  ASSERT_EQ(stream->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), EncodeStringStream(u"xy") + Count(0));
  EXPECT_EQ(WriteStringStream(nullptr, u"x"), E_POINTER);
}

TEST(StringStream, ReadersFindEveryShapeOfBytes) {
  const std::string abc("a\0b\0c\0\0\0", 8);
  using S = StringStreamText;
  // countBytes is how many count bytes were present, and whole() is whether the count and the
  // bytes agreed.
  struct Case {
    const char* what;
    std::string bytes;
    S::Shape shape;
    std::u16string text;
    ULONG countBytes;
    bool whole;
  } cases[] = {
      {"a text", Count(8) + abc, S::kText, u"abc", 4, true},
      {"an empty text", Count(2) + std::string(2, '\0'), S::kText, u"", 4, true},
      {"a null text", Count(0), S::kNull, u"", 4, true},
      {"more bytes after the text", Count(8) + abc + "xyz", S::kText, u"abc", 4, true},
      {"text ends at its first zero", Count(8) + std::string("a\0\0\0c\0\0\0", 8), S::kText, u"a", 4, true},
      {"no terminator", Count(4) + std::string("a\0b\0", 4), S::kText, u"ab", 4, true},
      {"an odd count", Count(5) + std::string("a\0b\0c", 5), S::kText, u"ab", 4, false},
      {"a count one byte beyond", Count(9) + abc, S::kCut, u"abc", 4, false},
      {"a count far beyond the stream", Count(0xFFFFFFF0u) + abc, S::kCut, u"abc", 4, false},
      {"a count and nothing after it", Count(8), S::kCut, u"", 4, false},
      {"an empty stream", "", S::kNoCount, u"", 0, false},
      {"part of a count", std::string("\x08\x00", 2), S::kNoCount, u"", 2, false},
  };
  // In "an odd count", five bytes give two full units and a stray byte, so the text is "ab" but
  // not whole. In "part of a count", only two of the four count bytes exist.
  for (const Case& c : cases) {
    auto stream = StreamOf(c.bytes);
    StringStreamText got;
    // Starting from a non-empty text shows that every shape overwrites it, including the null and
    // count-less ones that leave it empty.
    got.text = u"old";
    // Malformed input still gives S_OK; only the shape and whole() tell it apart.
    ASSERT_EQ(ReadStringStream(stream.Get(), got), S_OK) << c.what;
    EXPECT_EQ(got.shape, c.shape) << c.what;
    EXPECT_EQ(got.text, c.text) << c.what;
    EXPECT_EQ(got.countBytes, c.countBytes) << c.what;
    EXPECT_EQ(got.whole(), c.whole) << c.what;
  }
}

TEST(StringStream, ReadsFromTheStreamsPositionAndLeavesItAfterTheText) {
  // Four bytes come before the texts. Reading begins at 4, and each read must stop right after its
  // own text for the next one to line up.
  auto stream = StreamOf("head" + EncodeStringStream(u"one") + EncodeStringStream(std::nullopt) +
                         EncodeStringStream(u"three"));
  ASSERT_EQ(stream->Seek(4, STREAM_SEEK_SET, nullptr), S_OK);
  StringStreamText got;
  const std::pair<StringStreamText::Shape, std::u16string> expected[] = {
      {StringStreamText::kText, u"one"}, {StringStreamText::kNull, u""}, {StringStreamText::kText, u"three"}};
  for (const auto& [shape, text] : expected) {
    ASSERT_EQ(ReadStringStream(stream.Get(), got), S_OK);
    EXPECT_EQ(got.shape, shape);
    EXPECT_EQ(got.text, text);
  }
  // The count may not reach back over the bytes before the position.
  auto cut = StreamOf("head" + Count(8) + std::string("x\0\0\0", 4));
  // From position 4 the count claims 8 bytes, but only 4 follow it, so the text is cut.
  ASSERT_EQ(cut->Seek(4, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(ReadStringStream(cut.Get(), got), S_OK);
  EXPECT_EQ(got.shape, StringStreamText::kCut);
  EXPECT_EQ(ReadStringStream(static_cast<IStream*>(nullptr), got), E_POINTER);
}

TEST(StringStream, LongTextsCrossTheReadPieces) {
  std::u16string text;
  // Each unit lies between 1 and 0xFFFE, so none is zero and the text is not ended early, as in
  // the "first zero" case.
  for (int i = 0; i < 100000; ++i) text.push_back(static_cast<char16_t>(1 + (i * 7919) % 0xFFFE));
  auto stream = StreamOf(EncodeStringStream(text));
  StringStreamText got;
  ASSERT_EQ(ReadStringStream(stream.Get(), got), S_OK);
  EXPECT_EQ(got.shape, StringStreamText::kText);
  EXPECT_TRUE(got.text == text);
}

TEST(StringStream, NamedStreamsOfAStorage) {
  auto storage = MemoryStorage();
  ASSERT_NE(storage.Get(), nullptr);
  ASSERT_EQ(CreateStringStream(storage.Get(), u"Value", u"old text"), S_OK);
  // The second text is shorter, and the check below shows that no tail of the first is left.
  ASSERT_EQ(CreateStringStream(storage.Get(), u"Value", u"new"), S_OK);  // replaced whole
  ASSERT_EQ(CreateStringStream(storage.Get(), u"Null", std::nullopt), S_OK);
  EXPECT_EQ(GetStream(storage.Get(), u"Value"), EncodeStringStream(u"new"));

  StringStreamText got;
  bool opened = false;
  // The optional flag reports whether the named stream was opened.
  ASSERT_EQ(ReadStringStream(storage.Get(), u"Value", got, &opened), S_OK);
  EXPECT_TRUE(opened);
  EXPECT_EQ(got.text, u"new");
  ASSERT_EQ(ReadStringStream(storage.Get(), u"Null", got), S_OK);
  EXPECT_EQ(got.shape, StringStreamText::kNull);
  // A missing stream gives its storage error and leaves the flag false.
  EXPECT_EQ(ReadStringStream(storage.Get(), u"Missing", got, &opened), STG_E_FILENOTFOUND);
  EXPECT_FALSE(opened);
  EXPECT_EQ(CreateStringStream(nullptr, u"x", u"y"), E_POINTER);
}

}  // namespace
}  // namespace tqv::storage
