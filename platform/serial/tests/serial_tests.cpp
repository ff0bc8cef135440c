// Serial lines over pseudo-terminals: opening through the port map,
// exclusive use, settings, reads and writes, purging, and the fake back end's
// line errors, hold flags and queue limits.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/win_errors.h"
#include "platform/serial/fake_line.h"
#include "platform/serial/port_map.h"
#include "platform/serial/serial.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/wait_until.h"

namespace tqv::serial {
namespace {

// The master side of a pseudo-terminal; the test plays the far end of the line.
class Pty {
 public:
  Pty() {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd_, 0);
    ::grantpt(fd_);
    ::unlockpt(fd_);
    slave_ = ::ptsname(fd_);
  }
  ~Pty() { ::close(fd_); }
  const std::string& slave() const { return slave_; }
  int master() const { return fd_; }
  // The terminal settings as the other side of the line sees them (a
  // pseudo-terminal's master reads its slave's settings).
  struct termios Settings() const {
    struct termios t{};
    EXPECT_EQ(::tcgetattr(fd_, &t), 0);
    return t;
  }
  void Send(const std::string& bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Everything that arrives within the time given.
  std::string Receive(size_t expected, int timeoutMs = 5000) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < expected && std::chrono::steady_clock::now() < end) {
      struct pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char buf[256];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) got.append(buf, n);
      }
    }
    return got;
  }

 private:
  int fd_ = -1;
  std::string slave_;
};

