// ZMODEM reception against a far side the test scripts byte by byte: the
// cases an outside sender does not make on purpose (a cancel, a frame at
// the wrong place, an oversized subpacket, hostile file names, bad
// headers), the status stopping a transfer, and the carrier watch.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movan/comlink/movan_port.h"
#include "movan/comlink/tests/line_rig.h"
#include "movan/transfer/tests/zmodem_peer.h"
#include "movan/transfer/transfer_codes.h"
#include "movan/transfer/zmodem_frames.h"
#include "movan/transfer/zmodem_transfer.h"
#include "platform/serial/fake_line.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace movan {
namespace {

namespace fs = std::filesystem;
using namespace zmodem;

// The far side of a ZMODEM exchange, driven by the test.
class FarZmodem {
 public:
  explicit FarZmodem(ptypair::FarEnd& end) : end_(end) {}

  // The next hex header the library sends (other bytes are kept in the
  // transcript); type -1 when none comes within ms.
  Header Next(int ms = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t at = pending_.find("**\x18" "B");
      if (at != std::string::npos && pending_.size() >= at + 18) {
        Header h;
        auto hex = [&](size_t i) { return std::stoi(pending_.substr(at + 4 + 2 * i, 2), nullptr, 16); };
        h.type = hex(0);
        for (int i = 0; i < 4; ++i) h.data[i] = static_cast<std::uint8_t>(hex(1 + i));
        pending_.erase(0, at + 18);
        return h;
      }
      if (std::chrono::steady_clock::now() >= end) {
        Header none;
        none.type = -1;
        return none;
      }
      std::string got = end_.Receive(1, 20);
      pending_ += got;
      transcript_ += got;
    }
  }
  // Reads until the type arrives; false after ms.
  bool Expect(int type, Header* header = nullptr, int ms = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      Header h = Next(ms);
      if (h.type == type) {
        if (header) *header = h;
        return true;
      }
      if (h.type < 0) break;
    }
    ADD_FAILURE() << "no frame " << type;
    return false;
  }
  void Send(const std::string& bytes) { EXPECT_TRUE(end_.Send(bytes)); }
  void Bin(const Header& h) { Send(BinaryHeader(h, true)); }
  void Sub(const std::string& data, int frameEnd) {
    std::string out;
    AppendSubpacket(out, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), frameEnd, true);
    Send(out);
  }
  void File(const std::string& name, long size, long time) {
    Bin(FlagsHeader(kFile, 0));
    Sub(FileInfo(name, size, time), kCrcW);
  }
  void Finish() {
    Send(HexHeader(PositionHeader(kFin, 0)));
    Expect(kFin);
    Send("OO");
  }
  // The ZACK of the file's last subpacket at size, then ZEOF and the end.
  void AckedThenEnd(long size) {
    Header ack;
    Expect(kAck, &ack);
    EXPECT_EQ(PositionOf(ack), size);
    Bin(PositionHeader(kEof, size));
    Expect(kRInit);
    Finish();
  }
  // Everything the library sent, also after the exchange.
  std::string Transcript() {
    std::string got = end_.ReceiveUntilQuiet(300, 3000);
    transcript_ += got;
    return transcript_;
  }

 private:
  ptypair::FarEnd& end_;
  std::string pending_;
  std::string transcript_;
};

class RecordingStatus : public CTransferStatus {
 public:
  void Message(const char* text) override { messages.push_back(text); }
  int CheckAbort() override { return abortWith.load(); }
  bool Said(const std::string& text) const {
    for (const auto& m : messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> messages;
  std::atomic<int> abortWith{0};
};

class ZmodemWireTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    folder_ = machine_.root() / "in" / "rx";
    fs::create_directories(folder_);
  }
  // Runs our reception while script plays the far side.
  int Receive(const std::function<void(FarZmodem&)>& script) {
    CMovanPort port(rig_.portIndex());
    CComChannel channel(&port);
    CZmodemTransfer z(&channel, &status_);
    std::thread far([&] { script(far_); });
    int result = z.Receive(folder_.string().c_str());
    far.join();
    return result;
  }

