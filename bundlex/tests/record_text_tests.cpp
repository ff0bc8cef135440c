// The text of BINARY sample records, line by line and as a whole file
// written from many blocks; a write that fails ends the run with its status.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bundlex/record_text.h"
#include "bundlex/record_text_writer.h"
#include "bundlex/tests/fixtures.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace fsys = std::filesystem;
using namespace bundlex;
using bundlex_testing::Le;

namespace {

struct Record {
  std::uint32_t sample, time;
  std::vector<std::int16_t> analogue;
  std::vector<std::uint16_t> words;
};

std::string Bytes(const std::vector<Record>& records) {
  std::string b;
  for (const Record& r : records) {
    Le(b, r.sample, 4);
    Le(b, r.time, 4);
    for (auto v : r.analogue) Le(b, static_cast<std::uint16_t>(v), 2);
    for (auto w : r.words) Le(b, w, 2);
  }
  return b;
}

std::string Text(const RecordLayout& layout, const std::string& bytes) {
  const size_t records = bytes.size() / layout.RecordBytes();
  std::string out(records * layout.LongestText() + kRecordTextSlack, '\0');
  out.resize(WriteRecordText(layout, reinterpret_cast<const unsigned char*>(bytes.data()), records, out.data()));
  return out;
}

TEST(RecordText, EveryFieldAtItsEdges) {
  const RecordLayout layout{2, 16};
  struct Case {
    Record record;
    const char* line;
  } cases[] = {
      // First sample, time 0, all digital channels 0 and all 1.
      {{1, 0, {0, 0}, {0x0000}}, "1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"},
      {{1, 0, {0, 0}, {0xFFFF}}, "1,0,0,0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\r\n"},
      // Extreme and negative analogue values.
      {{2, 9, {-32768, 32767}, {0x0001}}, "2,9,-32768,32767,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"},
      {{3, 10, {-1, 1}, {0x8000}}, "3,10,-1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1\r\n"},
      // Time stamps and sample numbers where they grow a digit.
      {{99, 99, {-10, 10}, {0x00FF}}, "99,99,-10,10,1,1,1,1,1,1,1,1,0,0,0,0,0,0,0,0\r\n"},
      {{100, 100, {-100, 100}, {0xFF00}}, "100,100,-100,100,0,0,0,0,0,0,0,0,1,1,1,1,1,1,1,1\r\n"},
      {{999999999, 1000000000, {-9999, 10000}, {0x0100}},
       "999999999,1000000000,-9999,10000,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0\r\n"},
      // The largest 32-bit numbers, and those past them read as negative.
      {{0x7FFFFFFF, 0x80000000, {0, 0}, {0}}, "2147483647,-2147483648,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"},
      {{0xFFFFFFFF, 0xFFFFFFF6, {0, 0}, {0}}, "-1,-10,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"},
  };
  std::vector<Record> all;
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_EQ(Text(layout, Bytes({c.record})), c.line);
    all.push_back(c.record);
    expected += c.line;
  }
  // One after another, a line's copies never spill into the next.
  EXPECT_EQ(Text(layout, Bytes(all)), expected);
}

TEST(RecordText, NumbersAroundEveryPowerOfTen) {
  // Sample numbers and time stamps one below, at and one above each power
  // of ten, and their negatives (time stamps past 2^31 read as negative).
  const RecordLayout layout{0, 0};
  std::vector<Record> records;
  std::string expected;
  std::int64_t power = 1;
  for (int digits = 1; digits <= 10; ++digits, power *= 10)
    for (std::int64_t v : {power - 1, power, power + 1}) {
      if (v > 0x7FFFFFFF) continue;
      records.push_back({static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(-v), {}, {}});
      expected += std::to_string(v) + "," + std::to_string(-v) + "\r\n";
    }
  EXPECT_EQ(Text(layout, Bytes(records)), expected);
}

TEST(RecordText, RunsOfNumbersThatShareTheirLeadingDigits) {
  // Numbers written one after another keep the text of all but their last
  // four digits from the number before: runs that cross those digits in
  // both directions, keep them across a small or negative number, and
  // leave zeros inside the last four.
  const std::vector<std::vector<std::int64_t>> runs = {
      {9998, 9999, 10000, 10001, 19999, 20000, 20001},
      {999750, 1000000, 1000250, 999750, 1000500},
      {120005, 120050, 120500, 125000, 7, 120006, -5, 120007},
      {2147480000, 2147483647, 2147470001, 10000, 2147480000},
      {100000000, 99990000, 100009999, 0, 100000001},
      // Negative runs share their digits as positive ones do, the sign
      // apart: across the wrap of the 32-bit time stamps, a run of the same
      // magnitudes with both signs, and the smallest number.
      {2147482999, 2147483647, -2147483648, -2147483398, -2147480001, -2147479999},
      {-1239999, -1240000, -1240001, 1240002, -1240003, 1249999, -1250000, -9999, -10000},
  };
  for (const auto& run : runs) {
    std::vector<Record> records;
    std::string expected;
    // The time stamps run backwards through the same numbers.
    for (size_t i = 0; i < run.size(); ++i) {
      const std::int64_t time = run[run.size() - 1 - i];
      records.push_back({static_cast<std::uint32_t>(run[i]), static_cast<std::uint32_t>(time), {}, {}});
      expected += std::to_string(run[i]) + "," + std::to_string(time) + "\r\n";
    }
    EXPECT_EQ(Text({0, 0}, Bytes(records)), expected) << "run starting " << run.front();
  }
}

