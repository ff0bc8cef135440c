// Line applications, lines and calls. Calls dial and hang up on a worker
// thread each; what they report goes to the application's message-only
// window and from there, through the loop of its thread, to its callback.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/serial/serial.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/telephony/at_dialogue.h"
#include "platform/telephony/line_devices.h"
#include "platform/telephony/telephony.h"

namespace tqv::telephony {
namespace {

// Registered by each lineInitialize for the message-only windows that carry reports.
constexpr char kWindowClass[] = "TqvTelephonyMessages";
// Each such message carries a heap Posted in its lParam, which is freed by WindowProc, or by Post
// when posting fails.
constexpr UINT kLineMessage = WM_APP + 0x7A1;
constexpr int kCommandMs = 3000;   // a modem's answer to a command
constexpr int kAnswerMs = 60000;   // its answer to the dial command
constexpr int kGuardMs = 1000;     // silence around "+++"
constexpr char kNoCarrier[] = "NO CARRIER";

// The callback's arguments, captured on the posting thread.
struct Posted {
  HLINEAPP app;
  DWORD hDevice, msg;
  DWORD_PTR instance, param1, param2, param3;
};

struct App {
  LINECALLBACK callback = nullptr;
  HWND window = nullptr;
  // The thread that called lineInitialize; ServeLineMessages pumps only the windows of its own
  // thread.
  DWORD thread = 0;
};

class Call;

struct Line {
  HLINEAPP app = 0;
  DWORD device = 0;
  DWORD_PTR instance = 0;
  ModemDevice modem;
  // At most one call per line: lineMakeCall refuses another while this is set.
  std::shared_ptr<Call> call;
};

// The process's telephony state; one lock for all of it.
struct State {
  std::mutex mu;
  std::map<HLINEAPP, App> apps;
  std::map<HLINE, Line> lines;
  std::map<HCALL, std::shared_ptr<Call>> calls;
  std::vector<std::shared_ptr<Call>> ended;  // dropped or closed, worker still running
  // Apps, lines and calls share this counter, so no two handles of any kind are equal.
  DWORD nextHandle = 0x100;
  // Request ids returned by lineMakeCall and lineDrop and echoed in LINE_REPLY; they start at 1
  // because 0 means no reply.
  LONG nextRequest = 1;
  ~State();
};

State& Tele() {
  // Built on first use and destroyed at process exit, which runs ~State.
  static State state;
  return state;
}

void Post(HLINEAPP app, DWORD hDevice, DWORD msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> lock(Tele().mu);
    auto it = Tele().apps.find(app);
    // A report for an app already shut down is dropped.
    if (it == Tele().apps.end()) return;
    window = it->second.window;
  }
  // The window is looked up under the lock but posted to outside it, since worker threads call
  // this.
  auto* m = new Posted{app, hDevice, msg, instance, p1, p2, p3};
  if (!PostMessageA(window, kLineMessage, 0, reinterpret_cast<LPARAM>(m))) delete m;
}

// One dialled call. StartDial starts a worker that dials, waits until a drop is asked, hangs up
// and marks itself done. While the call is connected, lineGetID lends it to the application as its
// DataModem; the holder passes what it reads to Received and gives the port back with Close before
// the hang-up uses it. State changes and replies are posted to the app until Forget.
class Call final : public DataModem {
 public:
  Call(HCALL id, HLINEAPP app, DWORD_PTR instance, std::unique_ptr<serial::Port> port)
      : id_(id), app_(app), instance_(instance), port_(std::move(port)) {}
  // Join asks for a drop first, so destroying a call never waits on a worker that is itself
  // waiting for one.
  ~Call() override { Join(); }

