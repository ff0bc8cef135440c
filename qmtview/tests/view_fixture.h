#pragma once
// Test hosts of the view control and its rows: a fresh machine with the
// QmtBase key (access level 3 unless a test changes it), a session broker in
// the test process, COM on the test thread with the control's class
// registered in-process, a top-level host window, and the automation's
// script (whatever it did not expect fails the test).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/ui/automation.h"
#include "platform/ui/control_host.h"
#include "platform/ui/tests/ui_fixture.h"
#include "qmtview/ControlIds.h"
#include "qmtview/ParameterField.h"
#include "qmtview/QmtViewObject.h"
#include "qmtview/RegistryHandling.h"
#include "qmtview/ViewCalls.h"
#include "qmtview/tests/event_sink.h"

namespace qmtview::testing {

namespace automation = tqv::ui::automation;

// A parameter info string: fields 0 to 9 each followed by "\n", as the
// module writes them, then field 10 (the setting group).
inline std::string Info(const std::vector<std::string>& fields, const std::string& group = "0") {
  std::string s;
  for (const auto& f : fields) s += f + "\n";
  return s + group;
}

// Serves the thread's messages (timers included) for about ms milliseconds.
inline void PumpFor(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    automation::Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  automation::Pump();
}

inline std::string TextOf(HWND hwnd) {
  char buf[1024] = {};
  GetWindowTextA(hwnd, buf, sizeof buf);
  return buf;
}

// Sets (value) or deletes (nullptr) the QmtBase value Level; keyMissing removes the key.
inline void SetLevelValue(const char* text, DWORD number = 0, bool asNumber = false, bool keyMissing = false) {
  if (keyMissing) {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, RegistryHandling::kQmtBaseKey);
    return;
  }
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, RegistryHandling::kQmtBaseKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &h, nullptr),
            0);
  if (asNumber) {
    RegSetValueExA(h, "Level", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  } else if (text) {
    RegSetValueExA(h, "Level", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(std::string(text).size() + 1));
  } else {
    RegDeleteValueA(h, "Level");
  }
  RegCloseKey(h);
}

// A new event sink for a host of the control.
inline tqv::com::ComPtr<EventSink> NewEventSink() {
  EventSink* sink = nullptr;
  EXPECT_EQ(tqv::com::Object<IDispatch>::Create<EventSink>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&sink)),
            S_OK);
  return tqv::com::ComPtr<EventSink>::Adopt(sink);
}

class UiHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
    automation::Begin();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<CQmtViewCtl>());
    cookie_ = tqv::com::RegisterInProcessFactory(CLSID_QmtViewCtl, factory.Get());
    SetLevelValue(nullptr, 3, true);
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "QmtTestHost";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    tqv::session::EnsureClassRegistered(wc);
    host_ = CreateWindowExA(0, "QmtTestHost", "Host", WS_POPUP | WS_VISIBLE, 0, 0, 900, 520, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    TearDownHostContent();
    if (host_ && IsWindow(host_)) DestroyWindow(host_);
    CoRevokeClassObject(cookie_);
    CoUninitialize();
    tqv::ui::testing::EndUiScript();
  }
  virtual void TearDownHostContent() {}

  tqv::testing::FreshMachine machine_;
  HWND host_ = nullptr;
  DWORD cookie_ = 0;
};

inline constexpr DISPID kNodeClick = kDispNodeClick, kNodeExpand = kDispNodeExpand,
                        kParameterChanged = kDispParameterChanged, kException = kDispException;
inline constexpr DISPID kAddNode = kDispAddNode, kSetNodeText = kDispSetNodeText, kExpandNode = kDispExpandNode,
                        kClearNode = kDispClearNode, kRemoveNode = kDispRemoveNode, kClearTree = kDispClearTree,
                        kSetSplitter = kDispSetSplitter, kAddParameter = kDispAddParameter,
                        kSetParameterValue = kDispSetParameterValue, kSetTitles = kDispSetTitles,
                        kSelectView = kDispSelectView, kClearForm = kDispClearForm, kUpdate = kDispUpdate,
                        kCheckParameters = kDispCheckParameters, kLanguage = kDispLanguage, kViewType = kDispViewType,
                        kHasWritableParameter = kDispHasWritableParameter;

// A host of the control through its dispatch interface.
class ViewTest : public UiHostTest {
 protected:
  using Arg = ViewArg;
  static constexpr int kControlId = 203;

  void SetUp() override {
    UiHostTest::SetUp();
    sink_ = NewEventSink();
    ASSERT_TRUE(sink_);
  }
  void TearDownHostContent() override { CloseView(); }

  void MakeView(int width = 800, int height = 480) {
    ASSERT_EQ(tqv::ui::HostedControl::Create(CLSID_QmtViewCtl, host_, kControlId, RECT{0, 0, width, height},
                                             sink_.Get(), &control_),
              S_OK);
  }
  void CloseView() {
    if (control_) control_->Close();
    control_.reset();
  }
  QmtViewCtl* View() const { return control_ ? QmtViewCtl::FromWindow(control_->Window()) : nullptr; }
  HWND Child(int id) const { return automation::FindControl(control_->Window(), id); }

  // Calls a member by dispatch id with every argument by reference.
  HRESULT Call(DISPID id, std::vector<Arg> args, VARIANT* result = nullptr, WORD flags = DISPATCH_METHOD) {
    return CallView(*control_, id, args, result, flags);
  }
  long CallLong(DISPID id) {
    tqv::com::Variant r;
    EXPECT_EQ(Call(id, {}, &r), S_OK);
    return r.vt == VT_I4 ? r.lVal : -12345;
  }
  void Put(DISPID id, const std::string& value) { EXPECT_EQ(Call(id, {value}, nullptr, DISPATCH_PROPERTYPUT), S_OK); }
  std::vector<Event> Exceptions() { return sink_->Take(kException); }

  tqv::com::ComPtr<EventSink> sink_;
  std::unique_ptr<tqv::ui::HostedControl> control_;
};

}  // namespace qmtview::testing
