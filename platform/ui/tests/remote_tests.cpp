// The automation across processes inside one process: the request bytes,
// keys and window references as the client reads them, answers queued by
// caption, and the toolkit's server driving a dialog of another thread
// through the client library (between processes: tests/integration/ui_remote).
#include <future>
#include <thread>

#include "platform/print/print.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/remote_client.h"
#include "platform/ui/remote_protocol.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

namespace automation = tqv::ui::automation;
namespace protocol = tqv::ui::remote::protocol;
using namespace tqv::ui::remote;
using tqv::ui::testing::AddNode;
using tqv::ui::testing::UiTest;

// A request with every field set away from its default, including negative numbers and a tab in
// the text, goes through Encode and Decode, and each field is compared. Row lists, item lists and
// replies each go through their own encoder pair.
TEST(RemoteProtocol, RequestsAndAnswersSurviveTheirBytes) {
  protocol::Request q;
  q.verb = protocol::Verb::kClick;
  q.deadlineMs = 123456789;
  // A control given by text has no id, and none appears after decoding.
  q.control = ControlRef::Text("&OK");
  q.text = "tab\there";
  q.file = "C:\\a.cfg";
  q.number = -3;
  q.at = POINT{-5, 17};
  q.doubleClick = true;
  // Two strokes are encoded: S with Control, and Enter with no modifier.
  q.keys = {{'S', automation::kControl}, {VK_RETURN, 0}};
  protocol::Request back;
  ASSERT_TRUE(protocol::Decode(protocol::Encode(q), &back));
  EXPECT_EQ(back.verb, q.verb);
  EXPECT_EQ(back.deadlineMs, q.deadlineMs);
  EXPECT_FALSE(back.control.id.has_value());
  EXPECT_EQ(back.control.text, "&OK");
  EXPECT_EQ(back.text, q.text);
  EXPECT_EQ(back.file, q.file);
  EXPECT_EQ(back.number, -3);
  ASSERT_TRUE(back.at.has_value());
  EXPECT_EQ(back.at->x, -5);
  EXPECT_EQ(back.at->y, 17);
  EXPECT_TRUE(back.doubleClick);
  // right was never set, so it must decode as false.
  EXPECT_FALSE(back.right);
  ASSERT_EQ(back.keys.size(), 2u);
  EXPECT_EQ(back.keys[0].virtualKey, 'S');
  EXPECT_EQ(back.keys[0].modifiers, automation::kControl);

  std::vector<ControlRow> rows(2);
  // The handle is built from a plain number, so it can be compared after the round trip without a
  // real window.
  rows[0].hwnd = HwndFromNumber(0x20004);
  rows[0].id = 101;
  rows[0].className = "Edit";
  rows[0].rect = RECT{-1, 2, 300, 40};
  // The second row keeps its defaults except checked, so a mostly empty row must round-trip as
  // well.
  rows[1].checked = 2;
  std::vector<ControlRow> rowsBack;
  ASSERT_TRUE(protocol::DecodeRows(protocol::EncodeRows(rows), &rowsBack));
  ASSERT_EQ(rowsBack.size(), 2u);
  EXPECT_EQ(rowsBack[0].hwnd, rows[0].hwnd);
  EXPECT_EQ(rowsBack[0].rect.left, -1);
  EXPECT_EQ(rowsBack[1].checked, 2);

  // The second item has no columns and is not selected.
  std::vector<Item> items{{true, {"Station 2", "20 kV"}}, {false, {}}};
  std::vector<Item> itemsBack;
  ASSERT_TRUE(protocol::DecodeItems(protocol::EncodeItems(items), &itemsBack));
  EXPECT_EQ(itemsBack[0].columns, items[0].columns);
  EXPECT_TRUE(itemsBack[0].selected);

  protocol::Reply reply{Status::kRefused, "disabled", "payload"};
  protocol::Reply replyBack;
  ASSERT_TRUE(protocol::Decode(protocol::Encode(reply), &replyBack));
  EXPECT_EQ(replyBack.status, Status::kRefused);
  EXPECT_EQ(replyBack.error, "disabled");
  EXPECT_EQ(replyBack.payload, "payload");
}

