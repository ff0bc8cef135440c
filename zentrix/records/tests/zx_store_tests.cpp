#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "platform/testing/fresh_machine.h"
#include "zentrix/records/bundlex_handoff.h"
#include "zentrix/records/record_store.h"
#include "zentrix/records/tests/zx_test_start.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_format_table.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_time.h"

namespace {

// A stand-in format: recordings described in memory by file name.
struct FakeRecording {
  int rate = 1000;
  ZXtime trigger{1000000, 0};
  int preMs = 100;
  std::vector<ZXsegment> segments;
  std::vector<int> samples;  // one analogue channel, at the first segment's rate
  std::vector<int> digital;  // one digital channel, in bits blocks (wide where a value is neither 0 nor 1)
  float frequency = 50;
};
std::map<std::string, FakeRecording>& Fakes() {
  static std::map<std::string, FakeRecording> m;
  return m;
}

int FakeOpen(int, ZXpath path, int id, ZXrecord& rec) {
  auto it = Fakes().find(path.fileName);
  if (it == Fakes().end()) return ZX_ERR_NOFILE;
  const FakeRecording& f = it->second;
  rec.rate = rec.recordedRate = f.rate;
  rec.hasFrequency = 1;
  rec.nominalFrequency = f.frequency;
  rec.triggerTime = f.trigger;
  rec.startTime = ZXtimeAddMs(f.trigger, -f.preMs);
  rec.segmentCount = 0;
  int total = 0;
  for (const ZXsegment& s : f.segments) {
    rec.segments[rec.segmentCount++] = s;
    total += s.count;
  }
  rec.recordedCount = total;
  if (!f.samples.empty()) {
    ZXanaChan* c = nullptr;
    ZXanaNew(id, 1, c);
    rec.anaCount = 1;
    size_t at = 0;
    for (const ZXsegment& s : f.segments) {
      std::int32_t* data = nullptr;
      ZXanaAddBlock(c, s.rate, s.count, 0, s.flag, data);
      for (int i = 0; i < s.count; ++i) data[i] = at < f.samples.size() ? f.samples[at++] : 0;
    }
  }
  if (!f.digital.empty()) {
    ZXdigChan* c = nullptr;
    ZXdigNew(id, 1, c);
    rec.digCount = 1;
    size_t at = 0;
    for (const ZXsegment& s : f.segments) {
      const auto begin = f.digital.begin() + static_cast<std::ptrdiff_t>(at);
      const bool bits = std::all_of(begin, begin + s.count, [](int v) { return v == 0 || v == 1; });
      ZXblockWriter writer;
      std::int32_t* data = nullptr;
      if (bits)
        ZXdigAddCompactBlock(c, s.rate, s.count, writer);
      else
        ZXdigAddBlock(c, s.rate, s.count, 1, s.flag, data);
      for (int i = 0; i < s.count; ++i, ++at) {
        if (bits)
          writer.Put(static_cast<size_t>(i), f.digital[at]);
        else
          data[i] = f.digital[at];
      }
    }
  }
  int rc = ZXrecApplyRate(id, rec.recordedRate);
  ZXrecCalcRanges(id);
  return rc;
}

FakeRecording Simple(int rate, int count, ZXtime trigger = {1000000, 0}, int preMs = 100) {
  FakeRecording f;
  f.rate = rate;
  f.trigger = trigger;
  f.preMs = preMs;
  f.segments.push_back(ZXsegment{rate, count, 1});
  for (int i = 0; i < count; ++i) f.samples.push_back(i);
  return f;
}

class ZxStoreTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    ZXdirStartSet(ZxTestStartFolder());
    saved_ = ZXformatTable[0];
    ZXformatTable[0] = ZXformatOps{};
    ZXformatTable[0].open = FakeOpen;
    Fakes().clear();
  }
  void TearDown() override {
    ZXstoreReset();
    ZXformatTable[0] = saved_;
  }
  int Open(int set, const std::string& name) { return ZXsetOpen(set, name, "C:\\REC\\", 0, 0); }
  ZXformatOps saved_;
};

