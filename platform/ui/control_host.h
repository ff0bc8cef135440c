#pragma once
// Hosting in-process controls. A control is a COM class of an in-process
// server that makes its own child window when a host asks (IHostedControl),
// is driven through its dispatch interface and reports to the host through
// the connection point of its default event interface.
//
// HostedControl is the host's side of one control: it creates the class,
// advises the host's sink (an IDispatch that gets the events by dispatch id;
// it need not answer the event interface itself), makes the control's window
// with the given id and rectangle, and ends the control again (its
// termination runs, its window goes, the sink is unadvised). Calls through
// Invoke that fail leave the thread's error information (the control's
// description and source, the control's dispatch interface id) and return
// the member's own code, so hosts report them as any failing interface.
//
// In dialogs: a template item whose className is a class id in braces
// ("{889BD869-7258-11D3-82DF-0008C7A0B6C4}") hosts that class in the item's
// place. While the dialog is made, for each such item in template order:
//   1. the class is created in-process (a failure fails the dialog, as a
//      missing window class does);
//   2. the dialog procedure gets HostControlMessage() with a HOSTCONTROLINFO
//      (the item id, the control's IDispatch and the dialog's creation
//      parameter); it may keep the IDispatch (AddRef) and set `sink`;
//   3. the sink is advised, so events raised while the control starts reach
//      the host;
//   4. the control makes its window: a child of the dialog with the item's id
//      and rectangle (GetDlgItem finds it; moving or sizing it sends the
//      control WM_SIZE as for any window).
// WM_INITDIALOG follows as usual. When the dialog is destroyed (after its
// procedure saw WM_DESTROY) every hosted control is closed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/ui/ui.h"

// {CDECD7F2-F9A0-4FC6-AF56-B8E644D1BEE4}
inline constexpr IID IID_IHostedControl = {
    0xCDECD7F2, 0xF9A0, 0x4FC6, {0xAF, 0x56, 0xB8, 0xE6, 0x44, 0xD1, 0xBE, 0xE4}};

// What a control class implements for its host (in-process only).
struct IHostedControl : IUnknown {
  // The control's dispatch interface and its default event interface
  // (GUID_NULL when it raises no events).
  virtual HRESULT GetControlInterfaces(IID* dispatchIid, IID* eventIid) = 0;
  // Makes the control's window as a child of parent with the given id and
  // rectangle (pixels, in the parent's client area) and runs the control's
  // initialisation. Called once.
  virtual HRESULT CreateControlWindow(HWND parent, int id, const RECT* rect, HWND* window) = 0;
  // Runs the control's termination and destroys its window; later calls do nothing.
  virtual HRESULT CloseControl() = 0;
};
TQV_INTERFACE_TRAITS(IHostedControl, IUnknown, IID_IHostedControl);

namespace tqv::ui {

class HostedControl {
 public:
  // Creates clsid (CLSCTX_INPROC_SERVER), advises sink (may be null), makes
  // the window. On failure nothing is left behind.
  static HRESULT Create(REFCLSID clsid, HWND parent, int id, const RECT& rect, IDispatch* sink,
                        std::unique_ptr<HostedControl>* out);
  ~HostedControl();
  HostedControl(const HostedControl&) = delete;
  HostedControl& operator=(const HostedControl&) = delete;

  HWND Window() const { return window_; }
  int Id() const { return id_; }
  // Borrowed; valid until Close.
  IDispatch* Dispatch() const { return dispatch_; }
  const IID& DispatchIid() const { return dispatchIid_; }
  const IID& EventIid() const { return eventIid_; }

  // Replaces the advised sink (null: none).
  HRESULT Advise(IDispatch* sink);
  // Calls a member by dispatch id with arguments in their natural order
  // (DISPATCH_PROPERTYPUT: the last one is the value). On failure: the
  // member's code (or Invoke's own), with the thread's error information set.
  HRESULT Invoke(DISPID member, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr);
  // Ends the control (termination, window, sink, references); idempotent.
  void Close();

 private:
  HostedControl() = default;
  HRESULT Start(REFCLSID clsid, HWND parent, int id, const RECT& rect, IDispatch* sink,
                const std::function<void(IDispatch*)>& beforeStart);
  friend HWND HostDialogItem(HWND, const DialogItem&, DLGPROC, LPARAM);

  IHostedControl* control_ = nullptr;
  IDispatch* dispatch_ = nullptr;
  IID dispatchIid_{};
  IID eventIid_{};
  IUnknown* advised_ = nullptr;  // the connection point's sink (our forwarder)
  DWORD cookie_ = 0;
  HWND window_ = nullptr;
  int id_ = 0;
};

// Sent to a dialog procedure for each hosted item before its control starts
// (a message number registered for the session).
UINT HostControlMessage();
struct HOSTCONTROLINFO {
  int id = 0;
  CLSID clsid{};
  IDispatch* control = nullptr;  // borrowed for the call
  LPARAM dialogParam = 0;        // the dialog's creation parameter
  IDispatch* sink = nullptr;     // set by the host: its event sink (the dialog keeps a reference)
};

// The hosted control of a dialog's item, or null.
HostedControl* FindHostedControl(HWND dialog, int id);

// Used by the dialog code: makes the hosted item (null on failure) and ends
// the dialog's hosted controls.
HWND HostDialogItem(HWND dialog, const DialogItem& item, DLGPROC proc, LPARAM param);
void CloseHostedControls(HWND dialog);
// True when a template class name names a class id ("{...}").
bool IsHostedClassName(const std::string& className);

}  // namespace tqv::ui
