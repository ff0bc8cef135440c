// The progress window, the message box and the debug window of CommObj in
// this process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Linkpn/CommObj.h"
#include "Linkpn/DebugDlg.h"
#include "platform/com/apartment.h"
#include "platform/com/dispatch_client.h"
#include "platform/com/variant.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/named_file_left.h"
#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"

namespace {

using namespace linkpane;
using tqv::com::Bstr;
using tqv::com::ComPtr;
namespace automation = tqv::ui::automation;

class WindowsTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    // The in-process broker and the UI layer are set up before COM, so the object made below can
    // use both.
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
    // S_OK, not S_FALSE, proves this is the first COM initialisation on the thread, which matches
    // the CoUninitialize in TearDown.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // Adopt takes over the reference NewCommObjFactory returns, so the factory is released once
    // when this pointer goes away.
    auto factory = ComPtr<IClassFactory>::Adopt(NewCommObjFactory());
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ICommunicationProgress, progress_.PutVoid()), S_OK);
    ASSERT_EQ(progress_.As(IID_IDebugDlg, debug_), S_OK);
    ASSERT_EQ(progress_.As(IID_IMsgBox, box_), S_OK);
    // Casts through the DispatchImpl<ICommunicationProgress> base that the interface pointer
    // refers to, so the downcast to CommObj lands on the right object address.
    obj_ = static_cast<CommObj*>(static_cast<tqv::com::DispatchImpl<ICommunicationProgress>*>(progress_.Get()));
  }
  void TearDown() override {
    // Every interface reference is released before CoUninitialize, so the object is gone before
    // COM shuts down on this thread.
    progress_.Reset();
    debug_.Reset();
    box_.Reset();
    CoUninitialize();
    tqv::session::ResetForTests();
  }
  // Sends a message to control 1003 of the progress window, the control this test treats as the
  // progress bar.
  LRESULT Bar(UINT message, WPARAM w = 0, LPARAM l = 0) {
    return SendDlgItemMessageA(obj_->ProgressHwnd(), 1003, message, w, l);
  }
  PBRANGE Range() {
    PBRANGE r{};
    // PBM_GETRANGE fills both ends of the range through the pointer in the LPARAM; the WPARAM is
    // unused here.
    Bar(PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // Control 243 of the debug window is the list box the tests count and read with LB_ messages.
  HWND DebugList() { return GetDlgItem(obj_->DebugHwnd(), 243); }

  ComPtr<ICommunicationProgress> progress_;
  ComPtr<IDebugDlg> debug_;
  ComPtr<IMsgBox> box_;
  CommObj* obj_ = nullptr;
};

TEST_F(WindowsTest, ProgressBarTakesTheLow16BitsStepsOverAndMovesRelatively) {
  // SetRange is called before Create, so the window takes the range when it is made; only the low
  // 16 bits of 70000 survive: 70000 - 65536 = 4464.
  ASSERT_EQ(progress_->SetRange(0, 70000), S_OK);  // before the window: taken when it is made
  ASSERT_EQ(progress_->Create(), S_OK);
  HWND window = obj_->ProgressHwnd();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(automation::ReadText(window), "Communication Progress");
  EXPECT_EQ(Range().iHigh, 4464);

  ASSERT_EQ(progress_->SetRange(0, 200), S_OK);
  ASSERT_EQ(progress_->SetStep(10), S_OK);
  // Counts how often the position falls back. Starting from 0, 25 steps of 10 would reach 250, and
  // one wrap after passing 200 leaves 50.
  int wrapped = 0, last = 0;
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(progress_->StepIt(), S_OK);
    const int pos = int(Bar(PBM_GETPOS));
    if (pos < last) ++wrapped;
    last = pos;
  }
  EXPECT_EQ(wrapped, 1) << "the bar starts over after passing 200";
  EXPECT_EQ(last, 50);

  // SetPos moves relative to the current position. The position is first put at 20, so two
  // SetPos(3) calls give 20 + 3 + 3 = 26.
  ASSERT_EQ(progress_->SetRange(20, 200), S_OK);
  Bar(PBM_SETPOS, 20);
  ASSERT_EQ(progress_->SetPos(3), S_OK);
  ASSERT_EQ(progress_->SetPos(3), S_OK);
  EXPECT_EQ(Bar(PBM_GETPOS), 26);

  Bstr status(u"Reading group 2"), title(u"Terminal T1");
  BSTR s = status.Get(), t = title.Get();
  ASSERT_EQ(progress_->SetStatus(&s), S_OK);
  ASSERT_EQ(progress_->SetDlgTitle(&t), S_OK);
  EXPECT_EQ(automation::ReadText(GetDlgItem(window, 1005)), "Reading group 2");
  EXPECT_EQ(automation::ReadText(window), "Terminal T1");

  // Enter and Escape do not close it; a second Create keeps the window.
  automation::PressKey(window, VK_ESCAPE);
  automation::PressKey(window, VK_RETURN);
  automation::Pump();
  EXPECT_TRUE(IsWindow(window));
  ASSERT_EQ(progress_->Create(), S_OK);
  EXPECT_EQ(obj_->ProgressHwnd(), window);
  ASSERT_EQ(progress_->Close(), S_OK);
  EXPECT_FALSE(IsWindow(window));
  // Without a window the calls do nothing.
  EXPECT_EQ(progress_->StepIt(), S_OK);
  EXPECT_EQ(progress_->SetPos(1), S_OK);
  EXPECT_EQ(progress_->SetStatus(&s), S_OK);
}

