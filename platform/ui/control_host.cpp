// Hosting in-process controls: the host's side of a control and the dialog
// items that host one.
#include "platform/ui/control_host.h"

#include <map>
#include <mutex>

#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_points.h"
#include "platform/com/dispatch_client.h"
#include "platform/com/error_info.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace tqv::ui {
namespace {

using tqv::com::ComPtr;

// The sink the connection point holds: answers the control's event
// interface and hands every event to the host's IDispatch, so that a host
// needs to implement IDispatch only.
class SinkForwarder : public tqv::com::Object<IDispatch> {
 public:
  // Built with NoModuleLock{}, unlike a plain Object; the forwarder's state comes only through
  // Init.
  SinkForwarder() : Object(NoModuleLock{}) {}
  // Must run before the forwarder is advised, since every IDispatch call below goes straight to
  // host_.
  void Init(IDispatch* host, const IID& eventIid) {
    host_ = ComPtr<IDispatch>(host);
    eventIid_ = eventIid;
  }
  // Each call passes through unchanged, so the host gets the control's own event dispatch ids and
  // must know them; it never has to answer the event interface's IID itself.
  HRESULT GetTypeInfoCount(UINT* count) override { return host_->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override { return host_->GetTypeInfo(index, lcid, out); }
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return host_->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, UINT* argErr) override {
    return host_->Invoke(id, iid, lcid, flags, params, result, excepInfo, argErr);
  }

 protected:
  // Answers the control's event interface id with this object, so the connection point's query for
  // that IID succeeds; every other IID goes to the base.
  void* FindInterface(REFIID iid) override {
    if (iid == eventIid_ && iid != GUID_NULL) return static_cast<IDispatch*>(this);
    return Object::FindInterface(iid);
  }

 private:
  ComPtr<IDispatch> host_;
  IID eventIid_{};
};

// Empty when the control has no connection point container. FindConnectionPoint's result is not
// checked, so callers test the returned pointer itself.
ComPtr<IConnectionPoint> EventPoint(IUnknown* control, const IID& eventIid) {
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  if (eventIid == GUID_NULL) return point;
  if (FAILED(control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()))) return point;
  container->FindConnectionPoint(eventIid, point.Put());
  return point;
}

// The hosted controls of each dialog (dialogs live on one thread each, but
// a map per thread would lose a dialog destroyed from elsewhere; the lock
// is never held while a control runs).
std::mutex g_mu;
// Allocated once and never deleted, so the map still exists for calls made while statics are being
// destroyed at exit.
std::map<HWND, std::vector<std::unique_ptr<HostedControl>>>& Hosted() {
  static auto* m = new std::map<HWND, std::vector<std::unique_ptr<HostedControl>>>;
  return *m;
}

}  // namespace

// *out is reset first, so a failing call always leaves it empty; Start gets no beforeStart
// callback here.
HRESULT HostedControl::Create(REFCLSID clsid, HWND parent, int id, const RECT& rect, IDispatch* sink,
                              std::unique_ptr<HostedControl>* out) {
  if (!out) return E_POINTER;
  out->reset();
  std::unique_ptr<HostedControl> c(new HostedControl);
  HRESULT hr = c->Start(clsid, parent, id, rect, sink, nullptr);
  if (FAILED(hr)) return hr;
  *out = std::move(c);
  return S_OK;
}

HRESULT HostedControl::Start(REFCLSID clsid, HWND parent, int id, const RECT& rect, IDispatch* sink,
                             const std::function<void(IDispatch*)>& beforeStart) {
  id_ = id;
  HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IHostedControl, reinterpret_cast<void**>(&control_));
  if (FAILED(hr)) return hr;
  // A failure in either step goes through Close, which releases control_ and whatever was already
  // obtained.
  hr = control_->GetControlInterfaces(&dispatchIid_, &eventIid_);
  if (SUCCEEDED(hr)) hr = control_->QueryInterface(dispatchIid_, reinterpret_cast<void**>(&dispatch_));
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  // Runs once dispatch_ exists but before any sink is advised and before the window is made;
  // HostDialogItem uses this gap to ask the dialog procedure for a sink.
  if (beforeStart) beforeStart(dispatch_);
  if (sink) {
    hr = Advise(sink);
    if (FAILED(hr)) {
      Close();
      return hr;
    }
  }
  RECT r = rect;
  hr = control_->CreateControlWindow(parent, id, &r, &window_);
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  return S_OK;
}

HostedControl::~HostedControl() { Close(); }

// The old sink is dropped first: unadvised with its cookie when the point is still found, then
// released. A null sink ends there with S_OK; a control without an event point returns
// CONNECT_E_NOCONNECTION after the old sink is already gone.
HRESULT HostedControl::Advise(IDispatch* sink) {
  if (!control_) return E_UNEXPECTED;
  ComPtr<IConnectionPoint> point = EventPoint(control_, eventIid_);
  if (advised_) {
    if (point) point->Unadvise(cookie_);
    advised_->Release();
    advised_ = nullptr;
    cookie_ = 0;
  }
  if (!sink) return S_OK;
  if (!point) return CONNECT_E_NOCONNECTION;
  SinkForwarder* f = nullptr;
  // The forwarder arrives holding one reference, which advised_ takes over on success and which is
  // released if the connection point refuses it.
  HRESULT hr = tqv::com::Object<IDispatch>::Create<SinkForwarder>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&f));
  if (FAILED(hr)) return hr;
  f->Init(sink, eventIid_);
  hr = point->Advise(static_cast<IDispatch*>(f), &cookie_);
  if (FAILED(hr)) {
    f->Release();
    return hr;
  }
  advised_ = static_cast<IDispatch*>(f);
  return S_OK;
}

