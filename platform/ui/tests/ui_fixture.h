#pragma once
// Each test gets a fresh machine, a session broker on a thread of the test
// process and an automation script; whatever the script did not expect
// fails the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/memory/hglobal.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/ui/automation.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"

namespace tqv::ui::testing {

// The start and end of a test of the toolkit, for fixtures of their own
// kind too: the broker on a thread of this process and an automation
// script. EndAutomationScript fails the test on whatever the script did not
// expect; EndUiScript does that and then resets the session.
inline void BeginUiScript() {
  tqv::session::UseInProcessBroker(true);
  tqv::ui::Init();
  automation::Begin();
}
inline void EndAutomationScript() {
  std::vector<std::string> problems = automation::End();
  std::string all;
  for (const auto& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}
inline void EndUiScript() {
  EndAutomationScript();
  tqv::session::ResetForTests();
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { BeginUiScript(); }
  void TearDown() override { EndUiScript(); }
  tqv::testing::FreshMachine machine_;
};

// Adds an item with that text (and key) at the end of parent's items.
inline HTREEITEM AddNode(HWND tree, HTREEITEM parent, const char* text, LPARAM key = 0) {
  TVINSERTSTRUCTA ins;
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  ins.item.pszText = const_cast<char*>(text);
  ins.item.lParam = key;
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
}

// The device a print dialog chose; frees what it handed out (its context,
// mode and names).
inline std::string ChosenDeviceThenFree(PRINTDLGA& pd) {
  auto* mode = static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode));
  std::string device = mode ? mode->dmDeviceName : "";
  GlobalUnlock(pd.hDevMode);
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
  return device;
}

}  // namespace tqv::ui::testing
