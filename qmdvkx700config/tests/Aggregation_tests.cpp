// The shared library as COM loads it: registered under InprocServer32,
// created on its own and as the inner object of an outer object.
#include <dlfcn.h>

#include "config_fixture.h"
#include "platform/com/registration.h"
#include "qmdvkx700config/ConfigRegistration.h"

namespace {

using cfgtest::ConfigTest;

// {5C0A7E21-9E1B-4D7B-8F0E-2A4C1D6E9B31}
constexpr IID kIidOuterTest = {0x5C0A7E21, 0x9E1B, 0x4D7B, {0x8F, 0x0E, 0x2A, 0x4C, 0x1D, 0x6E, 0x9B, 0x31}};

// An interface only the outer object has, so the test can check that a query made through the
// aggregated object reaches the outer one.
struct IOuterTest : IUnknown {
  virtual HRESULT Ping() = 0;
};

}  // namespace

TQV_INTERFACE_TRAITS(IOuterTest, IUnknown, kIidOuterTest);

namespace {

// Set in FinalRelease, so a test can tell whether the outer object outlived the release of the
// inner interface.
bool g_outerDestroyed = false;

// An outer object that answers IQmdConfig through the aggregated
// configuration object, as the module object does.
class Outer : public tqv::com::Object<IOuterTest> {
 public:
  HRESULT Ping() override { return S_OK; }
  // Reads the current count without changing it: at count 1, AddRef gives 2 and Release returns 1.
  ULONG Refs() {
    AddRef();
    return Release();
  }

 protected:
  // The configuration object is created with this object's controlling unknown as its outer
  // object. It must be asked for IID_IUnknown; asking for another interface is refused, as the
  // last test shows.
  HRESULT FinalConstruct() override {
    return CoCreateInstance(CLSID_QmdVkx700ConfigObj, ControllingUnknown(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                            reinterpret_cast<void**>(&inner_));
  }
  void FinalRelease() override {
    if (inner_) inner_->Release();
    inner_ = nullptr;
    g_outerDestroyed = true;
  }
  // Routes the three configuration interfaces to the inner object and everything else to the base
  // class. The result is null when there is no inner object or it refuses the interface.
  void* FindInterface(REFIID iid) override {
    if (iid == IID_IQmdConfig || iid == IID_IDispatch || iid == IID_ISupportErrorInfo) {
      void* p = nullptr;
      if (inner_ && SUCCEEDED(inner_->QueryInterface(iid, &p))) {
        // The inner object counted the reference on this object; the caller adds its own.
        static_cast<IUnknown*>(p)->Release();
        return p;
      }
      return nullptr;
    }
    return Object::FindInterface(iid);
  }

 private:
  IUnknown* inner_ = nullptr;
};

class AggregationTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    library_ = (tqv::testing::BuildBin() / qmd::kConfigServerFileName).string();
    // Registers the built library so that the ProgID and CoCreateInstance resolve to it.
    ASSERT_EQ(tqv::com::RegisterServerClass(qmd::ConfigClassRegistration(library_)), S_OK);
  }
  std::string library_;
};

