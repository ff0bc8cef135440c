/*
 * Offers the option file generator through COM. Generate turns its four BSTR arguments into ANSI
 * strings and runs GenerateOptionFile. When that fails, it sets *failed to 1 and raises error
 * information that carries the generator's reason.
 */
#include "outside/generateopt/generate_opt_file_object.h"

#include "outside/generateopt/option_generator.h"

namespace tqv::generateopt {

HRESULT GenerateOptFileObject::Generate(BSTR instanceFolder, BSTR optionFile, BSTR opfFolder, BSTR opfFile,
                                        LONG* failed) {
  if (!failed) return E_POINTER;
  std::string error;
  // On success *failed is not written, so it keeps whatever value the caller put there.
  if (GenerateOptionFile(com::Bstr::Copy(instanceFolder).Ansi(), com::Bstr::Copy(optionFile).Ansi(),
                         com::Bstr::Copy(opfFolder).Ansi(), com::Bstr::Copy(opfFile).Ansi(), &error))
    return S_OK;
  *failed = 1;
  return com::RaiseErrorAnsi(E_FAIL, "GenerateOptFile.GenerateOptFile.1", "Cannot generate the option file: " + error + ".",
                             IID_IGenerateOptFile);
}

// Only IGenerateOptFile says it supplies error information.
HRESULT GenerateOptFileObject::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == IID_IGenerateOptFile ? S_OK : S_FALSE;
}

IClassFactory* NewGenerateOptFileFactory() { return com::MakeClassFactory<GenerateOptFileObject>(); }

}  // namespace tqv::generateopt