// Every decoder must refuse bytes it cannot fully read. This includes each proper prefix of a
// valid encoding, bytes of another kind, an impossible count, and an unknown verb.
TEST(RemoteProtocol, ShortWrongOrForgedBytesAreRefused) {
  std::string request = protocol::Encode(protocol::Request{});
  std::string rows = protocol::EncodeRows({ControlRow{}});
  protocol::Request q;
  std::vector<ControlRow> r;
  std::vector<Item> items;
  protocol::Reply reply;
  // Every cut of a request and of a row list.
  for (size_t n = 0; n < request.size(); ++n) EXPECT_FALSE(protocol::Decode(request.substr(0, n), &q)) << n;
  for (size_t n = 0; n < rows.size(); ++n) EXPECT_FALSE(protocol::DecodeRows(rows.substr(0, n), &r)) << n;
  // One kind is not read as another.
  EXPECT_FALSE(protocol::Decode(rows, &q));
  EXPECT_FALSE(protocol::DecodeItems(rows, &items));
  EXPECT_FALSE(protocol::Decode(request, &reply));
  // A count larger than the bytes could hold is refused before anything is made.
  std::string huge = protocol::EncodeItems({});
  huge.replace(huge.size() - 4, 4, std::string("\xff\xff\xff\x7f", 4));
  EXPECT_FALSE(protocol::DecodeItems(huge, &items));
  // An unknown verb.
  std::string bad = request;
  // Byte 9 of the encoded request is treated here as the verb, and 99 as a verb that does not
  // exist.
  bad[9] = 99;
  EXPECT_FALSE(protocol::Decode(bad, &q));
}