TEST_F(WindowsTest, MsgBoxReturnsTheButtonAndIsAlwaysSystemModal) {
  // Answers are queued in order: the first box shown gets IDNO and the second gets IDYES.
  automation::Begin();
  automation::AnswerMessageBox(IDNO);
  automation::AnswerMessageBox(IDYES);
  // The language argument, "de" here and null in the next call, leaves the caption and text as
  // passed.
  EXPECT_EQ(box_->MsgBox(Bstr(u"Linkhub").Get(), Bstr(u"Go on?").Get(), MB_YESNO, Bstr(u"de").Get()), IDNO);
  EXPECT_EQ(box_->MsgBox(Bstr(u"Linkhub").Get(), Bstr(u"Again?").Get(), MB_YESNO | MB_ICONQUESTION, nullptr), IDYES);
  const auto shown = automation::Transcript();
  // End returns unmet expectations; empty means both queued answers were consumed.
  EXPECT_TRUE(automation::End().empty());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "Linkhub");
  EXPECT_EQ(shown[0].text, "Go on?");
  // MB_SYSTEMMODAL is added to whatever type the caller gives, and the icon flag in the second
  // call passes through unchanged.
  EXPECT_EQ(shown[0].type, MB_YESNO | MB_SYSTEMMODAL);
  EXPECT_EQ(shown[1].type, MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL);
}

