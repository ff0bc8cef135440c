/*
 * Exposes the parameter catalog as a COM object. DbOpen reads, validates and indexes a module
 * database into a Catalog, and the query methods pass their arguments to it. E_INVALIDARG from the
 * catalog becomes an error with a described message. Every query needs a successful DbOpen first
 * and returns E_POINTER until then or after DbClose.
 */
#include "outside/paramdb/param_database_object.h"

#include "outside/paramdb/prd_file.h"
#include "platform/com/safearray.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/sql/database.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace tqv::paramdb {
namespace {

std::string Utf8(BSTR b) { return text::WideToUtf8(com::BstrView(b)); }

}  // namespace

// Records error info with the class's source name and message, then returns hr unchanged.
HRESULT ParamDatabaseObject::Fail(HRESULT hr, const std::string& message) {
  return com::RaiseErrorAnsi(hr, "ParamDb.ParamDatabase.1", message, IID_IParamDatabase);
}

HRESULT ParamDatabaseObject::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == IID_IParamDatabase ? S_OK : S_FALSE;
}

HRESULT ParamDatabaseObject::DbOpen(BSTR path, BSTR language, BSTR options) {
  std::string file = com::Bstr::Copy(path).Ansi();
  if (file.empty()) return Fail(E_INVALIDARG, "No module database was named.");
  if (!tqv::fs::IsFile(file))
    return Fail(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "Cannot find the module database " + file + ".");
  // The new catalog is finished and its language set before it replaces catalog_, so a failed open
  // leaves the earlier database in place.
  std::unique_ptr<Catalog> catalog;
  try {
    prd::Model model = prd::ReadPrd(file);
    auto faults = prd::Validate(model);
    // Only the first of the validation faults is reported.
    if (!faults.empty()) return Fail(E_FAIL, "The module database " + file + " is inconsistent: " + faults.front());
    catalog = std::make_unique<Catalog>(std::move(model));
  } catch (const std::exception& e) {
    return Fail(E_FAIL, "The module database " + file + " cannot be read: " + e.what());
  }
  std::string lang = Utf8(language);
  if (!lang.empty() && !catalog->SetLanguage(lang)) return Fail(E_INVALIDARG, "Invalid language code " + lang + ".");
  catalog_ = std::move(catalog);
  return S_OK;
}

HRESULT ParamDatabaseObject::DbClose() {
  catalog_.reset();
  return S_OK;
}

HRESULT ParamDatabaseObject::DbGetInfo(LONG kind, VARIANT* data) {
  if (!catalog_ || !data) return E_POINTER;
  HRESULT hr = catalog_->GetInfo(kind, data);
  // E_INVALIDARG from the catalog gets a described message; every other code passes through as it
  // is.
  if (hr == E_INVALIDARG) return Fail(hr, text::Format("DbGetInfo: unknown kind %ld.", long(kind)));
  return hr;
}

HRESULT ParamDatabaseObject::DbQuery(LONG kind, LONG flags, BSTR id, VARIANT* data) {
  if (!catalog_ || !data) return E_POINTER;
  std::string key = Utf8(id);
  HRESULT hr = catalog_->Query(kind, key, data);
  if (hr == E_INVALIDARG) return Fail(hr, text::Format("DbQuery kind %ld: unknown id '%s'.", long(kind), com::Bstr::Copy(id).Ansi().c_str()));
  return hr;
}

HRESULT ParamDatabaseObject::DbSetInfo(LONG kind, BSTR value, VARIANT* data) {
  if (!catalog_ || !data) return E_POINTER;
  HRESULT hr = catalog_->SetInfo(kind, Utf8(value), data);
  if (hr == E_INVALIDARG)
    return Fail(hr, text::Format("DbSetInfo kind %ld: invalid value '%s'.", long(kind), com::Bstr::Copy(value).Ansi().c_str()));
  return hr;
}

HRESULT ParamDatabaseObject::DbQueryList(LONG kind, SAFEARRAY* ids, LONG count, VARIANT* data) {
  if (!catalog_ || !data) return E_POINTER;
  std::vector<std::string> list;
  // Rejects a negative count, or a positive count given without an array.
  if (count < 0 || (count > 0 && !ids)) return Fail(E_INVALIDARG, "DbQueryList: the id list does not hold count ids.");
  if (count > 0) {
    VARTYPE vt = 0;
    LONG lower = 0, upper = -1;
    // The array must be one-dimensional BSTR with at least count elements from its lower bound.
    // With bounds 1..3 and count 3, elements 1, 2 and 3 are read.
    if (SafeArrayGetDim(ids) != 1 || FAILED(SafeArrayGetVartype(ids, &vt)) || vt != VT_BSTR ||
        FAILED(SafeArrayGetLBound(ids, 1, &lower)) || FAILED(SafeArrayGetUBound(ids, 1, &upper)) ||
        LONG(upper - lower + 1) < count)
      return Fail(E_INVALIDARG, "DbQueryList: the id list does not hold count ids.");
    list.reserve(count);
    for (LONG i = 0; i < count; ++i) {
      LONG idx = lower + i;
      BSTR b = nullptr;
      HRESULT hr = SafeArrayGetElement(ids, &idx, &b);
      if (FAILED(hr)) return hr;
      list.push_back(Utf8(b));
      // SafeArrayGetElement hands back a copy of the BSTR, so it is freed after conversion.
      SysFreeString(b);
    }
  }
  HRESULT hr = catalog_->QueryList(kind, list, data);
  if (hr == E_INVALIDARG) return Fail(hr, text::Format("DbQueryList: unknown kind %ld.", long(kind)));
  return hr;
}

IClassFactory* NewParamDatabaseFactory() { return com::MakeClassFactory<ParamDatabaseObject>(); }

}  // namespace tqv::paramdb