  void StartDial(LONG request, std::string number) {
    // The worker holds this; the destructor's Join keeps the object alive until the worker ends.
    worker_ = std::thread([this, request, number = std::move(number)] { Run(request, number); });
  }
  // Asks the worker to leave the call; the reply carries the request (0: none).
  void RequestDrop(LONG request) {
    std::lock_guard<std::mutex> lock(mu_);
    dropRequest_ = request;
    dropAsked_ = true;
    // cancel_ also ends the wait for the dial's answer.
    cancel_ = true;
    wake_.notify_all();
  }
  void Join() {
    if (worker_.joinable()) {
      // With request 0 the worker hangs up but replies to nobody.
      RequestDrop(0);
      worker_.join();
    }
  }
  bool done() const { return done_; }
  DWORD state() const { return state_; }
  bool dropAsked() {
    std::lock_guard<std::mutex> lock(mu_);
    return dropAsked_;
  }
  void Forget() { app_ = 0; }  // the line was closed: nothing more is reported

  // DataModem
  serial::Port& port() override { return *port_; }
  // watch_ keeps at most the last 11 bytes, the size of kNoCarrier with its terminator. A "NO
  // CARRIER" split across reads, say "NO CA" then "RRIER", is still found, and it disconnects only
  // a connected call.
  void Received(std::string_view bytes) override {
    watch_.append(bytes.data(), bytes.size());
    if (watch_.find(kNoCarrier) != std::string::npos && state_ == LINECALLSTATE_CONNECTED) {
      SetState(LINECALLSTATE_DISCONNECTED);
      watch_.clear();
    }
    if (watch_.size() > sizeof kNoCarrier) watch_.erase(0, watch_.size() - sizeof kNoCarrier);
  }
  void Close() override { lent_ = false; }
  bool Lend() {
    // A call is lent only while connected, with its port, and not already lent.
    if (state_ != LINECALLSTATE_CONNECTED || !port_ || lent_) return false;
    lent_ = true;
    return true;
  }

 private:
  void SetState(DWORD state) {
    state_ = state;
    // The state is stored even after Forget; only the posting stops.
    if (app_) Post(app_, id_, LINE_CALLSTATE, instance_, state, 0, 0);
  }
  void Reply(LONG request, LONG result) {
    if (app_ && request > 0) Post(app_, 0, LINE_REPLY, instance_, static_cast<DWORD_PTR>(request), static_cast<DWORD_PTR>(result), 0);
  }

  void Run(LONG request, const std::string& number) {
    Dial(request, number);
    LONG dropRequest = 0;
    {
      std::unique_lock<std::mutex> lock(mu_);
      // Waits here after the dial, whatever its outcome, so the port is kept until a drop or
      // close.
      wake_.wait(lock, [this] { return dropAsked_; });
      dropRequest = dropRequest_;
    }
    HangUp();
    Reply(dropRequest, 0);
    // Set last, so ReapEnded drops a call only after its hang-up and reply; the destructor then
    // joins a worker that is already ending.
    done_ = true;
  }

  void Dial(LONG request, const std::string& number) {
    std::string answer;
    // A failed reset answers the make-call request with an error and leaves the call idle without
    // posting a state; Run still waits for a drop.
    if (!at::Command(*port_, "ATZ", kCommandMs, answer)) {
      Reply(request, LINEERR_OPERATIONFAILED);
      state_ = LINECALLSTATE_IDLE;
      return;
    }
    // The make-call request succeeds once the modem answers the reset, before the number is
    // dialled.
    Reply(request, 0);
    // Turns command echo off; its answer is not checked.
    at::Command(*port_, "ATE0", kCommandMs, answer);
    if (cancel_) return;
    at::Send(*port_, "ATD" + number + "\r");
    SetState(LINECALLSTATE_DIALING);
    answer = at::ReadLine(*port_, kAnswerMs, &cancel_);
    // When cancelled with no answer, the state stays DIALING, so HangUp interrupts the dial; an
    // answer that came anyway is still handled.
    if (cancel_ && answer.empty()) return;
    // A timeout gives kNoReply and, like every outcome other than connect or busy, ends in
    // DISCONNECTED.
    switch (at::OutcomeOf(answer)) {
      case at::DialOutcome::kConnect:
        SetState(LINECALLSTATE_CONNECTED);
        break;
      case at::DialOutcome::kBusy:
        // The modem is back in command mode: the attempt has ended.
        SetState(LINECALLSTATE_BUSY);
        SetState(LINECALLSTATE_DISCONNECTED);
        break;
      default:
        SetState(LINECALLSTATE_DISCONNECTED);
        break;
    }
  }