  testing::LineRig rig_;
  FarZmodem far_{rig_.far()};
  RecordingStatus status_;
  fs::path folder_;
};

TEST_F(ZmodemWireTest, FiveCanEndWith914AndNoAbortSequenceGoesBack) {
  int result = Receive([](FarZmodem& far) {
    far.Expect(kRInit);
    far.Send(std::string(5, '\x18'));
  });
  EXPECT_EQ(result, kXferRemoteCancel);
  EXPECT_TRUE(status_.Said("GetPad: Remote end sent 5-CAN"));
  std::string sent = far_.Transcript();
  EXPECT_EQ(sent.find("\x18\x18"), std::string::npos);
  EXPECT_EQ(sent.find("\x08"), std::string::npos);
}

TEST_F(ZmodemWireTest, CancelInsideDataAlsoEndsWith914) {
  int result = Receive([](FarZmodem& far) {
    far.Expect(kRInit);
    far.File("f.bin", 100, 0);
    far.Expect(kRPos);
    far.Bin(PositionHeader(kData, 0));
    far.Send("abc" + std::string(5, '\x18'));
  });
  EXPECT_EQ(result, kXferRemoteCancel);
  EXPECT_TRUE(status_.Said("ReadByte: Remote end sent 5-CAN"));
  EXPECT_EQ(far_.Transcript().find("\x18\x18"), std::string::npos);
}

TEST_F(ZmodemWireTest, DataAtAnotherPositionIsAnsweredWithTheCurrentOne) {
  int result = Receive([](FarZmodem& far) {
    far.Expect(kRInit);
    far.File("f.bin", 10, 1700000000);
    Header pos;
    far.Expect(kRPos, &pos);
    EXPECT_EQ(PositionOf(pos), 0);
    far.Bin(PositionHeader(kData, 5));
    far.Sub("56789", kCrcE);
    far.Expect(kRPos, &pos);
    EXPECT_EQ(PositionOf(pos), 0);
    far.Bin(PositionHeader(kData, 0));
    far.Sub("0123456789", kCrcE);
    far.Bin(PositionHeader(kEof, 10));
    far.Expect(kRInit);
    far.Finish();
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(status_.Said("ReadFileData: Mismatch in rx_pos"));
  EXPECT_EQ(status_.m_totalErrors, 1);
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "f.bin"), "0123456789");
}

