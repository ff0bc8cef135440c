/*
 * Tests the text helpers: Windows-1252 and UTF-8 conversions and case mapping, number formatting
 * and parsing, line ends and byte-order marks, menu mnemonics, hex escapes, field splitting, and
 * the process-wide rule that shows 8-bit texts as UTF-8. Most tests run a table of cases in a loop
 * and stream each input into its expectation, so a failure names its case. The ShownText tests
 * turn the process-wide rule on only through a scoped helper, so later tests see it off.
 */
#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "platform/text/fields.h"
#include "platform/text/hex_digits.h"
#include "platform/text/letter_case.h"
#include "platform/text/mnemonic.h"
#include "platform/text/numbers.h"
#include "platform/text/shown_text.h"
#include "platform/text/textfile.h"

using namespace tqv::text;

TEST(Codepage, AnsiWideRoundTripOfEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = AnsiToWide(all);
  ASSERT_EQ(wide.size(), all.size());
  // The string starts at byte 1, so byte b sits at index b - 1; 0x80 is at index 0x7F.
  EXPECT_EQ(wide[0x80 - 1], u'\u20AC');  // euro sign
  EXPECT_EQ(wide[0xE4 - 1], u'\u00E4');
  bool mapped = false;
  // mapped comes back true because every character of the round trip has a Windows-1252 byte.
  EXPECT_EQ(WideToAnsi(wide, &mapped), all);
  EXPECT_TRUE(mapped);
}

TEST(Codepage, UnmappableBecomesQuestionMark) {
  bool mapped = true;
  // U+4E2D has no Windows-1252 byte, so it becomes '?' and mapped turns false.
  EXPECT_EQ(WideToAnsi(u"a\u4E2Db", &mapped), "a?b");
  EXPECT_FALSE(mapped);
}

TEST(Codepage, Utf8Conversions) {
  EXPECT_EQ(AnsiToUtf8("\x80 \xE4"), "\xE2\x82\xAC \xC3\xA4");
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC \xC3\xA4"), "\x80 \xE4");
  EXPECT_EQ(WideToUtf8(Utf8ToWide("z\xF0\x9F\x98\x80z")), "z\xF0\x9F\x98\x80z");
  // A lone lead byte is not a whole character and decodes to the replacement character U+FFFD.
  EXPECT_EQ(Utf8ToWide("\xC3"), u"\uFFFD");
}

TEST(Codepage, Latin1ConversionsKeepTheSharedRangeOnly) {
  // The Latin-1 range is the same; the euro sign and the C1 controls are not.
  EXPECT_EQ(AnsiToLatin1("a\xE4\xB5\x80z"), "a\xE4\xB5?z");
  EXPECT_EQ(Latin1ToAnsi("a\xE4\xB5\x80z"), "a\xE4\xB5?z");
  EXPECT_EQ(Latin1ToAnsi("\x81"), "\x81");  // undefined in both: the C1 control stays
}

TEST(Codepage, CaseInsensitiveCompare) {
  EXPECT_TRUE(EqualsNoCase("Tqv", "tQV"));
  // 0xC4 and 0xE4 are the upper and lower A-diaeresis of Windows-1252, so case folding covers more
  // than ASCII.
  EXPECT_TRUE(EqualsNoCase("\xC4rger", "\xE4RGER"));
  EXPECT_FALSE(EqualsNoCase("a", "ab"));
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_TRUE(EqualsNoCase(std::u16string_view(u"Stra\u00DFe"), std::u16string_view(u"STRA\u00DFE")));
}

TEST(Codepage, EachCaseMappingTakesItsOwnLetters) {
  // "aZ" in ASCII, then Latin-1 letters (e-acute, E-acute), the
  // multiplication sign, and y-diaeresis.
  const std::string ansi("aZ\xE9\xC9\xD7\xFF", 6);
  // UpperAnsi maps y-diaeresis 0xFF to 0x9F (its Windows-1252 capital) and leaves the
  // multiplication sign 0xD7 alone; the Ascii variants change only A-Z and a-z.
  EXPECT_EQ(UpperAnsi(ansi), std::string("AZ\xC9\xC9\xD7\x9F", 6));
  EXPECT_EQ(LowerAnsi(ansi), std::string("az\xE9\xE9\xD7\xFF", 6));
  EXPECT_EQ(UpperAscii(ansi), std::string("AZ\xE9\xC9\xD7\xFF", 6));
  EXPECT_EQ(LowerAscii(ansi), std::string("az\xE9\xC9\xD7\xFF", 6));

  const std::u16string wide = u"aZ\u00E9\u00C9\u00D7\u00FF\u0101\u0100";
  // The wide mapping also reaches beyond Latin-1: U+00FF becomes U+0178 and U+0101 becomes U+0100.
  EXPECT_EQ(UpperWide(wide), u"AZ\u00C9\u00C9\u00D7\u0178\u0100\u0100");
  EXPECT_EQ(LowerWide(wide), u"az\u00E9\u00E9\u00D7\u00FF\u0101\u0100");
  EXPECT_EQ(LowerAscii(wide), u"az\u00E9\u00C9\u00D7\u00FF\u0101\u0100");
}

