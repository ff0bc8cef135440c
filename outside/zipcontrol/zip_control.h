#pragma once
// The zip control class: properties for the archive, the folders and the
// filter, and the two methods that pack and unpack through zip_archive.
// Failures come back as DISP_E_EXCEPTION with the reason as error
// information.
#include "outside/zipcontrol/zipcontrol.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"

namespace tqv::zipcontrol {

inline constexpr const char* kProgId = "POLARZIPLibCtl.PolarZIP";
inline constexpr const char* kProgIdVersioned = "POLARZIPLibCtl.PolarZIP.1";
// File name of the in-process server library in the program folder.
inline constexpr const char* kServerLibrary = "libZipControl.so";

class ZipControl : public com::Object<com::DispatchImpl<IPolarZIP>, ISupportErrorInfo> {
 public:
  HRESULT get_ReplaceArchive(VARIANT_BOOL* pVal) override;
  HRESULT put_ReplaceArchive(VARIANT_BOOL newVal) override;
  HRESULT get_Recurse(VARIANT_BOOL* pVal) override;
  HRESULT put_Recurse(VARIANT_BOOL newVal) override;
  HRESULT get_ExtractDir(BSTR* pVal) override;
  HRESULT put_ExtractDir(BSTR newVal) override;
  HRESULT get_SourceDir(BSTR* pVal) override;
  HRESULT put_SourceDir(BSTR newVal) override;
  HRESULT get_TempDir(BSTR* pVal) override;
  HRESULT put_TempDir(BSTR newVal) override;
  HRESULT get_ZipFileName(BSTR* pVal) override;
  HRESULT put_ZipFileName(BSTR newVal) override;
  HRESULT get_FileFilter(BSTR* pVal) override;
  HRESULT put_FileFilter(BSTR newVal) override;
  HRESULT Zip() override;
  HRESULT Unzip() override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

 private:
  bool replace_ = true;
  bool recurse_ = false;
  std::string extractDir_, sourceDir_, tempDir_, zipFileName_;
  std::string filter_ = "*.*";
};

// A new class factory for ZipControl (one reference for the caller).
IClassFactory* NewZipControlFactory();

}  // namespace tqv::zipcontrol