// A digital block in the bits form starts with every value 0, also where
// its room is memory the process held before (a block of ones given back
// and one of the same size made again: small ones come from the heap,
// large ones fresh from the system), and where its words are made present
// ahead of the stores; stored ones read back.
TEST(ZxBitsBlock, StartsAsZerosWhereverItsRoomComesFrom) {
  for (const int count : {1000, 100000, 4000000}) {
    ZXdigChan chan;
    ZXblockWriter writer;
    ASSERT_EQ(ZXdigAddCompactBlock(&chan, 1000, count, writer), ZX_OK);
    for (int i = 0; i < count; ++i) writer.Put(static_cast<size_t>(i), 1);
    chan.blocks.clear();
    ASSERT_EQ(ZXdigAddCompactBlock(&chan, 1000, count, writer), ZX_OK);
    writer.MakeBitsPresent(0, static_cast<size_t>(count));
    const auto& words = chan.blocks.back().bits;
    ASSERT_EQ(words.size(), static_cast<size_t>((count + 63) / 64));
    EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](std::uint64_t w) { return w == 0; })) << count;
    writer.Put(static_cast<size_t>(count - 1), 1);
    EXPECT_EQ(chan.blocks.back().At(static_cast<size_t>(count - 1)), 1) << count;
    EXPECT_EQ(chan.blocks.back().At(static_cast<size_t>(count - 2)), 0) << count;
  }
}

// Blocks made for several channels at once share one room: each starts as
// zeros (also where the room is memory the process held before), holds its
// own values only, keeps them when the other channels' blocks are let go,
// and a copy of one is a block of its own.
TEST(ZxCompactBlocks, ChannelsMadeTogetherKeepTheirOwnValues) {
  for (const int count : {1, 1000, 100000, 1100000}) {
    std::vector<ZXanaChan> ana(3);
    std::vector<ZXdigChan> dig(2);
    std::vector<ZXanaChan*> anaOf{&ana[0], &ana[1], &ana[2]};
    std::vector<ZXdigChan*> digOf{&dig[0], &dig[1]};
    std::vector<ZXblockWriter> writers;
    for (int round = 0; round < 2; ++round) {
      for (auto& c : ana) c.blocks.clear();
      for (auto& c : dig) c.blocks.clear();
      ASSERT_EQ(ZXaddCompactBlocks(anaOf, digOf, 1000, count, writers), ZX_OK) << count;
      ASSERT_EQ(writers.size(), 5u);
      for (const auto& c : ana) {
        const ZXblock& b = c.blocks.back();
        ASSERT_EQ(b.form, ZXform::narrow);
        ASSERT_EQ(b.narrow.size(), static_cast<size_t>(count));
        EXPECT_TRUE(std::all_of(b.narrow.begin(), b.narrow.end(), [](std::int16_t v) { return v == 0; })) << count;
      }
      for (const auto& c : dig) {
        const ZXblock& b = c.blocks.back();
        ASSERT_EQ(b.form, ZXform::bits);
        ASSERT_EQ(b.bits.size(), static_cast<size_t>((count + 63) / 64));
        EXPECT_TRUE(std::all_of(b.bits.begin(), b.bits.end(), [](std::uint64_t w) { return w == 0; })) << count;
      }
      // Every value of every channel written, for the next round's room.
      for (size_t k = 0; k < writers.size(); ++k)
        for (int i = 0; i < count; ++i)
          ASSERT_TRUE(writers[k].Put(static_cast<size_t>(i), k < 3 ? static_cast<int>(k) * 1000 - i % 7 : 1));
    }
    for (size_t k = 0; k < 3; ++k)
      for (const int i : {0, count / 2, count - 1})
        EXPECT_EQ(ana[k].blocks.back().At(static_cast<size_t>(i)), static_cast<int>(k) * 1000 - i % 7) << count;
    for (const auto& c : dig) EXPECT_EQ(c.blocks.back().At(static_cast<size_t>(count - 1)), 1) << count;
    // A copy is its own; the room stays while a block holds a part of it.
    ZXblock copy = ana[1].blocks.back();
    ana[0].blocks.clear();
    ana[2].blocks.clear();
    dig[0].blocks.clear();
    ASSERT_TRUE(writers[1].Put(0, 4321));
    EXPECT_EQ(ana[1].blocks.back().At(0), 4321) << count;
    EXPECT_EQ(copy.At(0), 1000) << count;
    EXPECT_EQ(copy.At(static_cast<size_t>(count - 1)), 1000 - (count - 1) % 7) << count;
    EXPECT_EQ(dig[1].blocks.back().At(static_cast<size_t>(count - 1)), 1) << count;
  }
}

