#pragma once
// The GenerateOptFile object (IGenerateOptFile), its class factory and its
// registry entries (in-process server "GenerateOptFile.so").
#include <string>

#include "outside/generateopt/generate_opt_file.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/com/registration.h"

namespace tqv::generateopt {

inline constexpr const char* kServerFileName = "GenerateOptFile.so";

class GenerateOptFileObject : public com::Object<com::DispatchImpl<IGenerateOptFile>, ISupportErrorInfo> {
 public:
  // A failure of the work sets *failed to 1 and answers E_FAIL with error
  // information naming the reason; a missing flag is E_POINTER.
  HRESULT Generate(BSTR instanceFolder, BSTR optionFile, BSTR opfFolder, BSTR opfFile, LONG* failed) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;
};

IClassFactory* NewGenerateOptFileFactory();

// serverPath: the shared library, in either path form.
inline com::ClassRegistration GenerateOptFileRegistration(const std::string& serverPath) {
  return com::DescribeClass("GenerateOptFile", "GenerateOptFile", CLSID_GenerateOptFile, LIBID_GENERATEOPTFILELib)
      .Inproc("Apartment")
      .Programmable()
      .ServerPath(serverPath);
}

}  // namespace tqv::generateopt
