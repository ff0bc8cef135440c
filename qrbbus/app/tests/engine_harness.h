#pragma once
// Test harness of the engine: the test plays the DDE toolkit (collecting
// what DbNewValueFromDevice delivers), drives the protocol step with elapsed
// times it chooses on a clock of its own, and talks to simulated slaves on
// the far side of pseudo-terminals mapped as COM ports.
//
// Before every step the harness waits until the line is quiet: every
// request the engine wrote has been answered by the simulator and every
// byte of the answers is waiting on the engine's side. So what happens does
// not depend on how fast the machine is, and each line the simulator
// received is stamped with the engine's (virtual) time at which it was sent.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/fresh_machine.h"
#include "qrbbus/app/engine.h"
#include "tools/qrbsim/simulator.h"

namespace qrbbus::testing {

class FakeToolkit : public QrbToolkit {
 public:
  struct Delivery {
    HDB hDb;
    PTVALUE value;
    std::string text;  // of a message value
  };
  void DbNewValueFromDevice(HDB hDb, PTVALUE value) override;
  PTVALUE MakeMessageValue(std::string_view text) override;
  std::string TakeMessageValue(PTVALUE value) override;
  void Log(std::string_view text) override { log.emplace_back(text); }

  // A poked message value.
  PTVALUE Message(const std::string& text) { return MakeMessageValue(text); }
  // Deliveries to one toolkit point.
  std::vector<Delivery> To(HDB hDb) const;
  // Whether a log line contains text.
  bool Logged(const std::string& text) const;
  int CountLogged(const std::string& text) const;

  std::vector<Delivery> deliveries;
  std::vector<std::string> log;

 private:
  std::map<std::uintptr_t, std::string> messages_;
  std::uintptr_t next_ = 1;
};

class TestClock : public QrbClock {
 public:
  DWORD Now() override { return now; }
  // 2024-03-05 10:20:30.000 plus the time that passed on this clock.
  SYSTEMTIME LocalTime() override;
  void Yield() override;

  DWORD now = 100000;
  DWORD start = 100000;
  SYSTEMTIME base{2024, 3, 2, 5, 10, 20, 30, 0};
  std::function<void()> onYield;
};

// The engine on the real clock, as the server's protocol timer drives it:
// step(ms) every kRealTickMs of real time with the milliseconds that really
// passed since the last step, until done() holds; false after maxMs. For
// tests whose slaves answer in real time (a simulator's delay), where the
// harness's quiet-line steps cannot stand in.
inline constexpr int kRealTickMs = 10;
bool TickInRealTime(const std::function<void(DWORD)>& step, const std::function<bool()>& done, int maxMs);

// A line: a simulator on a pseudo-terminal mapped to a COM name.
struct SimLine {
  std::unique_ptr<qrbsim::Simulator> sim;
  std::string com;
  unsigned long long discarded = 0;  // bytes the engine purged
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  ~EngineTest() override;

  // A simulated line as "COMn" running script.
  qrbsim::Simulator& AddLine(const std::string& com, const std::string& script);
  qrbsim::Simulator& Sim(const std::string& com = "COM1");
  // Interface settings for tests: 9600 bit/s, no time broadcast, no event
  // file, reply time-out 500 ms, 2 retries, events read once a minute.
  static InterfaceSettings Settings();
  Port* OpenPort(const std::string& com, const InterfaceSettings& s = Settings());
  // A station with one topic (update interval in ms).
  Topic* TopicFor(Port* port, int slave, LONG updateInterval = 1000);
  // ProtCreatePoint with a new toolkit handle; the handle in *hDb.
  HPROT Create(Topic* topic, const std::string& item, HDB* hDb = nullptr, int* ptType = nullptr);
  HPROT Advise(Topic* topic, const std::string& item, HDB* hDb = nullptr);

  // Waits for a quiet line, then runs one protocol step of dt ms.
  void Step(DWORD dt = 10);
  void RunFor(DWORD ms, DWORD dt = 10);
  // Steps until pred holds (false after maxMs of engine time).
  bool RunUntil(const std::function<bool()>& pred, DWORD maxMs, DWORD dt = 10);
  void WaitQuiet();
  // The engine purged its input: bytes the simulator sent so far are gone.
  void ForgetInput(const std::string& com = "COM1");

  // Lines the simulators received, with the engine time they were sent at.
  std::vector<std::pair<DWORD, std::string>> Wire(const std::string& com = "COM1");
  std::vector<std::string> WireLines(const std::string& com = "COM1");
  void ClearWire(const std::string& com = "COM1");

  tqv::testing::FreshMachine machine_;
  FakeToolkit toolkit_;
  TestClock clock_;
  QrbLog log_;
  BusConfig config_{log_};
  std::unique_ptr<QrbEngine> engine_;
  std::map<std::string, SimLine> lines_;
  std::map<std::string, std::vector<std::pair<DWORD, std::string>>> wire_;
  std::map<std::string, size_t> seen_;
  HDB nextHdb_ = 1;
  IDLD nextTopicId_ = 1;
};

}  // namespace qrbbus::testing