TEST(ZxFormatOfName, Table) {
  struct Case {
    const char* name;
    int format;
    int result;
  } cases[] = {{"R0001.123", 0, 0}, {"x.zth", 1, 0}, {"x.ZTX", 1, 0}, {"abc.cfg", 2, 0},
               {"abc.DAT", 2, 0},   {"abc.txt", 6, 1}, {"noext", 6, 1},  {"r1.999", 0, 0},
               {"R1.12", 6, 1},     {"x.zthx", 6, 1}};
  for (const auto& c : cases) {
    int f = -1;
    EXPECT_EQ(ZXformatOfName(c.name, f), c.result) << c.name;
    EXPECT_EQ(f, c.format) << c.name;
  }
}

TEST_F(ZxStoreTest, RateMatching) {
  Fakes()["a"] = Simple(1000, 100);
  Fakes()["b"] = Simple(2000, 200);
  Fakes()["c"] = Simple(1500, 150);
  ASSERT_EQ(Open(1, "a"), 0);
  ASSERT_EQ(Open(2, "b"), 0);
  ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
  int rate = 0;
  ZXsetGetRate(1, rate);
  EXPECT_EQ(rate, 2000);
  int recorded, samples, lead, trail, total;
  ZXsetGetCounts(1, recorded, samples, lead, trail, total);
  EXPECT_EQ(recorded, 100);
  EXPECT_EQ(samples, 200);  // the 1000/s record counted at 2000/s
  // 1000 + 1500: refused, nothing moves.
  ASSERT_EQ(Open(3, "c"), 0);
  ZXsetClose(1);
  ASSERT_EQ(Open(1, "a"), 0);
  EXPECT_EQ(ZXsetMerge(3, 1, 1, 0, 0, 0, 0), ZX_ERR_RATES);
  ZXset* s = nullptr;
  ASSERT_EQ(ZXsetLookup(1, s), 1);
  EXPECT_EQ(s->count, 1);
}

TEST_F(ZxStoreTest, ZeroRateIsRefusedNotDivided) {
  Fakes()["a"] = Simple(1000, 100);
  Fakes()["z"] = Simple(0, 10);
  ASSERT_EQ(Open(1, "a"), 0);
  EXPECT_NE(Open(2, "z"), 0);
  EXPECT_EQ(ZXrecFind(ZXpath{"C:\\REC\\", "z", 0}), 0);
}

TEST_F(ZxStoreTest, AlignmentKeepsShortOffsetsOnly) {
  struct Case {
    int apartMs;
    int wantLeadOfLater;
  } cases[] = {{300, 300}, {700, 0}};
  for (const auto& c : cases) {
    Fakes()["early"] = Simple(1000, 1000, {5000, 0}, 100);
    Fakes()["late"] = Simple(1000, 1000, ZXtimeAddMs({5000, 0}, c.apartMs), 100);
    ASSERT_EQ(Open(1, "early"), 0);
    ASSERT_EQ(Open(2, "late"), 0);
    ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
    ZXset* s = nullptr;
    ZXsetLookup(1, s);
    ASSERT_EQ(s->count, 2);
    // Recompute the alignment of the merged set as an open would.
    ASSERT_EQ(ZXsetAlignTimes(1), 0);
    EXPECT_EQ(s->reference, s->records[0]);
    ZXrecord* late = nullptr;
    ZXrecLookup(s->records[1], late);
    EXPECT_EQ(late->leadPad, c.wantLeadOfLater) << c.apartMs;
    int pos1 = 0, pos2 = 0;
    ZXrecGetTriggerPos(s->records[0], pos1);
    ZXrecGetTriggerPos(s->records[1], pos2);
    EXPECT_EQ(pos2 - pos1, c.wantLeadOfLater) << c.apartMs;
    // Both span the same positions.
    ZXrecord* early = nullptr;
    ZXrecLookup(s->records[0], early);
    EXPECT_EQ(early->sampleCount + early->leadPad + early->trailPad,
              late->sampleCount + late->leadPad + late->trailPad);
    ZXsetClose(1);
    ZXsetClose(2);
  }
}

