#pragma once
// Reading the answers of the parameter database object in tests, the way
// its callers read them (SafeArrayGetElement, first index the field).
#include <string>
#include <vector>

#include "platform/com/bstr_vector.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/text/codepage.h"

namespace tqv::paramdb::testing {

inline std::string Utf8(BSTR b) { return text::WideToUtf8(com::BstrView(b)); }

inline std::string Text(const VARIANT& v) { return v.vt == VT_BSTR ? Utf8(v.bstrVal) : std::string("<not a text>"); }

// A one-dimensional array of texts, lower to upper bound; empty for anything else.
inline std::vector<std::string> List(const VARIANT& v) {
  std::vector<std::string> out;
  if (v.vt != (VT_ARRAY | VT_BSTR) || SafeArrayGetDim(v.parray) != 1) return out;
  for (const std::u16string& t : com::BstrVectorTexts(v.parray)) out.push_back(text::WideToUtf8(t));
  return out;
}

// A two-dimensional array as rows of fields; fields receives the field count.
inline std::vector<std::vector<std::string>> Table(const VARIANT& v, long* fields = nullptr) {
  std::vector<std::vector<std::string>> rows;
  if (fields) *fields = -1;
  if (v.vt != (VT_ARRAY | VT_BSTR) || SafeArrayGetDim(v.parray) != 2) return rows;
  LONG flo = 0, fhi = -1, rlo = 0, rhi = -1;
  SafeArrayGetLBound(v.parray, 1, &flo);
  SafeArrayGetUBound(v.parray, 1, &fhi);
  SafeArrayGetLBound(v.parray, 2, &rlo);
  SafeArrayGetUBound(v.parray, 2, &rhi);
  if (fields) *fields = fhi - flo + 1;
  for (LONG r = rlo; r <= rhi; ++r) {
    std::vector<std::string> row;
    for (LONG f = flo; f <= fhi; ++f) {
      LONG idx[2] = {f, r};
      BSTR b = nullptr;
      SafeArrayGetElement(v.parray, idx, &b);
      row.push_back(Utf8(b));
      SysFreeString(b);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tqv::paramdb::testing