// ParseKeys reads key names without regard to case ("tab", "ENTER") and splits strokes on runs of
// spaces. Modifiers joined by "+" become flags on a single stroke. Letters and digits use their
// uppercase character as the virtual key, and PageDown maps to VK_NEXT.
TEST(RemoteKeys, KeysAreReadAsAPersonWritesThem) {
  struct Case {
    const char* text;
    std::vector<std::pair<int, UINT>> strokes;
  };
  const Case cases[] = {
      {"Ctrl+S", {{'S', automation::kControl}}},
      {"Enter", {{VK_RETURN, 0}}},
      {"tab Tab  ENTER", {{VK_TAB, 0}, {VK_TAB, 0}, {VK_RETURN, 0}}},
      {"Alt+F", {{'F', automation::kAlt}}},
      {"F5", {{VK_F5, 0}}},
      {"F12", {{VK_F12, 0}}},
      {"Shift+Tab", {{VK_TAB, automation::kShift}}},
      {"Ctrl+Shift+7", {{'7', automation::kControl | automation::kShift}}},
      {"Esc Backspace Delete PageDown", {{VK_ESCAPE, 0}, {VK_BACK, 0}, {VK_DELETE, 0}, {VK_NEXT, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<KeyStroke> got;
    std::string error;
    ASSERT_TRUE(ParseKeys(c.text, &got, &error)) << c.text << ": " << error;
    ASSERT_EQ(got.size(), c.strokes.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].virtualKey, c.strokes[i].first) << c.text;
      EXPECT_EQ(got[i].modifiers, c.strokes[i].second) << c.text;
    }
  }
  // Each bad input fails with a non-empty error: empty or blank text, a modifier with no key, an
  // unknown modifier or key name, F0 and F13 (while F5 and F12 are read), and "SS" given as one
  // name.
  for (const char* bad : {"", "  ", "Ctrl+", "Hyper+X", "F13", "F0", "Ctrl+Nothing", "SS"}) {
    std::vector<KeyStroke> got;
    std::string error;
    EXPECT_FALSE(ParseKeys(bad, &got, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// A reference is a decimal or 0x-prefixed handle number, "caption:" followed by a caption, or
// "class:" followed by a class name. Only the first colon splits, so "caption:a:b" names caption
// "a:b". Zero, negative, non-numeric or trailing-junk numbers and empty captions or classes are
// refused.
TEST(RemoteRefs, WindowsAreNamedByHandleCaptionOrClass) {
  EXPECT_EQ(WindowRef::Parse("131072")->hwnd, HwndFromNumber(131072));
  EXPECT_EQ(WindowRef::Parse("0x20000")->hwnd, HwndFromNumber(0x20000));
  EXPECT_EQ(WindowRef::Parse("caption:Station Setup")->caption, "Station Setup");
  EXPECT_EQ(WindowRef::Parse("caption:a:b")->caption, "a:b");
  EXPECT_EQ(WindowRef::Parse("class:#32770")->className, "#32770");
  EXPECT_EQ(WindowRef::Parse("class:#32770")->ToString(), "class:#32770");
  for (const char* bad : {"", "0", "-5", "abc", "caption:", "class:", "12x"}) {
    EXPECT_FALSE(WindowRef::Parse(bad).has_value()) << bad;
  }
  // The seven button names map to ids and back unchanged.
  for (const char* name : {"OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"}) {
    EXPECT_EQ(ButtonName(ButtonId(name)), name);
  }
  // ButtonId ignores case and returns 0 for a name it does not know.
  EXPECT_EQ(ButtonId("yes"), IDYES);
  EXPECT_EQ(ButtonId("Maybe"), 0);
}

// Answers by caption wait in a queue of their own until a box with that caption shows. A box
// matching none falls to the policy and is reported. That gives three problems: "Confirm" answered
// with its default Yes, "Keep the station?" answered with its default button 2 No, and the unused
// "Twice" answer.
TEST_F(UiTest, AnswersQueuedByCaptionWaitForTheirBox) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  automation::AnswerByCaption("Save", IDNO);
  automation::AnswerFileByCaption("Open Station", "C:\\s7.cfg");
  // IDCANCEL for the print dialog makes PrintDlgA return FALSE, as a cancel.
  automation::AnswerByCaption("Print", IDCANCEL);
  // Another caption first: not taken, answered by the policy and reported.
  EXPECT_EQ(MessageBoxA(nullptr, "Really?", "Confirm", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "Save the station?", "Save", MB_YESNOCANCEL), IDNO);
  char file[260] = "";
  OPENFILENAMEA ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  // lpstrTitle is the caption that AnswerFileByCaption matches.
  ofn.lpstrTitle = "Open Station";
  EXPECT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_STREQ(file, "C:\\s7.cfg");
  PRINTDLGA pd;
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), 0u);  // cancelled, not failed
  // By the box's text: another box with the same caption does not take it.
  automation::AnswerByText("Delete the station?", IDNO);
  // This box shares the caption "Station" but not the text, so the answer by text stays queued and
  // the policy picks default button 2.
  EXPECT_EQ(MessageBoxA(nullptr, "Keep the station?", "Station", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Delete the station?", "Station", MB_YESNO), IDNO);
  // A queued answer of the kind comes before one by caption.
  automation::AnswerByCaption("Twice", IDNO);
  // The answer queued by kind is used first, which leaves the "Twice" answer unused; End reports
  // it by that exact string.
  automation::AnswerMessageBox(IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "x", "Twice", MB_YESNO), IDYES);
  auto problems = automation::End();
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_NE(problems[0].find("Confirm"), std::string::npos);
  EXPECT_NE(problems[1].find("Keep the station?"), std::string::npos);
  EXPECT_EQ(problems[2], "unused answer for \"Twice\"");
  automation::Begin();
}

// ---- the server, driven from another thread of this process ----

constexpr int kEdit = 11, kTree = 12, kList = 13, kCombo = 14, kRadio = 15, kOther = 16, kStatus = 17, kColumns = 18;

// At WM_INITDIALOG the worker fills its controls. The tree gets Station with Bay 1 and Bay 2, plus
// a second root Relay. The list and combo box each get two strings. The status bar gets three
// parts, the list view two titled columns, and the menu bar a File menu with Save and a grayed
// Print.
INT_PTR WorkerProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    HWND tree = GetDlgItem(dialog, kTree);
    HTREEITEM station = AddNode(tree, nullptr, "Station");
    AddNode(tree, station, "Bay 1");
    AddNode(tree, station, "Bay 2");
    AddNode(tree, nullptr, "Relay");  // a second root
    for (const char* s : {"Alpha", "Bravo"}) SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    for (const char* s : {"COM1", "COM2"}) SendDlgItemMessageA(dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // These are the right edges of the parts, and -1 runs the last part to the end of the bar. The
    // test below reads the widths back: 40, then 100 − 40 = 60.
    const int rights[] = {40, 100, -1};
    SendDlgItemMessageA(dialog, kStatus, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights));
    SendDlgItemMessageA(dialog, kStatus, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("Level 3"));
    const char* titles[] = {"Element", "Description"};
    for (int column = 0; column < 2; ++column) {
      LVCOLUMNA c;
      c.mask = LVCF_TEXT | LVCF_WIDTH;
      c.cx = 60;
      c.pszText = const_cast<char*>(titles[column]);
      SendDlgItemMessageA(dialog, kColumns, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    }
    HMENU file = CreatePopupMenu();
    // The text after the tab is accelerator text, which menu paths ignore.
    AppendMenuA(file, MF_STRING, 40, "&Save\tCtrl+S");
    AppendMenuA(file, MF_STRING | MF_GRAYED, 41, "&Print");
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    SetMenu(dialog, bar);
    return TRUE;
  }
  return FALSE;
}

// A window is made first and shown a moment later: a script's find answers
// with it once it is shown, as a person would see it; one that stays hidden
// is still found.
TEST_F(UiTest, FindWaitsForTheWindowToBeShown) {
  // Runs on its own thread: it creates a hidden popup and passes its handle back through made. It
  // shows the window only if done is not set within shownAfter. Once done is set, it destroys the
  // window. In the never-shown case the hour-long wait is cut short by done, so the window is
  // destroyed without ever being shown.
  const auto hiddenWindow = [](const char* caption, std::chrono::milliseconds shownAfter, std::promise<HWND>* made,
                               std::future<void> done) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "FindLater";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "FindLater", caption, WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    made->set_value(w);
    if (done.wait_for(shownAfter) == std::future_status::timeout) {
      ShowWindow(w, SW_SHOW);
      done.wait();
    }
    DestroyWindow(w);
  };
  Client client(10000);
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown after 200 ms" : "never shown");
    std::promise<HWND> made;
    std::promise<void> done;
    std::thread owner(hiddenWindow, "Shown later", shown ? std::chrono::milliseconds(200) : std::chrono::hours(1),
                      &made, done.get_future());
    const HWND w = made.get_future().get();
    // Find is given 10 s. The visibility check below confirms it answered with the window shown in
    // one case and hidden in the other.
    const Result<HWND> found = client.Find(WindowRef::Caption("Shown later"), 10000);
    ASSERT_TRUE(found.ok()) << found.error;
    EXPECT_EQ(found.value, w);
    EXPECT_EQ(IsWindowVisible(w) != FALSE, shown);
    // Setting done releases both wait_for and wait in the window's thread so it can be joined.
    done.set_value();
    owner.join();
  }
}