// After a bad subpacket, the data the sender had sent before it read our
// ZRPOS (more than the garbage limit: a line with deep queues) arrive
// before its answer. They are read through to the answer: one ZRPOS, one
// error, and the answer is not purged away with them.
TEST_F(ZmodemWireTest, DataSentBeforeTheSenderSawOurZrposAreReadThrough) {
  std::string data;
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<char>(i * 7 + 1));
  auto encoded = [&](size_t from, size_t n, int end) {
    std::string out;
    AppendSubpacket(out, reinterpret_cast<const std::uint8_t*>(data.data()) + from, n, end, true);
    return out;
  };
  int result = Receive([&](FarZmodem& far) {
    far.Expect(kRInit);
    far.File("deep.bin", 3000, 1700000000);
    far.Expect(kRPos);
    far.Bin(PositionHeader(kData, 0));
    far.Sub(data.substr(0, 1024), kCrcG);
    std::string spoiled = encoded(1024, 1024, kCrcG);
    spoiled[500] ^= 0x01;
    far.Send(spoiled);
    Header pos;
    far.Expect(kRPos, &pos);
    EXPECT_EQ(PositionOf(pos), 1024);
    // What was on its way (6 KiB of the old stream), then the answer, in
    // one go.
    std::string queued;
    while (queued.size() < 6144) queued += encoded(2048, 952, kCrcG) + encoded(0, 1024, kCrcG);
    queued += BinaryHeader(PositionHeader(kData, 1024), true) + encoded(1024, 1024, kCrcG) +
              encoded(2048, 952, kCrcW);
    far.Send(queued);
    far.Expect(kAck);
    far.Bin(PositionHeader(kEof, 3000));
    far.Expect(kRInit);
    far.Finish();
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(status_.m_totalErrors, 1);
  EXPECT_TRUE(status_.Said("GetPad: Exceeded garbage count"));
  EXPECT_TRUE(tqv::testing::ReadFile(folder_ / "deep.bin") == data);
  std::string sent = far_.Transcript();
  size_t positions = 0;
  for (size_t at = sent.find("\x18" "B09"); at != std::string::npos; at = sent.find("\x18" "B09", at + 1)) ++positions;
  EXPECT_EQ(positions, 2u);  // the start and the one after the error
}

TEST_F(ZmodemWireTest, ASubpacketOf1025BytesIsAnError) {
  std::string data(1025, 'd');
  int result = Receive([&](FarZmodem& far) {
    far.Expect(kRInit);
    far.File("big.bin", 1025, 0);
    far.Expect(kRPos);
    far.Bin(PositionHeader(kData, 0));
    far.Sub(data, kCrcW);
    Header pos;
    far.Expect(kRPos, &pos);  // asked again from where it stands
    EXPECT_EQ(PositionOf(pos), 0);
    far.Bin(PositionHeader(kData, 0));
    far.Sub(data.substr(0, 1024), kCrcG);
    far.Sub(data.substr(1024), kCrcW);
    far.AckedThenEnd(1025);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(status_.m_totalErrors, 1);
  EXPECT_TRUE(status_.Said("Sending a new file offset!!!"));
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "big.bin"), data);
}

// Data that trickle in: subpackets of every byte value (escapes all over)
// sent in pieces of a few bytes, so that escape pairs, frame ends and CRCs
// are cut between the reads in every way. The file is the data.
TEST_F(ZmodemWireTest, DataArrivingInPiecesAreReceivedWhole) {
  std::string data;
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<char>(i * 7 % 256));
  std::string wire = BinaryHeader(PositionHeader(kData, 0), true);
  const int ends[] = {kCrcG, kCrcG, kCrcW};
  for (size_t from = 0, k = 0; from < data.size(); from += 1024, ++k)
    AppendSubpacket(wire, reinterpret_cast<const std::uint8_t*>(data.data()) + from,
                    std::min<size_t>(1024, data.size() - from), ends[k], true);
  int result = Receive([&](FarZmodem& far) {
    far.Expect(kRInit);
    far.File("pieces.bin", 3000, 1700000000);
    far.Expect(kRPos);
    const size_t pieces[] = {1, 2, 3, 5, 64, 333};
    for (size_t at = 0, k = 0; at < wire.size(); ++k) {
      size_t n = std::min(pieces[k % 6], wire.size() - at);
      far.Send(wire.substr(at, n));
      at += n;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    far.AckedThenEnd(3000);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(status_.m_totalErrors, 0);
  EXPECT_TRUE(tqv::testing::ReadFile(folder_ / "pieces.bin") == data);
}

// A line that carries our bytes to the far side 400 ms late (modems with
// deep buffers, a slow station computer) brings the sender's closing "OO"
// as late: the wait for it follows the round trip this line showed (our
// last header to the sender's ZFIN), so the "OO" is read and not left in
// front of whatever the line carries next. A fixed wait of about 300 ms
// missed it.
TEST_F(ZmodemWireTest, AClosingOOAsLateAsTheLinesRoundTripIsRead) {
  testing::RigOptions options;
  options.comNumber = 4;
  options.delayToFarMs = 400;
  testing::LineRig slow(options);
  ASSERT_TRUE(slow.ok()) << slow.error();
  FarZmodem far{slow.far()};
  CMovanPort port(slow.portIndex());
  CComChannel channel(&port);
  CZmodemTransfer z(&channel, &status_);
  std::thread sender([&] {
    far.Expect(kRInit);
    far.File("late.bin", 3, 1700000000);
    far.Expect(kRPos);
    far.Bin(PositionHeader(kData, 0));
    far.Sub("abc", kCrcE);
    far.Bin(PositionHeader(kEof, 3));
    far.Expect(kRInit);
    far.Send(HexHeader(PositionHeader(kFin, 0)));
    far.Expect(kFin);
    far.Send("OO");
  });
  int result = z.Receive(folder_.string().c_str());
  sender.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "late.bin"), "abc");
  // What the line carries next comes first.
  far.Send("$");
  std::string next;
  while (next.empty() || next.back() != '$') {
    int c = channel.ReadChar(5000);
    if (c < 0) break;
    next.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(next, "$");
}

// Hostile offered names never make a file outside the receiving folder:
// those with a plain name after the last separator land in the folder
// under it, the others are refused.
TEST_F(ZmodemWireTest, OfferedNamesNeverLeaveTheReceivingFolder) {
  struct Case {
    std::string offered;
    std::string lands;  // "" = refused
  };
  const Case cases[] = {{"../x", "x"},         {"/x/y", "y"},  {"a\\..\\b", "b"},   {"C:x", "x"},
                        {"..\\..\\evil", "evil"}, {"", ""},     {"..", ""},          {"sub/..", ""},
                        {"C:", ""},            {"x\\.", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    status_.messages.clear();
    fs::remove_all(machine_.root() / "in");
    fs::create_directories(folder_);
    int result = Receive([&](FarZmodem& far) {
      far.Expect(kRInit);
      far.File(c.offered, 3, 0);
      if (c.lands.empty()) return;
      far.Expect(kRPos);
      far.Bin(PositionHeader(kData, 0));
      far.Sub("abc", kCrcE);
      far.Bin(PositionHeader(kEof, 3));
      far.Expect(kRInit);
      far.Finish();
    });
    far_.Transcript();
    std::map<std::string, std::string> expected;
    if (c.lands.empty()) {
      EXPECT_EQ(result, kXferOpenFailed);
      EXPECT_TRUE(status_.Said("Failed to open file"));
    } else {
      EXPECT_EQ(result, 0);
      expected["rx/" + c.lands] = "abc";
    }
    EXPECT_EQ(tqv::testing::FileTree(machine_.root() / "in"), expected);
  }
}

TEST_F(ZmodemWireTest, BadHeadersCountUpToTheErrorLimit) {
  auto start = std::chrono::steady_clock::now();
  int result = Receive([](FarZmodem& far) {
    far.Expect(kRInit);
    for (int i = 0; i < 10; ++i) {
      std::string bad = HexHeader(PositionHeader(kData, i));
      bad[6] = bad[6] == '0' ? '1' : '0';  // spoils the CRC
      far.Send(bad);
      if (i < 9) far.Expect(kRInit);
    }
  });
  EXPECT_EQ(result, kXferReceiveErrors);
  EXPECT_EQ(status_.m_totalErrors, 10);
  EXPECT_TRUE(status_.Said("ReadHexFrameHeaderData: bad CRC-16"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  // A failed transfer tells the far side with the abort sequence.
  EXPECT_NE(far_.Transcript().find(std::string(10, '\x18') + std::string(10, '\x08')), std::string::npos);
}

TEST_F(ZmodemWireTest, TheStatusStopsATransfer) {
  int result = Receive([&](FarZmodem& far) {
    far.Expect(kRInit);
    far.File("slow.bin", 100000, 0);
    far.Expect(kRPos);
    far.Bin(PositionHeader(kData, 0));
    far.Sub(std::string(500, 's'), kCrcG);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    status_.abortWith = kXferAborted;
  });
  EXPECT_EQ(result, kXferAborted);
  EXPECT_TRUE(status_.Said("Transfer aborted..."));
  EXPECT_NE(far_.Transcript().find(std::string(10, '\x18') + std::string(10, '\x08')), std::string::npos);
  // What arrived is kept beside the name, not under it.
  EXPECT_FALSE(fs::exists(folder_ / "slow.bin"));
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "~slow.bin.zpart"), std::string(500, 's'));
}

// The offered file's bytes, 0..255 repeating from a start value.
std::string Bytes(size_t n, int from) {
  std::string data(n, '\0');
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((from + static_cast<int>(i)) & 0xFF);
  return data;
}

// Sends the data from `at` in subpackets of 1024, the last one with ZCRCW,
// and waits for its ZACK.
void SendData(FarZmodem& far, const std::string& data, long at) {
  far.Bin(PositionHeader(kData, at));
  for (size_t i = static_cast<size_t>(at); i < data.size(); i += 1024) {
    bool last = i + 1024 >= data.size();
    far.Sub(data.substr(i, 1024), last ? kCrcW : kCrcG);
  }
  far.Expect(kAck);
}

// Offers the file and sends it whole from where the receiver asks (*pos),
// then ends the session.
void SendWhole(FarZmodem& far, const std::string& name, const std::string& data, long time, Header* pos) {
  far.Expect(kRInit);
  far.File(name, static_cast<long>(data.size()), time);
  far.Expect(kRPos, pos);
  SendData(far, data, PositionOf(*pos));
  far.Bin(PositionHeader(kEof, static_cast<long>(data.size())));
  far.Expect(kRInit);
  far.Finish();
}

// Offers the file, sends its first kilobyte from where the receiver asks
// (*pos) and cancels.
void SendKilobyteAndCancel(FarZmodem& far, const std::string& name, const std::string& data, long time,
                           Header* pos) {
  far.Expect(kRInit);
  far.File(name, static_cast<long>(data.size()), time);
  far.Expect(kRPos, pos);
  far.Bin(PositionHeader(kData, PositionOf(*pos)));
  far.Sub(data.substr(static_cast<size_t>(PositionOf(*pos)), 1024), kCrcW);
  far.Expect(kAck);
  far.Send(std::string(5, '\x18'));
}

// A file of the offered name that this receiver did not leave is never
// continued, whatever its length: the offered file arrives whole from 0.
TEST_F(ZmodemWireTest, AnotherFileOfTheNameIsNeverContinued) {
  const long kTime = 1700000000;
  const std::string offered = Bytes(2000, 7);
  struct Case {
    size_t length;
    long time;
  };
  const Case cases[] = {{680, kTime - 86400}, {2000, kTime - 86400}, {3000, kTime}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    testing::MakeFile(folder_ / "rec.dat", c.length, 5, c.time);
    Header pos;
    int result = Receive([&](FarZmodem& far) { SendWhole(far, "rec.dat", offered, kTime, &pos); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(PositionOf(pos), 0);
    EXPECT_TRUE(tqv::testing::ReadFile(folder_ / "rec.dat") == offered);
    EXPECT_FALSE(fs::exists(folder_ / "~rec.dat.zpart"));
    EXPECT_FALSE(fs::exists(folder_ / "~rec.dat.zinfo"));
  }
}

// A reception cut halfway leaves nothing under the file's name; the same
// offer later goes on where it stopped, another offer starts anew.
TEST_F(ZmodemWireTest, ACutReceptionIsContinuedOnlyForTheSameOffer) {
  const long kTime = 1700000000;
  const std::string data = Bytes(3000, 1);
  const std::string other = Bytes(3000, 9);
  struct Step {
    long time;
    bool cut;
    long asked;  // the position the receiver asks for
  };
  // Cut; offered with another time: from 0 (and cut again, so that the
  // record names that offer); the first offer again: another one, from 0,
  // cut; then the same offer: on from 1024, whole.
  const Step steps[] = {{kTime, true, 0}, {kTime + 1, true, 0}, {kTime, true, 0}, {kTime, false, 1024}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.time);
    const std::string& content = step.time == kTime ? data : other;
    Header pos;
    status_.messages.clear();
    int result = Receive([&](FarZmodem& far) {
      if (step.cut) SendKilobyteAndCancel(far, "cut.bin", content, step.time, &pos);
      else SendWhole(far, "cut.bin", content, step.time, &pos);
    });
    far_.Transcript();
    EXPECT_EQ(PositionOf(pos), step.asked);
    if (step.cut) {
      EXPECT_EQ(result, kXferRemoteCancel);
      EXPECT_FALSE(fs::exists(folder_ / "cut.bin"));
      EXPECT_EQ(tqv::testing::ReadFile(folder_ / "~cut.bin.zpart"), content.substr(0, 1024));
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(status_.Said("Resuming at offset 1024"));
    EXPECT_TRUE(tqv::testing::ReadFile(folder_ / "cut.bin") == data);
    EXPECT_EQ(testing::MtimeOf(folder_ / "cut.bin"), kTime);
    EXPECT_FALSE(fs::exists(folder_ / "~cut.bin.zpart"));
    EXPECT_FALSE(fs::exists(folder_ / "~cut.bin.zinfo"));
  }
}

// A sender that streams past the size it offered ends the reception; the
// file is dropped, nothing is left under its name or beside it.
TEST_F(ZmodemWireTest, DataPastTheOfferedSizeEndTheFile) {
  int result = Receive([&](FarZmodem& far) {
    far.Expect(kRInit);
    far.File("five.bin", 5000, 1700000000);
    far.Expect(kRPos);
    far.Bin(PositionHeader(kData, 0));
    for (int i = 0; i < 8; ++i) far.Sub(Bytes(1024, i), kCrcG);
  });
  EXPECT_EQ(result, kXferPastSize);
  std::map<std::string, std::string> none;
  EXPECT_EQ(tqv::testing::FileTree(folder_), none);
  EXPECT_NE(far_.Transcript().find(std::string(10, '\x18')), std::string::npos);
}

// A sender that ends a file (ZEOF at our position) short of the size it
// offered has sent part of it: the reception fails and nothing takes the
// file's name; what came stays partial data, continued by the next offer.
TEST_F(ZmodemWireTest, AFileEndedShortOfTheOfferedSizeIsNoReceivedFile) {
  const std::string data = Bytes(2000, 3);
  int result = Receive([&](FarZmodem& far) {
    far.Expect(kRInit);
    far.File("short.bin", 5000, 1700000000);
    far.Expect(kRPos);
    far.Bin(PositionHeader(kData, 0));
    far.Sub(data.substr(0, 1024), kCrcG);
    far.Sub(data.substr(1024), kCrcW);
    far.Expect(kAck);
    far.Bin(PositionHeader(kEof, 2000));
    far.Send(HexHeader(PositionHeader(kFin, 0)));
  });
  EXPECT_EQ(result, kXferShortOfSize);
  EXPECT_TRUE(status_.Said("ReadFileData: end of file at 2000, short of the offered size 5000"));
  EXPECT_FALSE(fs::exists(folder_ / "short.bin"));
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "~short.bin.zpart"), data);
  EXPECT_NE(far_.Transcript().find(std::string(10, '\x18')), std::string::npos);
}

// A sender that cancels right after its start frame is heard at once, and
// a start frame sent twice is read twice.
TEST_F(ZmodemWireTest, TheReadAwayAfterTheStartFrameSeesCancelAndRepeat) {
  auto start = std::chrono::steady_clock::now();
  int result = Receive([](FarZmodem& far) {
    far.Expect(kRInit);
    far.Send(HexHeader(PositionHeader(kRqInit, 0)) + std::string(10, '\x18') + std::string(10, '\x08'));
  });
  EXPECT_EQ(result, kXferRemoteCancel);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_EQ(far_.Transcript().find("\x18\x18"), std::string::npos);

  status_.messages.clear();
  result = Receive([](FarZmodem& far) {
    far.Expect(kRInit);
    far.Send(HexHeader(PositionHeader(kRqInit, 0)) + HexHeader(PositionHeader(kRqInit, 0)));
    far.Expect(kRInit);
    Header pos;
    SendWhole(far, "again.bin", "abc", 0, &pos);
  });
  EXPECT_EQ(result, 0);
  long starts = 0;
  for (const auto& m : status_.messages) starts += m == "ReadFrameHeader: Frame type 0";
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "again.bin"), "abc");
}

// A file offered under a name the status does not accept is refused and
// nothing is written.
TEST_F(ZmodemWireTest, ANameTheStatusRefusesIsNotWritten) {
  tqv::testing::WriteFile(folder_ / "Tml.txt", "Protocol=QRB\r\n");
  status_.m_acceptsName = [](const std::string& name) { return name == "REC.CFG"; };
  int result = Receive([](FarZmodem& far) {
    far.Expect(kRInit);
    far.File("Tml.txt", 5, 0);
  });
  EXPECT_EQ(result, kXferOpenFailed);
  EXPECT_TRUE(status_.Said("Refused file name Tml.txt"));
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "Tml.txt"), "Protocol=QRB\r\n");
  far_.Transcript();
  result = Receive([](FarZmodem& far) {
    Header pos;
    SendWhole(far, "REC.CFG", "abc", 0, &pos);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "REC.CFG"), "abc");
}

