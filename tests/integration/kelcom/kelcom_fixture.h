#pragma once
// Kelcom as the configuration tool runs it: real processes (the fake tool
// krt731-fake, Kelcom, Linkhub, Dorvix) on a fresh machine with the sample
// project. Boxes are answered by the platform's unattended policy and read
// back from its log (ui-answers.log in the machine's temporary folder).
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Linkpn/tests/linkpane_machine.h"
#include "common/Reg.h"
#include "kelcom/tests/sample_project.h"
#include "outside/linkhub/class_registration.h"
#include "outside/linkhub/terminal_files.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/base/win_errors.h"
#include "platform/process/process.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/test_files.h"
#include "tests/integration/session/process_helper.h"

namespace kelcom::testing {

struct Box {
  std::string caption;
  std::string text;
  std::string type;  // "OK, Error" ...
  bool operator==(const Box&) const = default;
};
inline void PrintTo(const Box& b, std::ostream* os) { *os << "{" << b.caption << " | " << b.text << " | " << b.type << "}"; }

// The lines a run of the fake tool printed.
struct ToolRun {
  std::vector<std::string> lines;
  // The messages only ("KM_HELLO 12 0" ...).
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind("KM_", 0) == 0 || l.rfind("WM_", 0) == 0) out.push_back(l);
    return out;
  }
  std::string Exit() const { return lines.empty() ? "" : lines.back(); }
  // Kelcom's frame window as KM_HELLO named it ("" when none came).
  std::string Frame() const {
    for (const auto& l : lines)
      if (l.rfind("KM_HELLO ", 0) == 0) return l.substr(9, l.find(' ', 9) - 9);
    return "";
  }
};

// The lines a program prints (run with an argument vector).
inline std::vector<std::string> ProgramLines(const std::vector<std::string>& argv) {
  tqv::session::testing::Child child;
  std::vector<std::string> lines;
  if (!child.Start(argv)) return lines;
  for (std::string line; !(line = child.ReadLine(30000)).empty();) lines.push_back(line);
  child.Wait(30000);
  return lines;
}

inline bool HaveGsf() { return std::filesystem::exists("/usr/bin/gsf"); }

// The text of a counted UTF-16LE stream of a compound file, read by libgsf's
// gsf (an independent reader): its hex dump, the count, the characters
// (ASCII only here) up to the terminating zero. "<unreadable>" when gsf
// cannot give it.
inline std::string GsfStreamText(const std::filesystem::path& file, const std::string& stream) {
  std::string bytes;
  for (const auto& line : ProgramLines({"/usr/bin/gsf", "dump", file.string(), stream})) {
    std::size_t a = line.find('|');
    std::size_t b = line.find('|', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::istringstream hex(line.substr(a + 1, b - a - 1));
    for (std::string byte; hex >> byte;)
      if (byte != "XX") bytes.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
  }
  if (bytes.size() < 4) return "<unreadable>";
  std::size_t count = static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8);
  if (count + 4 != bytes.size() || count < 2) return "<unreadable>";
  std::string text;
  for (std::size_t i = 4; i + 1 < bytes.size() && (bytes[i] || bytes[i + 1]); i += 2) text.push_back(bytes[i]);
  return text;
}

class KelcomProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tqv::com::RegisterServerClass(tqv::linkhub::LinkhubRegistration(
                  (tqv::testing::BuildBin() / tqv::linkhub::kServerProgramName).string())),
              S_OK);
    ASSERT_TRUE(InstallSampleProject(machine_.driveC()));
    // The test holds a Linkhub client of its own for the whole test, as the
    // configuration tool does: the server stays up between Kelcom's runs
    // instead of ending itself when idle and being started again.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Linkhub, nullptr, CLSCTX_LOCAL_SERVER, IID_ILinkhub, linkhub_.PutVoid()), S_OK);
  }
  void TearDown() override {
    linkhub_.Reset();
    CoUninitialize();
  }
  // SETUP shows Linkpane's setup dialog, which nobody answers here: Linkpane
  // is registered and the manager started again with a short idle time for
  // dialogs (Linkpane, which it starts, inherits it), so the dialog is
  // cancelled at once.
  void PrepareSetupDialog() {
    linkpane::testing::PrepareLinkpaneMachine();
    linkhub_.Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    setenv("TQV_DIALOG_IDLE_MS", "300", 1);
    ASSERT_EQ(CoCreateInstance(CLSID_Linkhub, nullptr, CLSCTX_LOCAL_SERVER, IID_ILinkhub, linkhub_.PutVoid()), S_OK);
    unsetenv("TQV_DIALOG_IDLE_MS");
  }

  static std::string Kelcom() { return (tqv::testing::BuildBin() / "Kelcom").string(); }
  static std::string Fake() { return (tqv::testing::BuildBin() / "krt731-fake").string(); }

  // Starts the fake tool, which starts Kelcom with the arguments.
  static bool StartTool(tqv::session::testing::Child& child, const std::string& script,
                        const std::vector<std::string>& kelcomArgs, const std::string& program = Kelcom()) {
    std::vector<std::string> argv = {Fake(), script, program};
    argv.insert(argv.end(), kelcomArgs.begin(), kelcomArgs.end());
    return child.Start(argv);
  }
  // Reads the fake's lines up to its end (or up to a line starting with `until`).
  static void ReadLines(tqv::session::testing::Child& child, ToolRun* run, const std::string& until = "") {
    for (;;) {
      std::string line = child.ReadLine(100000);
      if (line.empty()) return;
      run->lines.push_back(line);
      if (!until.empty() && line.rfind(until, 0) == 0) return;
      if (line.rfind("exit ", 0) == 0 || line == "timeout") return;
    }
  }
  // The whole run of the fake tool with Kelcom.
  static ToolRun RunTool(const std::string& script, const std::vector<std::string>& kelcomArgs) {
    tqv::session::testing::Child child;
    ToolRun run;
    EXPECT_TRUE(StartTool(child, script, kelcomArgs));
    ReadLines(child, &run);
    EXPECT_EQ(child.Wait(30000), 0);
    return run;
  }
  // Kelcom started directly; its exit code.
  static DWORD RunKelcom(const std::vector<std::string>& args) {
    return tqv::testing::RunAndWait(Kelcom(), args, 90000);
  }

  // The boxes shown so far (all processes of the machine), and a fresh start.
  std::vector<Box> Boxes() const {
    std::string log = tqv::testing::ReadFile(machine_.driveC() / "Temp" / "ui-answers.log");
    static const std::regex entry(R"re(message box "([^"]*)" "([\s\S]*?)" \(([^)]*)\): answered)re");
    std::vector<Box> boxes;
    for (std::sregex_iterator it(log.begin(), log.end(), entry), end; it != end; ++it) {
      std::string text = (*it)[2];
      std::erase(text, '\r');  // the log ends every line of a text with CR LF
      boxes.push_back({(*it)[1], text, (*it)[3]});
    }
    return boxes;
  }
  // The boxes without the empty one that hands the activation back to the tool.
  std::vector<Box> ErrorBoxes() const {
    std::vector<Box> out;
    for (auto& b : Boxes())
      if (!(b.caption == "Kelcom" && b.text.empty())) out.push_back(b);
    return out;
  }
  void ForgetBoxes() const { std::filesystem::remove(machine_.driveC() / "Temp" / "ui-answers.log"); }

  static std::string Instance(const char* key = kUnit1Key, const char* id = "U0001") { return RegValue(key, id); }
  static std::filesystem::path Terminal(const char* key = kUnit1Key, const char* id = "U0001") {
    return tqv::linkhub::TerminalFolder(Instance(key, id));
  }
  static std::string TerminalTranscript() { return tqv::testing::ReadFile(Terminal() / "transcript.txt"); }

  std::filesystem::path Unit(const char* unit = "u001") const { return UnitFolder(machine_.driveC(), unit); }
  std::filesystem::path Module(const char* module = "KRT670") const { return ModuleFolder(machine_.driveC(), module); }

  tqv::testing::FreshMachine machine_;
  tqv::com::ComPtr<ILinkhub> linkhub_;
};

}  // namespace kelcom::testing
