#pragma once
// A module database for tests: answers set per kind, virtual flag conditions
// per id, and a record of the calls.
#include <map>
#include <string>
#include <vector>

#include "outside/paramdb/param_database.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace qmdtest {

class FakeDatabase : public tqv::com::Object<tqv::com::DispatchImpl<IParamDatabase>> {
 public:
  // DbGetInfo answers by kind; a kind without answer fails with E_INVALIDARG.
  std::map<long, tqv::com::Variant> info;
  // DbQuery kind 9 answers by id.
  std::map<std::u16string, tqv::com::Variant> conditions;
  std::map<long, HRESULT> infoFailures;
  HRESULT openResult = S_OK;
  std::vector<std::u16string> opened;
  std::vector<std::u16string> queried;

  static FakeDatabase* New() {
    FakeDatabase* db = nullptr;
    Create<FakeDatabase>(nullptr, IID_IParamDatabase, reinterpret_cast<void**>(&db));
    return db;
  }

  HRESULT DbOpen(BSTR path, BSTR, BSTR) override {
    opened.emplace_back(tqv::com::BstrView(path));
    return openResult;
  }
  HRESULT DbGetInfo(LONG kind, VARIANT* data) override {
    if (infoFailures.count(kind)) return infoFailures[kind];
    auto it = info.find(kind);
    if (it == info.end()) return E_INVALIDARG;
    return VariantCopy(data, &it->second);
  }
  HRESULT DbQuery(LONG kind, LONG, BSTR id, VARIANT* data) override {
    std::u16string key(tqv::com::BstrView(id));
    queried.push_back(key);
    if (kind != 9) return E_INVALIDARG;
    auto it = conditions.find(key);
    if (it == conditions.end()) return E_INVALIDARG;
    return VariantCopy(data, &it->second);
  }
  HRESULT DbSetInfo(LONG, BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT DbClose() override { return S_OK; }
  HRESULT DbQueryList(LONG, SAFEARRAY*, LONG, VARIANT*) override { return E_NOTIMPL; }
};

inline tqv::com::Variant Texts(std::vector<std::u16string> texts) {
  return tqv::com::Variant::Array(tqv::com::MakeBstrVector(texts.data(), texts.size()), VT_BSTR);
}

// A two-dimensional BSTR array as the database answers tables: fields in
// the first dimension, rows in the second; texts given as Windows-1252.
inline tqv::com::Variant Table(const std::vector<std::vector<std::string>>& rows, size_t fields) {
  SAFEARRAYBOUND bounds[2];
  bounds[0].cElements = ULONG(fields);
  bounds[1].cElements = ULONG(rows.size());
  SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 2, bounds);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t f = 0; f < fields; ++f) {
      LONG idx[2] = {LONG(f), LONG(r)};
      tqv::com::Bstr b = tqv::com::Bstr::FromAnsi(rows[r][f]);
      SafeArrayPutElement(a, idx, b.Get());
    }
  return tqv::com::Variant::Array(a, VT_BSTR);
}

inline tqv::com::Variant Null() {
  tqv::com::Variant v;
  v.vt = VT_NULL;
  return v;
}

}  // namespace qmdtest