// Runs the "Worker" dialog on a thread with its own message loop, so client_ on the test thread
// drives it as it would drive another program's dialog. SetUp blocks until the dialog exists.
// TearDown posts WM_QUIT into the worker's queue, which ends its loop; the worker then destroys
// the dialog and is joined.
class RemoteServerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::promise<HWND> made;
    // made lives on SetUp's stack. The worker sets it once, before SetUp's get returns, and never
    // touches it again.
    worker_ = std::thread([&made] {
      DialogTemplate t;
      t.caption = "Worker";
      t.cx = 200;
      t.cy = 150;
      t.items = {
          MakeDialogItem("Edit", "", kEdit, WS_TABSTOP | WS_BORDER, 4, 4, 100, 12),
          MakeDialogItem(WC_TREEVIEWA, "", kTree, WS_BORDER, 4, 20, 100, 60),
          MakeDialogItem("ListBox", "", kList, WS_BORDER | LBS_NOTIFY, 110, 20, 80, 30),
          MakeDialogItem("ComboBox", "", kCombo, CBS_DROPDOWNLIST, 110, 60, 80, 40),
          MakeDialogItem("Button", "Radio", kRadio, BS_AUTORADIOBUTTON | WS_GROUP, 4, 90, 60, 12),
          MakeDialogItem("Button", "Other", kOther, BS_AUTORADIOBUTTON, 70, 90, 60, 12),
          MakeDialogItem(STATUSCLASSNAMEA, "", kStatus, 0, 0, 140, 200, 10),
          MakeDialogItem(WC_LISTVIEWA, "", kColumns, LVS_REPORT, 110, 90, 80, 40),
      };
      HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, WorkerProc, 0);
      ShowWindow(dlg, SW_SHOW);
      made.set_value(dlg);
      MSG m;
      // GetMessageA returns 0 for WM_QUIT and -1 on error, so the loop ends on either.
      // IsDialogMessageA gives the dialog its Tab and Enter handling.
      while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageA(dlg, &m)) DispatchMessageA(&m);
      }
      DestroyWindow(dlg);
    });
    dialog_ = made.get_future().get();
  }
  void TearDown() override {
    PostMessageA(dialog_, WM_QUIT, 0, 0);
    worker_.join();
    UiTest::TearDown();
  }
  // Lists the first column of each item, with "*" in front of selected items. It reads value
  // without checking ok.
  std::vector<std::string> FirstColumns(const ControlRef& c) {
    std::vector<std::string> out;
    for (const Item& i : client_.Items(window_, c).value) out.push_back((i.selected ? "*" : "") + i.columns[0]);
    return out;
  }

  std::thread worker_;
  HWND dialog_ = nullptr;
  WindowRef window_ = WindowRef::Caption("Worker");
  Client client_{10000};
};

