// Helper program of the session tests: a process with windows that answers
// messages, a DDE server, a single-instance starter.
//   serve TITLE [CLASS]   window; WM_USER+50 -> wParam*2; WM_USER+60 bounces
//                         WM_USER+50 to the window in lParam; WM_USER+70 hangs;
//                         WM_ACTIVATEAPP prints "activateapp 1" or "0";
//                         WM_USER+80 is counted, WM_USER+81 posts the count
//                         back to the window in lParam as WM_USER+82;
//                         WM_USER+61 posts WM_USER+62 (wParam) to the window
//                         in lParam, then answers wParam+5; WM_USER+64 makes
//                         a second window and answers its handle, WM_USER+65
//                         destroys the window in wParam; the blob message
//                         answers its data reversed (wParam 8: the handle of
//                         the window titled so, found in the session);
//                         WM_USER+72 prints "held" and runs a nested loop
//                         (as a modal dialog does) until WM_USER+73 is
//                         posted to the window, then answers wParam*3;
//                         WM_USER+74 starts a thread with a window of its
//                         own (answered with its handle) that serves it
//                         until WM_USER+76 is posted to it, prints "deaf",
//                         waits without serving until a message is sent
//                         to it, prints "queued" and ends
//                         WM_USER+86 prints "sender PID" (the process the
//                         session names as its sender), WM_USER+87 posts
//                         WM_USER+86 to the window itself; WM_TIMER that
//                         reaches the procedure prints "timer wParam lParam"
//   count TITLE FILE      the same window, which also counts how often it
//                         ran WM_USER+84 for each wParam (answered
//                         wParam*2+1); WM_USER+85 writes "wParam count"
//                         lines to FILE and answers how many
//   reply HWND            posts WM_USER+500 to HWND, sends it WM_USER+50 (21)
//   atom NAME             adds a global atom, prints it, waits to be killed
//   clip TEXT | clip-hold sets the clipboard's text | keeps it open
//   dde APP TOPIC         raw DDE server; WM_USER+90 (posted) keeps it busy
//                         for wParam ms without looking at its queue ("busy",
//                         then "idle"); WM_USER+91 answers 91
//   dde-told APP TOPIC    the same, printing "initiate" for every initiate
//   earlier-broker        a broker of the earlier wire (a double for tests):
//                         holds the session's lock, answers each hello as
//                         that wire did (its process id only), prints "up"
//   starter CALLER TEXT   single instance: a second start hands its command
//                         line over as a global atom in WM_USER+100
//   foreground TITLE GOFILE
//                         a program with no window: joins the session,
//                         prints "ready", and once GOFILE exists asks for
//                         the top-level window titled TITLE to come to the
//                         foreground, printing "asked 1" (let) or "asked 0"
//   own-foreground GOFILE
//                         makes a top-level window of its own, no window
//                         owning it, prints its handle, and once GOFILE
//                         exists asks whether it may come forward
//                         ("probe 1"/"probe 0"), asks for it as the program
//                         ("asked 1"/"asked 0"); once GOFILE.person exists,
//                         as the person's activation ("person 1"/
//                         "person 0"); once GOFILE.again exists, as the
//                         program again ("again 1"/"again 0")
//   windows STOPFILE      makes windows without pause, top-level and child
//                         in turn, printing "made HWND" or "failed" for
//                         each, until STOPFILE exists; then prints
//                         "connections N" (its connections to a broker)
//                         and waits to be killed
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde/dde.h"
#include "platform/machine/machine.h"
#include "platform/session/atoms.h"
#include "platform/session/blob_message.h"
#include "platform/session/clipboard.h"
#include "platform/session/foreground_hook.h"
#include "platform/session/session.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"
#include "platform/session/wire.h"
#include "platform/testing/wait_until.h"