TEST_F(WindowsTest, DebugLinesStayHiddenUntilShownAndTheLastIsSelected) {
  ASSERT_EQ(debug_->AddString(Bstr(u"before the window").Get()), S_OK);  // no window: nothing
  ASSERT_EQ(debug_->CreateDebugDlg(), S_OK);
  HWND window = obj_->DebugHwnd();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(automation::ReadText(window), "Linkhub -Developer Mode-");
  RECT r{};
  GetWindowRect(window, &r);
  // The debug window is made 250 wide and 400 tall at the left screen edge.
  EXPECT_EQ(r.right - r.left, 250);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom - r.top, 400);
  // Lines added while the window is hidden still go into the list; they are only not shown.
  for (int i = 1; i <= 1000; ++i) ASSERT_EQ(debug_->AddString(Bstr::FromAnsi("line " + std::to_string(i)).Get()), S_OK);
  EXPECT_FALSE(IsWindowVisible(window));
  ASSERT_EQ(debug_->ShowDebugDlg(7), S_OK);  // neither show nor hide
  EXPECT_FALSE(IsWindowVisible(window));
  ASSERT_EQ(debug_->ShowDebugDlg(SW_SHOW), S_OK);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(SendMessageA(DebugList(), LB_GETCOUNT, 0, 0), 1000);
  // Adding a line selects it, so after 1000 lines the selection is index 999, the last one.
  EXPECT_EQ(SendMessageA(DebugList(), LB_GETCURSEL, 0, 0), 999);
  const auto items = automation::Items(DebugList());
  ASSERT_EQ(items.size(), 1000u);
  EXPECT_TRUE(items.back().selected);
  EXPECT_EQ(items.back().columns.at(0), "line 1000");

  // The close box, Enter and Escape leave it; a second create keeps it.
  automation::Close(window);
  automation::PressKey(window, VK_ESCAPE);
  automation::Pump();
  EXPECT_TRUE(IsWindow(window));
  ASSERT_EQ(debug_->CreateDebugDlg(), S_OK);
  EXPECT_EQ(obj_->DebugHwnd(), window);
  ASSERT_EQ(debug_->ShowDebugDlg(SW_HIDE), S_OK);
  EXPECT_FALSE(IsWindowVisible(window));
  // Clear empties the list even while the window is hidden.
  automation::Click(GetDlgItem(window, 244));  // Clear
  automation::Pump();
  EXPECT_EQ(SendMessageA(DebugList(), LB_GETCOUNT, 0, 0), 0);
  ASSERT_EQ(debug_->CloseDebugDlg(), S_OK);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowsTest, SaveAsWritesEveryLineWithCrLf) {
  ASSERT_EQ(debug_->CreateDebugDlg(), S_OK);
  HWND window = obj_->DebugHwnd();
  for (const char16_t* line : {u"Connect T1", u"Read group 1", u"DisConnect"})
    ASSERT_EQ(debug_->AddString(Bstr(line).Get()), S_OK);
  const auto file = machine_.driveC() / "Temp" / "Debug.txt";
  automation::Begin();
  // Two save dialogs are answered in order: the first with the file name, the second cancelled
  // with an empty name.
  automation::AnswerSaveFile(file.string());
  automation::AnswerSaveFile("");  // cancelled: nothing written
  // Control 251 is the Save as button; each click shows one save dialog.
  automation::Click(GetDlgItem(window, 251));
  automation::Pump();
  // Each list line is written followed by CR LF, including the last.
  EXPECT_EQ(tqv::testing::ReadFile(file), "Connect T1\r\nRead group 1\r\nDisConnect\r\n");
  std::filesystem::remove(file);
  automation::Click(GetDlgItem(window, 251));
  automation::Pump();
  const auto shown = automation::Transcript();
  EXPECT_TRUE(automation::End().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].kind, "SaveFile");
  // With no lines, DebugFileText gives an empty string, not a lone CR LF.
  EXPECT_EQ(DebugFileText({}), "");
}