  void HangUp() {
    if (state_ == LINECALLSTATE_DIALING) {
      // Any byte during a dial makes the modem give up the attempt.
      at::Send(*port_, "\r");
      at::ReadLine(*port_, kCommandMs);
    } else if (state_ == LINECALLSTATE_CONNECTED) {
      // Returns the modem to command mode first, or ATH0 would reach the far end as data.
      at::Escape(*port_, kGuardMs, kCommandMs);
    }
    // Sent in every state but idle, so also after busy or a lost carrier.
    if (state_ != LINECALLSTATE_IDLE) {
      std::string answer;
      at::Command(*port_, "ATH0", kCommandMs, answer);
    }
    // The port is closed before the idle state is posted.
    port_.reset();
    // A call that never left idle, as after a failed reset, posts nothing here.
    if (state_ != LINECALLSTATE_IDLE) SetState(LINECALLSTATE_IDLE);
  }

  const HCALL id_;
  // Atomic because lineClose and ~State clear it while the worker posts.
  std::atomic<HLINEAPP> app_;
  const DWORD_PTR instance_;
  std::unique_ptr<serial::Port> port_;
  // Read by lineGetCallStatus and by the holder's Received while the worker writes it.
  std::atomic<DWORD> state_{0};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
  bool lent_ = false;    // the holder's thread only
  std::string watch_;    // the tail of what the holder read
  // Guards dropAsked_ and dropRequest_; changes to them are signalled to Run through wake_.
  std::mutex mu_;
  std::condition_variable wake_;
  bool dropAsked_ = false;
  LONG dropRequest_ = 0;
  std::thread worker_;
};

State::~State() {
  // Calls still up at the end of the process are left by their workers.
  std::vector<std::shared_ptr<Call>> all = ended;
  for (auto& c : calls) all.push_back(c.second);
  // Each call is joined after Forget, so the process ends only once every worker has hung up.
  for (auto& c : all) {
    c->Forget();  // the process's windows are going: nothing is posted now
    c->Join();
  }
}

// Drops the ended calls whose workers have finished (under the lock).
void ReapEnded(State& s) {
  // Called under the lock from lineMakeCall; a finished call's last reference is dropped here.
  s.ended.erase(std::remove_if(s.ended.begin(), s.ended.end(), [](const std::shared_ptr<Call>& c) { return c->done(); }),
                s.ended.end());
}

LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kLineMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // Owning the Posted at once frees it on every path, including for an app already gone.
  std::unique_ptr<Posted> m(reinterpret_cast<Posted*>(lParam));
  LINECALLBACK callback = nullptr;
  {
    std::lock_guard<std::mutex> lock(Tele().mu);
    auto it = Tele().apps.find(m->app);
    if (it != Tele().apps.end()) callback = it->second.callback;
  }
  // Called outside the lock, so the callback may call line functions, which take the same
  // non-recursive mutex.
  if (callback) callback(m->hDevice, m->msg, m->instance, m->param1, m->param2, m->param3);
  return 0;
}

// Both lookups expect the caller to hold the lock, and the Line pointer lasts only until the lines
// map changes.
Line* FindLine(HLINE line) {
  auto it = Tele().lines.find(line);
  return it == Tele().lines.end() ? nullptr : &it->second;
}

std::shared_ptr<Call> FindCall(HCALL call) {
  auto it = Tele().calls.find(call);
  return it == Tele().calls.end() ? nullptr : it->second;
}

}  // namespace