// Waits until the port has at least n bytes waiting (pseudo-terminals hand
// bytes over through a kernel work queue).
bool WaitInput(const Port& port, DWORD n) {
  for (int i = 0; i < 500; ++i) {
    if (port.InputWaiting() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string ReadAll(Port& port, DWORD size = 256) {
  std::string buf(size, '\0');
  DWORD n = 0;
  EXPECT_TRUE(port.Read(buf.data(), size, &n));
  buf.resize(n);
  return buf;
}

class SerialTest : public ::testing::Test {
 protected:
  std::unique_ptr<Port> OpenRaw(const std::string& name) {
    auto port = Port::Open(name);
    if (port) {
      LineSettings s;
      EXPECT_TRUE(port->Configure(s));
      EXPECT_TRUE(port->SetTimeouts(Timeouts{}));
    }
    return port;
  }
  tqv::testing::FreshMachine machine_;
  Pty pty_;
};

TEST_F(SerialTest, PortNamesResolveThroughThePortMap) {
  ASSERT_TRUE(MapPort(pty_.slave(), "COM7"));
  ASSERT_TRUE(MapPort("/dev/ttyS0", "COM1"));
  auto mappings = PortMappings();
  ASSERT_EQ(mappings.size(), 2u);
  EXPECT_EQ(mappings[0].device, pty_.slave());
  EXPECT_EQ(mappings[0].port, "COM7");
  EXPECT_EQ(DeviceOfPort("\\\\.\\com7"), pty_.slave());
  EXPECT_EQ(DeviceOfPort("COM7"), pty_.slave());
  EXPECT_EQ(DeviceOfPort("COM8"), "");

  for (const char* name : {"COM7", "\\\\.\\COM7"}) {
    auto port = OpenRaw(name);
    ASSERT_TRUE(port) << name << " " << GetLastError();
    EXPECT_EQ(port->devicePath(), pty_.slave());
  }
  SetLastError(0);
  EXPECT_FALSE(Port::Open("COM8"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(UnmapPort(pty_.slave()));
  EXPECT_EQ(DeviceOfPort("COM7"), "");
}

TEST_F(SerialTest, ALineHasOneOwnerAtATime) {
  auto first = OpenRaw(pty_.slave());
  ASSERT_TRUE(first);
  SetLastError(0);
  EXPECT_FALSE(Port::Open(pty_.slave()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  first.reset();
  EXPECT_TRUE(Port::Open(pty_.slave()));
}

// A line closed by its owner opens and takes its settings again, while the
// far end keeps the terminal (a pseudo-terminal forced its own data bits and
// parity meanwhile); bytes that came in after the close are not read by the
// next owner.
TEST_F(SerialTest, AClosedLineOpensAndConfiguresAgainWithoutEarlierInput) {
  int far = ::open(pty_.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(far, 0);
  for (int round = 0; round < 3; ++round) {
    auto port = Port::Open(pty_.slave());
    ASSERT_TRUE(port) << round << " " << GetLastError();
    LineSettings s;
    ASSERT_TRUE(port->GetSettings(&s));
    s.bitRate = 9600;
    s.dataBits = 7;
    s.parity = Parity::kEven;
    s.parityCheck = true;
    SetLastError(0);
    EXPECT_TRUE(port->Configure(s)) << round << " " << GetLastError();
    EXPECT_EQ(ReadAll(*port), "") << round;
    DWORD written = 0;
    EXPECT_TRUE(port->Write("x", 1, &written));
    EXPECT_EQ(pty_.Receive(1), "x") << round;
    pty_.Send("late reply\r");
    ASSERT_TRUE(WaitInput(*port, 11)) << round;
  }
  ::close(far);
}

TEST_F(SerialTest, BytesGoBothWaysAndPurgeDiscardsInput) {
  auto port = OpenRaw(pty_.slave());
  ASSERT_TRUE(port);
  DWORD written = 0;
  ASSERT_TRUE(port->Write(">5RF:25\r", 8, &written));
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(pty_.Receive(8), ">5RF:25\r");

  // Nothing waiting: the read returns at once with nothing.
  EXPECT_EQ(ReadAll(*port), "");
  pty_.Send("<5D:X:00\r\n");
  ASSERT_TRUE(WaitInput(*port, 10));
  EXPECT_EQ(ReadAll(*port, 4), "<5D:");
  EXPECT_EQ(ReadAll(*port), "X:00\r\n");

  pty_.Send("noise");
  ASSERT_TRUE(WaitInput(*port, 5));
  ASSERT_TRUE(port->Purge(true, true));
  EXPECT_EQ(port->InputWaiting(), 0u);
  EXPECT_EQ(ReadAll(*port), "");
}

TEST_F(SerialTest, LineSettingsReadBackAsConfigured) {
  struct Case {
    DWORD rate;
    BYTE dataBits;
    StopBits stop;
    Parity parity;
  };
  const Case cases[] = {
      {300, 7, StopBits::kOne, Parity::kEven},   {600, 8, StopBits::kTwo, Parity::kNone},
      {1200, 7, StopBits::kTwo, Parity::kOdd},   {2400, 8, StopBits::kOne, Parity::kMark},
      {4800, 7, StopBits::kOne, Parity::kSpace}, {9600, 8, StopBits::kOne, Parity::kEven},
      {19200, 8, StopBits::kTwo, Parity::kOdd},  {38400, 7, StopBits::kOne, Parity::kNone},
      // Free rates, and 5 and 6 data bits (two stop bits with five are 1.5).
      {1234, 5, StopBits::kOneAndHalf, Parity::kNone}, {250000, 6, StopBits::kTwo, Parity::kMark},
      {921600, 8, StopBits::kOne, Parity::kNone},
  };
  auto port = Port::Open(pty_.slave());
  ASSERT_TRUE(port);
  for (const Case& c : cases) {
    LineSettings s;
    s.bitRate = c.rate;
    s.dataBits = c.dataBits;
    s.stopBits = c.stop;
    s.parity = c.parity;
    s.parityCheck = c.parity != Parity::kNone;
    s.rts = RtsControl::kToggle;  // taken where the driver can, passed over on a pseudo-terminal
    ASSERT_TRUE(port->Configure(s)) << c.rate;
    LineSettings back;
    ASSERT_TRUE(port->GetSettings(&back));
    EXPECT_EQ(back.bitRate, c.rate);
    EXPECT_EQ(back.dataBits, c.dataBits);
    EXPECT_EQ(back.stopBits, c.stop) << c.rate;
    EXPECT_EQ(back.parity, c.parity) << c.rate;
    EXPECT_EQ(back.parityCheck, s.parityCheck);

    // What the line really is, read from its other side. A pseudo-terminal
    // forces 8 data bits and no parity bit, and keeps the rest: the rate
    // (free rates as the free rate code), stop bits, odd and mark/space.
    struct termios t = pty_.Settings();
    speed_t code = 0;
    if (c.rate == 300) code = B300;
    if (c.rate == 9600) code = B9600;
    if (c.rate == 921600) code = B921600;
    if (code) { EXPECT_EQ(::cfgetospeed(&t), code); }
    if (c.rate == 1234 || c.rate == 250000) { EXPECT_EQ(t.c_cflag & CBAUD, tcflag_t{0010000}) << c.rate; }  // BOTHER
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop != StopBits::kOne) << c.rate;
    EXPECT_EQ((t.c_cflag & CMSPAR) != 0, c.parity == Parity::kMark || c.parity == Parity::kSpace) << c.rate;
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parity == Parity::kOdd || c.parity == Parity::kMark) << c.rate;
  }

  // Settings the terminal cannot take change nothing.
  struct BadCase {
    DWORD rate;
    BYTE dataBits;
    StopBits stop;
  };
  const BadCase bad[] = {{0, 8, StopBits::kOne},
                         {9600, 4, StopBits::kOne},
                         {9600, 9, StopBits::kOne},
                         {9600, 8, StopBits::kOneAndHalf}};
  tcflag_t before = pty_.Settings().c_cflag;
  for (const BadCase& b : bad) {
    LineSettings s;
    s.bitRate = b.rate;
    s.dataBits = b.dataBits;
    s.stopBits = b.stop;
    SetLastError(0);
    EXPECT_FALSE(port->Configure(s)) << b.rate << " " << int(b.dataBits);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(pty_.Settings().c_cflag, before);
}

TEST_F(SerialTest, PseudoTerminalsReportNoErrorsOrHolds) {
  auto port = OpenRaw(pty_.slave());
  ASSERT_TRUE(port);
  Properties p = port->GetProperties();
  EXPECT_EQ(p.maxTxQueue, 0u);
  pty_.Send("abc");
  ASSERT_TRUE(WaitInput(*port, 3));
  DWORD errors = 1;
  LineStatus status;
  ASSERT_TRUE(port->ClearErrors(&errors, &status));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(status.holds, 0u);
  EXPECT_EQ(status.inQueue, 3u);
  EXPECT_EQ(status.outQueue, 0u);
}

TEST_F(SerialTest, FakeLineReportsInjectedErrorsOnceAndHoldsUntilCleared) {
  auto fake = InstallFakeLine(pty_.slave());
  fake->SetMaxQueues(1024, 256);
  auto port = OpenRaw(pty_.slave());
  ASSERT_TRUE(port);
  EXPECT_EQ(port->GetProperties().maxTxQueue, 256u);
  EXPECT_EQ(port->GetProperties().maxRxQueue, 1024u);

  fake->InjectErrors(kErrFraming | kErrBreak);
  DWORD errors = 0;
  LineStatus status;
  ASSERT_TRUE(port->ClearErrors(&errors, &status));
  EXPECT_EQ(errors, kErrFraming | kErrBreak);
  ASSERT_TRUE(port->ClearErrors(&errors, &status));
  EXPECT_EQ(errors, 0u);

  // A transmit hold keeps written bytes in the output queue.
  fake->SetHolds(kHoldCts | kXoffSent);
  DWORD written = 0;
  ASSERT_TRUE(port->Write("held", 4, &written));
  ASSERT_TRUE(port->ClearErrors(&errors, &status));
  EXPECT_EQ(status.holds, kHoldCts | kXoffSent);
  EXPECT_EQ(status.outQueue, 4u);
  EXPECT_EQ(pty_.Receive(4, 200), "");
  fake->SetHolds(0);
  ASSERT_TRUE(port->ClearErrors(&errors, &status));
  EXPECT_EQ(status.holds, 0u);
  EXPECT_EQ(pty_.Receive(4), "held");

  // XON lifts an XOFF hold.
  fake->SetHolds(kHoldXoff);
  ASSERT_TRUE(port->Write("x", 1, &written));
  ASSERT_TRUE(port->SetXon());
  EXPECT_EQ(fake->xonRequests(), 1);
  ASSERT_TRUE(port->ClearErrors(&errors, &status));
  EXPECT_EQ(status.holds, 0u);
  EXPECT_EQ(pty_.Receive(1), "x");

  fake->FailChecks(true);
  SetLastError(0);
  EXPECT_FALSE(port->ClearErrors(&errors, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  RemoveFakeLine(pty_.slave());
}

TEST_F(SerialTest, QueuedWritesAcceptTheFreeRoomAndMoveOnLater) {
  auto port = OpenRaw(pty_.slave());
  ASSERT_TRUE(port);
  ASSERT_TRUE(port->SetQueueSizes(4096, 2048));
  // Nobody reads the far side: the device fills up, then the port's own
  // queue, which never holds more than its size; once it is full nothing
  // more is accepted. The device shows its room late (the kernel hands
  // what was written on to the far side's buffer in the background), so a
  // device that took nothing may take more a moment later: the writes go
  // on until the port accepts nothing.
  std::string sent;
  DWORD accepted = 0;
  for (int i = 0; i < 1000; ++i) {
    std::string block(1000, '\0');
    for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>('a' + (i + k) % 26);
    ASSERT_TRUE(port->WriteQueued(block.data(), 1000, &accepted));
    sent += block.substr(0, accepted);
    if (accepted == 0) break;
    ASSERT_LE(port->OutputWaiting(), 2048u);
  }
  EXPECT_EQ(accepted, 0u);
  EXPECT_EQ(port->OutputWaiting(), 2048u);
  // The far side reads: the queue drains while the port idles, in order.
  std::string got;
  for (int i = 0; i < 500 && got.size() < sent.size(); ++i) {
    got += pty_.Receive(sent.size() - got.size(), 20);
    port->Idle(5);
  }
  EXPECT_TRUE(got == sent) << got.size() << " bytes of " << sent.size();
  EXPECT_EQ(port->OutputWaiting(), 0u);

  // A purge drops what waits in the port's queue too.
  const std::string block(1000, 'q');
  accepted = 1;
  for (int i = 0; i < 1000 && accepted != 0; ++i) port->WriteQueued(block.data(), 1000, &accepted);
  EXPECT_GT(port->OutputWaiting(), 0u);
  ASSERT_TRUE(port->Purge(false, true));
  EXPECT_EQ(port->OutputWaiting(), 0u);
}

TEST_F(SerialTest, ReadsAheadAreCountedAndDeliveredFirst) {
  auto port = OpenRaw(pty_.slave());
  ASSERT_TRUE(port);
  ASSERT_TRUE(port->SetQueueSizes(16, 16));
  pty_.Send("0123456789abcdefXYZ");
  ASSERT_TRUE(WaitInput(*port, 19));
  char c = 0;
  DWORD n = 0;
  ASSERT_TRUE(port->ReadAvailable(&c, 1, &n));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(c, '0');
  // Fifteen read ahead (the input queue's size), three still in the device.
  EXPECT_EQ(port->InputWaiting(), 18u);
  EXPECT_EQ(ReadAll(*port, 4), "1234");
  DWORD errors = 0;
  LineStatus status;
  ASSERT_TRUE(port->ClearErrors(&errors, &status));
  EXPECT_EQ(status.inQueue, 14u);
  EXPECT_EQ(ReadAll(*port), "56789abcdefXYZ");
  ASSERT_TRUE(port->ReadAvailable(&c, 1, &n));
  EXPECT_EQ(n, 0u);
}

TEST_F(SerialTest, EventsArriveAsTheMaskAsks) {
  auto fake = InstallFakeLine(pty_.slave());
  auto port = OpenRaw(pty_.slave());
  ASSERT_TRUE(port);
  DWORD events = 0;
  SetLastError(0);
  EXPECT_FALSE(port->WaitEvent(&events, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  LineSettings s;
  s.eventChar = '\n';
  ASSERT_TRUE(port->Configure(s));
  ASSERT_TRUE(port->SetEventMask(kEvRxChar | kEvRxFlag | kEvTxEmpty | kEvDsr | kEvRlsd | kEvErr | kEvBreak | kEvRing));
  DWORD mask = 0;
  ASSERT_TRUE(port->GetEventMask(&mask));
  EXPECT_EQ(mask, kEvRxChar | kEvRxFlag | kEvTxEmpty | kEvDsr | kEvRlsd | kEvErr | kEvBreak | kEvRing);

  // Nothing happens: the wait ends with its time-out.
  SetLastError(0);
  EXPECT_FALSE(port->WaitEvent(&events, 30));
  EXPECT_EQ(GetLastError(), kWriteTimeoutError);

  pty_.Send("abc");
  ASSERT_TRUE(port->WaitEvent(&events, 5000));
  EXPECT_EQ(events, kEvRxChar);
  pty_.Send("line\n");
  ASSERT_TRUE(port->WaitEvent(&events, 5000));
  EXPECT_EQ(events, kEvRxChar | kEvRxFlag);
  EXPECT_EQ(ReadAll(*port), "abcline\n");

  DWORD written = 0;
  ASSERT_TRUE(port->WriteQueued("out", 3, &written));
  ASSERT_TRUE(port->WaitEvent(&events, 5000));
  EXPECT_EQ(events, kEvTxEmpty);

  fake->SetModemStatus(kModemDsr | kModemRlsd | kModemRing);
  ASSERT_TRUE(port->WaitEvent(&events, 5000));
  EXPECT_EQ(events, kEvDsr | kEvRlsd | kEvRing);
  fake->SetModemStatus(kModemDsr);  // ring and carrier going off: only carrier is an event
  ASSERT_TRUE(port->WaitEvent(&events, 5000));
  EXPECT_EQ(events, kEvRlsd);

  // Errors wake the wait and are still reported by the next check.
  fake->InjectErrors(kErrFraming | kErrBreak);
  ASSERT_TRUE(port->WaitEvent(&events, 5000));
  EXPECT_EQ(events, kEvErr | kEvBreak);
  DWORD errors = 0;
  ASSERT_TRUE(port->ClearErrors(&errors, nullptr));
  EXPECT_EQ(errors, kErrFraming | kErrBreak);
  RemoveFakeLine(pty_.slave());
}

TEST_F(SerialTest, ModemLinesBreakAndDsrFlowThroughTheFakeLine) {
  auto fake = InstallFakeLine(pty_.slave());
  auto port = OpenRaw(pty_.slave());
  ASSERT_TRUE(port);
  EXPECT_TRUE(fake->dtr());
  ASSERT_TRUE(port->SetDtr(false));
  ASSERT_TRUE(port->SetRts(false));
  EXPECT_FALSE(fake->dtr());
  EXPECT_FALSE(fake->rts());
  ASSERT_TRUE(port->SetRts(true));
  EXPECT_TRUE(fake->rts());
  ASSERT_TRUE(port->SetBreak(true));
  EXPECT_TRUE(fake->breakOn());
  ASSERT_TRUE(port->SetBreak(false));
  EXPECT_FALSE(fake->breakOn());

  DWORD modem = 1;
  ASSERT_TRUE(port->GetModemStatus(&modem));
  EXPECT_EQ(modem, 0u);
  fake->SetModemStatus(kModemCts | kModemRlsd);
  ASSERT_TRUE(port->GetModemStatus(&modem));
  EXPECT_EQ(modem, kModemCts | kModemRlsd);

  // DSR output flow: nothing leaves while DSR is off.
  LineSettings s;
  s.dsrOutFlow = true;
  ASSERT_TRUE(port->Configure(s));
  DWORD accepted = 0;
  ASSERT_TRUE(port->WriteQueued("wait", 4, &accepted));
  EXPECT_EQ(accepted, 4u);
  DWORD errors = 0;
  LineStatus status;
  ASSERT_TRUE(port->ClearErrors(&errors, &status));
  EXPECT_EQ(status.holds & kHoldDsr, kHoldDsr);
  EXPECT_EQ(status.outQueue, 4u);
  EXPECT_EQ(pty_.Receive(4, 200), "");
  fake->SetModemStatus(kModemDsr);
  port->Idle(1);
  EXPECT_EQ(pty_.Receive(4), "wait");
  // The priority character goes out at once.
  ASSERT_TRUE(port->TransmitChar('!'));
  EXPECT_EQ(pty_.Receive(1), "!");
  RemoveFakeLine(pty_.slave());
}

TEST_F(SerialTest, PseudoTerminalsHaveNoModemLinesButTakeTheirCalls) {
  auto port = OpenRaw(pty_.slave());
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->SetDtr(true));
  EXPECT_TRUE(port->SetRts(false));
  EXPECT_TRUE(port->SetBreak(true));
  EXPECT_TRUE(port->SetBreak(false));
  DWORD modem = 1;
  ASSERT_TRUE(port->GetModemStatus(&modem));
  EXPECT_EQ(modem, 0u);
  Timeouts t;
  t.readTotalConstant = 77;
  ASSERT_TRUE(port->SetTimeouts(t));
  Timeouts back;
  ASSERT_TRUE(port->GetTimeouts(&back));
  EXPECT_EQ(back.readTotalConstant, 77u);
}

TEST_F(SerialTest, IdleReturnsWhenInputArrives) {
  auto port = OpenRaw(pty_.slave());
  ASSERT_TRUE(port);
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty_.Send("x");
  });
  auto start = std::chrono::steady_clock::now();
  while (port->InputWaiting() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    port->Idle(10000);
  sender.join();
  EXPECT_EQ(port->InputWaiting(), 1u);
  // Generous: the point is that Idle did not sleep its whole 10 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

// Input that comes between a read that found none and the next Idle is what
// the caller waits for: that Idle returns at once (it slept its whole time,
// as if the caller had left the input waiting). A caller that does leave
// input waiting and idles again still gives the processor away.
TEST_F(SerialTest, IdleAfterAnEmptyReadReturnsForInputThatCameMeanwhile) {
  auto port = OpenRaw(pty_.slave());
  ASSERT_TRUE(port);
  char c = 0;
  DWORD got = 1;
  ASSERT_TRUE(port->ReadAvailable(&c, 1, &got));
  ASSERT_EQ(got, 0u);
  pty_.Send("x");
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return port->InputWaiting() == 1; }));
  auto start = std::chrono::steady_clock::now();
  port->Idle(10000);
  // Generous: the point is that Idle did not sleep its whole 10 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  start = std::chrono::steady_clock::now();
  port->Idle(200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  ASSERT_TRUE(port->ReadAvailable(&c, 1, &got));
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(c, 'x');
}

TEST(SerialDevices, ComputerDevicesAreDevicePaths) {
  for (const auto& d : ComputerSerialDevices()) {
    EXPECT_EQ(d.rfind("/dev/", 0), 0u) << d;
    EXPECT_EQ(::access(d.c_str(), F_OK), 0) << d;
  }
}

}  // namespace
}  // namespace tqv::serial