TEST_F(ZmodemWireTest, ALostCarrierEndsAWatchedTransfer) {
  auto fake = tqv::serial::InstallFakeLine(rig_.libraryDevice());
  fake->SetModemStatus(tqv::serial::kModemRlsd);
  int result;
  {
    CMovanPort port(rig_.portIndex());
    CComChannel channel(&port);
    CZmodemTransfer z(&channel, &status_);
    z.SetCarrierWatch(1);
    std::thread far([&] {
      far_.Expect(kRInit);
      fake->SetModemStatus(0);
    });
    result = z.Receive(folder_.string().c_str());
    far.join();
  }
  EXPECT_EQ(result, kXferCarrierLost);
  tqv::serial::RemoveFakeLine(rig_.libraryDevice());
}

// The far side as a receiver: a small decoder of what our sender writes.
class FarReceiver {
 public:
  struct Event {
    bool header = false;
    int type = 0;        // header
    long position = 0;   // header
    std::string data;    // subpacket
    int end = 0;         // subpacket: 'h'..'k'
  };
  explicit FarReceiver(ptypair::FarEnd& end) : end_(end) {}

  // The next header or subpacket within ms; header type -1 when none.
  Event Next(int ms = 15000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      Event e;
      if (Parse(&e)) return e;
      if (std::chrono::steady_clock::now() >= until) {
        e.header = true;
        e.type = -1;
        return e;
      }
      buf_ += end_.Receive(1, 20);
    }
  }
  void Send(const std::string& bytes) { EXPECT_TRUE(end_.Send(bytes)); }

 private:
  // One escaped byte at pos (advanced); -1 when more input is needed,
  // 0x100 | end for a frame end.
  int Byte(size_t* pos) {
    if (*pos >= buf_.size()) return -1;
    auto c = static_cast<unsigned char>(buf_[*pos]);
    if (c != kDle) return ++*pos, c;
    if (*pos + 1 >= buf_.size()) return -1;
    auto e = static_cast<unsigned char>(buf_[*pos + 1]);
    *pos += 2;
    if (e >= 'h' && e <= 'k') return 0x100 | e;
    return e ^ 0x40;
  }
  bool Parse(Event* e) {
    size_t pos = 0;
    if (inData_) {
      std::string data;
      for (;;) {
        int c = Byte(&pos);
        if (c < 0) return false;
        if (c & 0x100) {
          e->end = c & 0xFF;
          break;
        }
        data.push_back(static_cast<char>(c));
      }
      for (int i = 0; i < 4; ++i)
        if (Byte(&pos) < 0) return false;
      e->data = data;
      inData_ = e->end == kCrcG || e->end == kCrcQ;
      buf_.erase(0, pos);
      return true;
    }
    size_t at = buf_.find("*\x18");
    if (at == std::string::npos || at + 3 > buf_.size()) return false;
    pos = at + 3;
    char kind = buf_[at + 2];
    std::uint8_t b[9];
    if (kind == 'B') {
      if (buf_.size() < pos + 14) return false;
      for (int i = 0; i < 5; ++i) b[i] = static_cast<std::uint8_t>(std::stoi(buf_.substr(pos + 2 * i, 2), nullptr, 16));
      pos += 14;
    } else {
      for (int i = 0; i < 9; ++i) {
        int c = Byte(&pos);
        if (c < 0) return false;
        b[i] = static_cast<std::uint8_t>(c);
      }
    }
    e->header = true;
    e->type = b[0];
    e->position = b[1] | b[2] << 8 | b[3] << 16 | static_cast<long>(b[4]) << 24;
    inData_ = kind == 'C' && (e->type == kData || e->type == kFile);
    buf_.erase(0, pos);
    return true;
  }

  ptypair::FarEnd& end_;
  std::string buf_;
  bool inData_ = false;
};