LONG lineInitialize(HLINEAPP* lineApp, LINECALLBACK callback, const char*, DWORD* numDevs) {
  if (!lineApp || !callback || !numDevs) return LINEERR_INVALPOINTER;
  WNDCLASSA wc{};
  wc.lpfnWndProc = &WindowProc;
  wc.lpszClassName = kWindowClass;
  // Its result is not checked: a later call finds the class already registered, and the window's
  // creation decides failure.
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window) return LINEERR_RESOURCEUNAVAIL;
  *numDevs = static_cast<DWORD>(ConfiguredModems().size());
  // The device count was read from the registry before this lock, and device ids throughout are
  // indices into that list.
  std::lock_guard<std::mutex> lock(Tele().mu);
  *lineApp = Tele().nextHandle++;
  Tele().apps[*lineApp] = App{callback, window, GetCurrentThreadId()};
  return 0;
}

LONG lineShutdown(HLINEAPP lineApp) {
  std::vector<HLINE> lines;
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> lock(Tele().mu);
    auto it = Tele().apps.find(lineApp);
    if (it == Tele().apps.end()) return LINEERR_INVALAPPHANDLE;
    window = it->second.window;
    for (auto& l : Tele().lines)
      if (l.second.app == lineApp) lines.push_back(l.first);
  }
  // lineClose takes the lock itself, so the handles are gathered first and closed outside it.
  for (HLINE l : lines) lineClose(l);
  {
    std::lock_guard<std::mutex> lock(Tele().mu);
    Tele().apps.erase(lineApp);
  }
  DestroyWindow(window);
  return 0;
}

LONG lineNegotiateAPIVersion(HLINEAPP lineApp, DWORD deviceId, DWORD lowVersion, DWORD highVersion,
                             DWORD* apiVersion) {
  {
    std::lock_guard<std::mutex> lock(Tele().mu);
    if (!Tele().apps.count(lineApp)) return LINEERR_INVALAPPHANDLE;
  }
  if (deviceId >= ConfiguredModems().size()) return LINEERR_BADDEVICEID;
  if (!apiVersion) return LINEERR_INVALPOINTER;
  // The ranges must overlap, and the answer is the highest version both allow.
  if (highVersion < kLowestVersion || lowVersion > kHighestVersion || lowVersion > highVersion)
    return LINEERR_INCOMPATIBLEAPIVERSION;
  *apiVersion = std::min(highVersion, kHighestVersion);
  return 0;
}

LONG lineGetDevCaps(HLINEAPP lineApp, DWORD deviceId, DWORD, LINEDEVCAPS* caps) {
  {
    std::lock_guard<std::mutex> lock(Tele().mu);
    if (!Tele().apps.count(lineApp)) return LINEERR_INVALAPPHANDLE;
  }
  std::vector<ModemDevice> modems = ConfiguredModems();
  if (deviceId >= modems.size()) return LINEERR_BADDEVICEID;
  if (!caps) return LINEERR_INVALPOINTER;
  // A buffer too small for the fixed part fails. One that fits the fixed part but not the name
  // succeeds without the name, and dwNeededSize gives the size to retry with.
  if (caps->dwTotalSize < sizeof(LINEDEVCAPS)) return LINEERR_STRUCTURETOOSMALL;
  const ModemDevice& m = modems[deviceId];
  // The caller's total size is set aside because the whole fixed part is cleared next.
  const DWORD total = caps->dwTotalSize;
  *caps = LINEDEVCAPS{};
  caps->dwTotalSize = total;
  // The name follows the structure with its terminator, so a five-letter name needs
  // sizeof(LINEDEVCAPS) + 6.
  caps->dwNeededSize = static_cast<DWORD>(sizeof(LINEDEVCAPS) + m.name.size() + 1);
  caps->dwUsedSize = sizeof(LINEDEVCAPS);
  caps->dwPermanentLineID = deviceId;
  caps->dwBearerModes = LINEBEARERMODE_VOICE | LINEBEARERMODE_DATA;
  caps->dwMaxRate = m.maxRate;
  caps->dwMediaModes = LINEMEDIAMODE_DATAMODEM;
  if (total >= caps->dwNeededSize) {
    caps->dwLineNameOffset = sizeof(LINEDEVCAPS);
    caps->dwLineNameSize = static_cast<DWORD>(m.name.size() + 1);
    std::memcpy(reinterpret_cast<char*>(caps) + caps->dwLineNameOffset, m.name.c_str(), m.name.size() + 1);
    caps->dwUsedSize = caps->dwNeededSize;
  }
  return 0;
}

