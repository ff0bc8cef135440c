// The serial port classes over a null-modem rig: opening through the port
// map and once per process and machine, line formats as the far side sees
// them, reads, writes, purging, flow control, lines and line errors through
// the fake back end, the channel and its holders, abstract calls.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movan/comlink/com_channel.h"
#include "movan/comlink/com_flow_state.h"
#include "movan/comlink/com_line_format.h"
#include "movan/comlink/comlink_codes.h"
#include "movan/comlink/movan_port.h"
#include "movan/comlink/tests/line_rig.h"
#include "platform/fs/files.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"
#include "platform/serial/fake_line.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"

namespace movan {
namespace {

using testing::RigOptions;

struct MachineHolder {
  tqv::testing::FreshMachine machine;
};

// The rig in a fresh machine of the test's own (made first).
class LineRig : private MachineHolder, public testing::LineRig {
 public:
  explicit LineRig(const RigOptions& options = {}) : testing::LineRig(options) { EXPECT_TRUE(ok()) << error(); }
  const std::filesystem::path& machineRoot() const { return machine.root(); }
};
namespace serial = tqv::serial;

// Waits until the port has n bytes waiting (the pair carries them on its
// own thread).
bool WaitWaiting(CComPort& port, long n) {
  for (int i = 0; i < 1000; ++i) {
    CComQueueStatus q;
    port.QueueStatus(&q);
    if (q.inWaiting >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::vector<std::string>* g_dump = nullptr;
void CollectDump(const char* line) { g_dump->push_back(line); }

TEST(ComPort, OpensThroughThePortMapWithTheLibrarysDefaults) {
  LineRig rig;
  CMovanPort port(rig.portIndex());
  ASSERT_EQ(port.GetError(), 0);
  EXPECT_EQ(port.ComNumber(), 3);
  EXPECT_EQ(CComPort::OpenCount(rig.portIndex()), 1);
  long baud = 0;
  char parity = 0;
  int data = 0, stop = 0;
  port.GetLineFormat(&baud, &parity, &data, &stop);
  EXPECT_EQ(baud, 19200);
  EXPECT_EQ(parity, 'N');
  EXPECT_EQ(data, 8);
  EXPECT_EQ(stop, 1);
  EXPECT_EQ(port.SetLines(kLineDtr, -1), 1);
  EXPECT_EQ(port.SetLines(kLineRts, -1), 1);

  std::vector<std::string> dump;
  g_dump = &dump;
  port.DumpSettings(CollectDump);
  const std::vector<std::string> expected = {
      "Port type: MS Win32  BaudRate: 19200   ByteSize: 8  Parity: 0",
      "StopBits: 0  fBinary: 1  fRtsControl: 1",
      "Parity: 0  OutCtsFlow: 0  OutDsrFlow: 0  DtrControl: 1  OutX: 0  InX: 0",
      "Null: 0  XonChar: 11  XoffChar: 13",
      "XonLim: 1024  XoffLim: 128   EofChr: 00  EvtChr: 00",
      "RX sz/ct:  4096/0      TX sz/ct:  2048/0      BLOCK SENT:0  BLOCK RECEIVED:0",
  };
  EXPECT_EQ(dump, expected);
  EXPECT_EQ(port.Reserved23(), kComNotSupported);
  EXPECT_EQ(port.Reserved24(), kComNotSupported);
}

TEST(ComPort, AComNumberMissingFromTheMapFailsAndTheChannelMakesNoHolders) {
  LineRig rig;
  CMovanPort port(5);  // COM6: not mapped
  EXPECT_EQ(port.GetError(), kComFailure);
  EXPECT_EQ(CComPort::OpenCount(5), 0);
  CComChannel channel(&port);
  EXPECT_EQ(channel.FlowState(), nullptr);
  EXPECT_EQ(channel.LineFormat(), nullptr);
  int flags = -1;
  EXPECT_EQ(channel.GetLineErrors(&flags), kComFailure);
  EXPECT_EQ(flags, 0);
}

TEST(ComPort, LineFormatsAreSetAndReadBackAlsoFromTheOtherSide) {
  LineRig rig;
  CMovanPort port(rig.portIndex());
  ASSERT_EQ(port.GetError(), 0);
  struct Case {
    long baud;
    char parity;
    int data, stop;
    speed_t code;  // 0: a free rate
    bool twoStop;  // CSTOPB on the line (also 1.5 with 5 data bits)
  };
  const Case cases[] = {
      {300, 'E', 7, 1, B300, false},       {1200, 'O', 7, 2, B1200, true},     {9600, 'M', 8, 1, B9600, false},
      {19200, 'S', 7, 1, B19200, false},   {57600, 'N', 8, 2, B57600, true},   {115200, 'N', 5, 1, B115200, true},
      {250000, 'O', 6, 1, 0, false},       {921600, 'N', 8, 1, B921600, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(port.SetLineFormat(c.baud, c.parity, c.data, c.stop), 0) << c.baud;
    long baud = 0;
    char parity = 0;
    int data = 0, stop = 0;
    port.GetLineFormat(&baud, &parity, &data, &stop);
    EXPECT_EQ(baud, c.baud);
    EXPECT_EQ(parity, c.parity);
    EXPECT_EQ(data, c.data);
    // 1.5 stop bits (5 data bits) read back as 1.
    EXPECT_EQ(stop, c.data == 5 ? 1 : c.stop);
    if (c.data == 5) { EXPECT_EQ(port.Settings().stopBits, serial::StopBits::kOneAndHalf); }

    // The other side sees the line's rate, stop bits and parity kind (a
    // pseudo-terminal keeps no data bits and no parity bit of its own).
    struct termios t{};
    ASSERT_TRUE(rig.pair().SideSettings(true, &t));
    if (c.code) EXPECT_EQ(::cfgetospeed(&t), c.code) << c.baud;
    else EXPECT_EQ(t.c_cflag & CBAUD, tcflag_t{0010000}) << c.baud;  // the free rate setting
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStop) << c.baud;
    EXPECT_EQ((t.c_cflag & CMSPAR) != 0, c.parity == 'M' || c.parity == 'S') << c.baud;
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parity == 'O' || c.parity == 'M') << c.baud;
  }

  // Refused formats apply nothing: the record and the line stay as they were.
  struct Bad {
    char parity;
    int data, stop;
    int code;
  };
  const Bad bad[] = {{'X', 8, 1, kComBadParity},  {'n', 8, 1, kComBadParity},  {'N', 8, 3, kComBadStopBits},
                     {'N', 9, 1, kComBadDataBits}, {'N', 3, 1, kComBadDataBits},
                     {'N', 4, 1, kComFailure}};  // 4 data bits: in range, but no terminal takes them
  struct termios before{};
  ASSERT_TRUE(rig.pair().SideSettings(true, &before));
  for (const Bad& b : bad) {
    port.TakeError();
    EXPECT_EQ(port.SetLineFormat(2400, b.parity, b.data, b.stop), b.code) << b.parity << b.data << b.stop;
    EXPECT_EQ(port.TakeError(), b.code);
    long baud = 0;
    char parity = 0;
    int data = 0, stop = 0;
    port.GetLineFormat(&baud, &parity, &data, &stop);
    EXPECT_EQ(baud, 921600);
    EXPECT_EQ(data, 8);
    struct termios now{};
    ASSERT_TRUE(rig.pair().SideSettings(true, &now));
    EXPECT_EQ(::cfgetospeed(&now), ::cfgetospeed(&before));
    EXPECT_EQ(now.c_cflag, before.c_cflag);
  }
}

TEST(ComPort, APortNumberOpensOncePerProcess) {
  LineRig rig;
  auto first = std::make_unique<CMovanPort>(rig.portIndex());
  ASSERT_EQ(first->GetError(), 0);
  {
    CMovanPort second(rig.portIndex());
    EXPECT_EQ(second.GetError(), kComAlreadyOpen);
  }
  // The failed second object gave back nothing: the number stays taken.
  CMovanPort third(rig.portIndex());
  EXPECT_EQ(third.GetError(), kComAlreadyOpen);
  EXPECT_EQ(CComPort::OpenCount(rig.portIndex()), 1);
  // The first is untouched.
  EXPECT_EQ(first->WriteString("still"), 5);
  EXPECT_EQ(rig.far().Receive(5), "still");
  first.reset();
  EXPECT_EQ(CComPort::OpenCount(rig.portIndex()), 0);
  CMovanPort fourth(rig.portIndex());
  EXPECT_EQ(fourth.GetError(), 0);
}

// Another program gets "access denied", mapped to -801, also when it runs
// as root; once the port is closed it opens it.
TEST(ComPort, AnotherProcessIsRefusedUntilThePortIsClosed) {
  LineRig rig;
  auto probe = [&]() -> std::string {
    std::filesystem::path result = rig.machineRoot() / "probe.txt";
    std::filesystem::remove(result);
    tqv::process::StartInfo info;
    info.program = (tqv::testing::TestProgramsDir() / "movan-comlink-probe").string();
    info.args = {std::to_string(rig.portIndex()), result.string()};
    auto p = tqv::process::Process::Start(info);
    EXPECT_TRUE(p);
    if (!p) return "";
    EXPECT_TRUE(p->Wait(60000));
    EXPECT_EQ(p->ExitCode(), 0u);
    return tqv::testing::ReadFile(result);
  };
  auto port = std::make_unique<CMovanPort>(rig.portIndex());
  ASSERT_EQ(port->GetError(), 0);
  EXPECT_EQ(probe(), "error=-801\n");
  port.reset();
  EXPECT_EQ(probe(), "error=0\n");
}

TEST(ComPort, ReadsTakeWhatIsWaitingAndNeverWait) {
  LineRig rig;
  CMovanPort port(rig.portIndex());
  CComChannel channel(&port);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.ReadChar(), kComTimeout);
  EXPECT_EQ(channel.ReadChar(0), kComTimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(port.TakeError(), 0);  // an empty queue is no port failure

  start = std::chrono::steady_clock::now();
  EXPECT_EQ(channel.ReadChar(150), kComTimeout);
  // Tick counts are whole milliseconds: allow for their rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));

  ASSERT_TRUE(rig.far().Send(std::string("A\xff", 2)));
  EXPECT_EQ(channel.ReadChar(5000), 'A');
  EXPECT_EQ(channel.ReadChar(5000), 0xFF);
  ASSERT_TRUE(rig.far().Send("hello"));
  ASSERT_TRUE(WaitWaiting(port, 5));
  EXPECT_EQ(channel.InputWaiting(), 5);
  char buf[8] = {};
  EXPECT_EQ(port.ReadBuffer(buf, 3), 3);
  EXPECT_EQ(port.ReadBuffer(buf + 3, 8), 2);
  EXPECT_EQ(std::string(buf), "hello");
}

TEST(ComPort, PurgeOfInputStopsAfterCountCharacters) {
  LineRig rig;
  CMovanPort port(rig.portIndex());
  ASSERT_TRUE(rig.far().Send("12345"));
  ASSERT_TRUE(WaitWaiting(port, 5));
  EXPECT_EQ(port.Purge(0, 3), kComFailure);
  EXPECT_EQ(port.TakeError(), kComFailure);
  CComQueueStatus q;
  port.QueueStatus(&q);
  EXPECT_EQ(q.inWaiting, 2);
  // Two waiting: both go and the purge succeeds.
  EXPECT_EQ(port.Purge(0, 3), 0);
  port.QueueStatus(&q);
  EXPECT_EQ(q.inWaiting, 0);

  ASSERT_TRUE(rig.far().Send("xyz"));
  ASSERT_TRUE(WaitWaiting(port, 3));
  EXPECT_EQ(port.Purge(0, 0), 0);  // count 0: the whole queue
  EXPECT_EQ(port.ReadChar(), kComTimeout);
}

TEST(ComPort, AWriteLargerThanTheFreeRoomAcceptsTheRoomAndStores805) {
  LineRig rig;
  CMovanPort port(rig.portIndex());
  CComChannel channel(&port);
  // The far side reads nothing; the device takes some, the output queue
  // (2048 bytes) the rest, up to its size.
  std::string block(3000, 'w');
  EXPECT_EQ(channel.WriteBuffer(block.data(), 3000), 2048);
  EXPECT_EQ(port.TakeError(), kComShortWrite);
  // Until the whole way to the far side is full (the pair keeps carrying
  // until the far side's input is): then writes stay short.
  int total = 2048, shortInARow = 0;
  for (int i = 0; i < 2000 && shortInARow < 5; ++i) {
    int accepted = channel.WriteBuffer(block.data(), 2048);
    total += accepted;
    shortInARow = accepted < 2048 ? shortInARow + 1 : 0;
    if (accepted < 2048) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(shortInARow, 5);
  EXPECT_EQ(port.TakeError(), kComShortWrite);
  CComQueueStatus q;
  port.QueueStatus(&q);
  EXPECT_EQ(q.outSize, 2048);
  EXPECT_GT(q.outWaiting, 0);
  EXPECT_LE(q.outWaiting, 2048);
  EXPECT_EQ(channel.WriteBuffer(nullptr, 10), 0);
  // Everything accepted arrives, in order, once the far side reads.
  std::string got;
  for (int i = 0; i < 200 && static_cast<int>(got.size()) < total; ++i) {
    got += rig.far().Receive(total - got.size(), 50);
    channel.Idle();
  }
  EXPECT_EQ(static_cast<int>(got.size()), total);
  EXPECT_EQ(got.find_first_not_of('w'), std::string::npos);
}

TEST(ComPort, FlowControlKindsReachTheLine) {
  LineRig rig;
  CMovanPort port(rig.portIndex());
  struct Case {
    int in, out;
    int result;
    bool xonIn, xonOut, cts, dsr;
    serial::DtrControl dtr;
    serial::RtsControl rts;
  };
  using D = serial::DtrControl;
  using R = serial::RtsControl;
  const Case cases[] = {
      {1, 12, 0, true, false, true, false, D::kEnable, R::kEnable},
      {0, 1, 0, false, true, false, false, D::kEnable, R::kEnable},
      {3, 13, 0, false, false, false, true, D::kHandshake, R::kEnable},
      {4, 0, 0, false, false, false, false, D::kEnable, R::kHandshake},
      {0, 0, 0, false, false, false, false, D::kEnable, R::kEnable},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(port.SetFlowControl(c.in, c.out), c.result) << c.in << "/" << c.out;
    int in = -1, out = -1;
    port.GetFlowControl(&in, &out);
    EXPECT_EQ(in, c.in);
    EXPECT_EQ(out, c.out);
    const serial::LineSettings& s = port.Settings();
    EXPECT_EQ(s.xonXoffIn, c.xonIn);
    EXPECT_EQ(s.xonXoffOut, c.xonOut);
    EXPECT_EQ(s.ctsOutFlow, c.cts);
    EXPECT_EQ(s.dsrOutFlow, c.dsr);
    EXPECT_EQ(s.dtr, c.dtr);
    EXPECT_EQ(s.rts, c.rts);
    struct termios t{};
    ASSERT_TRUE(rig.pair().SideSettings(true, &t));
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.xonIn);
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.xonOut);
  }
  ASSERT_EQ(port.SetFlowControl(1, 1), 0);
  struct BadCase {
    int in, out, code;
  };
  for (const BadCase& b : {BadCase{13, 0, kComNotSupported}, BadCase{0, 15, kComNotSupported},
                           BadCase{7, 0, kComBadInputFlow}, BadCase{0, 9, kComBadOutputFlow}}) {
    port.TakeError();
    EXPECT_EQ(port.SetFlowControl(b.in, b.out), b.code);
    EXPECT_EQ(port.TakeError(), b.code);
    int in = -1, out = -1;
    port.GetFlowControl(&in, &out);
    EXPECT_EQ(in, 1);
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(port.Settings().xonXoffIn);
  }
}

TEST(ComPort, BreakLinesAndLineErrorsThroughTheFakeBackEnd) {
  LineRig rig;
  auto fake = serial::InstallFakeLine(rig.libraryDevice());
  {
    CMovanPort port(rig.portIndex());
    ASSERT_EQ(port.GetError(), 0);
    EXPECT_TRUE(fake->dtr());
    EXPECT_TRUE(fake->rts());

    EXPECT_EQ(port.SetBreak(1), 1);
    EXPECT_TRUE(fake->breakOn());
    EXPECT_EQ(port.SetBreak(-1), 1);
    EXPECT_EQ(port.SetLines(kLineBreak, 0), 0);
    EXPECT_FALSE(fake->breakOn());
    EXPECT_EQ(port.SetLines(kLineDtr, 0), 0);
    EXPECT_FALSE(fake->dtr());
    EXPECT_EQ(port.Settings().dtr, serial::DtrControl::kDisable);
    EXPECT_EQ(port.SetLines(kLineRts, 0), 0);
    EXPECT_FALSE(fake->rts());
    EXPECT_EQ(port.SetLines(kLineRts, 1), 1);
    EXPECT_TRUE(fake->rts());
    EXPECT_EQ(port.ModemLine(1), 0);  // DTR
    EXPECT_EQ(port.ModemLine(2), 1);  // RTS

    fake->SetModemStatus(serial::kModemCts | serial::kModemRlsd);
    EXPECT_EQ(port.ModemLine(serial::kModemRlsd), 1);
    EXPECT_EQ(port.ModemLine(serial::kModemDsr | serial::kModemRing), 0);
    fake->InjectErrors(serial::kErrFraming | serial::kErrBreak);
    std::uint32_t word = 0;
    port.GetLineStatus(&word);
    // DTR 0, RTS 1, break 0, DSR 0 | CTS 1, ring 0, carrier 1, 0 | 0, 0, 0,
    // break seen 1 | parity 0, framing 1, overflow 0, overrun 0.
    EXPECT_EQ(word, 0x04u | (0x11u << 8) | (0x40u << 16) | (0x04u << 24));
    EXPECT_EQ(port.SetLines(kLineCarrier, -1), 0);  // the status byte went with the read
    EXPECT_EQ(port.SetLines(17, -1), 0);
    EXPECT_EQ(port.SetLines(5, -1), 2);

    // Errors found while reading are kept for the channel's check.
    CComChannel channel(&port);
    fake->InjectErrors(serial::kErrParity | serial::kErrRxOverflow | serial::kErrOverrun);
    EXPECT_EQ(port.ReadChar(), kComTimeout);
    int flags = 0;
    EXPECT_EQ(channel.GetLineErrors(&flags), 0);
    EXPECT_EQ(flags, kLineErrParity | kLineErrOverflow | kLineErrOverrun);
    EXPECT_EQ(channel.GetLineErrors(&flags), 0);
    EXPECT_EQ(flags, 0);
    // A stored port error comes first, once.
    port.SetLineFormat(9600, 'X', 8, 1);
    fake->InjectErrors(serial::kErrFraming);
    EXPECT_EQ(channel.GetLineErrors(&flags), kComBadParity);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(channel.GetLineErrors(&flags), 0);
    EXPECT_EQ(flags, kLineErrFraming);

    // Sending held by CTS shows in the queue status.
    fake->SetHolds(serial::kHoldCts);
    CComQueueStatus q;
    port.QueueStatus(&q);
    EXPECT_EQ(q.flags, 2);
    fake->SetHolds(serial::kXoffSent);
    port.QueueStatus(&q);
    EXPECT_EQ(q.flags, 1);
    fake->SetHolds(0);
  }
  // Closing lowers DTR and RTS.
  EXPECT_FALSE(fake->dtr());
  EXPECT_FALSE(fake->rts());
  serial::RemoveFakeLine(rig.libraryDevice());
}

TEST(ComPort, EventsPriorityCharacterAndEventCharacter) {
  LineRig rig;
  CMovanPort port(rig.portIndex());
  std::uint32_t mask = 99;
  EXPECT_EQ(port.GetEventMask(&mask), 0);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(port.SetEventChar('\r'), 1);
  EXPECT_EQ(port.Settings().eventChar, '\r');
  EXPECT_EQ(port.SetEventMask(serial::kEvRxFlag), 0);
  ASSERT_TRUE(rig.far().Send("abc"));
  ASSERT_TRUE(rig.far().Send("\r"));
  std::uint32_t events = 0;
  EXPECT_EQ(port.WaitEvent(&events), 0);
  EXPECT_EQ(events, serial::kEvRxFlag);
  char buf[8] = {};
  EXPECT_EQ(port.ReadBuffer(buf, 8), 4);
  EXPECT_EQ(port.SendPriority('!'), 0);
  EXPECT_EQ(rig.far().Receive(1), "!");
}

// The port's bit rate and its input and output flow control.
void ExpectBaudAndFlow(CMovanPort& port, long baud, int in, int out) {
  long haveBaud = 0;
  char parity = 0;
  int data = 0, stop = 0;
  port.GetLineFormat(&haveBaud, &parity, &data, &stop);
  EXPECT_EQ(haveBaud, baud);
  int haveIn = -1, haveOut = -1;
  port.GetFlowControl(&haveIn, &haveOut);
  EXPECT_EQ(haveIn, in);
  EXPECT_EQ(haveOut, out);
}

TEST(ComChannel, SetsItsFormatAndPutsThePortsBackWhenItGoes) {
  LineRig rig;
  CMovanPort port(rig.portIndex());
  port.SetFlowControl(1, 1);
  {
    CComChannel channel(&port);
    ASSERT_NE(channel.FlowState(), nullptr);
    ASSERT_NE(channel.LineFormat(), nullptr);
    ExpectBaudAndFlow(port, 9600, 0, 0);
    EXPECT_EQ(channel.Reserved3(), kComNotSupported);

    // Pacing: each character is followed by the wait.
    channel.SetPacing(40);
    auto start = std::chrono::steady_clock::now();
    for (char c : std::string("pace")) channel.WriteChar(c);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    EXPECT_EQ(rig.far().Receive(4), "pace");
  }
  ExpectBaudAndFlow(port, 19200, 1, 1);
}

TEST(ComChannel, LineFormatAndFlowHolders) {
  LineRig rig;
  auto fake = serial::InstallFakeLine(rig.libraryDevice());
  CMovanPort port(rig.portIndex());
  CComChannel channel(&port);

  // The bus link's order: set the format, then attach it.
  CComLineFormat format;
  EXPECT_EQ(format.Set(4800, 'E', 7, 2), kComFailure);  // no port yet
  EXPECT_EQ(format.Attach(&channel), 0);
  long baud = 0;
  char parity = 0;
  int data = 0, stop = 0;
  port.GetLineFormat(&baud, &parity, &data, &stop);
  EXPECT_EQ(baud, 4800);
  EXPECT_EQ(parity, 'E');
  EXPECT_EQ(format.Set(2400, 'X', 7, 1), kComFailure);
  EXPECT_EQ(format.Release(), 0);
  port.GetLineFormat(&baud, &parity, &data, &stop);
  EXPECT_EQ(baud, 9600);

  fake->SetModemStatus(serial::kModemRlsd | serial::kModemDsr);
  fake->InjectErrors(serial::kErrOverrun);
  CComFlowState flow(&port);
  EXPECT_EQ(flow.Carrier(), 1);
  EXPECT_EQ(flow.Dsr(), 1);
  EXPECT_EQ(flow.ErrorBits(), kLineErrOverrun);
  EXPECT_EQ(flow.Set(0, 12), 0);
  EXPECT_TRUE(port.Settings().ctsOutFlow);
  EXPECT_EQ(flow.SetRts(0), 0);
  EXPECT_FALSE(fake->rts());
  EXPECT_EQ(LineStatusField(flow.Word(), 1), 0);
  fake->SetModemStatus(0);
  EXPECT_EQ(flow.Refresh(), 0);
  EXPECT_EQ(flow.Carrier(), 0);
  EXPECT_EQ(flow.Restore(), 0);
  EXPECT_FALSE(port.Settings().ctsOutFlow);
  serial::RemoveFakeLine(rig.libraryDevice());
}

// An abstract operation ends the program with the "Library Error" box and
// exit code 1; the box is answered and logged like every unattended box.
TEST(ComPortDeathTest, AbstractCallsEndTheProgram) {
  // The child must log into this test's machine: forked, not run again.
  GTEST_FLAG_SET(death_test_style, "fast");
  tqv::testing::FreshMachine machine;
  CComPort port(0);
  EXPECT_EQ(port.Reserved23(), kComNotSupported);
  EXPECT_EXIT(port.Idle(), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(port.DumpSettings(nullptr), ::testing::ExitedWithCode(1), "");
  std::string log;
  auto logFile = machine.driveC() / "Temp" / "ui-answers.log";
  ASSERT_TRUE(tqv::fs::ReadFileBytes(logFile.string(), log));
  EXPECT_NE(log.find("\"Library Error\" \"Pure Virtual function called @COMLINK,"), std::string::npos) << log;
  EXPECT_NE(log.find("\nUnable to continue execution\""), std::string::npos) << log;
}

}  // namespace
}  // namespace movan
