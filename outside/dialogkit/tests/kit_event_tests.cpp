// Events: external events after the running callback, callbacks nested in a
// callback that pumps messages, canvas painting into the window's PNG,
// canvas mouse events, edit-text commits, menu picks and window closing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "outside/dialogkit/tests/kit_fixture.h"
#include "platform/ui/automation.h"
#include "platform/ui/snapshot.h"

namespace {

using dmtest::KitTest;
using dmtest::Log;
namespace automation = tqv::ui::automation;

}  // namespace

TEST_F(KitTest, AnExternalEventRunsOnlyAfterTheCallbackThatQueuedIt) {
  StartToy();
  Log().clear();
  // QueueEvent queues 4711 and then serves the message queue itself.
  automation::Click(Hwnd("PbQueue"));
  EXPECT_EQ(Log(), (std::vector<std::string>{"pumped", "queued", "ext 4711"}));
  // Queued from outside any callback, it runs with the next messages.
  Log().clear();
  DM_QueueExtEvent(0, 4711);
  DM_QueueExtEvent(0, 99);  // nothing is bound to it
  EXPECT_TRUE(Log().empty());
  automation::Pump();
  EXPECT_EQ(Log(), std::vector<std::string>{"ext 4711"});
}

TEST_F(KitTest, ACallbackThatPumpsMessagesReceivesAnotherCallback) {
  StartToy();
  Log().clear();
  automation::Click(Hwnd("PbPump"));
  EXPECT_EQ(Log(), (std::vector<std::string>{"before pump", "answer 3", "after pump"}));
}

TEST_F(KitTest, ACanvasPaintReachesItsFunctionAndShowsInTheWindowsPng) {
  StartToy();
  HWND window = Hwnd("WiToy");
  HWND canvas = Hwnd("CaDraw");
  dmtest::PaintLog().clear();
  tqv::gdi::Pixels px = tqv::ui::RenderWindow(window);
  EXPECT_EQ(dmtest::PaintLog(), std::vector<std::string>{"paint 65536 dc"});
  RECT wr, cr;
  GetWindowRect(window, &wr);
  GetWindowRect(canvas, &cr);
  int x = cr.left - wr.left, y = cr.top - wr.top;
  EXPECT_EQ(px.at(x + 10, y + 10), 0xFFFF0000u);  // the red square drawn by the callback
  EXPECT_EQ(px.at(x + 40, y + 40), 0xFFFFFFFFu);  // the canvas's background colour
  std::string png = (work_ / "toy.png").string();
  if (const char* keep = std::getenv("TQV_KEEP_SNAPSHOT")) png = keep;
  EXPECT_TRUE(tqv::ui::SaveWindowPng(window, png));
}

TEST_F(KitTest, CanvasMouseEventsCarryTheMessageThePositionAndTheButton) {
  StartToy();
  Log().clear();
  HWND canvas = Hwnd("CaDraw");
  automation::Drag(canvas, POINT{5, 6}, POINT{20, 30});
  std::vector<std::string> mouse;
  for (const auto& line : Log())
    if (line.rfind("mouse", 0) == 0) mouse.push_back(line);
  ASSERT_GE(mouse.size(), 3u);
  EXPECT_EQ(mouse.front(), "mouse 513 5,6 held 1");
  EXPECT_EQ(mouse.back(), "mouse 514 20,30 held 0");
  EXPECT_NE(std::find(mouse.begin(), mouse.end(), "mouse 512 20,30 held 1"), mouse.end());
}