namespace {

std::string g_app;
std::string g_topic;
std::string g_poked;
bool g_sayInitiates = false;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string AtomText(ATOM a) {
  char buf[1025] = {};
  GlobalGetAtomNameA(a, buf, sizeof buf);
  return buf;
}

long g_counted = 0;
HWND g_main = nullptr;
std::map<WPARAM, int> g_runs;  // count mode: how often each WM_USER+84 ran
std::string g_runsFile;
bool g_letGo = false;

HWND MakeWindow(const char* cls, WNDPROC proc, const char* title);

LRESULT ServeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_USER + 80:  // counted
      ++g_counted;
      return 0;
    case WM_USER + 81:  // tells the window in lParam how many were counted
      PostMessageA(reinterpret_cast<HWND>(l), WM_USER + 82, static_cast<WPARAM>(g_counted), 0);
      return 0;
    case WM_USER + 50:
      return static_cast<LRESULT>(w * 2);
    case WM_USER + 84:
      ++g_runs[w];
      return static_cast<LRESULT>(w * 2 + 1);
    case WM_USER + 85: {
      std::ofstream out(g_runsFile);
      for (const auto& [which, count] : g_runs) out << which << ' ' << count << '\n';
      return out.good() ? static_cast<LRESULT>(g_runs.size()) : -1;
    }
    case WM_USER + 60:
      return SendMessageA(reinterpret_cast<HWND>(l), WM_USER + 50, w + 1, 0) + 1;
    case WM_USER + 61:
      PostMessageA(reinterpret_cast<HWND>(l), WM_USER + 62, w, 0);
      return static_cast<LRESULT>(w + 5);
    case WM_USER + 64:
      return static_cast<LRESULT>(HwndNumber(MakeWindow("TqvPeerSecond", ServeProc, "Second")));
    case WM_USER + 65:
      return DestroyWindow(HwndFromNumber(w));
    case tqv::session::kBlobMessage: {
      auto* blob = reinterpret_cast<tqv::session::BlobParam*>(l);
      if (w == 8) return static_cast<LRESULT>(HwndNumber(FindWindowA(nullptr, blob->in.c_str())));
      blob->out.assign(blob->in.rbegin(), blob->in.rend());
      return static_cast<LRESULT>(w);
    }
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      Say("copydata " + std::to_string(cds->dwData) + " " +
          std::string(static_cast<const char*>(cds->lpData), cds->cbData));
      return static_cast<LRESULT>(cds->dwData * 1000 + cds->cbData);
    }
    case WM_USER + 70:
      std::this_thread::sleep_for(std::chrono::seconds(60));
      return 0;
    case WM_USER + 72: {
      Say("held");
      g_letGo = false;
      MSG msg;
      while (!g_letGo && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
      return static_cast<LRESULT>(w * 3);
    }
    case WM_USER + 73:
      g_letGo = true;
      return 0;
    case WM_USER + 74: {
      std::promise<HWND> made;
      std::future<HWND> window = made.get_future();
      std::thread([&made] {
        made.set_value(MakeWindow("TqvPeerWorker", ServeProc, "Worker"));
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != WM_USER + 76) DispatchMessageA(&msg);
        Say("deaf");
        // Woken by the sent message's arrival, which it leaves untaken.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 60000, QS_SENDMESSAGE);
        Say("queued");
      }).detach();
      return static_cast<LRESULT>(HwndNumber(window.get()));
    }
    case WM_USER + 86:
      Say("sender " + std::to_string(tqv::session::MessageSenderProcess()));
      return 86;
    case WM_USER + 87:
      PostMessageA(h, WM_USER + 86, 0, 0);
      return 0;
    case WM_TIMER:
      Say("timer " + std::to_string(w) + " " + std::to_string(l));
      return 0;
    case WM_ACTIVATEAPP:
      Say(std::string("activateapp ") + (w ? "1" : "0"));
      return 0;
    case WM_DESTROY:
      if (h == g_main) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

