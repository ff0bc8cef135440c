#include "tools/qrbsim/slave_model.h"

#include <cctype>
#include <cstdio>

namespace qrbsim {
namespace {

constexpr int kMaxEventsPerReply = 8;
constexpr const char* kUnknownPointNak = "2";
constexpr const char* kTooManyDecimalsNak = "8";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Head(const Slave& s, char type) { return "<" + std::to_string(s.address) + type + ":"; }

SimReply Nak(const Slave& s, const std::string& code) { return {Head(s, 'N') + code + ":"}; }

// The digits after the decimal point of a value text (0 without one).
int DecimalsOf(const std::string& value) {
  size_t point = value.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(value.size() - point - 1);
}

}  // namespace

Slave& SlaveModel::AddSlave(int address) {
  Slave& s = slaves_[address];
  s.address = address;
  return s;
}

Slave* SlaveModel::Find(int address) {
  auto it = slaves_.find(address);
  return it == slaves_.end() ? nullptr : &it->second;
}

const Slave* SlaveModel::Find(int address) const {
  auto it = slaves_.find(address);
  return it == slaves_.end() ? nullptr : &it->second;
}

std::string SlaveModel::PointCode(int channel, char category, int number) {
  switch (category) {
    case 'B': case 'C': case 'D': case 'F': case 'L': case 'T':
      return std::string(1, category);
    default:
      return std::to_string(channel) + category + std::to_string(number);
  }
}

std::string SlaveModel::Escape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool special = c == '\n' || c == '\r' || c == '!' || c == '"' || c == '$' || c == '&' || c == '/' ||
                   c == ':' || c == '<' || c == '>' || c == '?' || c >= 0x7F;
    if (special) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "$%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string SlaveModel::Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
      out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

unsigned char SlaveModel::Checksum(std::string_view text) {
  unsigned char x = 0;
  for (char c : text) x ^= static_cast<unsigned char>(c);
  return x;
}

std::optional<SimRequest> SlaveModel::ParseRequest(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // A request begins at its ">", which no message text holds unescaped: a
  // request cut short before its CR (its sender was killed) and the one
  // sent after it on the same line are the later one.
  size_t start = line.rfind('>');
  if (start == std::string_view::npos) return std::nullopt;
  line.remove_prefix(start);
  size_t lastColon = line.rfind(':');
  if (lastColon == std::string_view::npos || line.size() - lastColon - 1 != 2) return std::nullopt;
  SimRequest r;
  std::string_view field = line.substr(lastColon + 1);
  std::string_view body = line.substr(0, lastColon + 1);
  r.checksumOk = field == "XX" || (Hex(field[0]) >= 0 && Hex(field[1]) >= 0 && field[0] == std::toupper(field[0]) &&
                                   field[1] == std::toupper(field[1]) &&
                                   Hex(field[0]) * 16 + Hex(field[1]) == Checksum(body));
  size_t pos = 1;
  if (pos >= body.size() || !IsDigit(body[pos])) return std::nullopt;
  while (pos < body.size() && IsDigit(body[pos])) r.address = r.address * 10 + (body[pos++] - '0');
  if (pos >= body.size() || (body[pos] != 'R' && body[pos] != 'W')) return std::nullopt;
  r.verb = body[pos++];
  size_t colon = body.find(':', pos);
  r.code = std::string(body.substr(pos, colon - pos));
  // The code: a letter alone, or channel, letter, number and "/" last.
  std::string_view c = r.code;
  size_t k = 0;
  if (c.size() == 1 && !IsDigit(c[0])) {
    r.shortForm = true;
    r.category = c[0];
  } else {
    while (k < c.size() && IsDigit(c[k])) r.channel = r.channel * 10 + (c[k++] - '0');
    if (k >= c.size()) return std::nullopt;
    r.category = c[k++];
    while (k < c.size() && IsDigit(c[k])) r.first = r.first * 10 + (c[k++] - '0');
    r.last = r.first;
    if (k < c.size() && c[k] == '/') {
      ++k;
      r.last = 0;
      while (k < c.size() && IsDigit(c[k])) r.last = r.last * 10 + (c[k++] - '0');
    }
  }
  if (r.verb == 'W' && colon + 1 < body.size()) {
    std::string_view values = body.substr(colon + 1, body.size() - colon - 2);
    size_t from = 0;
    while (true) {
      size_t slash = values.find('/', from);
      r.values.push_back(Unescape(values.substr(from, slash == std::string_view::npos ? slash : slash - from)));
      if (slash == std::string_view::npos) break;
      from = slash + 1;
    }
  }
  return r;
}

std::optional<SimReply> SlaveModel::Answer(std::string_view line) {
  auto request = ParseRequest(line);
  if (!request || !request->checksumOk || request->address == 900) return std::nullopt;
  Slave* slave = Find(request->address);
  if (!slave || slave->silent) return std::nullopt;
  if (auto ruled = ByRule(*slave, *request)) return *ruled;
  return Plain(*slave, *request);
}

// The answer without rules: a hook's (a later kind of slave), else the
// plain points'.
std::optional<SimReply> SlaveModel::Plain(Slave& slave, const SimRequest& request) {
  for (auto& hook : hooks_) {
    if (auto answer = hook(slave, request)) return *answer;
  }
  return request.verb == 'R' ? Read(slave, request) : Write(slave, request);
}

// A rule that matches decides the answer; an answer of silence is kept as
// nullopt inside the outer optional.
std::optional<SimReply> SlaveModel::ByRule(Slave& slave, const SimRequest& r) {
  std::string firstCode = r.shortForm ? r.code : PointCode(r.channel, r.category, r.first);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (it->address != slave.address) continue;
    if (it->kind == Rule::Kind::kRead && r.verb != 'R') continue;
    if (it->kind == Rule::Kind::kWrite && r.verb != 'W') continue;
    if (it->code != "*" && it->code != r.code && it->code != firstCode) continue;
    Rule rule = *it;
    if (it->times > 0 && --it->times == 0) rules_.erase(it);
    SimReply reply;
    switch (rule.action) {
      case Rule::Action::kAck: return SimReply{Head(slave, 'A')};
      case Rule::Action::kNak: return Nak(slave, rule.argument);
      case Rule::Action::kData: return SimReply{Head(slave, 'D') + rule.argument + ":"};
      case Rule::Action::kRaw: return SimReply{rule.argument, true};
      case Rule::Action::kSilent: return SimReply{std::string(), true};
      case Rule::Action::kLost:
        // The slave acts on the request (a terminal moves on to its next
        // block), but its answer never reaches the line.
        Plain(slave, r);
        return SimReply{std::string(), true};
      case Rule::Action::kLate:
        // The usual answer, late (a slave slower than the master waits).
        reply = Plain(slave, r).value_or(SimReply{std::string(), true});
        reply.lateMs = std::stoi(rule.argument);
        return reply;
      case Rule::Action::kBadChecksum:
        reply = Plain(slave, r).value_or(SimReply{std::string(), true});
        reply.badChecksum = true;
        return reply;
    }
  }
  return std::nullopt;
}