// Our sender against a far receiver that repeats each ZRPOS, as a common
// receiver does (one for each message about an error): the data start
// again once from the position asked for, and the repeat moves nothing but
// counts as an error.
TEST_F(ZmodemWireTest, ARepeatedZrposRestartsTheDataOnce) {
  fs::path file = machine_.root() / "out.bin";
  std::string content;
  for (int i = 0; i < 20000; ++i) content.push_back(static_cast<char>(i * 31 + 7));
  tqv::testing::WriteFile(file, content);
  std::string received;
  int restarts = 0;
  std::thread far([&] {
    FarReceiver r(rig_.far());
    auto hex = [&](int type, long pos) { r.Send(HexHeader(PositionHeader(type, pos))); };
    EXPECT_EQ(r.Next().type, kRqInit);
    r.Send(HexHeader(FlagsHeader(kRInit, kCanFullDuplex | kCanOverlapIo | kCanCrc32)));
    FarReceiver::Event e = r.Next();
    EXPECT_EQ(e.type, kFile);
    EXPECT_EQ(r.Next().end, kCrcW);  // the file information
    hex(kRPos, 0);
    bool asked = false;
    long pos = 0;
    for (int guard = 0; guard < 400; ++guard) {
      e = r.Next();
      if (e.header) {
        if (e.type == kData) {
          if (asked && e.position == 1024) ++restarts;
          pos = e.position;
        } else if (e.type == kEof) {
          hex(kRInit, 0);
        } else if (e.type == kFin) {
          hex(kFin, 0);
          r.Send("OO");
          return;
        } else if (e.type < 0) {
          ADD_FAILURE() << "nothing from the sender";
          return;
        }
        continue;
      }
      if (pos == static_cast<long>(received.size())) {
        received += e.data;
        pos += static_cast<long>(e.data.size());
      }
      // After the first kilobyte: "a bad CRC", told twice.
      if (!asked && received.size() >= 2048) {
        asked = true;
        received.resize(1024);
        pos = -1;  // what follows is garbage until a header
        hex(kRPos, 1024);
        hex(kRPos, 1024);
        continue;
      }
      if (e.end == kCrcW || e.end == kCrcQ) hex(kAck, static_cast<long>(received.size()));
    }
  });
  int result;
  {
    CMovanPort port(rig_.portIndex());
    CComChannel channel(&port);
    CZmodemTransfer z(&channel, &status_);
    result = z.Send(file.string().c_str());
  }
  far.join();
  EXPECT_EQ(result, 0) << (status_.messages.empty() ? "" : status_.messages.back());
  EXPECT_EQ(received, content);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(status_.m_totalErrors, 2);  // the request and its repeat
}

