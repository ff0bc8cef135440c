// Notices that a modal dialog of another process is up for a window
// (_TQV_MODAL_FOR) on a real X11 display (an Xvfb of the tests' own): only
// a dialog the session knows, shown for the window, takes the window's
// keys. A notice from an X client outside the session, one naming no
// window, or one whose dialog went before it was read leaves the keys
// where the person types them. Skipped without Xvfb or xdotool.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/tests/edit_display_fixture.h"

// After the test's own headers: X11's macros (None, Bool, Status) would
// clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace tqv::ui::testing;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// An X client outside the session, with a connection of its own.
class Stranger {
 public:
  Stranger() : dpy_(XOpenDisplay(nullptr)) {}
  ~Stranger() { End(); }
  bool Connected() const { return dpy_ != nullptr; }
  // A window of its own, shown in front of `owner` (transient for it) as
  // a modal dialog, marked as a window of the suite with a key and a
  // process the session has never heard of, taking keys.
  Window ShowDialogFor(Window owner) {
    Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 60, 60, 200, 100, 0, 0, 0xFFFFFF);
    XSetTransientForHint(dpy_, w, owner);
    long mark[2] = {0x7E57, 0};
    XChangeProperty(dpy_, w, XInternAtom(dpy_, "_TQV_WINDOW", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(mark), 2);
    long pid = 1;
    XChangeProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    Atom modal = XInternAtom(dpy_, "_NET_WM_STATE_MODAL", False);
    XChangeProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&modal), 1);
    XSelectInput(dpy_, w, KeyPressMask | StructureNotifyMask);
    XMapWindow(dpy_, w);
    XSync(dpy_, False);
    return w;
  }
  // A window that was and is no more.
  Window GoneWindow() {
    Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(dpy_, w);
    XSync(dpy_, False);
    return w;
  }
  // Tells the window that `dialog` is its modal dialog, shown.
  void SayModalFor(Window to, Window dialog) {
    XEvent xe{};
    xe.xclient.type = ClientMessage;
    xe.xclient.window = to;
    xe.xclient.message_type = XInternAtom(dpy_, "_TQV_MODAL_FOR", False);
    xe.xclient.format = 32;
    xe.xclient.data.l[0] = 1;
    xe.xclient.data.l[1] = static_cast<long>(dialog);
    XSendEvent(dpy_, to, False, NoEventMask, &xe);
    XSync(dpy_, False);
  }
  // Key presses that reached its windows so far.
  int KeysReceived() {
    XSync(dpy_, False);
    XEvent xe;
    while (XCheckMaskEvent(dpy_, KeyPressMask, &xe)) ++keys_;
    return keys_;
  }
  // Its connection ends (its process killed): the server destroys its windows.
  void End() {
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
  }

 private:
  Display* dpy_;
  int keys_ = 0;
};

class ModalNoticeDisplayTest : public EditDisplayTest {};

struct Notice {
  const char* what;
  // Sends the notice to the window (its server id).
  std::function<void(Stranger&, Window)> send;
};

TEST_F(ModalNoticeDisplayTest, ANoticeTheSessionCannotConfirmLeavesTheKeysInTheWindowsField) {
  const std::vector<Notice> notices = {
      {"a notice naming no window", [](Stranger& s, Window to) { s.SayModalFor(to, s.GoneWindow()); }},
      {"a dialog whose process was killed right after its box showed",
       [](Stranger& s, Window to) {
         s.SayModalFor(to, s.ShowDialogFor(to));
         s.End();
       }},
      {"a foreign X client naming its own window", [](Stranger& s, Window to) { s.SayModalFor(to, s.ShowDialogFor(to)); }},
  };
  for (const Notice& n : notices) {
    SCOPED_TRACE(n.what);
    HWND edit = Open("");
    ASSERT_TRUE(edit);
    ASSERT_EQ(Click(At(edit, "", 0)), 0);
    ASSERT_TRUE(Serve([&] { return GetFocus() == edit; }));
    Stranger stranger;
    ASSERT_TRUE(stranger.Connected());
    n.send(stranger, std::stoul(Id(g_dialog)));
    // Typed after the notice: the second key once the first has landed.
    ASSERT_EQ(Keys({"5"}), 0);
    EXPECT_TRUE(TextIs(edit, "5")) << "the field holds \"" << Text(edit) << "\"";
    ASSERT_EQ(Keys({"6"}), 0);
    EXPECT_TRUE(TextIs(edit, "56")) << "the field holds \"" << Text(edit) << "\"";
    if (stranger.Connected()) {
      EXPECT_EQ(stranger.KeysReceived(), 0) << "keys went to the foreign client";
    }
    DestroyWindow(g_dialog);
    g_dialog = nullptr;
  }
}

}  // namespace
