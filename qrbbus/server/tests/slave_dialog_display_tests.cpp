// A person adds a slave type on a real X11 display (an Xvfb of the test's
// own): the selection list of slave types and the slave definition dialog
// are modal on the test's thread, while the person, on a thread of its
// own, clicks and types with xdotool. What the dialog wrote is read back by
// the server's slave-type reader.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "outside/ddeserverkit/wwselect.h"
#include "platform/display/display.h"
#include "platform/fs/file_api.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/x_server.h"
#include "platform/testing/x_test_display.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "qrbbus/app/slave_type.h"
#include "qrbbus/server/config_dialogs.h"
#include "qrbbus/server/slave_dialog.h"

namespace qrbbus {
namespace {

using tqv::testing::WaitUntil;
using tqv::testing::XDisplayEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

std::string Id(HWND h) { return std::to_string(tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(h))); }

std::string TextOf(HWND h) {
  char t[128] = {};
  GetWindowTextA(h, t, sizeof t);
  return t;
}

// The person: everything here runs on a thread of its own, as a person at
// the display would act while the program waits in its dialogs.
class Person {
 public:
  // A shown top-level window with the caption and a control of that id.
  HWND WaitForWindow(const std::string& caption, int controlId) {
    HWND found = nullptr;
    WaitUntil([&] {
      struct Search {
        const std::string* caption;
        int id;
        HWND found;
      } s{&caption, controlId, nullptr};
      EnumWindows(
          [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (TextOf(h) != *s->caption || !GetDlgItem(h, s->id)) return TRUE;
            s->found = h;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&s));
      found = s.found && Viewable(s.found) ? s.found : nullptr;
      return found != nullptr;
    });
    return found;
  }
  // Clicks the middle of a control.
  bool Click(HWND control) {
    HWND root = GetAncestorRoot(control);
    RECT c, r;
    GetClientRect(control, &c);
    GetWindowRect(root, &r);
    POINT p{c.right / 2, c.bottom / 2};
    ClientToScreen(control, &p);
    return Tool({"xdotool", "mousemove", "--window", Id(root), std::to_string(p.x - r.left),
                 std::to_string(p.y - r.top), "click", "1"});
  }
  // Clicks into an edit and types; true once the edit shows the text.
  bool TypeInto(HWND edit, const std::string& typed, const std::string& shown) {
    if (!Click(edit)) return false;
    if (!Tool({"xdotool", "windowfocus", "--sync", Id(GetAncestorRoot(edit)), "type", "--delay", "20", typed}))
      return false;
    return WaitUntil([&] { return TextOf(edit) == shown; });
  }

 private:
  static bool Viewable(HWND h) {
    std::string id = Id(h);
    int w = 0, hgt = 0;
    return id != "0" && !tqv::testing::GrabWindow(XDisplayEnvironment::Server().display, std::stoul(id), &w, &hgt).empty();
  }
  static bool Tool(const std::vector<std::string>& argv) {
    pid_t pid = tqv::testing::Spawn(argv);
    return pid > 0 && tqv::testing::Reap(pid, true) == 0;
  }
};

class SlaveDialogDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XDisplayEnvironment::SkipReason().empty()) GTEST_SKIP() << XDisplayEnvironment::SkipReason();
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
    RegisterConfigDialogs();
    std::filesystem::create_directories(machine_.driveC() / "Qrb Data");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Qrb Data"));
    config_.Load("");
  }
  void TearDown() override { tqv::session::ResetForTests(); }

  tqv::testing::FreshMachine machine_;
  QrbLog log_;
  BusConfig config_{log_};
  ConfigDialogs dialogs_{config_, "QRBBUS"};
};

TEST_F(SlaveDialogDisplayTest, APersonAddsASlaveTypeThroughTheListAndItsDialog) {
  std::string failed;  // the step the person could not do
  std::vector<std::string> listed;
  std::thread person([&] {
    Person p;
    HWND list = p.WaitForWindow("Slave Definition", ddekit::kSelectAdd);
    if (!list) {
      failed = "the list of slave types did not show";
      return;
    }
    HWND dlg = nullptr;
    auto step = [&](bool done, const char* what) {
      if (!done && failed.empty()) failed = what;
      return done;
    };
    if (step(p.Click(GetDlgItem(list, ddekit::kSelectAdd)), "clicking Add") &&
        step((dlg = p.WaitForWindow("Slave Definition", kSlaveName)) != nullptr, "the dialog did not show") &&
        step(p.TypeInto(GetDlgItem(dlg, kSlaveName), "Bay7", "Bay7"), "typing the name") &&
        step(p.TypeInto(GetDlgItem(dlg, kSlaveEventCount), "2", "2"), "typing the number of events") &&
        step(WaitUntil([&] { return TextOf(GetDlgItem(dlg, kSlaveRowLabel + 1)) == "Event 2:"; }), "the event rows") &&
        step(p.TypeInto(GetDlgItem(dlg, kSlaveRowEdit), "0e50,0s2=?", "0E50,0S2=?"), "typing event 1") &&
        step(p.TypeInto(GetDlgItem(dlg, kSlaveRowEdit + 1), "*E7,*I3=1", "*E7,*I3=1"), "typing event 2") &&
        step(p.Click(GetDlgItem(dlg, IDOK)), "clicking OK") &&
        step(WaitUntil([&] { return !IsWindow(dlg); }), "the dialog stayed open")) {
      HWND box = GetDlgItem(list, ddekit::kSelectList);
      for (LRESULT i = 0, n = SendMessageA(box, LB_GETCOUNT, 0, 0); i < n; ++i) {
        char name[64] = {};
        SendMessageA(box, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
        listed.push_back(name);
      }
      step(p.Click(GetDlgItem(list, ddekit::kSelectDone)), "clicking Done");
    }
    // Whatever went wrong, nothing is left waiting.
    if (dlg && IsWindow(dlg)) PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    WaitUntil([&] { return !IsWindow(list); }, 10000);
    if (IsWindow(list)) PostMessageA(list, WM_COMMAND, IDCANCEL, 0);
  });
  ddekit::WWSelect(SlaveSelection(nullptr, TRUE));
  person.join();
  EXPECT_EQ(failed, "");
  EXPECT_EQ(listed, std::vector<std::string>{"Bay7"});

  SlaveTypes reader;
  SlaveType* type = reader.Find("BAY7", config_.pointerFile());
  ASSERT_TRUE(type);
  ASSERT_EQ(type->events.size(), 2u);
  EXPECT_EQ(type->events[0].channel, 0);
  EXPECT_EQ(type->events[0].letter, 'E');
  EXPECT_EQ(type->events[0].number, 50);
  EXPECT_EQ(type->events[0].assignments[0].category, 'S');
  EXPECT_EQ(type->events[0].assignments[0].up, 1);
  EXPECT_EQ(type->events[1].channel, -1);
  EXPECT_EQ(type->events[1].assignments[0].value, 1);
}

}  // namespace
}  // namespace qrbbus
