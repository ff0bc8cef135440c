// Hosting an in-process control in a dialog: the class named by a template
// item is created, sees the host's sink before it starts, gets its window
// with the item's id and rectangle, reports failing calls with description,
// interface id and code, and ends with the dialog.
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/ui/control_host.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

using tqv::com::ComPtr;
using tqv::ui::testing::UiTest;

// {5B1F6E1A-7C2D-4B8E-9A11-3C0D5E6F7081}
constexpr CLSID kClsidTestControl = {0x5B1F6E1A, 0x7C2D, 0x4B8E, {0x9A, 0x11, 0x3C, 0x0D, 0x5E, 0x6F, 0x70, 0x81}};
// {5B1F6E1B-7C2D-4B8E-9A11-3C0D5E6F7081}
constexpr IID kIidTestDispatch = {0x5B1F6E1B, 0x7C2D, 0x4B8E, {0x9A, 0x11, 0x3C, 0x0D, 0x5E, 0x6F, 0x70, 0x81}};
// {5B1F6E1C-7C2D-4B8E-9A11-3C0D5E6F7081}
constexpr IID kIidTestEvents = {0x5B1F6E1C, 0x7C2D, 0x4B8E, {0x9A, 0x11, 0x3C, 0x0D, 0x5E, 0x6F, 0x70, 0x81}};
constexpr DISPID kEventStarted = 7;
constexpr DISPID kEventEnding = 8;
constexpr DISPID kMemberPing = 1;
constexpr DISPID kMemberFail = 2;
constexpr int kControlId = 203;

// What happened, in order, across the control, its window and the host.
std::vector<std::string> g_log;

LRESULT TestControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE)
    g_log.push_back("WM_SIZE " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam)));
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class TestControl : public tqv::com::Object<IDispatch, IHostedControl, IConnectionPointContainer> {
 public:
  HRESULT FinalConstruct() override {
    points_.Add(this, kIidTestEvents);
    return S_OK;
  }
  // IDispatch: Ping answers 42, Fail fails with error information.
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO* e, UINT*) override {
    if (id == kMemberPing) {
      if (result) {
        result->vt = VT_I4;
        result->lVal = 42;
      }
      return S_OK;
    }
    if (id == kMemberFail) {
      e->scode = static_cast<SCODE>(0x800A0005);
      e->bstrSource = SysAllocString(u"TestControl");
      e->bstrDescription = SysAllocString(u"Invalid procedure call or argument");
      return DISP_E_EXCEPTION;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  // IHostedControl.
  HRESULT GetControlInterfaces(IID* dispatchIid, IID* eventIid) override {
    *dispatchIid = kIidTestDispatch;
    *eventIid = kIidTestEvents;
    return S_OK;
  }
  HRESULT CreateControlWindow(HWND parent, int id, const RECT* r, HWND* out) override {
    g_log.push_back("initialise");
    Fire(kEventStarted);
    WNDCLASSA wc;
    wc.lpfnWndProc = TestControlProc;
    wc.lpszClassName = "TestHostedControl";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "TestHostedControl", "", WS_CHILD | WS_VISIBLE, r->left, r->top, r->right - r->left,
                              r->bottom - r->top, parent, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)),
                              nullptr, nullptr);
    *out = window_;
    return window_ ? S_OK : E_FAIL;
  }
  HRESULT CloseControl() override {
    if (!window_) return S_OK;
    g_log.push_back("terminate");
    Fire(kEventEnding);
    DestroyWindow(window_);
    window_ = nullptr;
    return S_OK;
  }
  // IConnectionPointContainer.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override { return points_.Enum(out); }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override { return points_.Find(iid, out); }

 protected:
  void* FindInterface(REFIID iid) override {
    if (iid == kIidTestDispatch) return static_cast<IDispatch*>(this);
    return Object::FindInterface(iid);
  }

 private:
  void Fire(DISPID id) {
    for (auto& sink : points_.Get(kIidTestEvents)->Sinks()) {
      ComPtr<IDispatch> d;
      if (FAILED(sink->QueryInterface(IID_IDispatch, d.PutVoid()))) continue;
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      d->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }
  }
  tqv::com::ConnectionPoints points_;
  HWND window_ = nullptr;
};

// The host's sink: IDispatch only, as an event sink map is.
class HostSink : public tqv::com::Object<IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    g_log.push_back("event " + std::to_string(id));
    return S_OK;
  }
};

struct HostState {
  ComPtr<IDispatch> control;
  ComPtr<IDispatch> sink;
  bool sawHostMessage = false;
  LPARAM dialogParam = 0;
};