TEST_F(ZxStoreTest, MergeShiftsAndRefusesMoreThanThree) {
  Fakes()["a"] = Simple(1000, 100);
  Fakes()["b"] = Simple(1000, 100);
  ASSERT_EQ(Open(0, "a"), 0);
  ASSERT_EQ(Open(1, "b"), 0);
  EXPECT_EQ(ZXsetMerge(0, 1, 1, -250, 0, 0, 0), 0);
  ZXset* s = nullptr;
  ZXsetLookup(0, s);
  ZXtime shift;
  ZXrecGetShift(s->records[1], shift);
  EXPECT_EQ(shift, (ZXtime{0, 250}));
  int lead = 0;
  ZXrecord* r = nullptr;
  // A negative offset moves the merged record 250 ms later.
  ZXrecLookup(s->records[1], r);
  EXPECT_EQ(r->leadPad, 250);
  ZXrecLookup(s->records[0], r);
  EXPECT_EQ(r->leadPad, 0);
  (void)lead;
  ZXset* emptied = nullptr;
  ASSERT_EQ(ZXsetLookup(1, emptied), 1);
  EXPECT_EQ(emptied->count, 0);
  // 2 + 2 records: 12, nothing changes.
  Fakes()["c"] = Simple(1000, 100);
  Fakes()["d"] = Simple(1000, 100);
  ASSERT_EQ(Open(2, "c"), 0);
  ASSERT_EQ(Open(3, "d"), 0);
  ASSERT_EQ(ZXsetMerge(2, 1, 3, 0, 0, 0, 0), 0);
  EXPECT_EQ(ZXsetMerge(0, 1, 2, 0, 0, 0, 0), ZX_ERR_TOOMANY);
  EXPECT_EQ(s->count, 2);
  EXPECT_EQ(ZXsetMerge(0, 1, 0, 0, 0, 0, 0), ZX_ERR_ARG);  // a set into itself
  EXPECT_EQ(ZXsetMerge(0, 1, 3, 0, 0, 0, 0), 0);           // the emptied set adds nothing
  EXPECT_EQ(ZXsetMerge(9, 1, 3, 0, 0, 0, 0), ZX_ERR_ARG);
}

TEST_F(ZxStoreTest, SetNumbersAndFailedOpens) {
  Fakes()["a"] = Simple(1000, 10);
  EXPECT_EQ(Open(4, "a"), ZX_ERR_ARG);
  EXPECT_EQ(ZXsetOpen(1, "", "C:\\", 0, 0), ZX_ERR_ARG);
  ASSERT_EQ(Open(1, "a"), 0);
  EXPECT_EQ(Open(1, "a"), ZX_ERR_MEMORY);  // in use, untouched
  EXPECT_EQ(Open(2, "missing"), ZX_ERR_NOFILE);
  ZXset* s = nullptr;
  EXPECT_EQ(ZXsetLookup(2, s), 0);
  // A native pattern without a match keeps the set number until closed.
  std::filesystem::create_directories(machine_.driveC() / "EMPTY");
  EXPECT_EQ(ZXsetOpen(3, "*.ZTH", "C:\\EMPTY\\", 1, 0), ZX_ERR_NOFILE);
  EXPECT_EQ(ZXsetLookup(3, s), 1);
  EXPECT_EQ(ZXsetClose(3), 0);
  EXPECT_EQ(ZXsetLookup(3, s), 0);
  EXPECT_EQ(ZXsetSetObject(4, "x"), ZX_ERR_ARG);
  EXPECT_EQ(ZXsetSetStation(1, "a very long station name indeed"), 0);
  std::string st;
  ZXsetGetStation(1, st);
  EXPECT_EQ(st, "a very long station");
}

TEST_F(ZxStoreTest, FrequencyOfSet) {
  Fakes()["a"] = Simple(1000, 10);
  Fakes()["b"] = Simple(1000, 10);
  Fakes()["b"].frequency = 60;
  ASSERT_EQ(Open(1, "a"), 0);
  ASSERT_EQ(Open(2, "b"), 0);
  float f = 0;
  EXPECT_EQ(ZXsetGetFrequency(1, f), 0);
  EXPECT_EQ(f, 50.0f);
  ASSERT_EQ(ZXsetMerge(1, 1, 2, 0, 0, 0, 0), 0);
  EXPECT_EQ(ZXsetGetFrequency(1, f), ZX_ERR_FREQDIFF);
  EXPECT_EQ(ZXsetGetFrequency(2, f), ZX_ERR_NOFREQ);
}

