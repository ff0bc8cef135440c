// The control in a dialog, as the client hosts it, at a person's keys and
// clicks: Tab through the fields and back to the tree, the tree's keys
// acting as clicks, and a value the check refuses that no way out of its
// field lets pass.
#include <string>
#include <vector>

#include "qmtview/tests/view_fixture.h"

namespace {

using namespace qmtview;
using namespace qmtview::testing;

const std::vector<std::string> kRatedRow = {
    "Rated current", "A", "Rated current In", "1 - 5", "1", "INT", "RW", "", "1", "1"};
const std::vector<std::string> kLengthRow = {"Line length", "km", "", "0.1 - 1000", "0.1", "RE", "RW", "", "50.0", "50.0"};
const std::vector<std::string> kGroupsRow = {"Groups", "", "Setting groups in use", "1 - 4", "1", "INT", "RW", "",
                                          "4",      "4"};

IDispatch* g_sink = nullptr;

INT_PTR HostProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == tqv::ui::HostControlMessage()) {
    reinterpret_cast<tqv::ui::HOSTCONTROLINFO*>(lParam)->sink = g_sink;
    return TRUE;
  }
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

class DialogViewTest : public UiHostTest {
 protected:
  static constexpr int kControlId = 203;

  void SetUp() override {
    UiHostTest::SetUp();
    sink_ = NewEventSink();
    ASSERT_TRUE(sink_);
    g_sink = sink_.Get();
    DialogTemplate t;
    t.caption = "Parameter setting";
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 400;
    t.cy = 240;
    t.items.push_back(
        MakeDialogItem("{889BD869-7258-11D3-82DF-0008C7A0B6C4}", "", kControlId, WS_TABSTOP, 0, 0, 400, 240));
    dialog_ = CreateDialogIndirectParamA(nullptr, &t, host_, HostProc, 0);
    ASSERT_NE(dialog_, nullptr);
    control_ = tqv::ui::FindHostedControl(dialog_, kControlId);
    ASSERT_NE(control_, nullptr);
    // The element "Identification" with three rows, as the client draws it.
    for (const auto& [id, info] : std::vector<std::pair<std::string, std::string>>{
             {"T1", "\nBay 1\nTerm\nTerm"},
             {"100", "T1\nTerminal configuration\nClsdFold\nOpenFold"},
             {"110", "100\nIdentification\nDoc\nSelDoc"},
             {"120", "100\nRated values\nDoc\nSelDoc"}})
      Call(kDispAddNode, {id, info});
    Call(kDispExpandNode, {std::string("110")});
    Call(kDispAddParameter, {std::string("1201"), Info(kRatedRow)});
    Call(kDispAddParameter, {std::string("2102"), Info(kLengthRow)});
    Call(kDispAddParameter, {std::string("1303"), Info(kGroupsRow)});
    Call(kDispSelectView, {1L});
    automation::Pump();
    ASSERT_TRUE(sink_->Take(kDispException).empty());
    sink_->events.clear();
  }
  void TearDownHostContent() override {
    if (dialog_ && IsWindow(dialog_)) DestroyWindow(dialog_);
    g_sink = nullptr;
  }

