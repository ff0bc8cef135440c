#include "tools/qrbsim/simulator.h"

#include <cstdio>
#include <fstream>

#include "platform/testing/pty.h"
#include "tools/qrbsim/dolv_model.h"
#include "tools/qrbsim/sim_script.h"

namespace qrbsim {

Simulator::Simulator() : started_(Clock::now()), lineFree_(started_) {
  tqv::testing::Pty pty;
  if (!tqv::testing::OpenPty(true, &pty)) return;
  line_ = std::move(pty.master);
  terminal_ = std::move(pty.terminal);
  device_ = pty.path;
}

Simulator::Simulator(const std::string& device)
    : line_(tqv::testing::OpenTerminal(device)), device_(device), started_(Clock::now()), lineFree_(started_) {}

Simulator::~Simulator() { Stop(); }

bool Simulator::Command(std::string_view script, std::string* error) {
  std::lock_guard lock(mutex_);
  return RunScript(state_, script, error);
}

void Simulator::Start() {
  if (thread_.joinable() || !line_.ok()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void Simulator::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  wake_.Wake();
  thread_.join();
  wake_.Clear();
}

std::vector<TranscriptEntry> Simulator::Transcript() const {
  std::lock_guard lock(mutex_);
  return transcript_;
}

std::vector<std::string> Simulator::Lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const auto& e : transcript_) lines.push_back(e.line);
  return lines;
}

void Simulator::ClearTranscript() {
  std::lock_guard lock(mutex_);
  transcript_.clear();
}

void Simulator::SetTranscriptFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  transcriptFile_ = path;
}

std::string Simulator::Point(int address, const std::string& code) const {
  std::lock_guard lock(mutex_);
  const Slave* s = state_.model.Find(address);
  if (!s) return {};
  auto it = s->points.find(code);
  return it == s->points.end() ? std::string() : it->second;
}

std::chrono::nanoseconds Simulator::ByteTime(int bitRate) const {
  if (bitRate <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(10LL * 1000000000LL / bitRate);
}

void Simulator::Run() {
  std::string pending;
  while (!stop_) {
    tqv::testing::Watch watches[2] = {{line_.get()}, {wake_.fd()}};
    int n = tqv::testing::Poll(watches, 50);
    if (n <= 0) continue;
    if (watches[1].got & tqv::testing::kReadable) continue;
    if (!(watches[0].got & tqv::testing::kReadable)) {
      // No reader on the other side for now: wait a little.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    char buf[1024];
    long got = tqv::testing::ReadSome(line_.get(), buf, sizeof buf);
    if (got <= 0) continue;
    int bitRate;
    {
      std::lock_guard lock(mutex_);
      bitRate = state_.line.bitRate;
    }
    // The received bytes occupied the line one after the other.
    auto now = Clock::now();
    if (lineFree_ < now) lineFree_ = now;
    lineFree_ += ByteTime(bitRate) * got;
    pending.append(buf, static_cast<size_t>(got));
    while (!pending.empty() && (pending[0] == 0x06 || pending[0] == 0x15)) {
      const char answer = pending[0];
      pending.erase(0, 1);
      HandleControl(answer);
      handled_ += 1;
    }
    size_t cr;
    while ((cr = pending.find('\r')) != std::string::npos) {
      std::string line = pending.substr(0, cr + 1);
      pending.erase(0, cr + 1);
      HandleLine(line);
      handled_ += line.size();
    }
    if (pending.size() > 4096) {
      handled_ += pending.size();
      pending.clear();
    }
  }
}

std::optional<std::string> Simulator::AnswerLine(const std::string& given, LineOptions* options,
                                                const std::string& recordAs) {
  std::optional<SimReply> reply;
  LineOptions o;
  const std::string& line = recordAs.empty() ? given : recordAs;
  {
    std::lock_guard lock(mutex_);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
    transcript_.push_back({ms, line});
    if (!transcriptFile_.empty()) {
      std::ofstream out(transcriptFile_, std::ios::app | std::ios::binary);
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%.3f ", ms);
      out << stamp << line.substr(0, line.size() - 1) << "\n";
    }
    reply = state_.model.Answer(given);
    o = state_.line;
  }
  if (reply) o.delayMs += reply->lateMs;
  if (options) *options = o;
  if (!reply) return std::nullopt;
  std::string bytes;
  if (o.echo) bytes += given;
  bytes += o.noise;
  bytes += Frame(*reply, o);
  return bytes;
}

void Simulator::HandleLine(const std::string& line) {
  LineOptions o;
  const std::optional<std::string> bytes = AnswerLine(line, &o);
  if (!bytes) return;
  auto earliest = lineFree_ + std::chrono::milliseconds(o.delayMs);
  Send(*bytes, o, earliest);
}

void Simulator::HandleControl(char answer) {
  std::optional<std::string> bytes;
  LineOptions o;
  {
    std::lock_guard lock(mutex_);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
    transcript_.push_back({ms, std::string(1, answer) + "\r"});
    if (state_.dolv) bytes = state_.dolv->Control(answer);
    o = state_.line;
  }
  if (bytes) Send(*bytes, o, lineFree_ + std::chrono::milliseconds(o.delayMs));
}

std::string Simulator::Frame(const SimReply& reply, const LineOptions& o) const {
  if (reply.raw) return reply.body;
  unsigned char x = SlaveModel::Checksum(reply.body);
  if (reply.badChecksum) x ^= 0x5A;
  char field[3];
  std::snprintf(field, sizeof field, "%02X", x);
  std::string body = reply.body;
  // Line continuation and "&" belong to no reply: they go in after the
  // checksum is taken, both before the checksum colon.
  if (o.continuation && body.size() > 4) body.insert(body.size() / 2, "&\r\n");
  if (o.amp && body.size() > 2) body.insert(2, "&");
  return body + (o.checksums ? std::string(field) : std::string("XX")) + "\r\n";
}

void Simulator::Send(const std::string& bytes, const LineOptions& o, Clock::time_point earliest) {
  auto start = std::max(Clock::now(), earliest);
  std::this_thread::sleep_until(start);
  auto byteTime = ByteTime(o.bitRate);
  size_t i = 0;
  auto put = [&](size_t count) {
    // Waits for room as long as it takes: a reply is never cut short.
    tqv::testing::WriteAll(line_.get(), std::string_view(bytes).substr(i, count), -1);
    i += count;
    sent_ += count;
  };
  while (i < bytes.size()) {
    if (o.splitAt > 0 && i == o.splitAt) std::this_thread::sleep_for(std::chrono::milliseconds(o.splitPauseMs));
    size_t limit = o.splitAt > i ? o.splitAt : bytes.size();
    if (byteTime.count() > 0) {
      std::this_thread::sleep_until(start + byteTime * static_cast<long long>(i));
      put(1);
    } else {
      put(limit - i);
    }
  }
  Clock::time_point end = start + byteTime * static_cast<long long>(bytes.size());
  lineFree_ = std::max(Clock::now(), end);
}

}  // namespace qrbsim