// Save as... to a name that holds no file to replace, or whose write fails
// part-way: it returns at once (a pipe is never waited for) and what stood
// at the name stays as it was.
TEST_F(WindowsTest, SaveAsLeavesWhatStandsAtTheNameWhenItCannotWriteIt) {
  ASSERT_EQ(debug_->CreateDebugDlg(), S_OK);
  HWND window = obj_->DebugHwnd();
  for (const char16_t* line : {u"Connect T1", u"Read group 1 of the relay's settings", u"DisConnect"})
    ASSERT_EQ(debug_->AddString(Bstr(line).Get()), S_OK);
  const auto folder = machine_.driveC() / "Temp";
  const auto file = folder / "Debug.txt";
  const struct {
    const char* what;
    std::function<void()> place;  // what stands at the name before the save
    rlim_t limit;  // the file size limit during the save
  } cases[] = {
      {"a pipe that nobody reads", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, RLIM_INFINITY},
      {"a folder", [&] { std::filesystem::create_directory(file); }, RLIM_INFINITY},
      {"an old list, and the new one stopped part-way by the file size limit",
       [&] { tqv::testing::WriteFile(file, "old list\r\n"); }, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a clean name, since the previous case left a pipe, a folder or a file
    // there.
    std::filesystem::remove_all(file);
    c.place();
    // The type at the name is recorded before the save, so ExpectLeftAsItWas can check it was not
    // replaced.
    const auto kind = std::filesystem::symlink_status(file).type();
    // A save stuck at the pipe's open is let go by a reader after a while
    // (so the test ends), and that counts as a failure.
    std::mutex mutex;
    std::condition_variable changed;
    bool saved = false, stuck = false;
    // The rescue thread waits up to 10 seconds for the save. If a writer is still blocked in
    // opening the pipe, a non-blocking reader lets that open return. The reader stays open until
    // the save is reported done.
    std::thread rescue([&] {
      std::unique_lock lock(mutex);
      if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return saved; })) return;
      stuck = true;
      const int reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
      changed.wait(lock, [&] { return saved; });
      if (reader >= 0) ::close(reader);
    });
    automation::Begin();
    automation::AnswerSaveFile(file.string());
    // Answers the replace prompt for the cases that show one; any answer left unused is reported
    // by End.
    automation::AnswerMessageBox(IDYES);  // "... already exists. Do you want to replace it?"
    {
      // The size limit holds only inside this scope, so later file work in the test is not cut
      // short by the 16-byte limit.
      const tqv::testing::FileSizeLimit limit(c.limit);
      EXPECT_TRUE(limit.set());
      automation::Click(GetDlgItem(window, 251));
      automation::Pump();
    }
    const auto wrong = automation::End();
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    {
      // saved is set under the mutex before notify_all, so the rescue thread cannot miss the
      // change between its check and its wait.
      std::lock_guard lock(mutex);
      saved = true;
    }
    changed.notify_all();
    rescue.join();
    EXPECT_FALSE(stuck) << "the save waited for a reader of the pipe";
    tqv::testing::ExpectLeftAsItWas(file, kind, "old list\r\n");
  }
  std::filesystem::remove_all(file);
}

TEST_F(WindowsTest, ResizingLaysTheControlsOut) {
  ASSERT_EQ(debug_->CreateDebugDlg(), S_OK);
  HWND window = obj_->DebugHwnd();
  // Laid out for a 301 by 400 client area: the list keeps a 10 margin at the left, right and top,
  // so 301 - 10 = 291. It leaves 50 at the bottom, so 400 - 50 = 350.
  LayoutDebugWindow(window, 301, 400);
  auto rect = [&](int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(window, id), &r);
    POINT p{r.left, r.top};
    ScreenToClient(window, &p);
    return std::vector<long>{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
  };
  EXPECT_EQ(rect(243), (std::vector<long>{10, 10, 291, 350}));
  // Both buttons are 100 wide and 35 high, 5 apart, ending 10 above the bottom (400 - 10 = 390).
  EXPECT_EQ(rect(244), (std::vector<long>{50, 355, 150, 390}));
  EXPECT_EQ(rect(251), (std::vector<long>{155, 355, 255, 390}));
}

}  // namespace

namespace {

TEST_F(WindowsTest, TheObjectsDispatchIsTheSetupInterface) {
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(progress_.As(IID_IDispatch, dispatch), S_OK);
  // Late-bound callers reach the setup interface's members by name.
  tqv::com::Variant none = tqv::com::Variant::I4(0);
  // A property put by name through IDispatch reaches the setup interface's AccessRight and is seen
  // in the object's settings.
  EXPECT_EQ(tqv::com::InvokeByName(dispatch.Get(), u"AccessRight", DISPATCH_PROPERTYPUT, {none}).hr, S_OK);
  EXPECT_EQ(obj_->Settings().general.accessRight, 0);
  // Each interface the object exposes is reached from the progress pointer, showing they belong to
  // one object.
  for (const IID* iid : {&IID_ILinkpaneSetup, &IID_ICommunicationProgress, &IID_IMsgBox, &IID_IDebugDlg,
                         &IID_IDataObject, &IID_IUnknown}) {
    ComPtr<IUnknown> p;
    EXPECT_EQ(progress_->QueryInterface(*iid, p.PutVoid()), S_OK) << tqv::com::GuidToString(*iid);
  }
  ComPtr<IUnknown> other;
  // The object is not its own factory, so asking it for IClassFactory fails.
  EXPECT_EQ(progress_->QueryInterface(IID_IClassFactory, other.PutVoid()), E_NOINTERFACE);
}

}  // namespace