TEST_F(ZxStoreTest, ReadingPadsInterpolatesAndKeepsExtremes) {
  FakeRecording f = Simple(1000, 4);
  f.samples = {0, 5, -9, 2};
  Fakes()["a"] = f;
  FakeRecording slow;
  slow.rate = 1000;
  slow.segments = {ZXsegment{1000, 2, 1}, ZXsegment{500, 2, 1}};
  slow.samples = {10, 20, 30, 41};
  Fakes()["b"] = slow;
  ASSERT_EQ(Open(1, "a"), 0);
  int v[8], fl[8], got = 0;
  ASSERT_EQ(ZXanaGetRaw(1, 1, 1, 1, 4, got, v, fl), 0);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(v[0], -9);
  EXPECT_EQ(fl[0], 1);
  ZXrecord* r = nullptr;
  ZXset* s = nullptr;
  ZXsetLookup(1, s);
  ZXrecLookup(s->records[0], r);
  r->leadPad = 2;
  r->trailPad = 1;
  ASSERT_EQ(ZXanaGetRaw(1, 1, 1, 8, 1, got, v, fl), 0);
  EXPECT_EQ(got, 7);  // the total length ends first
  const int wantV[] = {0, 0, 0, 5, -9, 2, 0};
  const int wantF[] = {1, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(v[i], wantV[i]) << i;
    EXPECT_EQ(fl[i], wantF[i]) << i;
  }
  // A 500/s part read at 1000/s gets the means between its samples.
  ASSERT_EQ(Open(2, "b"), 0);
  ASSERT_EQ(ZXanaGetRaw(2, 1, 1, 8, 1, got, v, fl), 0);
  const int want2[] = {10, 20, 30, 35, 41, 41};
  const int want2f[] = {0, 0, 0, 1, 0, 1};
  ASSERT_EQ(got, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i], want2[i]) << i;
    EXPECT_EQ(fl[i], want2f[i]) << i;
  }
  int ends[4], full[4], n = 0;
  ASSERT_EQ(ZXsetGetSegments(2, 4, ends, full, n), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(ends[0], 2);
  EXPECT_EQ(ends[1], 6);
  EXPECT_EQ(full[0], 1);
  EXPECT_EQ(full[1], 0);
  EXPECT_EQ(ZXsetGetSegments(2, 1, ends, full, n), ZX_ERR_MEMORY);
}

// A digital channel's values as bits are its values wherever they are
// read: inside a block of bits and across its words, across blocks, in a
// slower block, in a wide block (its 2 an active channel: 1), over the pads
// and past the end.
TEST_F(ZxStoreTest, DigitalBitsAreTheValues) {
  FakeRecording f;
  f.rate = 1000;
  f.segments = {ZXsegment{1000, 300, 1}, ZXsegment{500, 70, 1}, ZXsegment{1000, 90, 1}, ZXsegment{1000, 40, 1}};
  for (int i = 0; i < 500; ++i) f.digital.push_back(((i / 3) + (i / 7)) % 2);
  f.digital[470] = 2;  // the last block is wide
  Fakes()["d"] = f;
  ASSERT_EQ(Open(1, "d"), 0);
  ZXrecord* r = nullptr;
  ZXset* set = nullptr;
  ZXsetLookup(1, set);
  ZXrecLookup(set->records[0], r);
  for (int pads : {0, 1}) {
    r->leadPad = 5 * pads;
    r->trailPad = 3 * pads;
    for (int first : {1, 2, 6, 63, 64, 65, 130, 290, 301, 350, 420, 455, 560, 700})
      for (int count : {1, 7, 64, 65, 129, 200, 400}) {
        std::vector<int> values(static_cast<size_t>(count)), flags(values.size());
        int wantDelivered = 0, delivered = -1;
        ASSERT_EQ(ZXdigGetRaw(1, 1, first, count, 1, wantDelivered, values.data(), flags.data()), 0);
        std::vector<std::uint64_t> want((values.size() + 63) / 64), bits(want.size(), ~std::uint64_t{0});
        for (int k = 0; k < wantDelivered; ++k)
          want[static_cast<size_t>(k / 64)] |= static_cast<std::uint64_t>(values[static_cast<size_t>(k)] != 0) << (k % 64);
        ASSERT_EQ(ZXdigGetBits(1, 1, first, count, delivered, bits.data()), 0);
        EXPECT_EQ(delivered, wantDelivered) << pads << " " << first << " " << count;
        EXPECT_EQ(bits, want) << pads << " " << first << " " << count;
      }
  }
}

