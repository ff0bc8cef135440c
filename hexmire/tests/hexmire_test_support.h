#pragma once
// What the zone plotter's tests share: a fresh machine with an automation
// script (every message box must be expected), a Hexmire folder on drive C:,
// a small writer of the hand-over file QMTparam.ini in its full and update
// forms, and helpers to build zones from text.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hexmire/HexmireData.h"
#include "hexmire/HexmireHost.h"
#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "platform/ui/tests/ui_fixture.h"

namespace hexmire::testing {

namespace automation = tqv::ui::automation;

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

class HexmireTest : public tqv::ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ResetHostForTests();
    std::filesystem::create_directories(Folder());
    data_.m_folder = kFolder;
    data_.m_configFile = std::string(kFolder) + "\\cfg.ini";
  }
  void TearDown() override {
    ResetHostForTests();
    UiTest::TearDown();
  }

  // The Hexmire folder, Windows form and native.
  static constexpr const char* kFolder = "C:\\Hexmire";
  std::filesystem::path Folder() const { return machine_.driveC() / "Hexmire"; }
  // Writes a file below the Hexmire folder ('/'-separated relative path).
  void Put(const std::string& relative, const std::string& text) const {
    tqv::testing::WriteFile(Folder() / relative, text);
  }
  std::string Get(const std::string& relative) const { return tqv::testing::ReadFile(Folder() / relative); }
  void PutHandOver(const HandOver& h) const { Put("QMTparam.ini", h.Text()); }

  // The message boxes shown so far: their texts.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& s : automation::Transcript())
      if (s.kind == "MessageBox") texts.push_back(s.text);
    return texts;
  }
  // Expects n message boxes to come (answered with OK).
  static void ExpectBoxes(int n) {
    for (int i = 0; i < n; ++i) automation::AnswerMessageBox(IDOK);
  }

  CHexmireData data_;
  Set& set_ = data_.m_set;
  CVD& plot_ = data_.m_vd;
};

// Builds a zone by reading one section of text (with the definitions the
// test declared in the settings' parameter list).
inline std::string ZoneSection(const std::string& name, const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string out = "[" + name + "]\r\n";
  for (const auto& [k, v] : keys) out += k + "=" + v + "\r\n";
  return out + "\r\n";
}

}  // namespace hexmire::testing
