// The manager object in-process (the session broker on a thread of the test):
// operations end after their call has returned, with exactly one event.
#include <gtest/gtest.h>

#include "outside/linkhub/comm_settings.h"
#include "outside/linkhub/linkhub_object.h"
#include "outside/linkhub/terminal_files.h"
#include "outside/linkhub/tests/event_sink.h"
#include "outside/linkhub/tests/request_builder.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_points.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"

namespace {

using namespace tqv::linkhub;
using namespace tqv::linkhub::testing;
using tqv::com::Bstr;
using tqv::com::ComPtr;

// Switches to the in-process session broker, then creates the manager through its factory, takes
// its data-object and event interfaces, advises a CountingSink, and registers instance T1, which
// every test starts with.
class LinkhubObjectTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(true);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    auto factory = ComPtr<IClassFactory>::Adopt(NewLinkhubFactory());
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ILinkhub, hub_.PutVoid()), S_OK);
    ASSERT_EQ(hub_.As(IID_IDataObject, data_), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(hub_.As(IID_IConnectionPointContainer, container), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_ILinkhubEvents, point_.Put()), S_OK);
    sink_ = new CountingSink;
    ASSERT_EQ(point_->Advise(static_cast<ILinkhubEvents*>(sink_.Get()), &cookie_), S_OK);
    ASSERT_EQ(hub_->AddInstance(Bstr(u"T1").Get(), Bstr(u"1").Get(), Bstr(u"VKx700").Get()), S_OK);
  }
  void TearDown() override {
    // Every interface, the sink included, is released before CoUninitialize so that none outlives
    // the apartment.
    if (point_) point_->Unadvise(cookie_);
    point_.Reset();
    data_.Reset();
    hub_.Reset();
    sink_.Reset();
    CoUninitialize();
    tqv::session::ResetForTests();
  }
  // Hands a request storage to the manager through SetData as TYMED_ISTORAGE. fRelease FALSE means
  // the manager does not take ownership, and the request is released here when the call returns.
  HRESULT Hand(const Items& items) {
    auto request = MakeRequest(items);
    FORMATETC format{1, nullptr, 0, -1, TYMED_ISTORAGE};
    STGMEDIUM medium;
    medium.tymed = TYMED_ISTORAGE;
    medium.pstg = request.Get();
    return data_->SetData(&format, &medium, FALSE);
  }

  ComPtr<ILinkhub> hub_;
  ComPtr<IDataObject> data_;
  ComPtr<IConnectionPoint> point_;
  ComPtr<CountingSink> sink_;
  DWORD cookie_ = 0;
};

// Each accepted call returns at once and its single event comes only while messages are pumped. A
// second Connect, or a new request during a running Read, gets E_PENDING. After DisConnect the
// count stays at 3, and a Write while not connected is refused with no event.
TEST_F(LinkhubObjectTest, EachAcceptedOperationEndsLaterWithOneEvent) {
  ASSERT_EQ(hub_->Connect(Bstr(u"T1").Get()), S_OK);
  EXPECT_EQ(sink_->count, 0) << "the event must come after the call has returned";
  EXPECT_EQ(hub_->Connect(Bstr(u"T1").Get()), E_PENDING);
  EXPECT_EQ(WaitForEvent(*sink_.Get(), 0), 1);
  HRESULT outcome = E_FAIL;
  ASSERT_EQ(hub_->get_Hresult(&outcome), S_OK);
  EXPECT_EQ(outcome, S_OK);

  ASSERT_EQ(Hand({{u"2101", u"S2101\n1\n\n"}}), S_OK);
  ASSERT_EQ(hub_->Read(), S_OK);
  EXPECT_EQ(sink_->count, 1);
  EXPECT_EQ(Hand({{u"2102", u"S2102\n1\n\n"}}), E_PENDING);  // the running read keeps its request
  EXPECT_EQ(WaitForEvent(*sink_.Get(), 1), 1);
  FORMATETC format{1, nullptr, 0, -1, TYMED_ISTORAGE};
  STGMEDIUM medium;
  ASSERT_EQ(data_->GetData(&format, &medium), S_OK);
  // An item that was never written answers "0".
  EXPECT_EQ(ReadAnswer(medium.pstg)[u"2101"], u"0");
  // Frees the storage that GetData handed out.
  ReleaseStgMedium(&medium);

  ASSERT_EQ(hub_->DisConnect(Bstr(u"T1").Get()), S_OK);
  EXPECT_EQ(WaitForEvent(*sink_.Get(), 2), 1);
  PumpMessages(100);
  EXPECT_EQ(sink_->count, 3);
  EXPECT_EQ(hub_->Write(), E_UNEXPECTED);  // not connected: refused, no event
  PumpMessages(50);
  EXPECT_EQ(sink_->count, 3);
}

// With a 100 ms timeout, nothing has arrived after 30 ms of pumping. The one event then reports
// TimeoutResult, and the error details carry the description and the manager's source.
TEST_F(LinkhubObjectTest, ASilentTerminalEndsWithATimeout) {
  std::filesystem::create_directories(TerminalFolder("T1"));
  ASSERT_TRUE(
      tqv::fs::WriteFileAtomic(tqv::fs::JoinNative(TerminalFolder("T1"), "control.txt"), "Silent=1\nTimeoutMs=100\n"));
  ASSERT_EQ(hub_->Connect(Bstr(u"T1").Get()), S_OK);
  PumpMessages(30);
  EXPECT_EQ(sink_->count, 0);
  EXPECT_EQ(WaitForEvent(*sink_.Get(), 0), 1);
  HRESULT outcome = S_OK;
  ASSERT_EQ(hub_->get_Hresult(&outcome), S_OK);
  EXPECT_EQ(outcome, TimeoutResult());
  tqv::com::ErrorDetails e;
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&e));
  EXPECT_EQ(e.description, u"Timeout.");
  EXPECT_EQ(e.source, u"Linkhub.Linkhub.1");
}

}  // namespace

// A registration by instance key registers the key's last part, keeps the
// three texts in instances.txt, and a connection to it is accepted; a key
// whose last part is no instance id is refused.
TEST_F(LinkhubObjectTest, ARegistrationByKeyAddsTheInstanceWithItsTexts) {
  // The key's last part becomes the second entry after T1. Its three texts are kept in order, the
  // tab surviving the escaping, and its comm settings file is created. The bad keys give an empty
  // id, "..", or nothing, and each leaves the list at two entries.
  ASSERT_EQ(hub_->RegisterInstanceKey(Bstr(u"SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\4a-1b-2c-3d").Get(),
                                      Bstr(u"Bay 1").Get(), Bstr(u"VKx700").Get(), Bstr(u"a\tb").Get()),
            S_OK);
  auto list = LoadInstances();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].id, "4a-1b-2c-3d");
  EXPECT_EQ(list[1].keyTexts, (std::vector<std::string>{"Bay 1", "VKx700", "a\tb"}));
  EXPECT_TRUE(std::filesystem::exists(CommSettingsFile("4a-1b-2c-3d")));
  EXPECT_EQ(hub_->Connect(Bstr(u"SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\4a-1b-2c-3d").Get()), S_OK);
  for (const char16_t* bad : {u"SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\", u"..", u""})
    EXPECT_EQ(hub_->RegisterInstanceKey(Bstr(bad).Get(), Bstr(u"").Get(), Bstr(u"").Get(), Bstr(u"").Get()),
              E_INVALIDARG);
  EXPECT_EQ(LoadInstances().size(), 2u);
}