TEST(Numbers, FormattingIsLocaleIndependent) {
  EXPECT_EQ(FormatDouble(0.1), "0.1");
  // A float's shortest text names the decimal it stands for, not its binary value.
  EXPECT_EQ(FormatFloat(0.1f), "0.1");
  EXPECT_EQ(FormatFloat(1234.56f), "1234.56");
  // 16777217 has no float, so the literal is already 16777216, and that is what the shortest text
  // shows.
  EXPECT_EQ(FormatFloat(16777217.0f), "16777216");
  EXPECT_EQ(FormatFloat(1e-5f), "1e-05");
  EXPECT_EQ(FormatFixed(2.5, 3), "2.500");
  // The tie -0.125 at two decimals comes out -0.12, not -0.13.
  EXPECT_EQ(FormatFixed(-0.125, 2), "-0.12");
  EXPECT_EQ(Format("%s=%d", "x", 42), "x=42");
  std::string big(1000, 'a');
  // A 1000-character result comes back whole, not cut to a buffer size.
  EXPECT_EQ(Format("%s", big.c_str()).size(), 1000u);
}

TEST(Numbers, Parsing) {
  struct Case { const char* text; std::optional<double> value; };
  // Surrounding spaces, a sign and an exponent are accepted. A decimal comma, an empty text and
  // letters give no value.
  for (const Case& c : {Case{" 1.5 ", 1.5}, Case{"+2", 2.0}, Case{"-3e2", -300.0}, Case{"1,5", std::nullopt},
                        Case{"", std::nullopt}, Case{"abc", std::nullopt}}) {
    EXPECT_EQ(ParseDouble(c.text), c.value) << c.text;
  }
  EXPECT_EQ(ParseInt("-12"), -12);
  EXPECT_EQ(ParseInt("ff", 16), 255);
  // ParseInt needs the whole text to be a number. AtoI reads a leading number, skips leading
  // spaces, and gives 0 when there is none.
  EXPECT_EQ(ParseInt("12x"), std::nullopt);
  EXPECT_EQ(AtoI("  42abc"), 42);
  EXPECT_EQ(AtoI("x"), 0);
  EXPECT_EQ(AtoI("-7"), -7);
  EXPECT_DOUBLE_EQ(AtoF(" 2.75V"), 2.75);
}