// A finished reception never leaves its record beside the whole file: the
// record goes before the data take the final name (seen here through a
// rename that fails, which stops the finish between its two steps).
TEST_F(ZmodemWireTest, AFinishStoppedHalfwayLeavesNoRecordBesideTheData) {
  const long kTime = 1700000000;
  PartialFile partial(folder_.string(), "rec.cfg");
  ASSERT_TRUE(partial.Record(10, kTime));
  testing::MakeFile(folder_ / "~rec.cfg.zpart", 10, 1, kTime);
  fs::create_directories(folder_ / "rec.cfg" / "inside");  // the final name cannot be replaced
  EXPECT_FALSE(partial.Finish());
  EXPECT_FALSE(fs::exists(folder_ / "~rec.cfg.zinfo"));
  EXPECT_TRUE(fs::exists(folder_ / "~rec.cfg.zpart"));  // the next run fetches the file again
  EXPECT_EQ(partial.Resumable(10, kTime), -1);
  fs::remove_all(folder_ / "rec.cfg");
  EXPECT_TRUE(partial.Finish());
  EXPECT_EQ(fs::file_size(folder_ / "rec.cfg"), 10u);
  EXPECT_FALSE(fs::exists(folder_ / "~rec.cfg.zpart"));
}

}  // namespace
}  // namespace movan
