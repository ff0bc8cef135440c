/*
 * Implements TestCalc, whose methods cover integers, in/out BSTRs, BSTR arrays in a VARIANT,
 * errors raised through RaiseError, event sinks, by-reference VARIANTs, HGLOBAL blocks and an
 * IStorage medium. Calls share three pieces of state: the name (read by get_Name, Fire and
 * GetData), the bytes and tag that Store saves and Fetch returns, and the connection points.
 * FinalConstruct must register the connection points before Fire runs. Every out-parameter is
 * checked first, giving E_POINTER before any work is done.
 */
#include "platform/com/tests/test_calc.h"

#include <cmath>
#include <cstring>

#include "platform/com/safearray.h"

namespace tqv::com::testing {

HRESULT TestCalc::FinalConstruct() {
  // Fire later looks this connection point up with Get and uses the result without a null check,
  // so this registration has to happen first.
  points_.Add(this, DIID__ITestCalcEvents);
  return S_OK;
}

HRESULT TestCalc::Add(LONG a, LONG b, LONG* sum) {
  if (!sum) return E_POINTER;
  *sum = a + b;
  return S_OK;
}

HRESULT TestCalc::Concat(BSTR tail, BSTR* text) {
  if (!text) return E_POINTER;
  // Text is in/out: the result is the caller's current text followed by tail, so "ab" with tail
  // "cd" becomes "abcd". The old string is freed and replaced by a new allocation.
  std::u16string joined = std::u16string(BstrView(*text)) + std::u16string(BstrView(tail));
  SysFreeString(*text);
  *text = SysAllocStringLen(joined.data(), UINT(joined.size()));
  return S_OK;
}

HRESULT TestCalc::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = name_.CopyOut();
  return S_OK;
}

HRESULT TestCalc::put_Name(BSTR newVal) {
  name_ = Bstr::Copy(newVal);
  return S_OK;
}

