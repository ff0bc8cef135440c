#pragma once
// What the zone plotter's tests share: a fresh machine with an automation
// script (every message box must be expected), a Hexmire folder on drive C:
// and the writer of the hand-over file (hand_over_writer.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hexmire/HexmireData.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/tests/hand_over_writer.h"
#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "platform/ui/tests/ui_fixture.h"

namespace hexmire::testing {

namespace automation = tqv::ui::automation;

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
