// Menu translation on a window with menu 201.
#include <gtest/gtest.h>

#include "Qmtclient/QMTLanguage.h"
#include "Qmtclient/Resource.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/ui/automation.h"

namespace {

namespace automation = tqv::ui::automation;
using qmt::CQMTLanguage;

std::string TextAt(HMENU menu, UINT position) {
  // The buffer starts zeroed, so a position that yields no text gives an empty string.
  char buf[128] = {};
  GetMenuStringA(menu, position, buf, sizeof buf, MF_BYPOSITION);
  return buf;
}

class QMTLanguageTest : public ::testing::Test {
 protected:
  // The fixture uses the in-process broker and a fresh automation session, and creates a plain
  // DefWindowProc window that carries the main menu. TearDown fails the test with the first
  // problem automation reports.
  void SetUp() override {
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
    automation::Begin();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "QmtLanguageTestWindow";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "QmtLanguageTestWindow", "Qumetra", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    SetMenu(window_, qmt::CreateMainMenu());
    ASSERT_NE(GetMenu(window_), nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    auto problems = automation::End();
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    tqv::session::ResetForTests();
  }
  // The first top-level popup is the File menu.
  HMENU File() const { return GetSubMenu(GetMenu(window_), 0); }

  tqv::testing::FreshMachine machine_;
  HWND window_ = nullptr;
  CQMTLanguage translator_;
};

// Changing the text of a top-level item, of File's item 6 or of an item inside that popup keeps
// the popup, its item count and the command ID of each item.
TEST_F(QMTLanguageTest, PopupTitlesKeepTheirItems) {
  EXPECT_EQ(translator_.SetWindow(window_), 1);
  EXPECT_EQ(translator_.Language(), "en");
  EXPECT_EQ(translator_.ModifyMenuItem(0, "&Datei"), 1);
  EXPECT_EQ(TextAt(GetMenu(window_), 0), "&Datei");
  ASSERT_NE(File(), nullptr) << "the File popup stays";
  EXPECT_EQ(GetMenuItemCount(File()), 11);
  EXPECT_EQ(GetMenuItemID(File(), 0), qmt::ID_FILE_SAVE);
  // The Template item opens a popup: it keeps it when its text changes.
  EXPECT_EQ(translator_.ModifySubMenuItem(0, 6, "&Vorlage"), 1);
  EXPECT_EQ(TextAt(File(), 6), "&Vorlage");
  HMENU templates = GetSubMenu(File(), 6);
  ASSERT_NE(templates, nullptr);
  EXPECT_EQ(GetMenuItemCount(templates), 2);
  EXPECT_EQ(translator_.ModifySubSubMenuItem(0, 6, 1, "Ö&ffnen..."), 1);
  EXPECT_EQ(TextAt(templates, 1), "Ö&ffnen...");
  EXPECT_EQ(GetMenuItemID(templates, 1), qmt::ID_FILE_TEMPLATE_OPEN) << "the item keeps its command";
}

// A separator, a position past the end, an item with no popup and menu index 9 each return 0, and
// the File items keep their texts.
TEST_F(QMTLanguageTest, SeparatorsAndMissingItemsAreNotChanged) {
  translator_.SetWindow(window_);
  EXPECT_EQ(translator_.ModifySubMenuItem(0, 2, "not a separator"), 0);
  EXPECT_EQ(GetMenuState(File(), 2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(translator_.ModifySubMenuItem(0, 40, "nothing there"), 0);
  EXPECT_EQ(translator_.ModifySubSubMenuItem(0, 0, 0, "Save has no popup"), 0);
  EXPECT_EQ(translator_.ModifySubMenuItem(9, 0, "no such menu"), 0);
  EXPECT_EQ(TextAt(File(), 0), "&Save\tCtrl+S");
}

TEST_F(QMTLanguageTest, AWindowWithoutMenuIsReportedOncePerCall) {
  // A translator that was never given a window returns 0 and shows no box.
  CQMTLanguage unattached;
  EXPECT_EQ(unattached.ModifyMenuItem(0, "File"), 0) << "no window: nothing at all";
  HWND bare = CreateWindowExA(0, "QmtLanguageTestWindow", "bare", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr);
  translator_.SetWindow(bare);
  // Two replies are queued because each of the two calls shows one "Window has no menu" box.
  automation::AnswerMessageBox(IDOK);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(translator_.ModifyMenuItem(0, "File"), 0);
  EXPECT_EQ(translator_.ModifySubSubMenuItem(0, 6, 0, "Save"), 0);
  const auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "ERROR");
  EXPECT_EQ(shown[0].text, "Window has no menu");
  EXPECT_EQ(shown[0].type & MB_TYPEMASK, MB_OK);
  DestroyWindow(bare);
}

}  // namespace
