/*
 * Unit tests for the record helpers: time arithmetic and sample conversion, number formatting,
 * text cutting, run-time formats, fixed-width binary fields, and path, line and atomic-file
 * operations. Each TEST stands alone. The path tests share the ZxPathTest fixture. There, files
 * made through "C:\DATA\" paths show up in the folder driveC() / "DATA" of its machine_. The
 * expected values are the exact outputs, so a change in rounding, year windowing or byte layout
 * fails here.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "zentrix/records/zx_binfield.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_time.h"

namespace {

// ZXtime is seconds plus milliseconds, and each case checks carry or borrow across 1000 ms. For
// example, 12 s 300 ms minus 400 ms borrows a second to give 11 s 900 ms, and 0 minus 1 ms gives
// -1 s 999 ms, so milliseconds stay in 0..999 and the sign rides on the seconds.
TEST(ZxTime, AddAndCompare) {
  struct Case {
    ZXtime a;
    char op;
    ZXtime b;
    ZXtime want;
  } cases[] = {
      {{12, 600}, '+', {0, 400}, {13, 0}},
      {{12, 300}, '-', {0, 400}, {11, 900}},
      {{0, 0}, '-', {0, 1}, {-1, 999}},
      {{4102444800LL, 999}, '+', {0, 1}, {4102444801LL, 0}},  // 2100: past 32 bits
  };
  for (const auto& c : cases) {
    ZXtime out;
    EXPECT_EQ(ZXtimeAdd(out, c.a, c.op, c.b), 1);
    EXPECT_EQ(out, c.want) << c.a.sec << c.op;
  }
  // Operators other than '+' and '-' are refused with 0, and ZXtimeCompare likewise returns 0 for
  // an unknown operator such as '?'.
  ZXtime out;
  EXPECT_EQ(ZXtimeAdd(out, {1, 0}, '*', {1, 0}), 0);
  EXPECT_EQ(ZXtimeCompare({1, 5}, '<', {1, 6}), 1);
  EXPECT_EQ(ZXtimeCompare({2, 0}, '>', {1, 999}), 1);
  EXPECT_EQ(ZXtimeCompare({1, 5}, '=', {1, 5}), 1);
  EXPECT_EQ(ZXtimeCompare({1, 5}, '?', {1, 5}), 0);
}

// 1 ms at 1500 samples per second is 1.5 samples, expected as 2, and 2 s 500 ms at 1000 per second
// is 2500 samples.
TEST(ZxTime, Samples) {
  EXPECT_EQ(ZXtimeToSamples({0, 1}, 1500), 2);
  EXPECT_EQ(ZXtimeToSamples({2, 500}, 1000), 2500);
  EXPECT_EQ(ZXtimeToSamples({-1, 0}, 1000), 1000);  // the magnitude
  // Samples are numbered from 1, so sample 1 is time 0, and sample 2501 at 1000 per second lies
  // 2500 samples in, at 2 s 500 ms.
  EXPECT_EQ(ZXtimeOfSample(1, 1000), (ZXtime{0, 0}));
  EXPECT_EQ(ZXtimeOfSample(2501, 1000), (ZXtime{2, 500}));
  // Milliseconds multiplied before they are divided, at every rate.
  EXPECT_EQ(ZXtimeOfSample(201, 600), (ZXtime{0, 333}));
  // 200 samples at 2000 per second are 200 * 1000 / 2000 = 100 ms, 200 at 600 are 200000 / 600 =
  // 333 ms after truncation, and 1800 at 1200 are 1500 ms, split into 1 s 500 ms.
  EXPECT_EQ(ZXtimeOfSample(201, 2000), (ZXtime{0, 100}));
  EXPECT_EQ(ZXtimeOfSample(1801, 1200), (ZXtime{1, 500}));
  EXPECT_EQ(ZXtimeOfSample(5, 0), (ZXtime{0, 0}));  // no division by a zero rate
  EXPECT_EQ(ZXtimeOfMs(1500).ms, 1500);
}

// Two-digit years are windowed: 5 and 38 land in the 2000s (105 and 138 years since 1900), while
// 70 and 99 stay in the 1900s. Four-digit years are taken as given.
TEST(ZxTime, MakeAndSplit) {
  struct Case {
    int year;
    int wantYearSince1900;
  } cases[] = {{5, 105}, {99, 99}, {1999, 99}, {2005, 105}, {38, 138}, {2040, 140}, {70, 70}};
  for (const auto& c : cases) {
    ZXtime t;
    ASSERT_EQ(ZXtimeMake(c.year, 0, 2, 10, 5, 7, 250, t), 1) << c.year;
    int y, mo, d, h, mi, s, ms;
    ASSERT_EQ(ZXtimeSplit(t, y, mo, d, h, mi, s, ms), 1);
    EXPECT_EQ(y, c.wantYearSince1900) << c.year;
    EXPECT_EQ(mo, 0);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(ms, 250);
  }
  ZXtime t;
  // 1 h 2 min 3 s is 3600 + 120 + 3 = 3723 seconds, so with year, month and day all 0 the date
  // adds nothing to the seconds.
  ASSERT_EQ(ZXtimeMake(0, 0, 0, 1, 2, 3, 4, t), 1);
  EXPECT_EQ(t.sec, 3723);
  // A trigger after 2038 keeps its seconds beyond 32 bits.
  ASSERT_EQ(ZXtimeMake(2040, 5, 1, 12, 0, 0, 0, t), 1);
  EXPECT_GT(t.sec, 2147483647LL);
}

TEST(ZxNumber, Formats) {
  EXPECT_EQ(ZXnumFormat(1234.5, 3), "1230");
  EXPECT_EQ(ZXnumFormat(0.12345, 3), "0.123");
  EXPECT_EQ(ZXnumFormat(-0.00005, 3), "0.0");
  EXPECT_EQ(ZXnumFormat(-2.5, 3), "-2.50");
  EXPECT_LE(ZXnumFormat(123456789012.0, 3).size(), 9u);
  // ZXnumFormatSig keeps trailing zeros up to the digit count ("1.50"), and here -0.125 rounds
  // away from zero to "-0.13". ZXnumText rounds 1234.5 up to "1235".
  EXPECT_EQ(ZXnumFormatSig(1.5, 3), "1.50");
  EXPECT_EQ(ZXnumFormatSig(-12.5, 3), "-12.5");
  EXPECT_EQ(ZXnumFormatSig(-0.125, 2), "-0.13");
  EXPECT_EQ(ZXnumFormatSig(0.000001, 3), "0.0");
  EXPECT_EQ(ZXnumText(1234.5, 4), "1235");
  EXPECT_EQ(ZXnumText(0.0123, 4), "0.01230");
  EXPECT_EQ(ZXnumText(0.0, 4), "0.0");
}

// Each case gives a byte limit and the longest prefix that ends on a whole character. A UTF-8 lead
// byte whose continuation would be cut is dropped with it. Bytes that cannot start a UTF-8
// sequence, as in the Windows-1252 text, are cut at the byte count.
TEST(ZxStr, TextsAreCutWhereACharacterEnds) {
  struct Case {
    const char* text;
    size_t bytes;
    const char* cut;
  };
  for (const Case& c : {Case{"ABCDEF", 4, "ABCD"}, Case{"AB", 4, "AB"},
                        Case{"AB\xC3\xB6", 3, "AB"},                   // o-umlaut in UTF-8 parted
                        Case{"AB\xC3\xB6", 4, "AB\xC3\xB6"},           // whole
                        Case{"A\xE2\x82\xAC", 3, "A"},                  // euro sign, two of three bytes
                        Case{"A\xF0\x9F\x98\x80", 4, "A"},             // four bytes, three kept
                        Case{"AB\xF6\xB0", 3, "AB\xF6"},                // Windows-1252: o-umlaut, degree
                        Case{"A\xC3\xB0x", 2, "A"},                      // eth in UTF-8
                        Case{"\xB0\xB0\xB0\xB0", 2, "\xB0\xB0"}})      // bytes no UTF-8 begins with
    EXPECT_EQ(ZXstrCutText(c.text, c.bytes), c.cut) << c.text << " " << c.bytes;
}

TEST(ZxStr, Pieces) {
  std::string s = "Station [12] A";
  ZXstrRemoveBracketed(s, '[', ']');
  EXPECT_EQ(s, "Station  A");
  std::string out;
  // A size of 4 yields three characters, one less than the size, and ZXstrCopyPart with 3 returns
  // the 2 characters it copied.
  ZXstrCopy(out, "abcdef", 4);
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(ZXstrCopyPart(out, "abcdef", 3), 2u);
  ZXstrFirstWord(out, "  \nword rest", 10);
  EXPECT_EQ(out, "word");
  ZXstrBefore(out, "key=value", '=', 50);
  EXPECT_EQ(out, "key");
  ZXstrAfter(out, "key=value", '=', 50);
  EXPECT_EQ(out, "value");
  ZXstrAfter(out, "novalue", '=', 50);
  EXPECT_EQ(out, "");
  s = "a,b;c";
  ZXstrRemoveChars(s, ",;");
  EXPECT_EQ(s, "abc");
  s = "x   ";
  ZXstrTrimRight(s, ' ');
  EXPECT_EQ(s, "x");
  // ZXstrUpper changes only ASCII letters, so the byte 0xE4 is left as it is.
  s = "aBc\xe4";
  ZXstrUpper(s);
  EXPECT_EQ(s, "ABC\xe4");
}

// ZXformatText takes its arguments as a list of integers and texts and matches them to the
// conversions at run time, not through C varargs.
TEST(ZxStr, RunTimeFormatsAreSafe) {
  EXPECT_EQ(ZXformatText("%d: %s %5.2f%%", {std::int64_t{3}, std::string("Ia"), 1.5}), "3: Ia  1.50%");
  // Missing and mismatched arguments never read past what was given.
  EXPECT_EQ(ZXformatText("%s|%d|%s", {std::int64_t{7}}), "7|0|");
  // A missing integer prints as 0 and a missing text as nothing. %n and %p are copied through as
  // written, and %ld takes a text argument and prints it as it stands.
  EXPECT_EQ(ZXformatText("%n%p", {}), "%n%p");
  EXPECT_EQ(ZXformatText("%ld km", {std::string("12")}), "12 km");
  // A character as its code or as a text of one character.
  EXPECT_EQ(ZXformatText("[%c|%c|%c|%2c]", {std::int64_t{32}, std::string("/"), std::string(), std::int64_t{'x'}}),
            "[ |/|| x]");
}

// Expected reads: type 2 gives the second byte of its pair (0x7F, 127), type 1 the next two bytes
// as signed 16-bit (0xFFFF, -1), type 4 three bytes low first (0x030201), and type 0 the single
// byte 0xAB.
TEST(ZxBinField, ReadWrite) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const unsigned char bytes[] = {0x00, 0x7F, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0xAB};
  std::fwrite(bytes, 1, sizeof bytes, f);
  std::rewind(f);
  std::int32_t v = 0;
  // ZXbinReadCount counts every call, including the three that fail below, so the seven calls add
  // 7.
  long before = ZXbinReadCount();
  EXPECT_EQ(ZXbinRead(f, 2, 4, v), 0);
  EXPECT_EQ(v, 127);
  EXPECT_EQ(ZXbinRead(f, 1, 4, v), 0);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(ZXbinRead(f, 4, 4, v), 0);
  EXPECT_EQ(v, 0x030201);
  EXPECT_EQ(ZXbinRead(f, 0, 2, v), 0);
  EXPECT_EQ(v, 0xAB);
  EXPECT_EQ(ZXbinRead(f, 0, 1, v), 1);  // end of file
  EXPECT_EQ(ZXbinRead(f, 5, 4, v), 1);  // type not taken
  EXPECT_EQ(ZXbinRead(f, 2, 2, v), 1);  // width not taken
  EXPECT_EQ(ZXbinReadCount() - before, 7);
  std::fclose(f);

  f = std::tmpfile();
  // -2 is written as FE FF. 0x1234 as type 2 keeps only bits 8 to 15 (00 12), and 0x123456 takes
  // three bytes (56 34 12). Type 4 at width 2 and type 5 in ZXbinWrite are refused and write
  // nothing.
  EXPECT_EQ(ZXbinWrite(f, 1, 4, -2), 0);
  EXPECT_EQ(ZXbinWrite(f, 2, 4, 0x1234), 0);
  EXPECT_EQ(ZXbinWrite(f, 4, 4, 0x123456), 0);
  EXPECT_EQ(ZXbinWrite(f, 4, 2, 1), 1);
  EXPECT_EQ(ZXbinWrite(f, 5, 4, 1), 1);
  // ZXrawWrite shifts to offset binary. -128 plus 128 is byte 00, and 0 plus 32768 is 00 80 for
  // type 5. Type 2 gives (0 / 16 - 2048) * 16 = -32768, also 00 80. Together these writes make the
  // 12 bytes in want, in order.
  EXPECT_EQ(ZXrawWrite(f, 0, 1, -128), 0);
  EXPECT_EQ(ZXrawWrite(f, 5, 2, 0), 0);
  EXPECT_EQ(ZXrawWrite(f, 2, 4, 0), 0);
  std::rewind(f);
  unsigned char got[12] = {};
  ASSERT_EQ(std::fread(got, 1, 12, f), 12u);
  const unsigned char want[] = {0xFE, 0xFF, 0x00, 0x12, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x00, 0x80};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(got[i], want[i]) << i;
  std::fclose(f);
}

class ZxPathTest : public tqv::testing::MachineTest {};

TEST_F(ZxPathTest, FullSplitExtensions) {
  ZXpath p;
  // A directory with or without its closing backslash gives the same full path.
  ZXpathMake(p, "A.ZTH", "C:\\DATA\\", 1);
  EXPECT_EQ(ZXpathFull(p), "C:\\DATA\\A.ZTH");
  ZXpathMake(p, "A.ZTH", "C:\\DATA", 1);
  EXPECT_EQ(ZXpathFull(p), "C:\\DATA\\A.ZTH");
  ZXpathSplit(p, "C:\\DATA\\sub\\rec.zth");
  EXPECT_EQ(p.directory, "C:\\DATA\\sub\\");
  EXPECT_EQ(p.fileName, "rec.zth");
  // ZXextOf takes everything after the first dot ("b.c"). ZXextSet replaces only what follows the
  // last dot, and appends a dot and extension when there is no dot.
  EXPECT_EQ(ZXextOf("a.b.c"), "b.c");
  EXPECT_EQ(ZXextOf("noext"), "");
  std::string n = "a.b.zth";
  ZXextSet(n, "ZTX");
  EXPECT_EQ(n, "a.b.ZTX");
  n = "plain";
  ZXextSet(n, "TXT");
  EXPECT_EQ(n, "plain.TXT");
}

TEST_F(ZxPathTest, FilesCopyLinesAtomic) {
  ZXpath src, dst;
  ZXpathMake(src, "src.txt", "C:\\DATA\\", 0);
  ZXpathMake(dst, "dst.txt", "C:\\DATA\\", 0);
  // The DATA folder is created on the machine's drive C, where the "C:\DATA\" paths above lead.
  std::filesystem::create_directories(machine_.driveC() / "DATA");
  {
    ZXatomicFile f(src, "wb");
    ASSERT_TRUE(f.ok());
    std::fputs("one\r\ntwo\n#skip\nthree", f.file());
    // The written bytes do not appear under the target name until Commit, so inside this scope the
    // source does not exist yet.
    EXPECT_EQ(ZXpathExists(src), 0);  // not there before the commit
    ASSERT_TRUE(f.Commit());
  }
  EXPECT_EQ(ZXpathExists(src), 1);
  int count = 0;
  // CRLF and LF both end a line, and the last line counts without a final newline, which gives
  // four lines. Line numbers are 1-based.
  EXPECT_EQ(ZXfileCountLines(src, count), 0);
  EXPECT_EQ(count, 4);
  std::string line;
  EXPECT_EQ(ZXfileGetLine(src, 2, line, 120), 0);
  EXPECT_EQ(line, "two");
  EXPECT_EQ(ZXfileFindLine(src, 3, line, 120, "#"), 0);
  EXPECT_EQ(line, "three");
  EXPECT_EQ(ZXfileGetLine(src, 9, line, 120), 1);
  EXPECT_EQ(ZXpathCopy(src, dst, 5), 0);
  EXPECT_EQ(ZXpathAppend(src, dst, 4), 0);
  EXPECT_EQ(ZXfileCountLines(dst, count), 0);
  // The count is seven, not eight: src ends in "three" without a newline, so when the bytes are
  // joined as they are, the appended "one" continues that line.
  EXPECT_EQ(count, 7);
  // This call differs from the successful copy only in its third argument: 3 is refused with 1
  // where 5 succeeded. A missing source gives 3.
  EXPECT_EQ(ZXpathCopy(src, dst, 3), 1);
  ZXpath missing;
  ZXpathMake(missing, "none.txt", "C:\\DATA\\", 0);
  EXPECT_EQ(ZXpathCopy(missing, dst, 5), 3);
  {
    ZXatomicFile f(dst, "wb");
    std::fputs("half", f.file());
    // Abandoned: the target keeps its old content, no temporary file stays.
  }
  EXPECT_EQ(ZXfileCountLines(dst, count), 0);
  EXPECT_EQ(count, 7);
  int files = 0;
  // Only src.txt and dst.txt remain, because the abandoned atomic file left no temporary file
  // behind.
  for (auto& e : std::filesystem::directory_iterator(machine_.driveC() / "DATA")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2);
  // ZXpathDelete returns 1 when it removed the file and 0 when nothing was there.
  EXPECT_EQ(ZXpathDelete(dst), 1);
  EXPECT_EQ(ZXpathDelete(dst), 0);
}

// A commit never waits on what stands at the target. The program's own
// file (HEADER.TMP) replaces whatever stands there: a file (its old bytes
// gone), a named pipe that nobody writes to, a link (the file it names
// stays as it was). A file a person names keeps what its name stands for:
// a link stays and its file gets the bytes, and a pipe that nobody reads
// is refused at once and stays.
TEST_F(ZxPathTest, ACommitReplacesWhatStandsAtTheTargetWithoutWaitingOnIt) {
  namespace fsys = std::filesystem;
  // For each case t.txt is removed, other.txt is reset, and make() puts a file, pipe or link at
  // the target before ZXatomicFile opens it.
  const fsys::path dir = machine_.driveC() / "DATA";
  fsys::create_directories(dir);
  const fsys::path target = dir / "t.txt";
  struct Case {
    const char* what;
    ZXatomicFile::Name name;
    std::function<void()> make;
    std::string other;  // what other.txt, the link's file, holds afterwards
    bool refused;
  } cases[] = {
      {"a file", ZXatomicFile::kOwn, [&] { tqv::testing::WriteFile(target, std::string(100000, 'o')); }, "other",
       false},
      {"a named pipe", ZXatomicFile::kOwn, [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); }, "other", false},
      {"a link", ZXatomicFile::kOwn, [&] { fsys::create_symlink(dir / "other.txt", target); }, "other", false},
      {"a named file", ZXatomicFile::kNamed, [&] { tqv::testing::WriteFile(target, "old"); }, "other", false},
      {"a named pipe nobody reads", ZXatomicFile::kNamed, [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); },
       "other", true},
      {"a named link", ZXatomicFile::kNamed, [&] { fsys::create_symlink(dir / "other.txt", target); }, "new", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fsys::remove(target);
    tqv::testing::WriteFile(dir / "other.txt", "other");
    c.make();
    // The target's type before opening is kept, so a refused open can be shown to leave the target
    // as it was.
    const auto kind = fsys::symlink_status(target).type();
    ZXpath p;
    ZXpathMake(p, "t.txt", "C:\\DATA\\", 0);
    // The file is held by shared_ptr, like the promise, so the detached thread keeps both alive
    // even after the test stopped waiting.
    auto file = std::make_shared<ZXatomicFile>(p, "wb", c.name);
    if (c.refused) {
      EXPECT_FALSE(file->ok());
      EXPECT_EQ(file->refusal(), "is a pipe that nobody reads");
      EXPECT_EQ(fsys::symlink_status(target).type(), kind);
      continue;
    }
    ASSERT_TRUE(file->ok());
    std::fputs("new", file->file());
    // Committed on a thread of its own, so that a commit that waits fails
    // the test instead of holding it.
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> committed = result->get_future();
    std::thread([file, result] { result->set_value(file->Commit()); }).detach();
    // A commit that blocks would leave the future pending, and the 10-second wait turns that into
    // a test failure instead of a hang.
    ASSERT_EQ(committed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(committed.get());
    // Only the named link stays a link after the commit. In the kOwn link case the link itself is
    // replaced, so other.txt keeps "other".
    EXPECT_EQ(fsys::is_symlink(target), c.other == "new");
    EXPECT_EQ(tqv::testing::ReadFile(target), "new");
    EXPECT_EQ(tqv::testing::ReadFile(dir / "other.txt"), c.other);
  }
}

}  // namespace