// With DISP_E_EXCEPTION, a failing scode from the exception replaces the call's own code. Without
// a description a fallback is built: member 0x12 failing with E_FAIL gives "Member 0x12 of the
// control failed (0x80004005)."
HRESULT HostedControl::Invoke(DISPID member, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
  if (!dispatch_) return E_UNEXPECTED;
  tqv::com::InvokeResult r = tqv::com::InvokeById(dispatch_, member, flags, std::move(args));
  if (SUCCEEDED(r.hr)) {
    if (result) VariantCopy(result, &r.value);
    return r.hr;
  }
  tqv::com::ErrorDetails e;
  e.iid = dispatchIid_;
  HRESULT code = r.hr;
  if (r.hr == DISP_E_EXCEPTION) {
    if (FAILED(r.scode)) code = r.scode;
    e.source = r.source;
    e.description = r.description;
  }
  if (e.description.empty()) {
    e.description =
        tqv::text::AnsiToWide(tqv::text::Format("Member %#lx of the control failed (%#lx).",
                                                static_cast<unsigned long>(member), static_cast<unsigned long>(code)));
  }
  tqv::com::SetErrorDetails(e);
  return code;
}

// The connection point is looked up before CloseControl, so the control's termination still runs
// with the sink advised; the unadvise follows, then the references go in reverse order of
// acquisition. Calling it again finds every pointer null and does nothing.
void HostedControl::Close() {
  if (control_) {
    ComPtr<IConnectionPoint> point = advised_ ? EventPoint(control_, eventIid_) : ComPtr<IConnectionPoint>();
    if (window_) control_->CloseControl();
    if (point) point->Unadvise(cookie_);
  }
  if (advised_) advised_->Release();
  if (dispatch_) dispatch_->Release();
  if (control_) control_->Release();
  advised_ = nullptr;
  dispatch_ = nullptr;
  control_ = nullptr;
  cookie_ = 0;
  window_ = nullptr;
}

// Registered on first use and cached in a function-local static.
UINT HostControlMessage() {
  static const UINT msg = RegisterWindowMessageA("TqvHostControl");
  return msg;
}

// Needs at least three characters, so "{}" alone is rejected; whether the text between the braces
// is a real class id is left to ParseGuid.
bool IsHostedClassName(const std::string& className) {
  return className.size() > 2 && className.front() == '{' && className.back() == '}';
}

// The template rectangle is doubled on every side: x 10, cx 50 gives left 20 and right 120.
HWND HostDialogItem(HWND dialog, const DialogItem& item, DLGPROC proc, LPARAM param) {
  auto clsid = tqv::com::ParseGuid(item.className);
  if (!clsid) return nullptr;
  std::unique_ptr<HostedControl> c(new HostedControl);
  ComPtr<IDispatch> sink;
  // The sink is read back from info.sink only after the procedure returns, so a procedure that
  // leaves it null simply advises nothing.
  auto askHost = [&](IDispatch* control) {
    if (!proc) return;
    HOSTCONTROLINFO info;
    info.id = item.id;
    info.clsid = *clsid;
    info.control = control;
    info.dialogParam = param;
    proc(dialog, HostControlMessage(), static_cast<WPARAM>(item.id), reinterpret_cast<LPARAM>(&info));
    sink = ComPtr<IDispatch>(info.sink);
  };
  RECT r{item.x * 2, item.y * 2, (item.x + item.cx) * 2, (item.y + item.cy) * 2};
  // The sink is asked for before the window exists, then advised inside Start.
  HRESULT hr = c->Start(*clsid, dialog, item.id, r, nullptr, [&](IDispatch* control) {
    askHost(control);
    // The result of Advise is not checked, so a failing advise does not fail the item.
    if (sink) c->Advise(sink.Get());
  });
  if (FAILED(hr)) return nullptr;
  HWND window = c->Window();
  // The control enters the map only after it started, so the lock is never held while the control
  // runs its start-up.
  std::lock_guard<std::mutex> lock(g_mu);
  Hosted()[dialog].push_back(std::move(c));
  return window;
}

HostedControl* FindHostedControl(HWND dialog, int id) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = Hosted().find(dialog);
  if (it == Hosted().end()) return nullptr;
  for (auto& c : it->second) {
    if (c->Id() == id) return c.get();
  }
  return nullptr;
}

// The dialog's controls are moved out under the lock and closed after it is released, so a
// control's termination may call FindHostedControl without blocking; the unique_ptrs then destroy
// them, and Close runs again harmlessly.
void CloseHostedControls(HWND dialog) {
  std::vector<std::unique_ptr<HostedControl>> controls;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = Hosted().find(dialog);
    if (it == Hosted().end()) return;
    controls = std::move(it->second);
    Hosted().erase(it);
  }
  for (auto& c : controls) c->Close();
}

}  // namespace tqv::ui
