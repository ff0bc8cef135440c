// IDispatch on an interface made by the interface compiler, called in-process.
#include <gtest/gtest.h>

#include "platform/com/dispatch_client.h"
#include "platform/com/safearray.h"
#include "platform/com/tests/dispatch_checks.h"
#include "platform/com/tests/test_calc.h"

namespace {

using tqv::com::ComPtr;

// Builds a TestCalc through its class factory and returns its IDispatch; EXPECT_EQ is used because
// a gtest ASSERT cannot leave a function that returns a value.
ComPtr<IDispatch> NewCalc() {
  ComPtr<IDispatch> d;
  ComPtr<IClassFactory> f = ComPtr<IClassFactory>::Adopt(tqv::com::testing::NewTestCalcFactory());
  EXPECT_EQ(f->CreateInstance(nullptr, IID_IDispatch, d.PutVoid()), S_OK);
  return d;
}

TEST(DispatchTest, TableDescribesTheInterface) {
  // The table generated for ITestCalc is read directly, with no object behind it.
  const auto& t = tqv::com::DispatchTraits<ITestCalc>::Table();
  EXPECT_STREQ(t.interfaceName, "ITestCalc");
  EXPECT_EQ(*t.iid, IID_ITestCalc);
  const auto* add = tqv::com::FindMember(t, 1, DISPATCH_METHOD);
  ASSERT_NE(add, nullptr);
  EXPECT_STREQ(add->name, "Add");
  EXPECT_STREQ(add->helpString, "method Add");
  // paramCount counts only Add's two inputs, while the retval sits after them in params[2].
  EXPECT_EQ(add->paramCount, 2u);
  EXPECT_TRUE(add->hasRetval);
  EXPECT_EQ(add->params[2].vt, VT_I4);
  EXPECT_EQ(add->params[2].dir, tqv::com::ParamDir::Retval);
  // FindMember looks up by DISPID and invoke kind, so id 3 with DISPATCH_PROPERTYPUT finds the
  // property's put accessor.
  const auto* put = tqv::com::FindMember(t, 3, DISPATCH_PROPERTYPUT);
  ASSERT_NE(put, nullptr);
  EXPECT_EQ(put->kind, tqv::com::InvokeKind::PropertyPut);
  const auto* concat = tqv::com::FindMember(t, 2, DISPATCH_METHOD);
  EXPECT_EQ(concat->params[1].dir, tqv::com::ParamDir::InOut);
  const auto* cells = tqv::com::FindMember(t, 7, DISPATCH_METHOD);
  EXPECT_EQ(cells->params[0].vt, VT_ARRAY | VT_BSTR);
  // A member without an id gets one of its own.
  LPOLESTR name[] = {const_cast<LPOLESTR>(u"level")};
  // "level" has no DISPID of its own in the interface, so GetIDsOfNames hands out one at or above
  // 0x60020000.
  DISPID id = 0;
  ComPtr<IDispatch> calc = NewCalc();
  EXPECT_EQ(calc->GetIDsOfNames(GUID_NULL, name, 1, 0, &id), S_OK);
  EXPECT_GE(id, 0x60020000);
}

// The same checks run through proxies in remote_tests.cpp.
TEST(DispatchTest, InvokeInProcess) { tqv::com::testing::CheckDispatchCalls(NewCalc().Get()); }

}  // namespace
