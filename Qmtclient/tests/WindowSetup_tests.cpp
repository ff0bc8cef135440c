// The window set-up on the dialog's state: menu 201 translated by text
// numbers, the remembered rectangle and tool-bar state, the window and view
// titles and the tree's root node in the hosted view control.
#include "Qmtclient/Resource.h"
#include "Qmtclient/tests/client_fixture.h"
#include "qmtview/ControlIds.h"
#include "qmtview/ViewCalls.h"
#include "qmtview/ViewRegistration.h"
#include "qmtview/tests/event_sink.h"

namespace {

using namespace qmt::testing;

// Reads a menu item's text by position. The buffer starts zeroed, so an item without text, or a
// failed call, gives "". Texts longer than 127 characters are cut.
std::string MenuText(HMENU menu, UINT position) {
  char buf[128] = {};
  GetMenuStringA(menu, position, buf, sizeof buf, MF_BYPOSITION);
  return buf;
}

// Same as MenuText but for a window's title, cut at 255 characters.
std::string WindowText(HWND hwnd) {
  char buf[256] = {};
  GetWindowTextA(hwnd, buf, sizeof buf);
  return buf;
}

// Gives each test a plain top-level window using DefWindowProcA and carrying the main menu. It is
// handed to the dialog object, whose set-up calls then act on this window and its menu.
class WindowSetupTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "QmtSetupTestWindow";
    // Registering again in a later test fails because the class already exists; the result is
    // ignored, and the existing class is reused.
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "QmtSetupTestWindow", "Qumetra", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 5, 5, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    // InitializeWindow and the tool-bar state read the menu from the window itself.
    // AWindowWithoutMenuCannotBeTranslated removes it to reach the failure path.
    SetMenu(window_, qmt::CreateMainMenu());
    Dialog().SetWindow(window_);
  }
  void TearDown() override {
    // The dialog object is detached before the window goes, so it keeps no handle to a destroyed
    // window. It is guarded because dialog_ can be null.
    if (dialog_) dialog_->SetWindow(nullptr);
    DestroyWindow(window_);
    ClientTest::TearDown();
  }
  HMENU Popup(int position) const { return GetSubMenu(GetMenu(window_), position); }
  RECT Rect() const {
    RECT r{};
    GetWindowRect(window_, &r);
    return r;
  }
  // The check mark on View's tool-bar item is the state that is saved and restored.
  bool ToolbarChecked() const {
    return (GetMenuState(GetMenu(window_), qmt::ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED) != 0;
  }

  HWND window_ = nullptr;
};

// Only items with a text number take the server's text; the others keep their resource text. A
// literal backslash-t becomes a TAB, so "&Speichern\\tStrg+S" shows as "&Speichern", a TAB, then
// "Strg+S". Both checked separators must stay separators.
TEST_F(WindowSetupTest, TheMenuTakesTheServersTextsAndKeepsItsOwnWhereThereIsNone) {
  text_->texts = {{2000, "&Datei"},          {2001, "&Speichern\\tStrg+S"}, {2004, "&Vorlage"},
                  {2006, "\xD6&ffnen..."},   {2020, "&Online"},              {2023, "Aus&wahl"},
                  {2030, "never a separator"}};
  ASSERT_EQ(Dialog().InitializeWindow(), S_OK);
  HMENU file = Popup(0);
  EXPECT_EQ(MenuText(GetMenu(window_), 0), "&Datei");
  EXPECT_EQ(MenuText(file, 0), "&Speichern\tStrg+S") << "backslash-t becomes a TAB";
  EXPECT_EQ(MenuText(file, 1), "Save latest read") << "without a text the item keeps its own";
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(MenuText(file, 3), "&Compress...");
  EXPECT_EQ(MenuText(file, 6), "&Vorlage");
  HMENU templates = GetSubMenu(file, 6);
  ASSERT_NE(templates, nullptr) << "the Template popup keeps its items";
  EXPECT_EQ(MenuText(templates, 0), "&Save...");
  EXPECT_EQ(MenuText(templates, 1), "\xD6&ffnen...");
  EXPECT_EQ(MenuText(GetMenu(window_), 1), "&Edit");
  EXPECT_EQ(MenuText(GetMenu(window_), 3), "&Online");
  HMENU read = GetSubMenu(Popup(3), 0);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(MenuText(read, 0), "&All");
  EXPECT_EQ(MenuText(read, 1), "Aus&wahl");
  EXPECT_EQ(GetMenuItemID(read, 1), qmt::ID_ONLINE_READ_SELECTION);
  EXPECT_EQ(GetMenuState(Popup(3), 4, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
}

TEST_F(WindowSetupTest, AWindowWithoutMenuCannotBeTranslated) {
  text_->texts = {{2000, "&Datei"}};
  SetMenu(window_, nullptr);
  // One answer is queued for each of the two boxes that Boxes() then shows.
  automation::AnswerMessageBox(IDOK);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(Dialog().InitializeWindow(), E_FAIL);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"ERROR|Window has no menu", "Error|Failed to modify main menu."}));
}