HRESULT TestCalc::Split(BSTR text, VARIANT* list) {
  if (!list) return E_POINTER;
  std::vector<std::u16string> parts;
  std::u16string cur;
  for (char16_t c : BstrView(text)) {
    if (c == u',') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last piece is kept unless the input was empty: "a,,b" gives "a", "", "b"; "a," gives "a",
  // ""; an empty string gives a zero-length array.
  if (!cur.empty() || !parts.empty()) parts.push_back(cur);
  VariantInit(list);
  list->vt = VT_ARRAY | VT_BSTR;
  list->parray = MakeBstrVector(parts.data(), parts.size());
  return S_OK;
}

HRESULT TestCalc::Divide(double a, double b, double* quotient, VARIANT_BOOL* exact) {
  if (!quotient || !exact) return E_POINTER;
  // A zero divisor is reported through RaiseError before any output is written. Otherwise exact
  // says whether the remainder is zero: 6/3 gives 2 and VARIANT_TRUE, 7/2 gives 3.5 and
  // VARIANT_FALSE.
  if (b == 0) return RaiseError(DISP_E_OVERFLOW, kSource, u"Division by zero.", IID_ITestCalc);
  *quotient = a / b;
  *exact = std::fmod(a, b) == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TestCalc::Fail(BSTR why) {
  return RaiseError(MakeHr(0x80040001u), kSource, BstrView(why), IID_ITestCalc);
}

HRESULT TestCalc::CountCells(SAFEARRAY* cells, LONG* count) {
  if (!count) return E_POINTER;
  *count = LONG(SafeArrayElementCount(cells));
  return S_OK;
}

HRESULT TestCalc::Child(ITestCalc** child) {
  if (!child) return E_POINTER;
  HRESULT hr = Create<TestCalc>(nullptr, IID_ITestCalc, reinterpret_cast<void**>(child));
  // The new object starts named "calc" and is renamed "child" only when creation succeeded.
  if (SUCCEEDED(hr)) (*child)->put_Name(Bstr(u"child").Get());
  return hr;
}

HRESULT TestCalc::Fire(LONG value) {
  ConnectionPoint* cp = points_.Get(DIID__ITestCalcEvents);
  for (auto& sink : cp->Sinks()) {
    ComPtr<IDispatch> disp;
    // Sinks that do not answer IDispatch are skipped; each of the others receives value and the
    // current name.
    if (SUCCEEDED(sink.As(IID_IDispatch, disp))) _ITestCalcEvents_Fire::Fired(disp.Get(), value, name_.Get());
  }
  return S_OK;
}

HRESULT TestCalc::Bump(LONG* value, VARIANT* any) {
  if (!value || !any) return E_POINTER;
  *value += 1;
  // *value is already incremented here, so when any cannot become text the call fails with *value
  // bumped and any untouched. Otherwise any is replaced by its text in angle brackets, e.g. VT_I4
  // 5 becomes "<5>".
  Variant text;
  HRESULT hr = VariantChangeType(&text, any, 0, VT_BSTR);
  if (FAILED(hr)) return hr;
  VariantClear(any);
  std::u16string s = u"<" + std::u16string(BstrView(text.bstrVal)) + u">";
  Variant::Str(s).Detach(any);
  return S_OK;
}

HRESULT TestCalc::Level(LONG level, SHORT* echoed) {
  if (!echoed) return E_POINTER;
  *echoed = SHORT(level);
  return S_OK;
}

HRESULT TestCalc::Echo(VARIANT* value, VARIANT* copy) {
  if (!value || !copy) return E_POINTER;
  VariantInit(copy);
  return VariantCopyInd(copy, value);
}

HRESULT TestCalc::Store(HGLOBAL block, GUID tag, ULONG* size) {
  if (!size) return E_POINTER;
  std::size_t n = block ? GlobalSize(block) : 0;
  stored_.assign(n, 0);
  if (n) {
    std::memcpy(stored_.data(), GlobalLock(block), n);
    GlobalUnlock(block);
  }
  tag_ = tag;
  *size = ULONG(n);
  return S_OK;
}

HRESULT TestCalc::Fetch(HGLOBAL* block, GUID* tag) {
  if (!block || !tag) return E_POINTER;
  *block = GlobalAlloc(GMEM_MOVEABLE, stored_.size());
  if (!*block) return E_OUTOFMEMORY;
  if (!stored_.empty()) {
    std::memcpy(GlobalLock(*block), stored_.data(), stored_.size());
    GlobalUnlock(*block);
  }
  *tag = tag_;
  return S_OK;
}

HRESULT TestCalc::Peer(ITestCalc* calc, LONG* sum) {
  if (!calc || !sum) return E_POINTER;
  return calc->Add(20, 22, sum);
}

HRESULT TestCalc::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_POINTER;
  if (format->cfFormat != 1 || !(format->tymed & TYMED_ISTORAGE)) return DV_E_FORMATETC;
  ComPtr<ILockBytes> bytes;
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
  if (FAILED(hr)) return hr;
  ComPtr<IStorage> root, element;
  ComPtr<IStream> info;
  const DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  if (FAILED(hr = StgCreateDocfileOnILockBytes(bytes.Get(), mode, 0, root.Put())) ||
      FAILED(hr = root->CreateStorage(u"Element", mode, 0, 0, element.Put())) ||
      FAILED(hr = element->CreateStream(u"Info", mode, 0, 0, info.Put())))
    return hr;
  // A string stream: byte count, UTF-16LE text, terminator.
  std::u16string text = name_.Wide();
  // The count covers the text plus its two-byte terminator: for the name "calc" it is (4 + 1) * 2
  // = 10, so raw is 14 bytes. The terminator's bytes stay zero from the vector's fill.
  std::uint32_t count = std::uint32_t((text.size() + 1) * 2);
  std::vector<BYTE> raw(4 + count, 0);
  std::memcpy(raw.data(), &count, 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    raw[4 + 2 * i] = BYTE(text[i] & 0xFF);
    raw[5 + 2 * i] = BYTE(text[i] >> 8);
  }
  ULONG written = 0;
  if (FAILED(hr = info->Write(raw.data(), ULONG(raw.size()), &written))) return hr;
  medium->tymed = TYMED_ISTORAGE;
  // Detach hands the root storage to the medium; with no pUnkForRelease, the receiver releases it.
  medium->pstg = root.Detach();
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT TestCalc::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IID_ITestCalc ? S_OK : S_FALSE; }

IClassFactory* NewTestCalcFactory() { return MakeClassFactory<TestCalc>(); }

}  // namespace tqv::com::testing
