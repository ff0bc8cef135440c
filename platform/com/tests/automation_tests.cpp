// BSTR, VARIANT and SAFEARRAY.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace {

using tqv::com::Bstr;
using tqv::com::Variant;

TEST(BstrTest, LengthPrefixAndNullIsEmpty) {
  BSTR b = SysAllocString(u"abc");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  std::uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 6u);
  EXPECT_EQ(b[3], 0);
  EXPECT_TRUE(SysReAllocString(&b, u"longer text"));
  EXPECT_EQ(SysStringLen(b), 11u);
  SysFreeString(b);

  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);

  BSTR odd = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  SysFreeString(odd);

  BSTR withZero = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(withZero), 3u);
  SysFreeString(withZero);
}

TEST(BstrTest, WrapperConvertsWindows1252) {
  Bstr b = Bstr::FromAnsi("Gr\xFC\xDF \x80");
  EXPECT_EQ(b.Wide(), u"Gr\u00FC\u00DF \u20AC");
  EXPECT_EQ(b.Ansi(), "Gr\xFC\xDF \x80");
  Bstr copy = b;
  EXPECT_NE(copy.Get(), b.Get());
  EXPECT_EQ(copy.View(), b.View());
  Bstr empty;
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(empty.Ansi(), "");
  BSTR out = b.CopyOut();
  EXPECT_EQ(tqv::com::BstrView(out), b.View());
  SysFreeString(out);
}

struct ChangeCase {
  const char* name;
  Variant in;
  VARTYPE to;
  HRESULT hr;
  std::u16string text;  // expected value read back as text (for successes)
};

