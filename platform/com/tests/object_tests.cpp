// Objects: aggregation, reference counts, error information.
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/tests/test_calc.h"

namespace {

using tqv::com::ComPtr;
using tqv::com::Object;

// {0D3F0A01-5E1B-4F7C-8C11-7A1B2C3D4E01}
constexpr IID IID_IInnerThing = {0x0D3F0A01, 0x5E1B, 0x4F7C, {0x8C, 0x11, 0x7A, 0x1B, 0x2C, 0x3D, 0x4E, 0x01}};
// {0D3F0A02-5E1B-4F7C-8C11-7A1B2C3D4E01}
constexpr IID IID_IOuterThing = {0x0D3F0A02, 0x5E1B, 0x4F7C, {0x8C, 0x11, 0x7A, 0x1B, 0x2C, 0x3D, 0x4E, 0x01}};

// Two bare interfaces for the aggregation test; each method returns a fixed value, 7 or 3, so a
// call shows which object answered.
struct IInnerThing : IUnknown {
  virtual int Inner() = 0;
};
struct IOuterThing : IUnknown {
  virtual int Outer() = 0;
};

}  // namespace

// Binds each interface to its base and IID for the library's templates.
TQV_INTERFACE_TRAITS(IInnerThing, IUnknown, IID_IInnerThing);
TQV_INTERFACE_TRAITS(IOuterThing, IUnknown, IID_IOuterThing);

namespace {

// Live-instance counts raised by the constructors and lowered by the destructors; the aggregation
// test expects both back at zero.
int g_innerAlive = 0;
int g_outerAlive = 0;

class InnerThing : public Object<IInnerThing> {
 public:
  InnerThing() { ++g_innerAlive; }
  ~InnerThing() override { --g_innerAlive; }
  int Inner() override { return 7; }
};

// Aggregates InnerThing and answers IInnerThing through it.
class OuterThing : public Object<IOuterThing> {
 public:
  OuterThing() { ++g_outerAlive; }
  ~OuterThing() override { --g_outerAlive; }
  int Outer() override { return 3; }
  // Creates the inner object with this object's controlling unknown as its outer and asks for
  // IID_IUnknown, the only interface an aggregated object can be asked for at creation, as
  // AggregationMustAskForIUnknown checks.
  HRESULT FinalConstruct() override {
    return Object<IInnerThing>::Create<InnerThing>(ControllingUnknown(), IID_IUnknown, inner_.PutVoid());
  }
  // Dropping the inner object here releases it while the outer object still exists.
  void FinalRelease() override { inner_.Reset(); }

 protected:
  // Answers the outer's own interfaces first, then hands IID_IInnerThing to the inner object; any
  // other IID ends with nullptr.
  void* FindInterface(REFIID iid) override {
    if (void* p = Object::FindInterface(iid)) return p;
    void* p = nullptr;
    if (iid == IID_IInnerThing && SUCCEEDED(inner_->QueryInterface(iid, &p))) {
      // The inner object's QueryInterface added a reference to the outer
      // object; the caller adds its own.
      static_cast<IUnknown*>(p)->Release();
      return p;
    }
    return nullptr;
  }

