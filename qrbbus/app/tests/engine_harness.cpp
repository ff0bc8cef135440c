#include "qrbbus/app/tests/engine_harness.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/serial/fake_line.h"
#include "platform/serial/port_map.h"

namespace qrbbus::testing {

bool TickInRealTime(const std::function<void(DWORD)>& step, const std::function<bool()>& done, int maxMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(maxMs);
  const Clock::time_point start = Clock::now();
  Clock::time_point next = start;
  long long given = 0;  // milliseconds handed to the steps so far
  while (!done()) {
    if (Clock::now() >= end) return false;
    next += std::chrono::milliseconds(kRealTickMs);
    std::this_thread::sleep_until(next);
    const long long passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    step(static_cast<DWORD>(passed - given));
    given = passed;
  }
  return true;
}

void FakeToolkit::DbNewValueFromDevice(HDB hDb, PTVALUE value) {
  Delivery d{hDb, value, {}};
  auto it = messages_.find(value.message);
  if (it != messages_.end()) d.text = it->second;
  deliveries.push_back(d);
}

PTVALUE FakeToolkit::MakeMessageValue(std::string_view text) {
  PTVALUE v{};
  v.message = next_++ | (std::uintptr_t{1} << 40);
  messages_[v.message] = std::string(text);
  return v;
}

std::string FakeToolkit::TakeMessageValue(PTVALUE value) {
  auto it = messages_.find(value.message);
  if (it == messages_.end()) return {};
  std::string text = it->second;
  messages_.erase(it);
  return text;
}

std::vector<FakeToolkit::Delivery> FakeToolkit::To(HDB hDb) const {
  std::vector<Delivery> out;
  for (const auto& d : deliveries) {
    if (d.hDb == hDb) out.push_back(d);
  }
  return out;
}

bool FakeToolkit::Logged(const std::string& text) const { return CountLogged(text) > 0; }

int FakeToolkit::CountLogged(const std::string& text) const {
  int n = 0;
  for (const auto& l : log) n += l.find(text) != std::string::npos;
  return n;
}

SYSTEMTIME TestClock::LocalTime() {
  SYSTEMTIME t = base;
  DWORD ms = now - start;
  DWORD total = t.wMilliseconds + ms;
  t.wMilliseconds = static_cast<WORD>(total % 1000);
  DWORD seconds = t.wSecond + total / 1000;
  t.wSecond = static_cast<WORD>(seconds % 60);
  DWORD minutes = t.wMinute + seconds / 60;
  t.wMinute = static_cast<WORD>(minutes % 60);
  t.wHour = static_cast<WORD>((t.wHour + minutes / 60) % 24);
  return t;
}

void TestClock::Yield() {
  if (onYield) onYield();
  ++now;
}

EngineTest::EngineTest() {
  std::filesystem::create_directories(machine_.driveC() / "qrb");
  log_.SetToolkitLog([this](std::string_view t) { toolkit_.Log(t); });
  config_.Load("/D:C:\\QRB\\QRBBUS.INI");
  engine_ = std::make_unique<QrbEngine>(toolkit_, log_, config_, clock_);
  clock_.onYield = [this] { WaitQuiet(); };
}

EngineTest::~EngineTest() {
  engine_.reset();
  for (auto& [com, line] : lines_) {
    line.sim->Stop();
    // A fake back end a failed test left installed must not reach the next
    // test that gets the same pseudo-terminal.
    tqv::serial::RemoveFakeLine(line.sim->devicePath());
  }
}

qrbsim::Simulator& EngineTest::AddLine(const std::string& com, const std::string& script) {
  SimLine line;
  line.sim = std::make_unique<qrbsim::Simulator>();
  line.com = com;
  std::string error;
  EXPECT_TRUE(line.sim->Command(script, &error)) << error;
  line.sim->Start();
  EXPECT_TRUE(tqv::serial::MapPort(line.sim->devicePath(), com));
  auto& stored = lines_[com] = std::move(line);
  return *stored.sim;
}

qrbsim::Simulator& EngineTest::Sim(const std::string& com) { return *lines_.at(com).sim; }

InterfaceSettings EngineTest::Settings() {
  InterfaceSettings s;
  s.bitRate = 9600;
  s.dataBits = 8;
  s.parity = kParityNone;
  s.timeSyncRate = 0;
  s.syncOnTimechange = 0;
  s.eventFile.clear();
  s.replyTimeout = 500;
  s.retries = 2;
  s.eventUpdateRate = 60000;
  return s;
}

Port* EngineTest::OpenPort(const std::string& com, const InterfaceSettings& s) {
  InterfaceSettings settings = s;
  Port* port = engine_->CreatePort(com, &settings);
  EXPECT_TRUE(port) << com;
  return port;
}

Topic* EngineTest::TopicFor(Port* port, int slave, LONG updateInterval) {
  Station* station = engine_->FindStation(*port, port->name, slave);
  if (!station) station = engine_->MakeStation(*port, slave);
  return engine_->AddTopic(*station, nextTopicId_++, updateInterval);
}

HPROT EngineTest::Create(Topic* topic, const std::string& item, HDB* hDb, int* ptType) {
  HDB h = nextHdb_++;
  if (hDb) *hDb = h;
  int type = 0;
  HPROT p = engine_->ProtCreatePoint(topic, h, item.c_str(), &type);
  if (ptType) *ptType = type;
  return p;
}

HPROT EngineTest::Advise(Topic* topic, const std::string& item, HDB* hDb) {
  HPROT p = Create(topic, item, hDb);
  EXPECT_TRUE(p) << item;
  if (p) engine_->ProtActivatePoint(topic, p);
  return p;
}

void EngineTest::WaitQuiet() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (auto& [com, line] : lines_) {
    Port* port = engine_->FindPort(com);
    while (port && port->line && std::chrono::steady_clock::now() < deadline) {
      bool answered = line.sim->handled() >= port->bytesWritten;
      bool arrived = port->bytesRead + port->line->InputWaiting() + line.discarded >= line.sim->sent();
      if (answered && arrived) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Stamp what the simulator received since the last look.
    auto lines = line.sim->Lines();
    auto& seen = seen_[com];
    for (; seen < lines.size(); ++seen) wire_[com].emplace_back(clock_.now, lines[seen]);
  }
}

void EngineTest::ForgetInput(const std::string& com) {
  SimLine& line = lines_.at(com);
  Port* port = engine_->FindPort(com);
  line.discarded = line.sim->sent() - port->bytesRead;
}

void EngineTest::Step(DWORD dt) {
  WaitQuiet();
  clock_.now += dt;
  engine_->ProtocolStep(dt);
}

void EngineTest::RunFor(DWORD ms, DWORD dt) {
  for (DWORD t = 0; t < ms; t += dt) Step(dt);
  WaitQuiet();
}

bool EngineTest::RunUntil(const std::function<bool()>& pred, DWORD maxMs, DWORD dt) {
  for (DWORD t = 0; t <= maxMs; t += dt) {
    WaitQuiet();
    if (pred()) return true;
    Step(dt);
  }
  WaitQuiet();
  return pred();
}

std::vector<std::pair<DWORD, std::string>> EngineTest::Wire(const std::string& com) {
  WaitQuiet();
  return wire_[com];
}

std::vector<std::string> EngineTest::WireLines(const std::string& com) {
  std::vector<std::string> out;
  for (auto& [t, l] : Wire(com)) out.push_back(l);
  return out;
}

void EngineTest::ClearWire(const std::string& com) {
  WaitQuiet();
  wire_[com].clear();
}

}  // namespace qrbbus::testing
