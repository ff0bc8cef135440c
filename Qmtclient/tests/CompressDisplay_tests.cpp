// Compress and Decompress of the parameter setting window on an X11
// display (an Xvfb of the test's own): the window serves its own loop in
// the test's thread; a person picks the commands from the File menu with
// the mouse and the arrow keys and answers the file dialogs and the
// question with the keyboard.
#include "Qmtclient/tests/window_fixture.h"
#include "platform/ui/tests/display_person.h"

namespace {

using namespace qmt::testing;
using tqv::testing::Person;
using tqv::testing::XvfbEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

class CompressDisplayTest : public WindowTest {
 protected:
  void SetUp() override {
    if (!XvfbEnvironment::skip.empty()) GTEST_SKIP() << XvfbEnvironment::skip;
    WindowTest::SetUp();
    automation::End();  // a person answers: no script
    text_->texts[2110] = "Compress instance";
    text_->texts[2111] = "Decompress instance";
    text_->texts[858] = "Replace the instance?";
    text_->texts[859] = "Decompress";
    std::filesystem::create_directories(machine_.driveC() / "out");
  }
  // The program's own loop until done, at most ms.
  static bool Serve(HWND w, const std::function<bool()>& done, int ms = 60000) {
    return tqv::testing::ServeUntil(done, [w](MSG* m) { return IsDialogMessageA(w, m) != FALSE; }, ms);
  }
  std::vector<std::string> Calls(size_t from, const std::string& method) {
    std::vector<std::string> out;
    for (const auto& e : JournalFrom(from))
      if (e.find(":" + method) != std::string::npos) out.push_back(e.substr(e.find(':') + 1));
    return out;
  }
};

TEST_F(CompressDisplayTest, CompressThenDecompressWithThePersonsFile) {
  const auto zpt = machine_.driveC() / "out" / "T1.zpt";
  std::atomic<bool> compressing{false}, decompress{false}, answered{false};
  size_t from = 0;
  ASSERT_EQ(RunWindow([&](HWND w) {
              Person person([&](Person& p) {
                if (!tqv::testing::WaitUntil([&] { return Person::Viewable(w); }, 20000)) return;
                p.PickFromFirstMenu(w, 2);  // File / Compress...
                HWND dlg = p.WaitForWindow("Compress instance");
                if (!dlg) return;
                // The instance's name is offered; the person types another
                // with its folder and without the extension.
                p.Type(dlg, "C:\\out\\T1\n");
                compressing = true;
                if (!tqv::testing::WaitUntil([&] { return decompress.load(); }, 30000)) return;
                p.PickFromFirstMenu(w, 3);  // File / Decompress...
                dlg = p.WaitForWindow("Decompress instance");
                if (!dlg) return;
                p.Type(dlg, "C:\\out\n");
                p.Type(dlg, "T1.zpt\n");
                HWND question = p.WaitForWindow("Decompress", dlg);
                if (!question) return;
                p.Keys(question, {"Return"});  // OK
                answered = true;
              });
              if (Serve(w, [&] { return compressing && std::filesystem::exists(zpt); })) {
                from = Journal().size();
                decompress = true;
                Serve(w, [&] { return answered && !Calls(from, "ReadInstance").empty(); });
              }
              person.Join();
            }),
            S_OK);
  ASSERT_TRUE(decompress.load());
  ASSERT_TRUE(answered.load());
  EXPECT_EQ(CountInLog("OnFileCompress:\tInstance is compressed to C:\\out\\T1.zpt"), 1u);
  EXPECT_EQ(Calls(from, "SelectData 16"), std::vector<std::string>{"SelectData 16 T1 0"});
  EXPECT_EQ(Calls(from, "ReadInstance"), std::vector<std::string>{"ReadInstance T1"});
  EXPECT_EQ(CountInLog("OnFileDecompress:\tInstance is decompressed from C:\\out\\T1.zpt"), 1u);
}

}  // namespace