TEST_F(KitTest, EditTextCommitsCarryBit16) {
  StartToy();
  HWND edit = Hwnd("EdName");
  Log().clear();
  SendMessageA(edit, EM_SETSEL, 3, 3);
  automation::TypeText(edit, "de");
  EXPECT_EQ(Text("EdName", DM_Attr::content), "abcde");
  std::vector<std::string> typed = Log();
  ASSERT_FALSE(typed.empty());
  for (const auto& line : typed) {
    if (line.rfind("edit", 0) == 0) {
      EXPECT_TRUE(line == "edit 1" || line == "edit 2") << line;
    }
  }
  Log().clear();
  automation::PressKey(edit, VK_RETURN);
  EXPECT_EQ(Log(), (std::vector<std::string>{"edit 65536", "commit abcde"}));
  // Leaving a changed field commits too; leaving an unchanged one does not.
  automation::TypeText(edit, "f");
  Log().clear();
  SetFocus(Hwnd("LbItems"));
  automation::Pump();
  EXPECT_EQ(Log(), (std::vector<std::string>{"edit 65536", "commit abcdef"}));
  Log().clear();
  SetFocus(edit);
  SetFocus(Hwnd("LbItems"));
  automation::Pump();
  EXPECT_EQ(Log(), std::vector<std::string>{"edit 2"});
  // Writing the content from the program is no user's edit.
  Log().clear();
  DM_SetValue(Id("EdName"), DM_Attr::content, 0, DM_Value::Str("set"));
  EXPECT_TRUE(Log().empty());
}

TEST_F(KitTest, MenuPicksRunTheItemsRulesAndGreyedItemsDoNothing) {
  StartToy();
  HWND window = Hwnd("WiToy");
  DM_ToolkitData hello, off, count;
  ASSERT_TRUE(DM_GetToolkitData(Id("MiHello"), DM_ToolkitItem::MenuCommand, &hello));
  ASSERT_TRUE(DM_GetToolkitData(Id("MiOff"), DM_ToolkitItem::MenuCommand, &off));
  ASSERT_TRUE(DM_GetToolkitData(Id("MiCount"), DM_ToolkitItem::MenuCommand, &count));
  Log().clear();
  EXPECT_TRUE(automation::PickMenuItem(window, hello.command));
  EXPECT_FALSE(automation::PickMenuItem(window, off.command));
  EXPECT_TRUE(automation::PickMenuItem(window, count.command));  // "run RuCount" with the item as this
  EXPECT_EQ(Log(), (std::vector<std::string>{"hello", "count 42"}));
  // Switching the item on rebuilds the menu.
  DM_SetValue(Id("MiOff"), DM_Attr::sensitive, 0, DM_Value::Bool(true));
  EXPECT_TRUE(automation::PickMenuItem(window, off.command));
  EXPECT_EQ(Log().back(), "disabled");
  EXPECT_EQ(GetMenuState(GetMenu(window), hello.command, MF_BYCOMMAND) & MF_CHECKED, 0u);
}

