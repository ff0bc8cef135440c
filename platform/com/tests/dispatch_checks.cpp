#include "platform/com/tests/dispatch_checks.h"

#include "platform/com/dispatch_client.h"
#include "platform/com/safearray.h"

namespace tqv::com::testing {

void CheckDispatchCalls(IDispatch* calc) {
  // By name, case-insensitive, with [out, retval].
  {
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    a.vt = VT_I4;
    a.lVal = 40;
    b.vt = VT_BSTR;  // converted to long
    b.bstrVal = SysAllocString(u"2");
    auto r = InvokeByName(calc, u"aDD", DISPATCH_METHOD, {a, b});
    VariantClear(&b);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.value.vt, VT_I4);
    EXPECT_EQ(r.value.lVal, 42);
  }
  // By DISPID; a bad argument is reported with its position.
  {
    Variant a = Variant::I4(1), bad = Variant::Str(u"many");
    auto r = InvokeById(calc, 1, DISPATCH_METHOD, {a, bad});
    EXPECT_EQ(r.hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(r.argErr, 1u);
    r = InvokeById(calc, 1, DISPATCH_METHOD, {a});
    EXPECT_EQ(r.hr, DISP_E_BADPARAMCOUNT);
    r = InvokeById(calc, 99, DISPATCH_METHOD, {});
    EXPECT_EQ(r.hr, DISP_E_MEMBERNOTFOUND);
  }
  // [in, out] BSTR by reference.
  {
    BSTR text = SysAllocString(u"abc");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    Variant tail = Variant::Str(u"def");
    auto r = InvokeByName(calc, u"Concat", DISPATCH_METHOD, {tail, ref});
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(BstrView(text), u"abcdef");
    SysFreeString(text);
  }
  // [in, out] long and VARIANT by reference, and [out] double with a retval.
  {
    LONG n = 5;
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_R8;
    inner.dblVal = 1.5;
    VARIANT refN, refV;
    VariantInit(&refN);
    VariantInit(&refV);
    refN.vt = VT_BYREF | VT_I4;
    refN.plVal = &n;
    refV.vt = VT_BYREF | VT_VARIANT;
    refV.pvarVal = &inner;
    auto r = InvokeByName(calc, u"Bump", DISPATCH_METHOD, {refN, refV});
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(n, 6);
    ASSERT_EQ(inner.vt, VT_BSTR);
    EXPECT_EQ(BstrView(inner.bstrVal), u"<1.5>");
    VariantClear(&inner);

    double q = 0;
    VARIANT refQ;
    VariantInit(&refQ);
    refQ.vt = VT_BYREF | VT_R8;
    refQ.pdblVal = &q;
    r = InvokeByName(calc, u"Divide", DISPATCH_METHOD, {Variant::R8(9), Variant::R8(3), refQ});
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(q, 3.0);
    EXPECT_EQ(r.value.vt, VT_BOOL);
    EXPECT_EQ(r.value.boolVal, VARIANT_TRUE);
  }
  // Properties: put with DISPID_PROPERTYPUT, get.
  {
    auto r = InvokeByName(calc, u"Name", DISPATCH_PROPERTYPUT, {Variant::Str(u"renamed")});
    EXPECT_EQ(r.hr, S_OK);
    r = InvokeByName(calc, u"name", DISPATCH_PROPERTYGET, {});
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.value.ToWide(), u"renamed");
    r = InvokeByName(calc, u"Name", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
    EXPECT_EQ(r.value.ToWide(), u"renamed");
  }
  // A list comes back as a SAFEARRAY of BSTR in a VARIANT; an array goes in.
  {
    auto r = InvokeByName(calc, u"Split", DISPATCH_METHOD, {Variant::Str(u"a,,b")});
    ASSERT_EQ(r.hr, S_OK);
    ASSERT_EQ(r.value.vt, VT_ARRAY | VT_BSTR);
    LONG hi = 0;
    SafeArrayGetUBound(r.value.parray, 1, &hi);
    EXPECT_EQ(hi, 2);
    LONG i = 2;
    BSTR b = nullptr;
    SafeArrayGetElement(r.value.parray, &i, &b);
    EXPECT_EQ(BstrView(b), u"b");
    SysFreeString(b);
    auto count = InvokeByName(calc, u"CountCells", DISPATCH_METHOD, {r.value});
    EXPECT_EQ(count.hr, S_OK);
    EXPECT_EQ(count.value.lVal, 3);
  }
  // A failing method: DISP_E_EXCEPTION with its error information.
  {
    auto r = InvokeByName(calc, u"Fail", DISPATCH_METHOD, {Variant::Str(u"it broke")});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.scode, MakeHr(0x80040001u));
    EXPECT_EQ(r.source, u"ComTest.TestCalc.1");
    EXPECT_EQ(r.description, u"it broke");
  }
  // An interface comes back as VT_DISPATCH and can be called.
  {
    auto r = InvokeByName(calc, u"Child", DISPATCH_METHOD, {});
    ASSERT_EQ(r.hr, S_OK);
    ASSERT_EQ(r.value.vt, VT_DISPATCH);
    auto name = InvokeByName(r.value.pdispVal, u"Name", DISPATCH_PROPERTYGET, {});
    EXPECT_EQ(name.value.ToWide(), u"child");
  }
  // An [in] VARIANT* takes a value.
  {
    auto r = InvokeByName(calc, u"Echo", DISPATCH_METHOD, {Variant::Str(u"same")});
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.value.ToWide(), u"same");
  }
  // Unknown names.
  {
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"Add"), const_cast<LPOLESTR>(u"B"), const_cast<LPOLESTR>(u"zz")};
    DISPID ids[3];
    EXPECT_EQ(calc->GetIDsOfNames(GUID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1);  // parameter b is the second
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
    auto r = InvokeByName(calc, u"Nothing", DISPATCH_METHOD, {});
    EXPECT_EQ(r.hr, DISP_E_UNKNOWNNAME);
  }
}

}  // namespace tqv::com::testing
