#pragma once
// The plotter's application in the test's process on an X11 display (an
// Xvfb of the test program's own): the frame runs its own loop in the
// test's thread while a person (platform/ui/tests/display_person.h) works
// it with keys and clicks from a thread of their own.
#include <functional>

#include "hexmire/tests/window/app_fixture.h"
#include "platform/print/print.h"
#include "platform/ui/tests/display_person.h"

namespace hexmire::testing {

inline ::testing::Environment* const g_displayEnvironment =
    ::testing::AddGlobalTestEnvironment(new tqv::testing::XvfbEnvironment);

class HexmireDisplayTest : public AppTest {
 protected:
  using Person = tqv::testing::Person;

  void SetUp() override {
    if (!tqv::testing::XvfbEnvironment::skip.empty()) GTEST_SKIP() << tqv::testing::XvfbEnvironment::skip;
    AppTest::SetUp();
    automation::End();  // a person answers: no script
    ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
    ASSERT_TRUE(tqv::print::InstallPrinter("Tqv PDF Printer", "winspool", "PDF:", false));
    ASSERT_TRUE(Start());
  }
  // The program's own loop until done, at most ms.
  bool Serve(const std::function<bool()>& done, int ms = 60000) {
    return tqv::testing::ServeUntil(done, [this](MSG* m) { return app_->PreTranslateMessage(m); }, ms);
  }
  // The frame on the screen, for the person.
  HWND ShownFrame() {
    HWND f = frame_->m_hWnd;
    return tqv::testing::WaitUntil([&] { return Person::Viewable(f); }, 20000) ? f : nullptr;
  }
  // The person picks an item of the frame's File menu and waits for the
  // window of that title; null when the frame or that window does not show.
  HWND FromFileMenu(Person& p, int item, const char* title) {
    HWND frame = ShownFrame();
    if (!frame) return nullptr;
    p.PickFromFirstMenu(frame, item);
    return p.WaitForWindow(title);
  }
  // The person opens File / Print Preview; the preview frame once shown.
  HWND PreviewFromFileMenu(Person& p) {
    HWND frame = ShownFrame();
    if (!frame || !p.PickFromFirstMenu(frame, 4)) return nullptr;
    return p.WaitForWindow("HexmirePreview", "Plotvane");
  }
};

}  // namespace hexmire::testing