TEST(VariantTest, ChangeTypeTable) {
  std::vector<ChangeCase> cases;
  cases.push_back({"long to text", Variant::I4(-123), VT_BSTR, S_OK, u"-123"});
  cases.push_back({"double to text, no locale", Variant::R8(3.5), VT_BSTR, S_OK, u"3.5"});
  cases.push_back({"text to long", Variant::Str(u" 42 "), VT_I4, S_OK, u"42"});
  cases.push_back({"text with point to double", Variant::Str(u"2.25"), VT_R8, S_OK, u"2.25"});
  cases.push_back({"text with comma is no number", Variant::Str(u"2,25"), VT_R8, DISP_E_TYPEMISMATCH, u""});
  cases.push_back({"word to long", Variant::Str(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, u""});
  cases.push_back({"double rounds half to even", Variant::R8(2.5), VT_I4, S_OK, u"2"});
  cases.push_back({"double rounds half to even up", Variant::R8(3.5), VT_I4, S_OK, u"4"});
  cases.push_back({"too big for short", Variant::I4(40000), VT_I2, DISP_E_OVERFLOW, u""});
  cases.push_back({"negative to byte", Variant::I4(-1), VT_UI1, DISP_E_OVERFLOW, u""});
  cases.push_back({"bool true to long", Variant::Bool(true), VT_I4, S_OK, u"-1"});
  cases.push_back({"nonzero to bool", Variant::I4(5), VT_BOOL, S_OK, u"True"});
  cases.push_back({"text True to bool", Variant::Str(u"true"), VT_BOOL, S_OK, u"True"});
  cases.push_back({"text 0 to bool", Variant::Str(u"0"), VT_BOOL, S_OK, u"False"});
  cases.push_back({"empty to long", Variant(), VT_I4, S_OK, u"0"});
  cases.push_back({"empty to text", Variant(), VT_BSTR, S_OK, u""});
  Variant null;
  null.vt = VT_NULL;
  cases.push_back({"null to long", null, VT_I4, DISP_E_TYPEMISMATCH, u""});
  for (auto& c : cases) {
    Variant out;
    EXPECT_EQ(VariantChangeType(&out, &c.in, 0, c.to), c.hr) << c.name;
    if (c.hr == S_OK) {
      EXPECT_EQ(out.vt, c.to) << c.name;
      EXPECT_EQ(out.ToWide(), c.text) << c.name;
    }
  }
}

TEST(VariantTest, CopyIsDeepAndByRefIsFollowed) {
  Variant a = Variant::Str(u"text");
  Variant b(a);
  EXPECT_NE(a.bstrVal, b.bstrVal);
  LONG target = 9;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &target;
  Variant value;
  EXPECT_EQ(VariantCopyInd(&value, &ref), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 9);
  Variant text;
  EXPECT_EQ(VariantChangeType(&text, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(text.ToWide(), u"9");
  EXPECT_EQ(VariantClear(&ref), S_OK);  // owns nothing
  EXPECT_EQ(target, 9);
}

TEST(SafeArrayTest, TwoDimensionalBstrReadAsFieldRow) {
  // 3 fields by 2 rows, fields from 0, rows from 1.
  SAFEARRAYBOUND bounds[2] = {{3, 0}, {2, 1}};
  SAFEARRAY* psa = SafeArrayCreate(VT_BSTR, 2, bounds);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 2u);
  LONG lo = 0, hi = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 2);
  EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 2, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 2);
  EXPECT_EQ(SafeArrayGetUBound(psa, 3, &hi), DISP_E_BADINDEX);

  for (LONG row = 1; row <= 2; ++row)
    for (LONG field = 0; field <= 2; ++field) {
      LONG idx[2] = {field, row};
      std::u16string text = u"f" + std::u16string(1, char16_t(u'0' + field)) + u"r" + std::u16string(1, char16_t(u'0' + row));
      Bstr b(text);
      ASSERT_EQ(SafeArrayPutElement(psa, idx, b.Get()), S_OK);
    }
  LONG idx[2] = {2, 1};
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, idx, &got), S_OK);
  EXPECT_EQ(tqv::com::BstrView(got), u"f2r1");
  SysFreeString(got);
  LONG outside[2] = {3, 1};
  EXPECT_EQ(SafeArrayGetElement(psa, outside, &got), DISP_E_BADINDEX);
  LONG badRow[2] = {0, 0};
  EXPECT_EQ(SafeArrayGetElement(psa, badRow, &got), DISP_E_BADINDEX);

  // The first dimension varies fastest in memory.
  BSTR* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(tqv::com::BstrView(data[1]), u"f1r1");
  EXPECT_EQ(tqv::com::BstrView(data[3]), u"f0r2");
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  SafeArrayUnaccessData(psa);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  ASSERT_EQ(SafeArrayGetElement(copy, idx, &got), S_OK);
  EXPECT_EQ(tqv::com::BstrView(got), u"f2r1");
  SysFreeString(got);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArrayTest, EmptyArrayHasUpperBoundMinusOne) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 0);
  ASSERT_NE(psa, nullptr);
  LONG lo = 5, hi = 5;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, -1);
  // In a VARIANT, cleared with it.
  Variant v = Variant::Array(psa, VT_BSTR);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
}

TEST(SafeArrayTest, NumbersAndVariantsAndRedim) {
  SAFEARRAY* nums = SafeArrayCreateVector(VT_I4, 1, 3);
  for (LONG i = 1; i <= 3; ++i) {
    LONG v = i * 10;
    ASSERT_EQ(SafeArrayPutElement(nums, &i, &v), S_OK);
  }
  SAFEARRAYBOUND bigger{5, 1};
  ASSERT_EQ(SafeArrayRedim(nums, &bigger), S_OK);
  LONG i = 3, v = 0;
  ASSERT_EQ(SafeArrayGetElement(nums, &i, &v), S_OK);
  EXPECT_EQ(v, 30);
  i = 5;
  ASSERT_EQ(SafeArrayGetElement(nums, &i, &v), S_OK);
  EXPECT_EQ(v, 0);
  SafeArrayDestroy(nums);

  SAFEARRAY* vars = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  Variant text = Variant::Str(u"x");
  LONG zero = 0;
  ASSERT_EQ(SafeArrayPutElement(vars, &zero, &text), S_OK);
  Variant back;
  ASSERT_EQ(SafeArrayGetElement(vars, &zero, &back), S_OK);
  EXPECT_EQ(back.ToWide(), u"x");
  EXPECT_NE(back.bstrVal, text.bstrVal);
  SafeArrayDestroy(vars);
  EXPECT_EQ(SafeArrayCreateVector(VT_VOID, 0, 1), nullptr);
}

}  // namespace