// A person resizes a window: parts marked stretch keep their right margin
// (made from a model too), the others stay; then the window's resize rule
// runs. The program's own size changes run no resize rule.
TEST_F(KitTest, APersonsResizeStretchesMarkedPartsAndRunsTheResizeRule) {
  const auto file = WriteDialog("stretch.dlg",
                                "dialog T\n"
                                "window WiA {\n"
                                "  xleft 0 ytop 0 width 40 height 10 visible true\n"
                                "  on resize { set StCount.text = StCount.text + \"r\" }\n"
                                "  group GrArea { xleft 0 ytop 0 width 40 height 6 stretch true\n"
                                "    canvas CaWide { xleft 4 ytop 0 width 34 height 2 stretch true }\n"
                                "    canvas CaFixed { xleft 4 ytop 3 width 10 height 2 }\n"
                                "  }\n"
                                "  statictext StCount \"\" { xleft 0 ytop 8 width 10 height 1 }\n"
                                "}\n"
                                "model canvas MoRow { xleft 0 ytop 0 width 36 height 1 stretch true }\n");
  DM_ID dialog = Load(file);
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(DM_StartDialog(dialog));
  const DM_ID made = DM_CreateObject(Id("MoRow"), Id("WiA.GrArea"));
  ASSERT_NE(made, 0u);
  automation::Pump();
  RECT frame{};
  GetWindowRect(Hwnd("WiA"), &frame);
  struct Step {
    int dx;
    long long wide, fixed, row;
  };
  // 8 pixels a unit across: 40 units grow to 45, then shrink to 37.
  for (const Step& s : {Step{40, 39, 10, 41}, Step{-24, 31, 10, 33}}) {
    SetWindowPos(Hwnd("WiA"), nullptr, 0, 0, frame.right - frame.left + s.dx, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    automation::Pump();
    EXPECT_EQ(Int("WiA.GrArea.CaWide", DM_Attr::width), s.wide) << s.dx;
    EXPECT_EQ(Int("WiA.GrArea.CaFixed", DM_Attr::width), s.fixed) << s.dx;
    DM_Value width;
    ASSERT_TRUE(DM_GetValue(made, DM_Attr::width, 0, &width));
    EXPECT_EQ(width.AsInt(), s.row) << s.dx;
  }
  EXPECT_EQ(Text("StCount", DM_Attr::text), "rr");
  // The program's own change: the parts follow, no rule runs.
  DM_SetValue(Id("WiA"), DM_Attr::width, 0, DM_Value::Int(50));
  EXPECT_EQ(Int("WiA.GrArea.CaWide", DM_Attr::width), 44);
  EXPECT_EQ(Text("StCount", DM_Attr::text), "rr");
}

// A window without a menu bar whose parts keep their places is a dialog of
// a fixed layout: a caption with its close box, no sizing border and no
// Maximize or Minimize. Main windows (a menu bar) and windows whose parts
// follow their size (stretching parts, a resize rule) can be sized,
// maximised and minimised.
TEST_F(KitTest, AWindowOfAFixedLayoutCanNeitherBeSizedNorMaximisedNorMinimised) {
  const auto file = WriteDialog("frames.dlg",
                                "dialog T\n"
                                "window WiMain { xleft 0 ytop 0 width 40 height 10 visible true\n"
                                "  menu MnFile \"&File\" { item MiExit \"E&xit\" { on select { exit } } }\n"
                                "}\n"
                                "window WiFixed { xleft 2 ytop 2 width 30 height 8 visible true\n"
                                "  edittext EdName \"\" { xleft 1 ytop 1 width 20 height 1 }\n"
                                "  pushbutton PbOk \"OK\" { xleft 1 ytop 5 width 8 height 1 }\n"
                                "}\n"
                                "window WiStretching { xleft 4 ytop 4 width 30 height 8 visible true\n"
                                "  group GrRows { xleft 0 ytop 0 width 30 height 6 stretch true }\n"
                                "}\n"
                                "window WiResizing { xleft 6 ytop 6 width 30 height 8 visible true\n"
                                "  on resize { exit }\n"
                                "}\n");
  DM_ID dialog = Load(file);
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(DM_StartDialog(dialog));
  automation::Pump();
  const DWORD boxes = WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX;
  struct Case {
    const char* window;
    DWORD frame;  // of WS_THICKFRAME, WS_MAXIMIZEBOX, WS_MINIMIZEBOX
  };
  for (const Case& c : {Case{"WiMain", boxes}, Case{"WiFixed", 0}, Case{"WiStretching", boxes},
                        Case{"WiResizing", boxes}}) {
    SCOPED_TRACE(c.window);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(Hwnd(c.window), GWL_STYLE));
    EXPECT_EQ(style & boxes, c.frame);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
  }
}

TEST_F(KitTest, ClosingAWindowRunsItsCloseRuleOrHidesIt) {
  StartToy();
  DM_SetValue(Id("WiSecond"), DM_Attr::visible, 0, DM_Value::Bool(true));
  EXPECT_TRUE(IsWindowVisible(Hwnd("WiSecond")));
  Log().clear();
  automation::Close(Hwnd("WiSecond"));
  EXPECT_EQ(Log(), std::vector<std::string>{"second close"});
  EXPECT_EQ(Text("WiSecond", DM_Attr::visible), "false");
  EXPECT_FALSE(IsWindowVisible(Hwnd("WiSecond")));
  // Without a close rule the window is hidden and stays.
  automation::Close(Hwnd("WiToy"));
  EXPECT_EQ(Text("WiToy", DM_Attr::visible), "false");
  EXPECT_TRUE(IsWindow(Hwnd("WiToy")));
}