LRESULT DdeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  HWND client = reinterpret_cast<HWND>(w);
  switch (m) {
    case WM_USER + 90:
      Say("busy");
      std::this_thread::sleep_for(std::chrono::milliseconds(w));
      Say("idle");
      return 0;
    case WM_USER + 91:
      return 91;
    case WM_DDE_INITIATE: {
      if (g_sayInitiates) Say("initiate");
      ATOM app = LOWORD(static_cast<std::uintptr_t>(l));
      ATOM topic = HIWORD(static_cast<std::uintptr_t>(l));
      if (app == 0 || topic == 0) return 0;
      if (AtomText(app) != g_app || AtomText(topic) != g_topic) return 0;
      SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(h), PackDDElParam(WM_DDE_ACK, app, topic));
      return 0;
    }
    case WM_DDE_REQUEST: {
      ATOM item = HIWORD(static_cast<std::uintptr_t>(l));
      std::string name = AtomText(item);
      GlobalDeleteAtom(item);
      std::string value = "VALUE:" + name;
      HGLOBAL data = tqv::dde::MakeDataBlock(DDE_FRESPONSE | DDE_FRELEASE, 1, value.c_str(), value.size() + 1);
      PostMessageA(client, WM_DDE_DATA, reinterpret_cast<WPARAM>(h),
                   PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(data), GlobalAddAtomA(name.c_str())));
      return 0;
    }
    case WM_DDE_POKE: {
      UINT_PTR lo = 0, hi = 0;
      UnpackDDElParam(m, l, &lo, &hi);
      FreeDDElParam(m, l);
      std::string value;
      tqv::dde::ReadDataBlock(reinterpret_cast<HGLOBAL>(lo), nullptr, nullptr, &value);
      g_poked = value.c_str();
      GlobalFree(reinterpret_cast<HGLOBAL>(lo));
      PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(h), PackDDElParam(WM_DDE_ACK, DDE_FACK, hi));
      return 0;
    }
    case WM_DDE_EXECUTE: {
      HGLOBAL cmds = reinterpret_cast<HGLOBAL>(l);
      std::string text(static_cast<const char*>(GlobalLock(cmds)), GlobalSize(cmds));
      GlobalUnlock(cmds);
      Say("execute " + std::string(text.c_str()) + " poked " + g_poked);
      PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(h),
                   PackDDElParam(WM_DDE_ACK, DDE_FACK, reinterpret_cast<UINT_PTR>(cmds)));
      return 0;
    }
    case WM_DDE_TERMINATE:
      PostMessageA(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(h), 0);
      DestroyWindow(h);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

constexpr const char* kStarterTitle = "Peer Starter Application 5f0c";

LRESULT StarterProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 100) {
    ATOM a = HIWORD(static_cast<std::uintptr_t>(l));
    std::string text = AtomText(a);
    GlobalDeleteAtom(a);
    Say("second: " + text);
    HWND caller = HwndFromNumber(std::strtoull(text.c_str(), nullptr, 10));
    PostMessageA(caller, WM_USER + 600, 0, 0);
    return 1;
  }
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

HWND MakeWindow(const char* cls, WNDPROC proc, const char* title) {
  WNDCLASSA wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = cls;
  RegisterClassA(&wc);
  return CreateWindowExA(0, cls, title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

int Loop() {
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == nullptr) Say("thread message " + std::to_string(m.message) + " " + std::to_string(m.wParam));
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return static_cast<int>(m.wParam);
}

// Stays, doing nothing, until the test ends the process (a signal).
[[noreturn]] void StayUntilEnded() {
  for (;;) ::pause();
}

// Windows made one after the other while the test ends the broker again and
// again.
int MakeWindows(const std::string& stopFile) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "PeerMade";
  RegisterClassA(&wc);
  HWND parent = CreateWindowExA(0, "PeerMade", "Peer Parent", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
  if (parent == nullptr) return 3;
  for (bool child = false; ::access(stopFile.c_str(), F_OK) != 0; child = !child) {
    HWND w = CreateWindowExA(0, "PeerMade", "Peer Made", child ? WS_CHILD : WS_OVERLAPPED, 0, 0, 1, 1,
                             child ? parent : nullptr, nullptr, nullptr, nullptr);
    Say(w != nullptr ? "made " + std::to_string(HwndNumber(w)) : std::string("failed"));
  }
  Say("connections " + std::to_string(tqv::session::ConnectionCount()));
  StayUntilEnded();
}

}  // namespace

