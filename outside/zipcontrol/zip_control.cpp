/*
 * Exposes zip and unzip as a COM object whose properties are plain members. Each put converts the
 * BSTR to an ANSI string, or a VARIANT_BOOL to bool, and each get converts the member back for the
 * caller. Zip and Unzip read the members only when they are called, so the properties must be set
 * first. They pass the members to ZipFolder or UnzipArchive and turn a failed result into error
 * information carrying the result's error text. That error is raised for IID_IPolarZIP, the one
 * interface InterfaceSupportsErrorInfo answers S_OK for.
 */
#include "outside/zipcontrol/zip_control.h"

#include "outside/zipcontrol/zip_archive.h"
#include "platform/com/bstr.h"

namespace tqv::zipcontrol {
namespace {

constexpr char kSource[] = "POLARZIPLibCtl.PolarZIP.1";
// The error the control raises when a zip or unzip fails.
constexpr HRESULT kZipFailed = MakeHr(0x80040201u);

// A null out pointer gives E_POINTER; otherwise the caller receives the detached BSTR and owns it
// under the usual COM rule for out strings.
HRESULT GetText(const std::string& value, BSTR* out) {
  if (!out) return E_POINTER;
  *out = com::Bstr::FromAnsi(value).Detach();
  return S_OK;
}

HRESULT GetFlag(bool value, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

std::string Ansi(BSTR b) { return com::Bstr::Copy(b).Ansi(); }

}  // namespace

HRESULT ZipControl::get_ReplaceArchive(VARIANT_BOOL* pVal) { return GetFlag(replace_, pVal); }
HRESULT ZipControl::put_ReplaceArchive(VARIANT_BOOL newVal) {
  // Any nonzero value counts as true, not only VARIANT_TRUE.
  replace_ = newVal != VARIANT_FALSE;
  return S_OK;
}
HRESULT ZipControl::get_Recurse(VARIANT_BOOL* pVal) { return GetFlag(recurse_, pVal); }
HRESULT ZipControl::put_Recurse(VARIANT_BOOL newVal) {
  recurse_ = newVal != VARIANT_FALSE;
  return S_OK;
}
HRESULT ZipControl::get_ExtractDir(BSTR* pVal) { return GetText(extractDir_, pVal); }
HRESULT ZipControl::put_ExtractDir(BSTR newVal) {
  extractDir_ = Ansi(newVal);
  return S_OK;
}
HRESULT ZipControl::get_SourceDir(BSTR* pVal) { return GetText(sourceDir_, pVal); }
HRESULT ZipControl::put_SourceDir(BSTR newVal) {
  sourceDir_ = Ansi(newVal);
  return S_OK;
}
HRESULT ZipControl::get_TempDir(BSTR* pVal) { return GetText(tempDir_, pVal); }
HRESULT ZipControl::put_TempDir(BSTR newVal) {
  tempDir_ = Ansi(newVal);
  return S_OK;
}
HRESULT ZipControl::get_ZipFileName(BSTR* pVal) { return GetText(zipFileName_, pVal); }
HRESULT ZipControl::put_ZipFileName(BSTR newVal) {
  zipFileName_ = Ansi(newVal);
  return S_OK;
}
HRESULT ZipControl::get_FileFilter(BSTR* pVal) { return GetText(filter_, pVal); }
HRESULT ZipControl::put_FileFilter(BSTR newVal) {
  filter_ = Ansi(newVal);
  return S_OK;
}

HRESULT ZipControl::Zip() {
  ZipOptions o;
  o.sourceDir = sourceDir_;
  o.filter = filter_;
  o.archive = zipFileName_;
  o.replace = replace_;
  o.recurse = recurse_;
  ZipResult r = ZipFolder(o);
  if (!r.ok) return com::RaiseErrorAnsi(kZipFailed, kSource, r.error, IID_IPolarZIP);
  return S_OK;
}

HRESULT ZipControl::Unzip() {
  UnzipOptions o;
  o.archive = zipFileName_;
  o.extractDir = extractDir_;
  o.filter = filter_;
  ZipResult r = UnzipArchive(o);
  if (!r.ok) return com::RaiseErrorAnsi(kZipFailed, kSource, r.error, IID_IPolarZIP);
  return S_OK;
}

HRESULT ZipControl::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == IID_IPolarZIP ? S_OK : S_FALSE;
}

IClassFactory* NewZipControlFactory() { return com::MakeClassFactory<ZipControl, false>(); }

}  // namespace tqv::zipcontrol