// With nothing stored yet, GetDlgSizeAndPos sets the rectangle to 0,0 to 800,600 and checks the
// tool bar, even though the item was unchecked beforehand.
TEST_F(WindowSetupTest, TheRectangleAndTheToolbarStateAreRememberedInTheBaseKey) {
  // A first start: 0,0 and 800 by 600 with the tool bar shown.
  CheckMenuItem(GetMenu(window_), qmt::ID_VIEW_TOOLBAR, MF_BYCOMMAND | MF_UNCHECKED);
  ASSERT_EQ(Dialog().GetDlgSizeAndPos(), S_OK);
  RECT r = Rect();
  EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), (std::vector<long>{0, 0, 800, 600}));
  EXPECT_TRUE(ToolbarChecked());

  MoveWindow(window_, 10, 20, 600, 400, TRUE);
  CheckMenuItem(GetMenu(window_), qmt::ID_VIEW_TOOLBAR, MF_BYCOMMAND | MF_UNCHECKED);
  Dialog().SaveDlgSizeAndPos();
  CReg base;
  base.Open(kBaseKey);
  std::string coords;
  base.QueryString(coords, "DlgCoords");
  // Moving to 10,20 with size 600 by 400 gives right 10+600=610 and bottom 20+400=420. These are
  // written as "left;right;top;bottom;".
  EXPECT_EQ(coords, "10;610;20;420;") << "left, right, top, bottom";
  // It starts at 99, so a value that was never written cannot pass as 0.
  DWORD toolbar = 99;
  base.QueryDWORD(toolbar, "ToolbarStatus");
  EXPECT_EQ(toolbar, 0u);

  // A maximised window keeps the rectangle saved before.
  ShowWindow(window_, SW_MAXIMIZE);
  Dialog().SaveDlgSizeAndPos();
  base.QueryString(coords, "DlgCoords");
  EXPECT_EQ(coords, "10;610;20;420;");
  ShowWindow(window_, SW_RESTORE);

  // Both the size and the check mark are set opposite to the stored ones, so restoring visibly
  // replaces each.
  MoveWindow(window_, 0, 0, 50, 50, TRUE);
  CheckMenuItem(GetMenu(window_), qmt::ID_VIEW_TOOLBAR, MF_BYCOMMAND | MF_CHECKED);
  ASSERT_EQ(Dialog().GetDlgSizeAndPos(), S_OK);
  r = Rect();
  EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), (std::vector<long>{10, 20, 610, 420}));
  EXPECT_FALSE(ToolbarChecked());

  // A text not in the written form keeps the first start's rectangle.
  base.SetString("10;610;", "DlgCoords");
  ASSERT_EQ(Dialog().GetDlgSizeAndPos(), S_OK);
  r = Rect();
  EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), (std::vector<long>{0, 0, 800, 600}));
}

// Once the base key is gone, reading the placement returns -99998 and shows one box. Saving shows
// nothing more. Releasing the object adds the Customize box.
TEST_F(WindowSetupTest, WithoutTheBaseKeyThePlacementIsReportedOnce) {
  Dialog();
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kBaseKey);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kBaseKey);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(Dialog().GetDlgSizeAndPos(), -99998);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Failed to open QMT base key."});
  Dialog().SaveDlgSizeAndPos();  // nothing saved, nothing shown
  EXPECT_EQ(Boxes().size(), 1u);
  // The Customize dialog stores its flag when the window's object goes, and says why it cannot.
  automation::AnswerMessageBox(IDOK);
  ReleaseObject();
  EXPECT_EQ(Boxes().back(), "Customize|Failed to open QMT Base registry key");
}