 private:
  // Holds the inner object's own IUnknown, obtained at creation, through which the outer reaches
  // the inner interface.
  ComPtr<IUnknown> inner_;
};

// Queries in every direction must land on one identity, and the live counts return to zero once
// the last reference goes.
TEST(ObjectTest, AggregationAnswersBothWaysAndCountsEndAtZero) {
  {
    ComPtr<IOuterThing> outer;
    ASSERT_EQ(Object<IOuterThing>::Create<OuterThing>(nullptr, IID_IOuterThing, outer.PutVoid()), S_OK);
    ASSERT_EQ(g_innerAlive, 1);

    struct Case {
      const char* name;
      IUnknown* from;
      const IID* iid;
      HRESULT expected;
    };
    ComPtr<IInnerThing> inner;
    // The outer object has no IInnerThing of its own, so this goes through FindInterface's
    // delegation to the inner object.
    ASSERT_EQ(outer.As(IID_IInnerThing, inner), S_OK);
    EXPECT_EQ(inner->Inner(), 7);
    ComPtr<IUnknown> identityFromOuter, identityFromInner;
    ASSERT_EQ(outer.As(IID_IUnknown, identityFromOuter), S_OK);
    ASSERT_EQ(inner.As(IID_IUnknown, identityFromInner), S_OK);
    EXPECT_EQ(identityFromOuter.Get(), identityFromInner.Get()) << "one identity for the aggregate";

    const Case cases[] = {
        {"outer -> inner", outer.Get(), &IID_IInnerThing, S_OK},
        {"inner -> outer", inner.Get(), &IID_IOuterThing, S_OK},
        {"inner -> inner", inner.Get(), &IID_IInnerThing, S_OK},
        {"outer -> unknown iid", outer.Get(), &IID_IDispatch, E_NOINTERFACE},
        {"inner -> unknown iid", inner.Get(), &IID_IDispatch, E_NOINTERFACE},
    };
    // Each successful query is checked for the aggregate's identity and then released; a failed
    // one must have been expected to fail.
    for (const auto& c : cases) {
      void* p = nullptr;
      EXPECT_EQ(c.from->QueryInterface(*c.iid, &p), c.expected) << c.name;
      if (p) {
        ComPtr<IUnknown> id;
        static_cast<IUnknown*>(p)->QueryInterface(IID_IUnknown, id.PutVoid());
        EXPECT_EQ(id.Get(), identityFromOuter.Get()) << c.name;
        static_cast<IUnknown*>(p)->Release();
      } else {
        EXPECT_EQ(c.expected, E_NOINTERFACE) << c.name;
      }
    }
    // References taken through the inner interface keep the whole aggregate.
    outer.Reset();
    // identityFromOuter also holds the aggregate, so it goes too before the count shows that inner
    // alone keeps the outer alive.
    identityFromOuter.Reset();
    EXPECT_EQ(g_outerAlive, 1);
    EXPECT_EQ(inner->Inner(), 7);
  }
  // Leaving the scope releases inner and identityFromInner, the last references, so both objects
  // are gone.
  EXPECT_EQ(g_outerAlive, 0);
  EXPECT_EQ(g_innerAlive, 0);
  // No module lock remains once every object is released.
  EXPECT_EQ(tqv::com::ModuleLockCount(), 0);
}

TEST(ObjectTest, AggregationMustAskForIUnknown) {
  ComPtr<IUnknown> outer;
  ASSERT_EQ(Object<IOuterThing>::Create<OuterThing>(nullptr, IID_IUnknown, outer.PutVoid()), S_OK);
  // p starts non-null so the test sees Create clear it on failure.
  void* p = reinterpret_cast<void*>(1);
  // Asking an object under aggregation for anything but IID_IUnknown fails with
  // CLASS_E_NOAGGREGATION.
  EXPECT_EQ(Object<IInnerThing>::Create<InnerThing>(outer.Get(), IID_IInnerThing, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  // A factory made with false as its second argument refuses an outer unknown even when
  // IID_IUnknown is asked for.
  ComPtr<IClassFactory> noAgg = ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<InnerThing, false>());
  EXPECT_EQ(noAgg->CreateInstance(outer.Get(), IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
}

TEST(ErrorInfoTest, CalleeErrorReachesCaller) {
  ComPtr<ITestCalc> calc;
  using tqv::com::testing::TestCalc;
  ASSERT_EQ(TestCalc::Create<TestCalc>(nullptr, IID_ITestCalc, calc.PutVoid()), S_OK);
  double q = 0;
  VARIANT_BOOL exact = 0;
  // Division by zero fails with DISP_E_OVERFLOW and leaves error information on this thread.
  EXPECT_EQ(calc->Divide(1, 0, &q, &exact), DISP_E_OVERFLOW);

  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(calc.As(IID_ISupportErrorInfo, support), S_OK);
  // TestCalc reports error information for ITestCalc but not for ITestBlob.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestCalc), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestBlob), S_FALSE);

  IErrorInfo* raw = nullptr;
  // GetErrorInfo hands over one reference, which Adopt takes into info.
  ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
  ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Adopt(raw);
  auto d = tqv::com::ReadErrorDetails(info.Get());
  EXPECT_EQ(d.source, u"ComTest.TestCalc.1");
  EXPECT_EQ(d.description, u"Division by zero.");
  EXPECT_EQ(d.iid, IID_ITestCalc);
  // Taken: a second read finds nothing.
  EXPECT_EQ(GetErrorInfo(0, &raw), S_FALSE);
  EXPECT_EQ(raw, nullptr);
}

// Error information belongs to the thread that set it, and the help file and context survive the
// round trip.
TEST(ErrorInfoTest, PerThreadAndWithHelpFields) {
  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
  char16_t file[] = u"help.chm";
  create->SetHelpFile(file);
  create->SetHelpContext(42);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(create.As(IID_IErrorInfo, info), S_OK);
  SetErrorInfo(0, info.Get());
  bool otherThreadSaw = true;
  // Passed nullptr, TakeErrorDetails only reports whether details are present; the other thread
  // finds none.
  std::thread([&] { otherThreadSaw = tqv::com::TakeErrorDetails(nullptr); }).join();
  EXPECT_FALSE(otherThreadSaw);
  tqv::com::ErrorDetails d;
  // On the setting thread the details are found and taken.
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&d));
  EXPECT_EQ(d.helpFile, u"help.chm");
  EXPECT_EQ(d.helpContext, 42u);
  // Given S_OK as its code, RaiseErrorAnsi still returns DISP_E_EXCEPTION, and with no IID passed
  // it stores GUID_NULL.
  EXPECT_EQ(tqv::com::RaiseErrorAnsi(S_OK, "src", "text"), DISP_E_EXCEPTION);
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&d));
  EXPECT_EQ(d.description, u"text");
  EXPECT_EQ(d.iid, GUID_NULL);
}

TEST(GuidTest, TextRoundTripsAndBadFormsFail) {
  const GUID g = IID_ITestCalc;
  // The text form is braced and upper-case; parsing also accepts it without braces and in lower
  // case.
  std::string text = tqv::com::GuidToString(g);
  EXPECT_EQ(text, "{6A1E0C11-3B52-4C8E-9D0A-2F51A7C3E401}");
  EXPECT_EQ(tqv::com::ParseGuid(text), g);
  EXPECT_EQ(tqv::com::ParseGuid("6a1e0c11-3b52-4c8e-9d0a-2f51a7c3e401"), g);
  // Rejected: empty text, an unclosed brace, a non-hex digit and a wrong separator.
  for (const char* bad : {"", "{6A1E0C11-3B52-4C8E-9D0A-2F51A7C3E401", "6A1E0C11-3B52-4C8E-9D0A-2F51A7C3E4G1",
                          "{6A1E0C11+3B52-4C8E-9D0A-2F51A7C3E401}"})
    EXPECT_FALSE(tqv::com::ParseGuid(bad)) << bad;
  // Two fresh GUIDs differ, and the top four bits of Data3 hold 4, the version of a random GUID.
  GUID a = tqv::com::NewGuid(), b = tqv::com::NewGuid();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.Data3 >> 12, 4);
  char16_t buf[39];
  // StringFromGUID2 needs 39 characters, 38 plus the terminator, and returns 0 when the buffer is
  // one short.
  EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
  EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);
}

}  // namespace