INT_PTR HostProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  static HostState* state = nullptr;
  if (msg == tqv::ui::HostControlMessage()) {
    auto* info = reinterpret_cast<tqv::ui::HOSTCONTROLINFO*>(lParam);
    state = reinterpret_cast<HostState*>(info->dialogParam);
    state->sawHostMessage =
        wParam == static_cast<WPARAM>(kControlId) && info->id == kControlId && info->clsid == kClsidTestControl;
    state->control = ComPtr<IDispatch>(info->control);
    info->sink = state->sink.Get();
    g_log.push_back("host message");
    return TRUE;
  }
  if (msg == WM_INITDIALOG) {
    g_log.push_back("WM_INITDIALOG");
    return TRUE;
  }
  if (msg == WM_DESTROY) g_log.push_back("WM_DESTROY");
  if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dlg, IDCANCEL);
  return FALSE;
}

class ControlHostTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    auto factory = ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<TestControl>());
    cookie_ = tqv::com::RegisterInProcessFactory(kClsidTestControl, factory.Get());
    g_log.clear();
  }
  void TearDown() override {
    CoRevokeClassObject(cookie_);
    CoUninitialize();
    UiTest::TearDown();
  }
  static DialogTemplate HostTemplate(const char* className) {
    DialogTemplate t;
    t.caption = "Host";
    t.cx = 200;
    t.cy = 120;
    t.items.push_back(MakeDialogItem(className, "", kControlId, WS_TABSTOP, 10, 20, 150, 80));
    t.items.push_back(MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON, 150, 100, 40, 14));
    return t;
  }
  DWORD cookie_ = 0;
};

TEST_F(ControlHostTest, TemplateItemHostsTheClassWithTheHostsSinkAdvisedBeforeItStarts) {
  HostState state;
  HostSink* sink = nullptr;
  ASSERT_EQ(tqv::com::Object<IDispatch>::Create<HostSink>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&sink)),
            S_OK);
  state.sink = ComPtr<IDispatch>::Adopt(sink);
  DialogTemplate t = HostTemplate("{5B1F6E1A-7C2D-4B8E-9A11-3C0D5E6F7081}");
  HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, HostProc, reinterpret_cast<LPARAM>(&state));
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(state.sawHostMessage);
  ASSERT_TRUE(state.control);
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"host message", "initialise", "event 7", "WM_SIZE 300x160", "WM_INITDIALOG"}));

  HWND window = GetDlgItem(dlg, kControlId);
  ASSERT_NE(window, nullptr);
  RECT r;
  GetWindowRect(window, &r);
  POINT origin{r.left, r.top};
  ScreenToClient(dlg, &origin);
  EXPECT_EQ(origin.x, 20);
  EXPECT_EQ(origin.y, 40);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 160);

  tqv::ui::HostedControl* hosted = tqv::ui::FindHostedControl(dlg, kControlId);
  ASSERT_NE(hosted, nullptr);
  EXPECT_EQ(hosted->Window(), window);
  EXPECT_EQ(hosted->Dispatch(), state.control.Get());

  g_log.clear();
  MoveWindow(window, 20, 40, 250, 100, TRUE);
  EXPECT_EQ(g_log, std::vector<std::string>{"WM_SIZE 250x100"}) << "size changes reach the control";

  g_log.clear();
  DestroyWindow(dlg);
  EXPECT_EQ(g_log, (std::vector<std::string>{"WM_DESTROY", "terminate", "event 8"}))
      << "the control ends with the dialog, its termination still reporting to the host";
  EXPECT_EQ(tqv::ui::FindHostedControl(dlg, kControlId), nullptr);
}

TEST_F(ControlHostTest, FailingCallReachesTheHostWithDescriptionInterfaceAndCode) {
  std::unique_ptr<tqv::ui::HostedControl> c;
  HWND parent = CreateWindowExA(0, "Static", "parent", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(tqv::ui::HostedControl::Create(kClsidTestControl, parent, 5, RECT{0, 0, 100, 50}, nullptr, &c), S_OK);
  tqv::com::Variant result;
  EXPECT_EQ(c->Invoke(kMemberPing, DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 42);

  EXPECT_EQ(c->Invoke(kMemberFail, DISPATCH_METHOD, {}), static_cast<HRESULT>(0x800A0005));
  tqv::com::ErrorDetails e;
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&e));
  EXPECT_EQ(e.description, u"Invalid procedure call or argument");
  EXPECT_EQ(e.source, u"TestControl");
  EXPECT_EQ(e.iid, kIidTestDispatch);

  EXPECT_EQ(c->Invoke(99, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&e));
  EXPECT_EQ(e.iid, kIidTestDispatch);
  EXPECT_FALSE(e.description.empty()) << "a call that never reached the member is described too";

  c->Close();
  EXPECT_EQ(g_log.back(), "terminate");
  c->Close();
  EXPECT_EQ(c->Invoke(kMemberPing, DISPATCH_METHOD, {}), E_UNEXPECTED);
  DestroyWindow(parent);
}

TEST_F(ControlHostTest, UnknownClassFailsTheDialogAsAMissingWindowClassDoes) {
  DialogTemplate t = HostTemplate("{00000000-1111-2222-3333-444444444444}");
  HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, HostProc, 0);
  EXPECT_EQ(dlg, nullptr);
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, HostProc, 0), -1);
}

}  // namespace
