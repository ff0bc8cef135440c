#pragma once
// The registry entries of the ParamDatabase class (in-process server).
#include <string>

#include "outside/paramdb/param_database.h"
#include "platform/com/registration.h"

namespace tqv::paramdb {

// File name of the shared library in the folder of the built programs.
inline constexpr const char* kServerFileName = "ParamDatabase.so";

// serverPath: the shared library, in either path form.
inline com::ClassRegistration ParamDatabaseRegistration(const std::string& serverPath) {
  com::ClassRegistration r;
  r.clsid = CLSID_ParamDatabase;
  r.description = "ParamDatabase Class";
  r.progId = "ParamDb.ParamDatabase.1";
  r.versionIndependentProgId = "ParamDb.ParamDatabase";
  r.serverPath = serverPath;
  r.threadingModel = "Apartment";
  r.programmable = true;
  r.typeLib = LIBID_PARAMDBLib;
  r.typeLibHelp = "ParamDb 1.0 Type Library";
  return r;
}

}  // namespace tqv::paramdb
