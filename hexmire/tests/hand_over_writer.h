#pragma once
// A small writer of the hand-over file QMTparam.ini in the two forms the
// parameter tool client writes (full and update), for the zone plotter's
// tests and benchmark, and the hand-over of the sample VKx700 terminal made
// from its default values, and the time of the plotter's hand-over date gate.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/parameter.h"
#include "outside/vkx700-module/model_text.h"
#include "platform/fs/file_api.h"
#include "platform/testing/test_files.h"
#include "platform/text/numbers.h"

namespace hexmire::testing {

// The hand-over file as the parameter tool client writes it.
class HandOver {
 public:
  HandOver& Header(const std::string& key, const std::string& value) {
    header_.emplace_back(key, value);
    return *this;
  }
  // Header with the usual fields; module, number of sets and group given.
  HandOver& StandardHeader(const std::string& module, int sets, int group) {
    return Header("SettingGroup", std::to_string(group))
        .Header("NumberOfSets", std::to_string(sets))
        .Header("AccessLevel", "3")
        .Header("Language", "en")
        .Header("InstanceModule", module)
        .Header("InstanceName", "Line 1")
        .Header("InstanceID", "T0001");
  }
  // A value line as written: the eight text fields, each followed by "|",
  // then the group values, each followed by a TAB.
  HandOver& Value(const std::string& section, const std::string& key, const std::string& line) {
    sections_[Position(section)].second.emplace_back(key, line);
    return *this;
  }
  // Full form: name, unit, description, range, step, type, access,
  // enumeration, then every group's value.
  static std::string Full(const std::string& name, const std::vector<std::string>& groups,
                          const std::string& unit = "Ohm", const std::string& access = "RW") {
    std::string line = name + "|" + unit + "|desc of " + name + "|0 - 500|0.01|RE|" + access + "||";
    for (const auto& g : groups) line += g + "\t";
    return line;
  }
  // Update form: eight empty fields and only the changed groups' values.
  static std::string Update(const std::vector<std::string>& groups) {
    std::string line = "||||||||";
    for (const auto& g : groups) line += g + "\t";
    return line;
  }
  std::string Text() const {
    std::string out = "[Internal Data]\r\n";
    for (const auto& [k, v] : header_) out += k + "=" + v + "\r\n";
    out += "\r\n";
    for (const auto& [section, keys] : sections_) {
      out += "[" + section + "]\r\n";
      for (const auto& [k, v] : keys) out += k + "=" + v + "\r\n";
      out += "\r\n";
    }
    return out;
  }

 private:
  size_t Position(const std::string& section) {
    for (size_t i = 0; i < sections_.size(); ++i)
      if (sections_[i].first == section) return i;
    sections_.push_back({section, {}});
    return sections_.size() - 1;
  }
  std::vector<std::pair<std::string, std::string>> header_;
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections_;
};

// The full hand-over of the sample VKx700 terminal: every definition of
// definitionFile without its own value gets the default of the parameter
// with that id in the module's model (four setting groups, all alike).
// Parameters the model lacks are reported in missing.
inline std::string SampleHandOver(const std::string& definitionFile, const std::filesystem::path& modelFile,
                                  std::vector<std::string>* missing = nullptr) {
  tqv::module::ParseResult parsed = tqv::module::ParseModelText(tqv::testing::ReadFile(modelFile));
  CPointerArray<CParameter> defs;
  defs.m_ownsItems = 1;
  LoadParameters(definitionFile, defs);
  HandOver h;
  h.StandardHeader("VKx700", 4, 0);
  for (int i = 0; i < defs.GetSize(); ++i) {
    const CParameter* d = defs.GetAt(i);
    if (!d->m_fixedValue.empty()) continue;
    long id = tqv::text::AtoI(d->m_key);
    const tqv::prd::Parameter* p = nullptr;
    for (const auto& candidate : parsed.model.parameters)
      if (candidate.parIdx == id) p = &candidate;
    if (!p || p->rows.empty()) {
      if (missing) missing->push_back(d->m_key);
      continue;
    }
    const std::string& value = p->rows.front().defaultValue;
    h.Value(d->m_section, d->m_key, HandOver::Full(p->rows.front().name, {value, value, value, value}));
  }
  return h.Text();
}

// 2000-10-10 10:10:10 local time as a file time (UTC): a hand-over written
// then is refused, one written a second later is taken.
inline FILETIME HandOverGateTime() {
  SYSTEMTIME st{};
  st.wYear = 2000, st.wMonth = 10, st.wDay = 10, st.wHour = 10, st.wMinute = 10, st.wSecond = 10;
  FILETIME local, utc;
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  return utc;
}

}  // namespace hexmire::testing
