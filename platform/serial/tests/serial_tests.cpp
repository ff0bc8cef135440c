// Serial lines over pseudo-terminals: opening through the port map,
// exclusive use, settings, reads and writes, purging, and the fake back end's
// line errors, hold flags and queue limits.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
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
  }
  LineSettings bad;
  bad.bitRate = 1234;
  SetLastError(0);
  EXPECT_FALSE(port->Configure(bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  bad.bitRate = 9600;
  bad.dataBits = 9;
  EXPECT_FALSE(port->Configure(bad));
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

TEST(SerialDevices, ComputerDevicesAreDevicePaths) {
  for (const auto& d : ComputerSerialDevices()) {
    EXPECT_EQ(d.rfind("/dev/", 0), 0u) << d;
    EXPECT_EQ(::access(d.c_str(), F_OK), 0) << d;
  }
}

}  // namespace
}  // namespace tqv::serial
