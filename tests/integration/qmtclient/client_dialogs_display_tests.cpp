// The common dialogs of the parameter setting window on an X11 display (an
// Xvfb of the tests' own), as a person meets them: the print server's print
// dialog tells about the printer chosen, and the file dialog of Edit >
// Terminal Options starts on the machine's C: drive with its Drives box
// filled (the client runs in a folder outside the machine's drives).
#include "client_window_display_fixture.h"
#include "inkwell/InkwellRegistration.h"
#include "platform/com/registration.h"
#include "platform/testing/x_test_display.h"

namespace {

using namespace qmtclient_process;
using tqv::testing::KeysToWindow;

// The test program's X display is the one client_display_tests.cpp registers.

class ClientDialogsDisplayTest : public ClientWindowDisplayTest {
 protected:
  // The text of a control of a dialog that waits for the person.
  std::string TextOf(const WindowRef& dialog, int id) {
    auto t = ui_.Text(dialog, ControlRef::Id(id));
    return t.ok() ? t.value : "<" + t.error + ">";
  }
  void TearDown() override {
    // A dialog left up (a failure) is cancelled, so the window can close.
    for (const char* caption : {"Print", "Terminal Options"})
      if (ui_.Find(WindowRef::Caption(caption), 0).ok())
        ui_.Click(WindowRef::Caption(caption), ControlRef::Text("Cancel"));
    ClientWindowTest::TearDown();
  }
  // The person closes the dialog of that caption with Esc, once it shows on
  // the screen (a window not yet mapped cannot take the keyboard).
  void Cancel(const char* caption) {
    ASSERT_TRUE(WaitUntil([&] { return tqv::testing::ShowsTopLevelNamed(tqv::testing::XDisplayEnvironment::Server().display, caption); }, 20000)) << caption;
    const auto gone = [&] { return !ui_.Find(WindowRef::Caption(caption), 0).ok(); };
    for (int attempt = 0; attempt < 3 && !gone(); ++attempt) {
      EXPECT_EQ(KeysToWindow(caption, {"Escape"}), 0);
      WaitUntil(gone, 10000);
    }
    EXPECT_TRUE(gone()) << caption;
  }
};

TEST_F(ClientDialogsDisplayTest, ThePrintDialogTellsThePrintersStatusTypeWhereAndComment) {
  // The real print server, whose dialog this is.
  ASSERT_EQ(tqv::com::RegisterServerClass(
                inkwell::InkwellRegistration((tqv::testing::BuildBin() / inkwell::kServerFileName).string())),
            S_OK);
  OpenWindow();
  ASSERT_TRUE(ui_.Menu(Window(), "File|Print...").ok());
  const WindowRef print = WindowRef::Caption("Print");
  ASSERT_TRUE(ui_.Find(print, 20000).ok()) << Scene();
  // The machine's PDF printer, its default one.
  EXPECT_EQ(TextOf(print, 1139), "Tqv PDF Printer");
  EXPECT_EQ(TextOf(print, 1099), "Ready");                                 // Status
  EXPECT_EQ(TextOf(print, 1098), "winspool");                              // Type
  EXPECT_EQ(TextOf(print, 1101), "PDF:");                                  // Where
  EXPECT_EQ(TextOf(print, 1100), "PDF files in C:\\WINDOWS\\SPOOL\\PRINTERS");  // Comment
  Cancel("Print");
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

TEST_F(ClientDialogsDisplayTest, TerminalOptionsOpensOnTheMachinesCDrive) {
  OpenWindow();
  ASSERT_TRUE(ui_.Menu(Window(), "Edit|Terminal Options...").ok());
  const WindowRef dialog = WindowRef::Caption("Terminal Options");
  ASSERT_TRUE(ui_.Find(dialog, 20000).ok()) << Scene() << Boxes();
  EXPECT_EQ(TextOf(dialog, 1088), "C:\\");  // the folder shown
  EXPECT_EQ(TextOf(dialog, 1137), "c:");    // the Drives box
  Cancel("Terminal Options");
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

}  // namespace