TEST_F(AggregationTest, CreatedByProgIdFromTheRegisteredLibrary) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QmdVkx700Config.QmdVkx700ConfigObj", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_QmdVkx700ConfigObj);
  // The lock count is taken before creation so the test can prove that every object of the library
  // is gone afterwards.
  const LONG locksBefore = tqv::com::ModuleLockCount();
  tqv::com::ComPtr<IQmdConfig> config;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQmdConfig, config.PutVoid()), S_OK);
  ASSERT_EQ(config->CreateInstance(tqv::com::Bstr(u"T1"), tqv::com::Bstr(u"Bay"), tqv::com::Bstr(u"VKx700"),
                                   tqv::com::Bstr(u"")),
            S_OK);
  EXPECT_TRUE(std::filesystem::exists(InstanceDir("T1") / "T1.dat"));
  EXPECT_EQ(linkhub_->calls, (std::vector<std::string>{"Add T1 1 VKx 710"}));
  EXPECT_EQ(config->DeleteInstance(tqv::com::Bstr(u"T1")), S_OK);
  // The second delete finds no registered instance; it fails with -99000 and leaves an error text.
  EXPECT_EQ(config->DeleteInstance(tqv::com::Bstr(u"T1")), -99000);
  EXPECT_EQ(TakeError(), "DeleteInstance: Instance is not registered");
  // The last reference is released by hand and then detached, so the smart pointer does not
  // release it again.
  EXPECT_EQ(config.Get()->Release(), 0u);
  config.Detach();
  // Every object of the library is gone again.
  EXPECT_EQ(tqv::com::ModuleLockCount(), locksBefore);
  // RTLD_NOLOAD returns a handle only when the library is already loaded, which shows that COM
  // loaded it; dlclose drops the extra reference taken here.
  void* handle = dlopen(library_.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(dlsym(handle, "DllCanUnloadNow"), nullptr);
  dlclose(handle);
  // With the class unregistered, the ProgID no longer resolves.
  tqv::com::UnregisterServerClass(qmd::ConfigClassRegistration(std::string()));
  EXPECT_NE(CLSIDFromProgID(u"QmdVkx700Config.QmdVkx700ConfigObj", &clsid), S_OK);
}

TEST_F(AggregationTest, InnerObjectOfAnOuterObject) {
  g_outerDestroyed = false;
  const LONG locksBefore = tqv::com::ModuleLockCount();
  IOuterTest* outer = nullptr;
  ASSERT_EQ(Outer::Create<Outer>(nullptr, kIidOuterTest, reinterpret_cast<void**>(&outer)), S_OK);
  ASSERT_NE(outer, nullptr);
  // A count of 1 shows the inner object keeps no counted reference on its outer object.
  EXPECT_EQ(static_cast<Outer*>(outer)->Refs(), 1u);

  IQmdConfig* config = nullptr;
  ASSERT_EQ(outer->QueryInterface(IID_IQmdConfig, reinterpret_cast<void**>(&config)), S_OK);
  // The interface taken from the inner object counts on the outer object, raising its count to 2.
  EXPECT_EQ(static_cast<Outer*>(outer)->Refs(), 2u);
  // The inner object's IUnknown is the outer object's.
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  ASSERT_EQ(config->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(outer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
  // Back to the outer object's own interface through the inner one.
  IOuterTest* again = nullptr;
  ASSERT_EQ(config->QueryInterface(kIidOuterTest, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again, outer);
  again->Release();

  EXPECT_EQ(config->SetupCommunication(tqv::com::Bstr(u"T1")), E_NOTIMPL);
  ASSERT_EQ(config->CreateInstance(tqv::com::Bstr(u"T1"), tqv::com::Bstr(u"Bay"), tqv::com::Bstr(u"VKx700"),
                                   tqv::com::Bstr(u"")),
            S_OK);
  LONG exists = 0;
  EXPECT_EQ(config->CheckInstanceExistence(tqv::com::Bstr(u"T1"), &exists), S_OK);
  EXPECT_EQ(exists, 1);

  // Releasing the inner interface lowers the outer count to 1, so the outer object must still be
  // alive.
  EXPECT_EQ(config->Release(), 1u);
  EXPECT_FALSE(g_outerDestroyed);
  EXPECT_EQ(outer->Release(), 0u);
  EXPECT_TRUE(g_outerDestroyed);
  EXPECT_EQ(tqv::com::ModuleLockCount(), locksBefore);
}

TEST_F(AggregationTest, RefusedForAnotherInterfaceWhenAggregated) {
  // Any non-null outer object will do here, since it is only passed along to creation.
  IUnknown* outer = reinterpret_cast<IUnknown*>(language_.Get());
  IQmdConfig* config = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_QmdVkx700ConfigObj, outer, CLSCTX_INPROC_SERVER, IID_IQmdConfig,
                             reinterpret_cast<void**>(&config)),
            CLASS_E_NOAGGREGATION);
}

}  // namespace
