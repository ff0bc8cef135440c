/*
 * Carries out the Linkhub COM object. Callers pass settings through the put methods and a request
 * storage through SetData, then start Connect, DisConnect, Write or Read. Each start only records
 * the operation in pending_ and posts a message to a hidden message-only window. When the message
 * loop delivers it, OnRun carries the operation out on a SimulatedTerminal, and Finish stores the
 * outcome and fires CommReady to the sinks. If the terminal gives no answer, a timer is armed
 * instead and its expiry finishes the operation with a timeout. One operation runs at a time, a
 * DisConnect asked during one is queued behind it, and a read's answer is fetched with GetData.
 */
#include "outside/linkhub/linkhub_object.h"

#include "outside/linkhub/comm_settings.h"
#include "outside/linkhub/storage_text.h"
#include "outside/linkhub/terminal_files.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"

namespace tqv::linkhub {

namespace {

constexpr char kWindowClass[] = "LinkhubNotify";
constexpr UINT kRunMessage = WM_APP;
constexpr UINT_PTR kTimeoutTimer = 1;

// GWLP_USERDATA holds the object only between FinalConstruct and FinalRelease; outside that span,
// messages go to the default procedure.
LRESULT NotifyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<LinkhubObject*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self && msg == kRunMessage) {
    self->OnRun();
    return 0;
  }
  if (self && msg == WM_TIMER && wParam == kTimeoutTimer) {
    self->OnTimeout();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Registered on each use: a session that was reset has forgotten it.
bool RegisterNotifyClass() {
  WNDCLASSA wc;
  wc.lpfnWndProc = NotifyProc;
  wc.lpszClassName = kWindowClass;
  // A class left registered by an earlier use counts as success.
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::string Ansi(BSTR b) { return com::Bstr::Copy(b).Ansi(); }

// Accepts only clipboard format 1, the whole content (lindex -1) and a storage medium, the same
// format ShowCommSetup hands to Linkpane.
HRESULT CheckFormat(const FORMATETC* format) {
  if (!format) return E_POINTER;
  if (format->cfFormat != 1) return DV_E_FORMATETC;
  if (format->lindex != -1) return DV_E_LINDEX;
  if ((format->tymed & TYMED_ISTORAGE) == 0) return DV_E_TYMED;
  return S_OK;
}

}  // namespace

HRESULT LinkhubObject::FinalConstruct() {
  points_.Add(this, IID_ILinkhubEvents);
  if (!RegisterNotifyClass()) return E_FAIL;
  // HWND_MESSAGE makes a window that only receives messages and is never shown.
  window_ = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window_) return E_FAIL;
  SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return S_OK;
}

void LinkhubObject::FinalRelease() {
  // A caller may let go right after DisConnect: the line is still closed.
  if ((pending_ == Op::DisConnect || disconnectNext_) && terminal_) terminal_->Disconnect();
  pending_ = Op::None;
  disconnectDeferred_ = false;
  if (window_) {
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    KillTimer(window_, kTimeoutTimer);
    DestroyWindow(window_);
    window_ = nullptr;
  }
}

HRESULT LinkhubObject::Fail(HRESULT hr, const std::string& message) {
  return com::RaiseErrorAnsi(hr, kProgId, message, IID_ILinkhub);
}

HRESULT LinkhubObject::InterfaceSupportsErrorInfo(REFIID iid) {
  // These are the two interfaces whose methods report errors through Fail.
  return iid == IID_ILinkhub || iid == IID_IDataObject ? S_OK : S_FALSE;
}

HRESULT LinkhubObject::Start(Op op) {
  pending_ = op;
  // pending_ is set before posting so that calls arriving in between see the operation as running;
  // a failed post undoes it.
  if (!PostMessageA(window_, kRunMessage, 0, 0)) {
    pending_ = Op::None;
    return Fail(E_FAIL, "The operation cannot be started.");
  }
  return S_OK;
}

HRESULT LinkhubObject::Connect(BSTR instanceId) {
  if (pending_ != Op::None) return Fail(E_PENDING, "An operation is in progress.");
  std::string id = InstanceIdOf(Ansi(instanceId));
  if (!IsValidInstanceId(id)) return Fail(E_INVALIDARG, "The instance id is not valid.");
  if (!IsInstanceRegistered(id)) return Fail(E_INVALIDARG, "The instance " + id + " is not registered.");
  // connectTo_ is only read later, when OnRun carries out the Connect.
  connectTo_ = id;
  return Start(Op::Connect);
}

HRESULT LinkhubObject::DisConnect(BSTR) {
  // A second DisConnect while one is running or queued returns S_OK without queueing another.
  if (pending_ == Op::DisConnect || disconnectNext_) return S_OK;
  if (pending_ != Op::None) {
    // A caller giving up while its request runs: the line is closed after it.
    disconnectNext_ = true;
    return S_OK;
  }
  return Start(Op::DisConnect);
}

HRESULT LinkhubObject::StartTransfer(Op op) {
  if (pending_ != Op::None) return Fail(E_PENDING, "An operation is in progress.");
  // Write and Read need a connected terminal and a request from SetData; both are checked now
  // rather than when the operation runs.
  if (!terminal_ || !terminal_->Connected()) return Fail(E_UNEXPECTED, "No terminal is connected.");
  if (!request_) return Fail(E_UNEXPECTED, "No request was handed over.");
  return Start(op);
}

HRESULT LinkhubObject::Write() { return StartTransfer(Op::Write); }
HRESULT LinkhubObject::Read() { return StartTransfer(Op::Read); }

void LinkhubObject::OnRun() {
  // keep holds a reference until OnRun returns, so members stay valid even if CommReady sinks let
  // go.
  com::ComPtr<LinkhubObject> keep(this);  // a sink may release the last reference
  Outcome outcome;
  switch (pending_) {
    case Op::None:
      return;
    case Op::Connect: {
      // Reconnecting to the same instance keeps its terminal; another instance gets a new one.
      if (!terminal_ || terminal_->InstanceId() != connectTo_)
        terminal_ = std::make_unique<SimulatedTerminal>(connectTo_);
      // A connection drops the previous read's answer, so GetData fails until the next read.
      answer_.Reset();
      developer_ = CommSetting(connectTo_, u"Developer") == u"Yes";
      // The unlock request of the setup reaches the terminal with the connection.
      if (CommSetting(connectTo_, u"UnlockTerminal") == u"True") terminal_->Note("Unlock requested");
      if (developer_) OpenDebugWindow();
      outcome = terminal_->Connect(codes_);
      DebugLine("Connect " + connectTo_ + (FAILED(outcome.hr) ? ": " + outcome.description : ""));
      break;
    }
    case Op::DisConnect:
      if (terminal_) terminal_->Disconnect();
      DebugLine("DisConnect " + connectTo_);
      developer_ = false;
      break;
    case Op::Read:
    case Op::Write: {
      bool read = pending_ == Op::Read;
      com::ComPtr<IStorage> answer;
      // packets_ comes from NrofPackets and reaches the terminal before each transfer.
      terminal_->SetAnnouncedPackets(packets_);
      ShowTransferProgress();
      outcome = terminal_->Transfer(read, settingGroup_, request_.Get(), read ? &answer : nullptr);
      // A write leaves answer_ as the last read left it.
      if (read) answer_ = answer;
      DebugLine(std::string(read ? "Read" : "Write") + " group " + std::to_string(settingGroup_ + 1) +
                (FAILED(outcome.hr) ? ": " + outcome.description : ""));
      break;
    }
  }
  // pending_ stays set while the timer runs, so other operations are refused until OnTimeout
  // finishes this one.
  if (outcome.noAnswer) {
    SetTimer(window_, kTimeoutTimer, terminal_->Control().timeoutMs, nullptr);
    return;
  }
  Finish(outcome);
}

void LinkhubObject::OnTimeout() {
  com::ComPtr<LinkhubObject> keep(this);
  KillTimer(window_, kTimeoutTimer);
  // A timer message still queued after the operation has finished does nothing.
  if (pending_ == Op::None) return;
  if (terminal_) terminal_->Note("Failed: Timeout.");
  Finish(TimeoutOutcome());
}

void LinkhubObject::Finish(const Outcome& outcome) {
  const bool deferred = disconnectDeferred_;
  disconnectDeferred_ = false;
  // pending_ is cleared before CommReady so that a sink may start the next operation from inside
  // the event.
  pending_ = Op::None;
  // A DisConnect carried out after the operation it was asked during keeps
  // that operation's outcome for its caller, who may ask for it only after
  // both have ended; only a failure of the DisConnect itself replaces it.
  if (!deferred || FAILED(outcome.hr)) outcome_ = outcome;
  FireCommReady();
  // If a sink has already started another operation, the queued DisConnect waits for that
  // operation's Finish. Example: a Read finishing with disconnectNext_ set stores the Read's
  // outcome, fires CommReady and then posts DisConnect with disconnectDeferred_ true. A successful
  // DisConnect then leaves outcome_ as the Read's.
  if (disconnectNext_ && pending_ == Op::None) {
    disconnectNext_ = false;
    disconnectDeferred_ = SUCCEEDED(Start(Op::DisConnect));
  }
}

void LinkhubObject::OpenDebugWindow() {
  if (!debugWindow_) {
    debugWindow_ = NewLinkpane<IDebugDlg>(IID_IDebugDlg);
    if (!debugWindow_) return;
  }
  debugWindow_->CreateDebugDlg();
  debugWindow_->ShowDebugDlg(5);
}

void LinkhubObject::DebugLine(const std::string& line) {
  if (developer_ && debugWindow_) debugWindow_->AddString(com::Bstr::FromAnsi(line).Get());
}

void LinkhubObject::ShowTransferProgress() {
  // A transfer of a single packet shows no progress window.
  if (packets_ <= 1) return;
  if (!progressWindow_) progressWindow_ = NewLinkpane<ICommunicationProgress>(IID_ICommunicationProgress);
  if (!progressWindow_) return;
  progressWindow_->SetRange(0, packets_);
  progressWindow_->SetStep(1);
  progressWindow_->Create();
  // The bar is stepped through every packet at once, before the transfer runs, and then closed.
  for (LONG i = 0; i < packets_; ++i) progressWindow_->StepIt();
  progressWindow_->Close();
}

void LinkhubObject::FireCommReady() {
  com::ConnectionPoint* point = points_.Get(IID_ILinkhubEvents);
  if (!point) return;
  // Sinks that do not answer ILinkhubEvents are skipped.
  for (auto& sink : point->Sinks()) {
    com::ComPtr<ILinkhubEvents> events;
    if (SUCCEEDED(sink.As(IID_ILinkhubEvents, events))) events->CommReady();
  }
}

HRESULT LinkhubObject::get_Hresult(HRESULT* result) {
  if (!result) return E_POINTER;
  *result = outcome_.hr;
  // The method itself succeeds; a failed outcome also sets error info with its description so the
  // caller can read why it failed.
  if (FAILED(outcome_.hr)) Fail(outcome_.hr, outcome_.description);
  return S_OK;
}

HRESULT LinkhubObject::ShowSetup(BSTR instanceId, LONG* value) {
  if (value) *value = 0;
  std::string id = InstanceIdOf(Ansi(instanceId));
  if (!IsValidInstanceId(id) || !IsInstanceRegistered(id))
    return Fail(E_INVALIDARG, "The instance " + id + " is not registered.");
  // A temporary terminal, used here only for the transcript note and the access right from its
  // control settings.
  SimulatedTerminal terminal(id);
  terminal.Note("ShowSetup (mode " + std::to_string(setupMode_) + ")");
  LONG result = 0;
  HRESULT hr = ShowCommSetup(id, terminal.Control().accessRight, com::Bstr(language_).Get(), &result);
  if (FAILED(hr)) return Fail(hr, "The communication setup cannot be shown.");
  if (value) *value = result;
  return S_OK;
}

HRESULT LinkhubObject::AddInstance(BSTR instanceId, BSTR vectorSupport, BSTR terminalType) {
  InstanceEntry entry{Ansi(instanceId), Ansi(vectorSupport), Ansi(terminalType), {}};
  if (!IsValidInstanceId(entry.id)) return Fail(E_INVALIDARG, "The instance id is not valid.");
  HRESULT hr = AddInstanceEntry(entry);
  // The settings file is created only after the entry has been added, and a failure of either step
  // reports the same message.
  if (SUCCEEDED(hr)) hr = EnsureCommSettings(entry.id);
  return FAILED(hr) ? Fail(hr, "The instance cannot be registered.") : S_OK;
}

HRESULT LinkhubObject::RegisterInstanceKey(BSTR instanceKey, BSTR text1, BSTR text2, BSTR text3) {
  // Unlike AddInstance, the key passes through InstanceIdOf before it is checked, and the entry
  // carries the three texts instead of vector support and terminal type.
  InstanceEntry entry{InstanceIdOf(Ansi(instanceKey)), "", "", {Ansi(text1), Ansi(text2), Ansi(text3)}};
  if (!IsValidInstanceId(entry.id)) return Fail(E_INVALIDARG, "The instance id is not valid.");
  HRESULT hr = AddInstanceEntry(entry);
  if (SUCCEEDED(hr)) hr = EnsureCommSettings(entry.id);
  return FAILED(hr) ? Fail(hr, "The instance cannot be registered.") : S_OK;
}

HRESULT LinkhubObject::RemoveInstance(BSTR instanceId) {
  std::string id = Ansi(instanceId);
  if (!IsValidInstanceId(id)) return Fail(E_INVALIDARG, "The instance id is not valid.");
  HRESULT hr = RemoveInstanceEntry(id);
  return FAILED(hr) ? Fail(hr, "The instance cannot be removed.") : S_OK;
}

HRESULT LinkhubObject::put_ClientAddress(BSTR address) {
  clientAddress_ = com::BstrView(address);
  return S_OK;
}

HRESULT LinkhubObject::put_SettingGroup(LONG group) {
  // Negative groups are refused; there is no upper bound here.
  if (group < 0) return Fail(E_INVALIDARG, "The setting group is not valid.");
  settingGroup_ = group;
  return S_OK;
}

HRESULT LinkhubObject::put_Language(BSTR language) {
  language_ = com::BstrView(language);
  return S_OK;
}

HRESULT LinkhubObject::NrofPackets(LONG count) {
  packets_ = count;
  return S_OK;
}

HRESULT LinkhubObject::put_MonitorOption(LONG option) {
  monitorOption_ = option;
  return S_OK;
}

HRESULT LinkhubObject::put_SetupMode(LONG mode) {
  setupMode_ = mode;
  return S_OK;
}

HRESULT LinkhubObject::Status(LONG) { return S_OK; }

HRESULT LinkhubObject::put_ServerAddress(BSTR address) {
  serverAddress_ = com::BstrView(address);
  return S_OK;
}

HRESULT LinkhubObject::put_NavigationEnvironment(BSTR environment) {
  environment_ = com::BstrView(environment);
  return S_OK;
}

HRESULT LinkhubObject::put_OPCPath(BSTR path) {
  opcPath_ = com::BstrView(path);
  return S_OK;
}

// The codes open the terminal; only whether one came is kept.
HRESULT LinkhubObject::putTerminalVersionCode(BSTR code) {
  codes_.versionCode = SysStringLen(code) > 0;
  return S_OK;
}

HRESULT LinkhubObject::putTerminalSerialNumberCode(BSTR code) {
  codes_.serialNumberCode = SysStringLen(code) > 0;
  return S_OK;
}

HRESULT LinkhubObject::putTerminalLockUpCode(BSTR code) {
  codes_.lockUpCode = SysStringLen(code) > 0;
  return S_OK;
}

HRESULT LinkhubObject::QueryGetData(FORMATETC* format) {
  HRESULT hr = CheckFormat(format);
  if (FAILED(hr)) return hr;
  // Answers S_FALSE until a read has produced an answer.
  return answer_ ? S_OK : S_FALSE;
}

HRESULT LinkhubObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!medium) return E_POINTER;
  HRESULT hr = CheckFormat(format);
  if (FAILED(hr)) return hr;
  if (!answer_) return Fail(E_UNEXPECTED, "No answer is available.");
  medium->tymed = TYMED_ISTORAGE;
  // The added reference belongs to the caller; with no pUnkForRelease, ReleaseStgMedium on the
  // caller's side releases it.
  answer_->AddRef();
  medium->pstg = answer_.Get();
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT LinkhubObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!medium) return E_POINTER;
  HRESULT hr = CheckFormat(format);
  if (FAILED(hr)) return hr;
  if (medium->tymed != TYMED_ISTORAGE) return DV_E_TYMED;
  if (!medium->pstg) return E_INVALIDARG;
  // Refusing here keeps the request from changing between a Write or Read call and the run that
  // uses it.
  if (pending_ != Op::None) return Fail(E_PENDING, "An operation is in progress.");
  com::ComPtr<IStorage> copy;
  // The storage is copied into memory so that the request survives the caller releasing its own.
  hr = CopyToMemoryStorage(medium->pstg, copy.Put());
  if (FAILED(hr)) return Fail(hr, "The request storage cannot be read.");
  request_ = copy;
  // The medium is released only after the copy, and only when the caller passed ownership.
  if (release) ReleaseStgMedium(medium);
  return S_OK;
}

IClassFactory* NewLinkhubFactory() { return com::MakeClassFactory<LinkhubObject>(); }

}  // namespace tqv::linkhub