SimReply SlaveModel::Read(Slave& slave, const SimRequest& r) {
  if (r.shortForm) {
    switch (r.category) {
      case 'F':
        return {Head(slave, 'D') + Escape(slave.id) + ":"};
      case 'L': {
        std::string data;
        for (int n = 0; n < kMaxEventsPerReply && !slave.events.empty(); ++n) {
          if (!data.empty()) data += '/';
          data += Escape(slave.events.front());
          slave.events.pop_front();
        }
        return {Head(slave, 'D') + data + ":"};
      }
      case 'C': {
        auto it = slave.points.find("C");
        return {Head(slave, 'D') + (it == slave.points.end() ? std::string("0") : Escape(it->second)) + ":"};
      }
      default:
        break;
    }
  }
  std::string data;
  int last = r.shortForm ? r.first : r.last;
  for (int n = r.first; n <= last; ++n) {
    // A single code kept as written ("0F") comes before its plain form.
    auto it = r.first == r.last ? slave.points.find(r.code) : slave.points.end();
    if (it == slave.points.end()) it = slave.points.find(r.shortForm ? r.code : PointCode(r.channel, r.category, n));
    if (it == slave.points.end()) return Nak(slave, kUnknownPointNak);
    if (n != r.first) data += '/';
    data += Escape(it->second);
  }
  return {Head(slave, 'D') + data + ":"};
}

SimReply SlaveModel::Write(Slave& slave, const SimRequest& r) {
  if (r.shortForm) {
    if (!r.values.empty()) slave.points[r.code] = r.values[0];
    return {Head(slave, 'A')};
  }
  int n = r.first;
  for (const auto& v : r.values) {
    auto limit = slave.decimals.find(PointCode(r.channel, r.category, n++));
    if (limit != slave.decimals.end() && DecimalsOf(v) > limit->second) return Nak(slave, kTooManyDecimalsNak);
  }
  n = r.first;
  for (const auto& v : r.values) slave.points[PointCode(r.channel, r.category, n++)] = v;
  return {Head(slave, 'A')};
}

}  // namespace qrbsim
