// The zone plotter hand-over from the window: QMTparam.ini in the full and
// the update form from a definition fixture, a module the plotter does not
// support, an unreadable folder, and the plotter (a recording double)
// started from a folder whose name holds a blank.
#include <chrono>
#include <fstream>
#include <filesystem>
#include <thread>

#include "Qmtclient/tests/window_fixture.h"
#include "platform/machine/machine.h"

namespace {

using namespace qmt::testing;

constexpr const char* kHexmireKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire";

class HexmireTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    folder_ = machine_.root() / "c" / "Program Files" / "Hex mire";
    std::filesystem::create_directories(folder_);
    CReg key;
    ASSERT_EQ(key.Open(kHexmireKey), 0);
    key.SetString("C:\\Program Files\\Hex mire", "Hexmirepath");
    Write("Hexmire.ini", "[FAKE]\r\nPath=C:\\Program Files\\Hex mire\\FAKE zones\r\n[OTHER]\r\nPath=\r\n");
    // Sections 210, 221, 210; a definition with its own value is never asked for.
    Write("FAKE.ini", "[210]\r\n2101=Line length\r\nExtra=Other\t5\r\n[221]\r\n22101=Reach\r\n[210]\r\n2102=Line angle\r\n");
    std::filesystem::copy_file(tqv::testing::TestProgramsDir() / "HexmireDouble", folder_ / "Hexmire",
                               std::filesystem::copy_options::overwrite_existing);
  }
  void Write(const char* name, const std::string& text) { ASSERT_TRUE(tqv::fs::WriteFileAtomic((folder_ / name).string(), text)); }
  std::string HandOver() {
    std::string text;
    tqv::fs::ReadFileBytes((folder_ / "QMTparam.ini").string(), text);
    return text;
  }
  // The double's lines once it wrote them (it runs on its own).
  std::vector<std::string> Starts(size_t expected) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
      lines.clear();
      std::ifstream in(std::filesystem::path(tqv::machine::Root()) / "hexmire-double.txt");
      for (std::string l; std::getline(in, l);) lines.push_back(l);
      if (lines.size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
  }
  static std::string Header(int groups) {
    return "[Internal Data]\r\nSettingGroup=1\r\nNumberOfSets=" + std::to_string(groups) +
           "\r\nAccessLevel=3\r\nLanguage=en\r\nInstanceModule=FAKE\r\nInstanceName=Terminal 7\r\nInstanceID=T1\r\n\r\n";
  }
  std::filesystem::path folder_;
};

TEST_F(HexmireTest, TheFullFormCarriesEveryDefinedValueOfTheTerminal) {
  const struct {
    const char* name;
    int groups;
    std::string values2101, values2102, values22101;
  } cases[] = {
      {"two setting groups", 2, "50.0\t51.0\t", "80.0\t81.0\t", "16.0\t16.0\t"},
      {"no setting groups", 0, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script().instanceInfo = "Terminal 7\nFAKE\nen\n1\n" + std::to_string(c.groups) + "\n255\n1\nprint header\n1\n";
    ASSERT_EQ(RunWindow([&](HWND w) { automation::PickMenuItem(w, qmt::ID_EDIT_HEXMIRE); }), S_OK);
    EXPECT_EQ(HandOver(), Header(c.groups) +
                              "[210]\r\n"
                              "2101=Line length||Line length|0 - 1000|0.1|RE|RW||" + c.values2101 + "\r\n"
                              "2102=Line angle||Line angle|0 - 1000|0.1|RE|RW||" + c.values2102 + "\r\n\r\n"
                              "[221]\r\n"
                              "22101=Reach||Reach|0 - 1000|0.1|RE|RW||" + c.values22101 + "\r\n\r\n");
    EXPECT_TRUE(Boxes().empty());
  }
  // The plotter was started from the folder with the blank, without arguments.
  EXPECT_EQ(Starts(2), (std::vector<std::string>{"started with 0 arguments", "started with 0 arguments"}));
}

TEST_F(HexmireTest, WhileThePlotterRunsALaterWriteSendsOnlyTheEdits) {
  // The plotter's window (as the plotter's one-instance check finds it).
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Afx:400000:0";
  RegisterClassA(&wc);
  HWND plotter = CreateWindowExA(0, "Afx:400000:0", "Plotvane", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(plotter, nullptr);
  std::string first, second, third;
  ASSERT_EQ(RunWindow([&](HWND w) {
              // The first write of the dialog is the full form, though the plotter runs.
              automation::PickMenuItem(w, qmt::ID_EDIT_HEXMIRE);
              first = HandOver();
              (*Dialog().ChangedValues())[u"2101"][0] = u"2.0";
              automation::PickMenuItem(w, qmt::ID_EDIT_HEXMIRE);
              second = HandOver();
              Dialog().ChangedValues()->clear();
              automation::PickMenuItem(w, qmt::ID_EDIT_HEXMIRE);
              third = HandOver();
            }),
            S_OK);
  DestroyWindow(plotter);
  EXPECT_NE(first.find("2101=Line length||"), std::string::npos);
  EXPECT_EQ(second, Header(2) + "[210]\r\n2101=||||||||2.0\t\t\r\n\r\n");
  EXPECT_EQ(third, Header(2)) << "saved edits leave no lines";
  EXPECT_TRUE(Dialog().HexmireFileWritten());
}

TEST_F(HexmireTest, UnsupportedModulesMissingFoldersAndFailedStartsAreShown) {
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> boxes;
    bool written;
  } cases[] = {
      {"a module without Path",
       [this] { Write("Hexmire.ini", "[OTHER]\r\nPath=C:\\Zones\r\n"); },
       {"QMT|FAKE not supported by Hexmire"},
       false},
      {"no Hexmirepath",
       [] {
         CReg key;
         key.Open(kHexmireKey);
         key.SetString("1.0", "CurrentVersion");  // the key stays when its path goes
         key.DeleteValue("Hexmirepath");
       },
       {"QmtClient Error|The zone plotter's folder (Hexmirepath) cannot be read."},
       false},
      {"no program in the folder",
       [this] {
         CReg key;
         key.Open(kHexmireKey);
         key.SetString("C:\\Program Files\\Hex mire", "Hexmirepath");
         Write("Hexmire.ini", "[FAKE]\r\nPath=C:\\A path longer than nineteen characters\r\n");
         std::filesystem::remove(folder_ / "Hexmire");
       },
       {"QMT error|Error running Hexmire"},
       true},
      // The registry names the folder: a program there that another user
      // may replace is not run as this user's.
      {"the program in a folder other users may write in",
       [this] {
         std::filesystem::copy_file(tqv::testing::TestProgramsDir() / "HexmireDouble", folder_ / "Hexmire",
                                    std::filesystem::copy_options::overwrite_existing);
         std::filesystem::permissions(folder_, std::filesystem::perms::all);
       },
       {"QMT error|Error running Hexmire"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_ / "QMTparam.ini");
    c.prepare();
    automation::Begin();
    automation::AnswerMessageBox(IDOK);
    ASSERT_EQ(RunWindow([&](HWND w) { EXPECT_TRUE(automation::PickMenuItem(w, qmt::ID_EDIT_HEXMIRE)); }), S_OK);
    // The client's own box names its details with the developer log on: the
    // caption and the description are compared.
    auto boxes = Boxes();
    for (auto& b : boxes) {
      const size_t d = b.find("Description:      ");
      if (d != std::string::npos) b = b.substr(0, b.find('|') + 1) + b.substr(d + 18);
    }
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(std::filesystem::exists(folder_ / "QMTparam.ini"), c.written);
  }
}

}  // namespace
