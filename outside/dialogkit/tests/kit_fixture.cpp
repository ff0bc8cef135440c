/*
 * Test support for the dialog kit: callbacks that write what they receive into two process-wide
 * logs, the table that binds the toy dialog's function names to them, and the KitTest fixture.
 * SetUp makes a work folder under the machine root, makes it the current folder and clears both
 * logs; TearDown shuts the kit down before the previous folder is restored. Load builds a C-style
 * argv that starts with "toy" and initialises the kit before it loads a file. StartToy adds
 * binding, starting and a UI pump, and the accessors read attributes by path through DM_PathToID.
 */
#include "outside/dialogkit/tests/kit_fixture.h"

#include <gtest/gtest.h>

#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"

namespace dmtest {
namespace {

// Logs its first string argument and returns 1.
long Record(const DM_Args& a) {
  Log().push_back(a.Str(0));
  return 1;
}

// Logs the integer argument, e.g. Int(0) of 3 gives "count 3".
long Count(const DM_Args& a) {
  Log().push_back("count " + std::to_string(a.Int(0)));
  return 1;
}

// Returns its integer argument, so a rule can read a value back from a callback.
long Answer(const DM_Args& a) { return static_cast<long>(a.Int(0)); }

// Clicks "Go" by a posted message and serves the queue itself, as a
// callback that lets other work run does.
long Pump(const DM_Args&) {
  HWND go = nullptr;
  DM_ToolkitData data;
  // The window of "PbGo" is looked up by path; go stays null if the kit gives no toolkit data for
  // it.
  if (DM_GetToolkitData(DM_PathToID(0, "PbGo"), DM_ToolkitItem::Window, &data)) go = data.hwnd;
  // The click lands at client point (4,4), packed as the low and high words of lParam.
  POINT c{4, 4};
  PostMessageA(go, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
  PostMessageA(go, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
  MSG msg;
  // Drains every queued message, the two clicks included, before the callback returns.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 1;
}

// Queues an external event and then serves the queue itself: the event
// must still wait until the rule that called this has ended.
long QueueEvent(const DM_Args& a) {
  // The queued event takes the callback's integer argument.
  DM_QueueExtEvent(0, static_cast<int>(a.Int(0)));
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // Logged after the drain, so a test can tell whether the event's effects came before or after
  // this entry.
  Log().push_back("pumped");
  return 1;
}

// Paints a red square and notes the canvas's user data.
long Paint(const DM_Args& a) {
  const DM_Event* ev = a.Event(0);
  // Without an event argument nothing is logged and 0 is returned.
  if (!ev) return 0;
  DM_Value user;
  DM_GetValue(ev->object, DM_Attr::userdata, 0, &user);
  if (ev->type == DM_EV_PAINT) {
    // E.g. user data 7 with a device context gives "paint 7 dc".
    PaintLog().push_back("paint " + std::to_string(user.AsInt()) + (ev->hdc ? " dc" : ""));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{4, 4, 24, 24};
    // Fills the 20 by 20 pixel square from (4,4) to (24,24); the brush is deleted straight after.
    FillRect(ev->hdc, &r, red);
    DeleteObject(red);
  } else {
    // Any other event is logged as "mouse <message> <x>,<y> held <buttonState>".
    Log().push_back("mouse " + std::to_string(ev->message) + " " + std::to_string(ev->x) + "," + std::to_string(ev->y) +
                    " held " + std::to_string(ev->buttonState));
  }
  return 0;
}

long EditEvent(const DM_Args& a) {
  const DM_Event* ev = a.Event(0);
  if (ev) Log().push_back("edit " + std::to_string(ev->flags));
  return 1;
}

}  // namespace

std::vector<std::string>& Log() {
  // A function-local static keeps one log for the whole test process; SetUp clears it for each
  // test.
  static std::vector<std::string> log;
  return log;
}

std::vector<std::string>& PaintLog() {
  static std::vector<std::string> log;
  return log;
}

const std::vector<DM_FuncMap>& ToyTable() {
  // Built once; "Missing" is listed with a null function pointer.
  static const std::vector<DM_FuncMap> table = {
      {"Record", &Record}, {"Count", &Count},           {"Answer", &Answer},       {"Pump", &Pump},
      {"QueueEvent", &QueueEvent}, {"Paint", &Paint}, {"EditEvent", &EditEvent}, {"Missing", nullptr},
  };
  return table;
}

// Resolved against the source folder, so moving the current folder in SetUp does not affect it.
std::filesystem::path ToyFile() { return tqv::testing::SourceDir() / "outside/dialogkit/tests/toy.dlg"; }

void KitTest::SetUp() {
  UiTest::SetUp();
  work_ = machine_.root() / "work";
  // Created first, because current_path fails on a folder that does not exist.
  std::filesystem::create_directories(work_);
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(work_);
  Log().clear();
  PaintLog().clear();
}

void KitTest::TearDown() {
  // The kit is shut down while the work folder is still current, before the base fixture tears
  // down.
  DM_ShutDown();
  std::filesystem::current_path(previous_);
  UiTest::TearDown();
}

DM_ID KitTest::Load(const std::filesystem::path& file, std::vector<std::string> args) {
  // argv_ points into the strings of argvStore_ and ends with a null pointer; argc counts only the
  // strings, e.g. args {"-x"} give argc 2.
  argvStore_ = {"toy"};
  for (auto& a : args) argvStore_.push_back(a);
  argv_.clear();
  for (auto& a : argvStore_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  EXPECT_TRUE(DM_Initialize(static_cast<int>(argvStore_.size()), argv_.data()));
  return DM_LoadDialog(file.string());
}

DM_ID KitTest::StartToy(std::vector<std::string> args) {
  DM_ID dialog = Load(ToyFile(), std::move(args));
  EXPECT_NE(dialog, 0u);
  // Callbacks are bound before the dialog starts.
  DM_BindCallBacks(ToyTable().data(), static_cast<int>(ToyTable().size()), dialog);
  EXPECT_TRUE(DM_StartDialog(dialog));
  tqv::ui::automation::Pump();
  return dialog;
}

HWND KitTest::Hwnd(const char* path) const {
  DM_ToolkitData data;
  DM_GetToolkitData(Id(path), DM_ToolkitItem::Window, &data);
  return data.hwnd;
}

std::string KitTest::Text(const char* path, DM_Attr attr, int index) const {
  DM_Value v;
  // A failed read fails the test, names the path, and still returns v's string.
  EXPECT_TRUE(DM_GetValue(Id(path), attr, index, &v)) << path;
  return v.AsString();
}

long long KitTest::Int(const char* path, DM_Attr attr, int index) const {
  DM_Value v;
  EXPECT_TRUE(DM_GetValue(Id(path), attr, index, &v)) << path;
  return v.AsInt();
}

std::filesystem::path KitTest::WriteDialog(const std::string& name, const std::string& text) const {
  // The path is in work_, which is also the current folder.
  std::filesystem::path p = work_ / name;
  tqv::testing::WriteFile(p, text);
  return p;
}

}  // namespace dmtest