TEST_F(ZxStoreTest, RmsAndRange) {
  FakeRecording f = Simple(1000, 200);
  for (int i = 0; i < 200; ++i) f.samples[static_cast<size_t>(i)] = (i % 20) < 10 ? 100 : -100;
  Fakes()["a"] = f;
  f.samples.assign(200, 5);
  Fakes()["small"] = f;
  ASSERT_EQ(Open(1, "a"), 0);
  int enabled = 0, valid = 0;
  double rms = 0;
  ASSERT_EQ(ZXanaGetRms(1, 1, 50, enabled, rms, valid), 0);
  EXPECT_EQ(valid, 1);
  EXPECT_NEAR(rms, 100.0, 1e-9);
  ASSERT_EQ(ZXanaGetRms(1, 1, 5, enabled, rms, valid), 0);
  EXPECT_EQ(valid, 0);  // the window starts before the first sample
  double range = 0;
  int raw = 0;
  ASSERT_EQ(ZXanaGetRange(1, 1, range, raw), 0);
  EXPECT_EQ(raw, 110);
  ASSERT_EQ(Open(2, "small"), 0);
  ASSERT_EQ(ZXanaGetRange(2, 1, range, raw), 0);
  EXPECT_EQ(raw, 700);
  ZXanaChan* c = nullptr;
  ASSERT_EQ(ZXanaFind(1, 1, c), 0);
  c->rmsEnabled = 0;
  ASSERT_EQ(ZXanaGetRms(1, 1, 50, enabled, rms, valid), 0);
  EXPECT_EQ(enabled, 0);
  ZXanaChan* again = nullptr;
  ZXanaNew(c->recordId, c->number, again);
  EXPECT_EQ(again, c);
}


// ZXstoreReset (program end) closes everything but never reuses an id; the
// store's Reset (tests) goes back to the start, ids included.
TEST_F(ZxStoreTest, ClosingEverythingKeepsIdsGoingAndResetStartsThemAgain) {
  Fakes()["a"] = Simple(1000, 10);
  Fakes()["b"] = Simple(1000, 10);
  ASSERT_EQ(Open(1, "a"), 0);
  ASSERT_EQ(Open(2, "b"), 0);
  ZXset* s = nullptr;
  ASSERT_EQ(ZXsetLookup(2, s), 1);
  const int second = s->records[0];
  ZXanaChan* chan = nullptr;
  ASSERT_EQ(ZXanaLookup(second, 1, chan), ZX_OK);

  ZXstoreReset();
  EXPECT_EQ(ZXsetLookup(1, s), 0);
  EXPECT_EQ(ZXsetLookup(2, s), 0);
  EXPECT_NE(ZXanaLookup(second, 1, chan), ZX_OK);  // the channels went with their record
  ASSERT_EQ(Open(1, "a"), 0);
  ASSERT_EQ(ZXsetLookup(1, s), 1);
  EXPECT_EQ(s->records[0], second + 1);

  const std::string start = ZXdirStart();
  ZXstore().Reset();
  ZXdirStartSet(start);
  EXPECT_TRUE(ZXstore().records.empty());
  EXPECT_TRUE(ZXstore().anaChannels.empty());
  ASSERT_EQ(Open(1, "a"), 0);
  ASSERT_EQ(ZXsetLookup(1, s), 1);
  EXPECT_EQ(s->records[0], 1);
}

// Every setting the library keeps between calls is back at its default
// after Reset.
TEST(ZxRecordStore, ResetPutsEverySettingBack) {
  const std::string start = ZXdirStart();
  ZXsetSetObject(1, "object");
  ZXsetSetUnitNr(3, "7");
  ZXsetConverterMode(true);
  ZXdebugSet(true);
  const bool logWas = ZXlogEnable(false);
  ZXhostSet(ZXhost{[](std::string_view) { return std::string("host text"); }, nullptr, nullptr});
  ZXmsgWarning("caption", "text");
  ZXbundlexSetFolder("C:\\BUNDLEX\\");
  ZXbundlexSetWait(5);
  ZXdirStartSet("C:\\ELSEWHERE\\");

  ZXstore().Reset();

  std::string text;
  ZXsetGetObject(1, text);
  EXPECT_EQ(text, "");
  ZXsetGetUnitNr(3, text);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(ZXconverterMode());
  EXPECT_FALSE(ZXdebugSwitch());
  EXPECT_TRUE(ZXlogEnable(logWas));
  EXPECT_EQ(ZXtext("StErrMsg"), "StErrMsg");
  EXPECT_TRUE(ZXshownBoxes().empty());
  EXPECT_EQ(ZXstore().bundlexWaitMs, ZX_BUNDLEX_WAIT_MS);
  EXPECT_EQ(ZXbundlexFolder(), ZXdirStart());
  EXPECT_EQ(ZXdirStart(), ZXdirCurrent());
  EXPECT_EQ(ZXstore().lastId, 0);
  ZXdirStartSet(start);
}

}  // namespace