// The view control from the built library, hosted in a dialog as the
// setting window hosts it.
class ViewTitlesTest : public ClientTest {
 protected:
  // Gives the hosted control the dialog parameter (the sink) as its event sink.
  static INT_PTR Proc(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message != tqv::ui::HostControlMessage()) return FALSE;
    auto* info = reinterpret_cast<tqv::ui::HOSTCONTROLINFO*>(lParam);
    info->sink = reinterpret_cast<IDispatch*>(info->dialogParam);
    return TRUE;
  }
  void SetUp() override {
    ClientTest::SetUp();
    // Adopt takes the reference from New, so sink_ holds the only one.
    sink_ = ComPtr<qmtview::testing::EventSink>::Adopt(New<qmtview::testing::EventSink>());
    ASSERT_EQ(tqv::com::RegisterServerClass(
                  qmtview::ViewClassRegistration((tqv::testing::BuildBin() / qmtview::kViewServerFileName).string())),
              S_OK);
    DialogTemplate t;
    t.caption = "Qumetra";
    t.cx = 251;
    t.cy = 201;
    // The control fills the template with a 7-unit margin on each side: 7+237+7=251 across and
    // 7+187+7=201 down.
    t.items.push_back(MakeDialogItem("{889BD869-7258-11D3-82DF-0008C7A0B6C4}", "", qmt::IDC_QMTVIEWCTL, WS_TABSTOP, 7,
                                     7, 237, 187));
    window_ = CreateDialogIndirectParamA(nullptr, &t, nullptr, Proc, reinterpret_cast<LPARAM>(sink_.Get()));
    ASSERT_NE(window_, nullptr);
    Dialog().SetWindow(window_);
    ASSERT_NE(Dialog().View(), nullptr);
  }
  void TearDown() override {
    if (dialog_) dialog_->SetWindow(nullptr);
    if (window_) DestroyWindow(window_);
    ClientTest::TearDown();
  }
  // The view control's error events so far.
  size_t Exceptions() const { return sink_->Take(qmtview::kDispException).size(); }
  HWND ViewChild(int id) { return automation::FindControl(Dialog().View()->Window(), id); }
  // The zeroed buffer gives "" when the column has no text or the call fails.
  std::string ColumnText(int listId, int column) {
    char buf[64] = {};
    LVCOLUMNA col;
    col.mask = LVCF_TEXT;
    col.pszText = buf;
    col.cchTextMax = sizeof buf;
    SendMessageA(ViewChild(listId), LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&col));
    return buf;
  }
  ComPtr<qmtview::testing::EventSink> sink_;
  HWND window_ = nullptr;
};

// A non-empty external path comes before " - Qumetra". An empty one leaves only the tool name.
TEST_F(ViewTitlesTest, TheWindowTitleIsTheExternalPathBeforeTheToolName) {
  Dialog().InstanceInfo().SetExternalPath(u"Station A/Bay 1/Terminal 7");
  ASSERT_EQ(Dialog().SetWindowTitles(), S_OK);
  EXPECT_EQ(WindowText(window_), "Station A/Bay 1/Terminal 7 - Qumetra");
  Dialog().InstanceInfo().SetExternalPath(u"");
  ASSERT_EQ(Dialog().SetWindowTitles(), S_OK);
  EXPECT_EQ(WindowText(window_), "Qumetra");
}

TEST_F(ViewTitlesTest, TheViewTitlesComeFromTheTextServerWhereItHasThem) {
  text_->texts = {{839, "Element"}, {840, "Beschreibung"}, {866, "Wert"}, {868, "Fourth column"}};
  ASSERT_EQ(Dialog().SetWindowTitles(), S_OK);
  EXPECT_EQ(ColumnText(qmtview::kIdListView, 0), "Element");
  EXPECT_EQ(ColumnText(qmtview::kIdListView, 1), "Beschreibung");
  EXPECT_EQ(ColumnText(qmtview::kIdParamView1, 1), "Wert");
  EXPECT_EQ(ColumnText(qmtview::kIdParamView1, 0), "") << "a title without a text keeps its own";
  // The text for 868 names a fourth column that the parameter list does not have. SetWindowTitles
  // does not pass it on, so the control raises no error event.
  EXPECT_EQ(Exceptions(), 0u) << "the parameter list's three columns get no fourth title";
  // The control reports the fourth column as an error, which the window would show.
  ASSERT_EQ(qmtview::CallView(*Dialog().View(), qmtview::kDispSetTitles, {3L, 3L, std::string("Fourth column")}), S_OK);
  EXPECT_EQ(Exceptions(), 1u);
}

TEST_F(ViewTitlesTest, TheRootNodeShowsTheInstanceNameAfterItsLastBackslash) {
  Dialog().InstanceInfo().SetInstanceID(u"T7");
  // In C++ this is Project\Terminal 7. Only the part after the last backslash, "Terminal 7", names
  // the root node.
  Dialog().InstanceInfo().SetInstanceName(u"Project\\Terminal 7");
  ASSERT_EQ(Dialog().DrawFirstNode(), S_OK);
  HWND tree = ViewChild(qmtview::kIdTree);
  auto root = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  ASSERT_NE(root, nullptr);
  char buf[64] = {};
  TVITEMA it;
  it.mask = TVIF_TEXT;
  it.hItem = root;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_STREQ(buf, "Terminal 7");
}

}  // namespace
