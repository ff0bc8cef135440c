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
  return com::DescribeClass("ParamDb", "ParamDatabase", CLSID_ParamDatabase, LIBID_PARAMDBLib)
      .Inproc("Apartment")
      .Programmable()
      .ServerPath(serverPath);
}

}  // namespace tqv::paramdb