// Tree items are named by their texts joined with backslashes and are listed depth-first as full
// paths. Index 3 counts in that order, so it picks Relay. An unknown path gives kNoSuch, and
// picking in an edit is refused.
TEST_F(RemoteServerTest, ItemsArePickedByTextOrIndexAndReadBack) {
  ASSERT_TRUE(client_.Pick(window_, ControlRef::Id(kTree), std::string("Station\\Bay 2")).ok());
  EXPECT_EQ(FirstColumns(ControlRef::Id(kTree)),
            (std::vector<std::string>{"Station", "Station\\Bay 1", "*Station\\Bay 2", "Relay"}));
  ASSERT_TRUE(client_.Pick(window_, ControlRef::Id(kTree), 3).ok());
  EXPECT_EQ(FirstColumns(ControlRef::Id(kTree))[3], "*Relay");
  ASSERT_TRUE(client_.Pick(window_, ControlRef::Id(kList), std::string("Bravo")).ok());
  EXPECT_EQ(FirstColumns(ControlRef::Id(kList)), (std::vector<std::string>{"Alpha", "*Bravo"}));
  ASSERT_TRUE(client_.Pick(window_, ControlRef::Id(kCombo), 1).ok());
  EXPECT_EQ(FirstColumns(ControlRef::Id(kCombo)), (std::vector<std::string>{"COM1", "*COM2"}));
  EXPECT_EQ(client_.Pick(window_, ControlRef::Id(kTree), std::string("Station\\Bay 9")).status, Status::kNoSuch);
  EXPECT_EQ(client_.Pick(window_, ControlRef::Id(kEdit), 0).status, Status::kRefused);
}

TEST_F(RemoteServerTest, StatusBarPanesAndListViewTitlesAreRead) {
  auto panes = client_.Items(window_, ControlRef::Id(kStatus));
  ASSERT_TRUE(panes.ok()) << panes.error;
  ASSERT_EQ(panes.value.size(), 3u);
  // Each pane gives its text and its width.
  EXPECT_EQ(panes.value[0].columns, (std::vector<std::string>{"", "40"}));
  EXPECT_EQ(panes.value[1].columns, (std::vector<std::string>{"Level 3", "60"}));
  EXPECT_EQ(panes.value[2].columns, (std::vector<std::string>{"", "300"})) << "the last pane runs to the bar's end";
  // A list view's text is its column titles joined by a tab.
  EXPECT_EQ(client_.Text(window_, ControlRef::Id(kColumns)).value, "Element\tDescription");
}

// Choosing Other clears Radio, because the two auto radio buttons form one group. Clearing a radio
// button directly is refused, and the error points to choosing another instead.
TEST_F(RemoteServerTest, RadioButtonsAreChosenNotCleared) {
  ASSERT_TRUE(client_.Check(window_, ControlRef::Text("Radio"), true).ok());
  ASSERT_TRUE(client_.Check(window_, ControlRef::Text("Other"), true).ok());
  EXPECT_EQ(client_.Describe(window_, ControlRef::Text("Radio")).value.checked, 0);
  auto cleared = client_.Check(window_, ControlRef::Text("Other"), false);
  EXPECT_EQ(cleared.status, Status::kRefused);
  EXPECT_NE(cleared.error.find("choosing another"), std::string::npos);
}

// Ampersands are optional in a path. A grayed item is refused. A path ending on a popup gives
// kNoSuch, the same as an unknown menu.
TEST_F(RemoteServerTest, MenuPathsIgnoreMnemonicsAndAcceleratorText) {
  EXPECT_TRUE(client_.Menu(window_, "File|Save").ok());
  EXPECT_TRUE(client_.Menu(window_, "&File|&Save").ok());
  EXPECT_EQ(client_.Menu(window_, "File|Print").status, Status::kRefused);
  EXPECT_EQ(client_.Menu(window_, "File").status, Status::kNoSuch);  // a menu, not an item
  EXPECT_EQ(client_.Menu(window_, "Edit|Save").status, Status::kNoSuch);
  // Typed text, read back; the window's own text.
  ASSERT_TRUE(client_.Type(window_, ControlRef::Id(kEdit), "abc").ok());
  EXPECT_EQ(client_.Text(window_, ControlRef::Id(kEdit)).value, "abc");
  // With no control given, Text returns the window's own caption.
  EXPECT_EQ(client_.Text(window_).value, "Worker");
}

}  // namespace