  HRESULT Call(DISPID id, std::vector<ViewArg> args) { return CallView(*control_, id, args); }
  QmtViewCtl* View() const { return QmtViewCtl::FromWindow(control_->Window()); }
  HWND Tree() const { return automation::FindControl(control_->Window(), kIdTree); }
  HWND Field(size_t row) const { return View()->Row(row)->TextBox(); }
  HTREEITEM Selected() const {
    return reinterpret_cast<HTREEITEM>(SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0));
  }
  // A person's click on a node's text.
  void ClickNode(const std::string& id) {
    RECT r{};
    // The item goes in the rectangle's place, as TVM_GETITEMRECT takes it.
    *reinterpret_cast<HTREEITEM*>(&r) = View()->NodeItem(id);
    ASSERT_TRUE(SendMessageA(Tree(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageA(Tree(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(Tree(), WM_LBUTTONUP, 0, at);
    automation::Pump();
  }
  // The node events since the last look: "click ID" or "expand ID".
  std::vector<std::string> NodeEvents() {
    std::vector<std::string> out;
    for (const Event& e : sink_->events) {
      if (e.id == kDispNodeClick) out.push_back("click " + e.texts.at(1));
      if (e.id == kDispNodeExpand) out.push_back("expand " + e.texts.at(1));
    }
    sink_->events.clear();
    return out;
  }
  int IllegalValueBoxes() const {
    int n = 0;
    for (const auto& shown : automation::Transcript()) n += shown.caption == "Illegal value" ? 1 : 0;
    return n;
  }

  tqv::com::ComPtr<EventSink> sink_;
  HWND dialog_ = nullptr;
  tqv::ui::HostedControl* control_ = nullptr;
};

TEST_F(DialogViewTest, TabGoesFromFieldToFieldAndOnToTheTreeShiftTabBack) {
  SetFocus(Field(1));
  automation::PressKey(Field(1), VK_TAB);
  EXPECT_EQ(GetFocus(), Field(2));
  automation::PressKey(Field(2), VK_TAB);
  EXPECT_EQ(GetFocus(), Field(3));
  automation::PressKey(Field(3), VK_TAB);
  EXPECT_EQ(GetFocus(), Tree()) << "after the last field";
  automation::PressKey(Tree(), VK_TAB);
  EXPECT_EQ(GetFocus(), Field(1));
  automation::PressKey(Field(1), VK_TAB, automation::kShift);
  EXPECT_EQ(GetFocus(), Tree());
  automation::PressKey(Tree(), VK_TAB, automation::kShift);
  EXPECT_EQ(GetFocus(), Field(3));
  EXPECT_TRUE(NodeEvents().empty());
  EXPECT_EQ(IllegalValueBoxes(), 0);
}

TEST_F(DialogViewTest, UpDownLeftAndEnterInTheTreeChangeTheElementAsAClickDoes) {
  SetFocus(Tree());
  automation::PressKey(Tree(), VK_DOWN);
  EXPECT_EQ(NodeEvents(), (std::vector<std::string>{"click 120"}));
  automation::PressKey(Tree(), VK_UP);
  EXPECT_EQ(NodeEvents(), (std::vector<std::string>{"click 110"}));
  automation::PressKey(Tree(), VK_LEFT);  // to the parent
  EXPECT_EQ(NodeEvents(), (std::vector<std::string>{"expand 100"}));
  automation::PressKey(Tree(), VK_RETURN);  // the dialog does not take it
  EXPECT_EQ(NodeEvents(), (std::vector<std::string>{"expand 100"}));
  EXPECT_EQ(Selected(), View()->NodeItem("100"));
}

TEST_F(DialogViewTest, AValueTheCheckRefusesKeepsItsElementWhereverThePersonClicks) {
  SetWindowTextA(Field(2), "");
  automation::TypeText(Field(2), "5000");
  sink_->events.clear();
  // A click on another element: the field keeps the focus and its element
  // stays; one box says why.
  automation::AnswerMessageBox(IDOK);
  ClickNode("120");
  PumpFor(50);
  EXPECT_TRUE(NodeEvents().empty()) << "the element changed";
  EXPECT_EQ(Selected(), View()->NodeItem("110"));
  EXPECT_EQ(IllegalValueBoxes(), 1);
  EXPECT_EQ(automation::Transcript().back().text, "Value is too high");
  EXPECT_EQ(GetFocus(), Field(2));
  EXPECT_EQ(TextOf(Field(2)), "5000") << "shown as typed, never as accepted";
  // Tab does not leave it either.
  automation::AnswerMessageBox(IDOK);
  automation::PressKey(Field(2), VK_TAB);
  PumpFor(50);
  EXPECT_EQ(IllegalValueBoxes(), 2);
  EXPECT_EQ(GetFocus(), Field(2));
  EXPECT_TRUE(NodeEvents().empty());

  // Corrected, the click goes through.
  SetWindowTextA(Field(2), "");
  automation::TypeText(Field(2), "7");
  sink_->events.clear();
  ClickNode("120");
  EXPECT_EQ(NodeEvents(), (std::vector<std::string>{"click 120"}));
  EXPECT_EQ(TextOf(Field(2)), "7.0");
  EXPECT_EQ(IllegalValueBoxes(), 2) << "a value that passes is quiet";
}

}  // namespace