TEST(RecordText, LayoutsWithoutAnalogueOrDigitalChannels) {
  EXPECT_EQ(Text({0, 0}, Bytes({{5, 6, {}, {}}})), "5,6\r\n");
  EXPECT_EQ(Text({3, 0}, Bytes({{5, 6, {-32768, 0, 32767}, {}}})), "5,6,-32768,0,32767\r\n");
  EXPECT_EQ(Text({0, 17}, Bytes({{5, 6, {}, {0xFFFF, 0x0001}}})), "5,6,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\r\n");
  EXPECT_EQ(RecordLayout({3, 17}).RecordBytes(), 8u + 6u + 4u);
}

class RecordTextFile : public tqv::testing::MachineTest {};

TEST_F(RecordTextFile, ManyBlocksAreWrittenInOrder) {
  // Blocks whose text passes several 64 KiB boundaries, blocks whose text
  // passes none (a line of 5 bytes), blocks of both, one block and two.
  struct Case {
    const char* name;
    RecordLayout layout;
    std::uint32_t records;
    Record (*make)(std::uint32_t i);
  } cases[] = {
      {"varying lines", {1, 3}, 200000,
       [](std::uint32_t i) {
         return Record{i + 1, i * 37, {static_cast<std::int16_t>(i * 7919)}, {static_cast<std::uint16_t>(i & 7)}};
       }},
      {"short lines", {0, 0}, 100000, [](std::uint32_t) { return Record{1, 0, {}, {}}; }},
      {"short, then long lines", {0, 0}, 60000,
       [](std::uint32_t i) { return i < 30000 ? Record{1, 0, {}, {}} : Record{i * 100000, i * 99991, {}, {}}; }},
      {"one block", {2, 16}, 100, [](std::uint32_t i) { return Record{i, i, {-1, 1}, {0xA5A5}}; }},
      {"two blocks", {2, 16}, 3000, [](std::uint32_t i) { return Record{i, i, {-1, 1}, {0xA5A5}}; }},
  };
  for (const Case& c : cases) {
    std::vector<Record> records;
    for (std::uint32_t i = 0; i < c.records; ++i) records.push_back(c.make(i));
    const std::string bytes = Bytes(records);
    const fsys::path in = machine_.root() / "in.dat", out = machine_.root() / "out.txt";
    tqv::testing::WriteFile(in, bytes);
    tqv::fs::ReadOnlyFile input;
    ASSERT_TRUE(input.Open(in.string())) << c.name;
    FILE* output = std::fopen(out.c_str(), "wb");
    ASSERT_NE(output, nullptr);
    RecordTextWriter writer(c.layout, input, output, records.size());
    EXPECT_EQ(writer.Run(), "") << c.name;
    std::fclose(output);
    const std::string expected = Text(c.layout, bytes);
    EXPECT_EQ(writer.Written(), expected.size()) << c.name;
    EXPECT_TRUE(tqv::testing::ReadFile(out) == expected) << c.name;
  }
}

TEST_F(RecordTextFile, AFailedWriteOrACutFileEndsTheRun) {
  const RecordLayout layout{2, 16};
  std::vector<Record> records(50000, Record{1, 2, {3, 4}, {5}});
  const fsys::path in = machine_.root() / "in.dat";
  tqv::testing::WriteFile(in, Bytes(records));
  tqv::fs::ReadOnlyFile input;
  ASSERT_TRUE(input.Open(in.string()));
  // A disk that is full.
  if (FILE* full = std::fopen("/dev/full", "wb")) {
    RecordTextWriter writer(layout, input, full, records.size());
    EXPECT_EQ(writer.Run(), "Function 422: Device I/O error");
    std::fclose(full);
  }
  // A data file shorter than the records it was found to hold.
  FILE* output = std::fopen((machine_.root() / "out.txt").c_str(), "wb");
  ASSERT_NE(output, nullptr);
  RecordTextWriter writer(layout, input, output, records.size() + 1);
  EXPECT_EQ(writer.Run(), "Error when reading Comtrade file");
  std::fclose(output);
}

}  // namespace