TEST(TextFile, SplitAcceptsCrLfAndLf) {
  auto lines = SplitLines("a\r\nb\nc");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "b");
  EXPECT_EQ(lines[2], "c");
  // A final line end adds no empty line, while "\r\n\r\n" gives two empty lines.
  EXPECT_EQ(SplitLines("x\r\n").size(), 1u);
  EXPECT_EQ(SplitLines("\r\n\r\n").size(), 2u);
  EXPECT_EQ(JoinLines({"a", "b"}), "a\r\nb\r\n");
  EXPECT_EQ(ToCrLf("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
  EXPECT_EQ(ToCrLf(""), "");
  // Between the desktop's programs: LF there, CR LF here; a lone CR stays.
  EXPECT_EQ(CrLfToLf("a\r\nb\nc\rd\r\n"), "a\nb\nc\rd\n");
  EXPECT_EQ(LfToCrLf("a\nb\r\nc\n\n"), "a\r\nb\r\nc\r\n\r\n");
  // The round trip gives back a CR LF text unchanged, empty lines included.
  EXPECT_EQ(LfToCrLf(CrLfToLf("x\r\n\r\ny")), "x\r\n\r\ny");
}

TEST(TextFile, AByteOrderMarkIsDroppedOnlyAtTheStart) {
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBFSTATION,1\r\n"), "STATION,1\r\n");
  // The mark is dropped only as the whole three bytes at offset 0; a mark later on, or a partial
  // one, stays.
  EXPECT_EQ(WithoutByteOrderMark("STATION,\xEF\xBB\xBF"), "STATION,\xEF\xBB\xBF");
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(WithoutByteOrderMark(""), "");
}

TEST(Mnemonic, TheLetterAfterTheFirstSingleAmpersandInUpperCase) {
  const struct {
    const char* text;
    char letter;
  } cases[] = {{"&File", 'F'},        {"Save &as...", 'A'},   {"Fish && &Chips", 'C'}, {"&&Plain", 0},
               {"No letter", 0},      {"Trailing&", 0},       {"", 0},                 {"&x &y", 'X'},
               {"\xe4&\xf6rt", '\xd6'}};
  // "&&" is a literal ampersand and no mark, and a trailing '&' marks nothing. The letter is
  // upper-cased in Windows-1252 too: 0xF6 gives 0xD6.
  for (const auto& c : cases) EXPECT_EQ(tqv::text::MnemonicLetter(c.text), c.letter) << c.text;
}

TEST(Mnemonic, TheMarkOfTheLetterIsTakenOutAndNothingElse) {
  const struct {
    const char* text;
    const char* without;
  } cases[] = {{"&File", "File"},  {"Save &as...", "Save as..."}, {"Fish && &Chips", "Fish && Chips"},
               {"&&Plain", "&&Plain"}, {"Trailing&", "Trailing&"},   {"", ""}, {"&x &y", "x &y"}};
  // Only the first single '&' is removed; "&&" and any later mark stay as they are.
  for (const auto& c : cases) EXPECT_EQ(tqv::text::WithoutMnemonicMark(c.text), c.without) << c.text;
}

// A menu's texts without a letter get the first one free in the menu;
// marked texts keep theirs, the accelerator after a TAB gives none.
TEST(Mnemonic, TextsWithoutALetterGetTheFirstOneFreeInTheirMenu) {
  // In {"Save","Send","Set"} each text takes its first letter not used yet, ignoring case: S, then
  // e, then t. "open" gets p because O is taken. In "-- 1" the digit is marked. "ab\tAB" stays
  // unmarked, since a and b are taken and the accelerator after the TAB is not searched.
  const struct {
    std::vector<std::string> texts, marked;
  } cases[] = {
      {{"&Copy Settings...", "C&ustomize...", "&Terminal Options...", "&Ampere Level", "Hexmire", "Synchronization"},
       {"&Copy Settings...", "C&ustomize...", "&Terminal Options...", "&Ampere Level", "&Hexmire", "&Synchronization"}},
      {{"Save As...\tCtrl+S", "Exit\tCtrl+E"}, {"&Save As...\tCtrl+S", "&Exit\tCtrl+E"}},
      {{"Save", "Send", "Set"}, {"&Save", "S&end", "Se&t"}},
      {{"&Open", "open"}, {"&Open", "o&pen"}},
      {{"A && B", "-- 1"}, {"&A && B", "-- &1"}},
      {{"Ab", "Ba", "ab\tAB"}, {"&Ab", "&Ba", "ab\tAB"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts = c.texts;
    tqv::text::MarkFreeLetters(texts);
    EXPECT_EQ(texts, c.marked) << c.texts.front();
  }
}

TEST(HexDigits, DigitValuesOfEitherCaseAndNoneElse) {
  const struct {
    int c;
    int value;
  } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1},
               {'@', -1}, {'`', -1}, {-1, -1}, {0xB0, -1}};
  // The neighbours of each digit range ('/', ':', '@', '`', 'G', 'g'), EOF (-1) and a byte above
  // 0x7F all give -1.
  for (const auto& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << c.c;
}

TEST(HexDigits, EscapesNeedTwoDigitsAfterTheirMark) {
  const struct {
    const char* text;
    char mark;
    std::string decoded;
  } cases[] = {
      {"A$3AB", '$', "A:B"},   {"$41$42", '$', "AB"}, {"$4", '$', "$4"},   {"$4g$41", '$', "$4gA"},
      {"A$3AB$", '$', "A:B$"}, {"%7e%7E", '%', "~~"}, {"$3A", '%', "$3A"}, {"", '$', ""},
      {"$$41", '$', "$A"},     {"$00x", '$', std::string("\0x", 2)},
  };
  // An escape needs the mark and two hex digits, or the mark stays literal. In "$$41" the first
  // '$' is kept and the second decodes. "$00" yields a NUL byte, which is why that expectation is
  // built with an explicit length.
  for (const auto& c : cases) EXPECT_EQ(DecodeHexEscapes(c.text, c.mark), c.decoded) << c.text;
}

TEST(Fields, EmptyOnesAndTheLastAreKept) {
  const struct {
    const char* text;
    char separator;
    std::vector<std::string> fields;
  } cases[] = {
      {"", ',', {""}},
      {"a", ',', {"a"}},
      {"a,b", ',', {"a", "b"}},
      {",", ',', {"", ""}},
      {"a,,b,", ',', {"a", "", "b", ""}},
      {"x\ty,z", '\t', {"x", "y,z"}},
  };
  // n separators always give n + 1 fields, so an empty text gives one empty field.
  for (const auto& c : cases) EXPECT_EQ(SplitFields(c.text, c.separator), c.fields) << c.text;
}

TEST(Fields, TextsOfEitherCharacterWidth) {
  const struct {
    const char* text;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\tb", {"a", "b"}},
      {"\ta\t\t", {"", "a", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tqv::text::SplitAt(std::string_view(c.text), '\t'), c.fields);
  }
  // The same splitting for 16-bit texts with a 16-bit separator.
  EXPECT_EQ(tqv::text::SplitAt(std::u16string_view(u"1,,22"), u','), (std::vector<std::u16string>{u"1", u"", u"22"}));
}

namespace {

// Turns the process's rule on for one test.
struct ShowingUtf8 {
  // The destructor turns the rule off even when an ASSERT leaves the test early.
  ShowingUtf8() { tqv::text::ShowUtf8Texts(true); }
  ~ShowingUtf8() { tqv::text::ShowUtf8Texts(false); }
};

}  // namespace

TEST(ShownText, Utf8IsValidUtf8ThatIsNotPlainAscii) {
  struct Case {
    const char* bytes;
    bool utf8;
  };
  for (const Case& c : {Case{"St\xC3\xB6rung", true}, Case{"\xE6\xAF\x8D\xE7\xB7\x9A", true},
                        Case{"Station", false},            // plain ASCII: either
                        Case{"St\xF6rung", false},         // Windows-1252
                        Case{"\xC3\xB6\xF6", false},       // a Windows-1252 byte after UTF-8
                        Case{"\xC0\xAF", false},           // an overlong form
                        Case{"\xED\xA0\x80", false},       // a surrogate
                        Case{"\xF4\x90\x80\x80", false},   // beyond U+10FFFF
                        Case{"A\xE2\x82", false}})         // cut short
    EXPECT_EQ(tqv::text::IsUtf8Text(c.bytes), c.utf8) << c.bytes;
}

TEST(ShownText, OnlyAProcessThatSaysSoShowsUtf8) {
  const std::string busbar = "\xE6\xAF\x8D\xE7\xB7\x9A";
  // Without the rule, the six bytes are shown one by one as Windows-1252. ShownToUtf8 then
  // converts each byte, so the two bytes of ö become four.
  EXPECT_FALSE(tqv::text::ShownAsUtf8(busbar));
  EXPECT_EQ(tqv::text::ShownLength(busbar), 6u);
  EXPECT_EQ(tqv::text::ShownToUtf8("St\xC3\xB6rung"), "St\xC3\x83\xC2\xB6rung");  // as Windows-1252
  ShowingUtf8 on;
  EXPECT_TRUE(tqv::text::ShownAsUtf8(busbar));
  // With the rule on, the six bytes are two 3-byte characters.
  EXPECT_EQ(tqv::text::ShownLength(busbar), 2u);
  EXPECT_EQ(tqv::text::ShownToUtf8(busbar), busbar);
  EXPECT_EQ(tqv::text::ShownToUtf8("St\xF6rung"), "St\xC3\xB6rung");  // Windows-1252 stays Windows-1252
  // A character's bounds from any of its bytes.
  EXPECT_EQ(tqv::text::Utf8CharStart(busbar, 4), 3u);
  EXPECT_EQ(tqv::text::Utf8CharEnd(busbar, 4), 6u);
  EXPECT_EQ(tqv::text::Utf8CharEnd("ab", 0), 1u);
  // Joined, each part shows as itself.
  EXPECT_EQ(tqv::text::JoinShown({"S\xF6", " ", busbar}), "S\xC3\xB6 " + busbar);
  EXPECT_EQ(tqv::text::JoinShown({"S\xF6", " ", "x"}), "S\xF6 x");
}
