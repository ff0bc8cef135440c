// The toolkit's controls in this process, and another program of the
// session (the session tool) that sends them their own messages with
// numbers of its choosing: here the addresses of a function and of a text
// of this process, which a control that took the numbers as pointers would
// call and read. Messages whose parameters are numbers still come.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_folder.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "tests/integration/session/process_helper.h"

namespace {

using tqv::session::testing::Child;

int g_compared = 0;
int CompareRows(LPARAM, LPARAM, LPARAM) {
  ++g_compared;
  return 0;
}
const char kInjected[] = "Put here by another program";

std::string Tool() { return (tqv::testing::BuildBin() / "tqv-session").string(); }
std::string Number(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }
std::string Number(HWND h) { return std::to_string(HwndNumber(h)); }

class ControlMessagesProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
    tqv::ui::Init();
  }
  void TearDown() override {
    tqv::session::ResetForTests();
    EXPECT_TRUE(tqv::session::testing::WaitForBrokerEnd());
  }
  // The tool's output line, once it ended with 0; this thread serves the
  // send meanwhile.
  static std::string Run(const std::vector<std::string>& argv) {
    Child tool;
    if (!tool.Start(argv)) return "not started";
    int code = -1;
    for (int i = 0; i < 20000 && (code = tool.Wait(1)) == -1; ++i) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    const std::string line = tool.ReadLine();
    return code == 0 ? line : "exit " + std::to_string(code);
  }
  tqv::testing::FreshMachine machine_;
};

TEST_F(ControlMessagesProcessTest, PointerMessagesOfAnotherProgramReachNoControl) {
  HWND view = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
  HWND box = CreateWindowExA(0, WC_LISTBOXA, "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(box, nullptr);
  LVCOLUMNA column;
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 100;
  column.pszText = const_cast<char*>("Name");
  SendMessageA(view, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  for (int i = 0; i < 2; ++i) {
    LVITEMA item;
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = const_cast<char*>(i == 0 ? "b" : "a");
    item.lParam = i;
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  ASSERT_EQ(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0), 2);

  // A list view's sort calls the function its caller names.
  EXPECT_EQ(Run({Tool(), "send", Number(view), std::to_string(LVM_SORTITEMS), "0",
                 Number(reinterpret_cast<const void*>(&CompareRows))}),
            "0");
  EXPECT_EQ(g_compared, 0) << "the list view called a function another program named";
  // A list box's new item is the text its caller's lParam points at.
  EXPECT_EQ(Run({Tool(), "send", Number(box), std::to_string(LB_ADDSTRING), "0", Number(kInjected)}), "0");
  EXPECT_EQ(SendMessageA(box, LB_GETCOUNT, 0, 0), 0) << "the list box read a text at another program's number";

  // Their messages of numbers still come from another program.
  SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("here"));
  EXPECT_EQ(Run({Tool(), "send", Number(box), std::to_string(LB_GETCOUNT)}), "1");
  EXPECT_EQ(Run({Tool(), "send", Number(view), std::to_string(LVM_GETITEMCOUNT)}), "2");
  DestroyWindow(view);
  DestroyWindow(box);
}

}  // namespace