// A broker of the earlier wire: the session's lock and socket, and a hello
// answered with the process id only (no version, no build). It ends as a
// broker does, once its last client has gone (500 ms after), or after a
// minute without one.
int EarlierBroker() {
  const std::string lockPath = tqv::machine::SessionDir() + "/broker.lock";
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) return 3;
  const std::string path = tqv::session::BrokerSocketPath();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) return 3;
  Say("up");
  std::vector<pollfd> fds{{fd, POLLIN, 0}};  // the listener, then the clients
  int idleMs = 0;
  const int idleLimit = 60000;
  bool served = false;
  while (idleMs < (served ? 500 : idleLimit)) {
    if (::poll(fds.data(), fds.size(), 100) <= 0) {
      idleMs = fds.size() == 1 ? idleMs + 100 : 0;
      continue;
    }
    for (std::size_t i = fds.size(); i-- > 1;) {
      if (fds[i].revents == 0) continue;
      char buffer[256];
      if (::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) continue;
      ::close(fds[i].fd);
      fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (fds[0].revents & POLLIN) {
      const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      tqv::session::wire::FrameReader frames(c);
      if (auto hello = frames.Next()) {
        tqv::session::wire::Writer answer(tqv::session::wire::kReply, tqv::session::wire::Reader(*hello).id());
        answer.U32(tqv::session::wire::kOk).U32(42);
        tqv::session::wire::WriteAll(c, answer.Frame());
      }
      fds.push_back({c, POLLIN, 0});  // kept open: the earlier wire would go on
      served = true;
    }
    idleMs = 0;
  }
  ::unlink(path.c_str());
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "earlier-broker") return EarlierBroker();
  if (mode == "windows" && argc >= 3) return MakeWindows(argv[2]);
  if (mode == "foreground" && argc >= 4) {
    if (!tqv::session::Connect()) return 3;
    Say("ready");
    if (!tqv::testing::WaitUntil([&] { return ::access(argv[3], F_OK) == 0; }, 120000)) return 4;
    HWND w = FindWindowA(nullptr, argv[2]);
    Say(std::string("asked ") + (w && SetForegroundWindow(w) ? "1" : "0"));
    return 0;
  }
  if (mode == "own-foreground" && argc >= 3) {
    HWND own = MakeWindow("TqvPeer", ServeProc, "Peer Own");
    if (own == nullptr) return 3;
    Say(std::to_string(HwndNumber(own)));
    if (!tqv::testing::WaitUntil([&] { return ::access(argv[2], F_OK) == 0; }, 120000)) return 4;
    Say(std::string("probe ") + (tqv::session::MayComeForward(own) ? "1" : "0"));
    Say(std::string("asked ") + (SetForegroundWindow(own) ? "1" : "0"));
    auto next = [&](const char* step) {
      const std::string go = std::string(argv[2]) + step;
      return tqv::testing::WaitUntil([&] { return ::access(go.c_str(), F_OK) == 0; }, 120000);
    };
    if (!next(".person")) return 4;
    Say(std::string("person ") + (tqv::session::PersonActivates(own) ? "1" : "0"));
    if (!next(".again")) return 4;
    Say(std::string("again ") + (SetForegroundWindow(own) ? "1" : "0"));
    return 0;
  }
  if (mode == "count" && argc >= 4) g_runsFile = argv[3];
  if ((mode == "serve" && argc >= 3) || (mode == "count" && argc >= 4)) {
    HWND h = MakeWindow(mode == "serve" && argc >= 4 ? argv[3] : "TqvPeer", ServeProc, argv[2]);
    if (h == nullptr) return 3;
    g_main = h;
    Say(std::to_string(HwndNumber(h)));
    return Loop();
  }
  if (mode == "reply" && argc >= 3) {
    HWND to = HwndFromNumber(std::strtoull(argv[2], nullptr, 10));
    if (!PostMessageA(to, WM_USER + 500, 1, 0)) return 3;
    return static_cast<int>(SendMessageA(to, WM_USER + 50, 21, 0));
  }
  if (mode == "atom" && argc >= 3) {
    Say(std::to_string(GlobalAddAtomA(argv[2])));
    StayUntilEnded();
  }
  if (mode == "clip" && argc >= 3) {
    if (!OpenClipboard(nullptr)) return 3;
    EmptyClipboard();
    std::size_t n = std::strlen(argv[2]) + 1;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(h), argv[2], n);
    GlobalUnlock(h);
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    return 0;
  }
  if (mode == "clip-hold") {
    if (!OpenClipboard(nullptr)) return 3;
    Say("open");
    StayUntilEnded();
  }
  if ((mode == "dde" || mode == "dde-told") && argc >= 4) {
    g_sayInitiates = mode == "dde-told";
    g_app = argv[2];
    g_topic = argv[3];
    HWND h = MakeWindow("PeerDde", DdeProc, "DdeServer");
    if (h == nullptr) return 3;
    Say(std::to_string(HwndNumber(h)));
    return Loop();
  }
  if (mode == "starter" && argc >= 3) {
    std::string line;
    for (int i = 2; i < argc; ++i) line += (i > 2 ? " " : "") + std::string(argv[i]);
    if (HWND running = FindWindowA(nullptr, kStarterTitle)) {
      ATOM a = GlobalAddAtomA(line.c_str());
      SendMessageA(running, WM_USER + 100, 0, MAKELPARAM(0, a));
      Say("handed over");
      return 0;
    }
    HWND h = MakeWindow("PeerStarter", StarterProc, kStarterTitle);
    if (h == nullptr) return 3;
    PostMessageA(HwndFromNumber(std::strtoull(line.c_str(), nullptr, 10)), WM_USER + 600, 0, 0);
    Say(std::to_string(HwndNumber(h)));
    return Loop();
  }
  return 2;
}