LONG lineOpen(HLINEAPP lineApp, DWORD deviceId, HLINE* line, DWORD apiVersion, DWORD_PTR callbackInstance,
              DWORD, DWORD mediaModes) {
  // The registry is read before the lock is taken.
  std::vector<ModemDevice> modems = ConfiguredModems();
  std::lock_guard<std::mutex> lock(Tele().mu);
  if (!Tele().apps.count(lineApp)) return LINEERR_INVALAPPHANDLE;
  if (deviceId >= modems.size()) return LINEERR_BADDEVICEID;
  if (!line) return LINEERR_INVALPOINTER;
  if (apiVersion < kLowestVersion || apiVersion > kHighestVersion) return LINEERR_INCOMPATIBLEAPIVERSION;
  // Only the data-modem mode, or none, is accepted.
  if (mediaModes & ~LINEMEDIAMODE_DATAMODEM) return LINEERR_INVALMEDIAMODE;
  *line = Tele().nextHandle++;
  Line& l = Tele().lines[*line];
  l.app = lineApp;
  l.device = deviceId;
  l.instance = callbackInstance;
  // The modem is copied, so later registry changes do not affect an open line.
  l.modem = modems[deviceId];
  return 0;
}

LONG lineSetStatusMessages(HLINE line, DWORD, DWORD) {
  std::lock_guard<std::mutex> lock(Tele().mu);
  // Only checks the handle; no status messages are sent.
  return FindLine(line) ? 0 : LINEERR_INVALLINEHANDLE;
}

LONG lineMakeCall(HLINE line, HCALL* call, const char* destAddress, DWORD, const LINECALLPARAMS* params) {
  std::lock_guard<std::mutex> lock(Tele().mu);
  // Reaping here, under the lock, frees ended calls whose workers are done.
  ReapEnded(Tele());
  Line* l = FindLine(line);
  if (!l) return LINEERR_INVALLINEHANDLE;
  if (!call || !destAddress) return LINEERR_INVALPOINTER;
  if (params && params->dwMediaMode != 0 && params->dwMediaMode != LINEMEDIAMODE_DATAMODEM)
    return LINEERR_INVALMEDIAMODE;
  if (l->call) return LINEERR_CALLUNAVAIL;
  // The modem's port is taken now, so that a modem in use by another
  // program fails here and the caller can try the next line device.
  std::unique_ptr<serial::Port> port = serial::Port::Open(l->modem.port);
  if (!port) return LINEERR_RESOURCEUNAVAIL;
  serial::LineSettings settings;
  port->GetSettings(&settings);
  settings.bitRate = l->modem.maxRate;
  settings.dataBits = 8;
  settings.parity = serial::Parity::kNone;
  settings.stopBits = serial::StopBits::kOne;
  // Eight data bits, no parity and one stop bit at the modem's maximum rate; the result is not
  // checked.
  port->Configure(settings);
  *call = Tele().nextHandle++;
  LONG request = Tele().nextRequest++;
  auto c = std::make_shared<Call>(*call, l->app, l->instance, std::move(port));
  l->call = c;
  Tele().calls[*call] = c;
  c->StartDial(request, destAddress);
  // Returns the positive request id; the dial's outcome follows from the worker as LINE_REPLY and
  // call-state reports.
  return request;
}

