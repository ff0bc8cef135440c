#include "qrbbus/app/slave_type.h"

#include "platform/log/checked_format.h"
#include "qrbbus/app/digits.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"
#include "qrbbus/app/qrb_texts.h"

namespace qrbbus {
namespace {

constexpr size_t kNameLength = 10;

// Digits at pos as an int.
bool Digits(std::string_view t, size_t& pos, int& value) {
  long v = 0;
  if (!ReadDigits(t, pos, v)) return false;
  value = static_cast<int>(v);
  return true;
}

bool ChannelOrAny(std::string_view t, size_t& pos, SHORT& channel) {
  if (pos < t.size() && t[pos] == '*') {
    channel = -1;
    ++pos;
    return true;
  }
  long v = 0;
  if (!ReadDigits(t, pos, v)) return false;
  channel = static_cast<SHORT>(v);
  return true;
}

bool ParseAssignment(std::string_view t, size_t& pos, EventAssignment& a) {
  if (!ChannelOrAny(t, pos, a.channel)) return false;
  if (pos >= t.size()) return false;
  char category = t[pos];
  if (category != 'I' && category != 'M' && category != 'O' && category != 'S' && category != 'V') return false;
  a.category = category;
  ++pos;
  int number = 0;
  if (!Digits(t, pos, number)) return false;
  a.dataNumber = static_cast<SHORT>(number);
  if (pos >= t.size() || t[pos] != '=') return false;
  ++pos;
  if (pos < t.size() && t[pos] == '?') {
    a.up = 1;
    ++pos;
    return true;
  }
  return Digits(t, pos, a.value);
}

}  // namespace

std::optional<EventDefinition> ParseEventDefinition(std::string_view t) {
  EventDefinition d;
  size_t pos = 0;
  if (!ChannelOrAny(t, pos, d.channel)) return std::nullopt;
  if (pos >= t.size() || (t[pos] != 'E' && t[pos] != 'Q')) return std::nullopt;
  d.letter = t[pos++];
  int number = 0;
  if (!Digits(t, pos, number)) return std::nullopt;
  d.number = static_cast<SHORT>(number);
  while (d.count < 5 && pos < t.size() && t[pos] == ',') {
    ++pos;
    EventAssignment a;
    if (!ParseAssignment(t, pos, a)) break;
    d.assignments[d.count++] = a;
  }
  if (d.count == 0) return std::nullopt;
  return d;
}

SlaveType* SlaveTypes::Find(std::string_view name, const std::string& pointerFile) {
  std::string_view key = name.substr(0, kNameLength);
  for (auto& t : types_) {
    if (tqv::text::EqualsNoCase(t->name, key)) return t.get();
  }
  return Load(name, pointerFile);
}

SlaveType* SlaveTypes::Load(std::string_view name, const std::string& pointerFile) {
  std::string section = tqv::log::FormatChecked(txt::kSlaveSection.text, std::string(name));
  int events = static_cast<INT>(
      GetPrivateProfileIntA(section.c_str(), txt::kKeyEvents.text, -1, pointerFile.c_str()));
  if (events < 0) return nullptr;
  auto type = std::make_unique<SlaveType>();
  type->name = std::string(name.substr(0, kNameLength));
  for (int n = 1; n <= events; ++n) {
    std::string key = tqv::log::FormatChecked(txt::kKeyEventN.text, n);
    char value[60];
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, sizeof value, pointerFile.c_str());
    if (auto d = ParseEventDefinition(value)) type->events.push_back(*d);
  }
  types_.push_front(std::move(type));
  return types_.front().get();
}

const EventDefinition* SlaveTypes::Match(const SlaveType& type, int channel, char letter, int number) {
  for (const auto& d : type.events) {
    if ((d.channel == -1 || d.channel == channel) && d.letter == letter && d.number == number) return &d;
  }
  return nullptr;
}

bool SlaveTypes::IsEventRelated(const SlaveType& type, int channel, int category, int dataNumber) {
  for (const auto& d : type.events) {
    for (int i = 0; i < d.count; ++i) {
      const auto& a = d.assignments[i];
      if ((a.channel == -1 || a.channel == channel) && a.category == category && a.dataNumber == dataNumber)
        return true;
    }
  }
  return false;
}

}  // namespace qrbbus