LONG lineGetID(HLINE line, DWORD, HCALL call, DWORD select, DataModem** handle, const char* deviceClass) {
  std::lock_guard<std::mutex> lock(Tele().mu);
  if (select != LINECALLSELECT_CALL) return LINEERR_OPERATIONUNAVAIL;
  if (!deviceClass || std::strcmp(deviceClass, "comm/datamodem") != 0) return LINEERR_INVALDEVICECLASS;
  if (!handle) return LINEERR_INVALPOINTER;
  Line* l = FindLine(line);
  std::shared_ptr<Call> c = FindCall(call);
  // An unknown line handle passes, but a known one must own the call.
  if (!c || (l && l->call != c)) return LINEERR_INVALCALLHANDLE;
  // The call itself is handed out as the DataModem, and the holder gives it back with Close.
  if (!c->Lend()) return LINEERR_INVALCALLSTATE;
  *handle = c.get();
  return 0;
}

LONG lineGetCallStatus(HCALL call, LINECALLSTATUS* status) {
  std::lock_guard<std::mutex> lock(Tele().mu);
  std::shared_ptr<Call> c = FindCall(call);
  if (!c) return LINEERR_INVALCALLHANDLE;
  if (!status) return LINEERR_INVALPOINTER;
  if (status->dwTotalSize < sizeof(LINECALLSTATUS)) return LINEERR_STRUCTURETOOSMALL;
  // Only the size and state fields are written; the rest is left as the caller had it.
  status->dwNeededSize = status->dwUsedSize = sizeof(LINECALLSTATUS);
  status->dwCallState = c->state();
  status->dwCallStateMode = 0;
  return 0;
}

LONG lineDrop(HCALL call, const char*, DWORD) {
  std::lock_guard<std::mutex> lock(Tele().mu);
  std::shared_ptr<Call> c = FindCall(call);
  if (!c) return LINEERR_INVALCALLHANDLE;
  // A second drop of the same call fails.
  if (c->dropAsked()) return LINEERR_INVALCALLSTATE;
  c->Close();  // the port goes back to the call for the hang-up
  LONG request = Tele().nextRequest++;
  c->RequestDrop(request);
  // The call stays in the calls map, and the reply follows after the hang-up.
  return request;
}

LONG lineClose(HLINE line) {
  std::lock_guard<std::mutex> lock(Tele().mu);
  Line* l = FindLine(line);
  if (!l) return LINEERR_INVALLINEHANDLE;
  if (std::shared_ptr<Call> c = l->call) {
    // Forgotten before the drop, so its hang-up posts nothing to the app.
    c->Forget();
    c->Close();
    if (!c->dropAsked()) c->RequestDrop(0);
    // Calls are found by value, as the line does not keep the call's handle.
    Tele().calls.erase(std::find_if(Tele().calls.begin(), Tele().calls.end(),
                                    [&](const auto& e) { return e.second == c; }));
    // The call moves to ended so that its worker can finish after the line has gone.
    Tele().ended.push_back(c);
  }
  Tele().lines.erase(line);
  return 0;
}

// Pumps only the calling thread's windows and dispatches at most one report, returning at once.
// Otherwise it polls every 5 ms until ms pass, and with ms 0 it makes one pass.
void ServeLineMessages(DWORD ms) {
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> lock(Tele().mu);
    DWORD self = GetCurrentThreadId();
    for (auto& a : Tele().apps)
      if (a.second.thread == self) windows.push_back(a.second.window);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    for (HWND w : windows) {
      MSG msg;
      if (PeekMessageA(&msg, w, kLineMessage, kLineMessage, PM_REMOVE)) {
        DispatchMessageA(&msg);
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

}  // namespace tqv::telephony
