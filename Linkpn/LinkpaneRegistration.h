#pragma once
// The registry entries of Linkpane's class CommObj (a local server program):
// class, ProgIDs, AppID and type library.
#include <string>

#include "Linkpn/linkpane.h"
#include "platform/com/registration.h"

namespace linkpane {

// File name of the program in the folder of the built programs.
inline constexpr const char* kServerProgramName = "Linkpane";
inline constexpr char kProgId[] = "Linkpane.CommObj.1";
// {AF7812B4-1335-11D3-82DF-0008C7E01974}
inline constexpr GUID kAppId = {0xAF7812B4, 0x1335, 0x11D3, {0x82, 0xDF, 0x00, 0x08, 0xC7, 0xE0, 0x19, 0x74}};

inline tqv::com::ClassRegistration LinkpaneRegistration(const std::string& serverPath) {
  return tqv::com::DescribeClass("Linkpane", "CommObj", CLSID_CommObj, LIBID_LINKPANELib)
      .LocalServer()
      .Programmable()
      .AppId(kAppId)
      .ServerPath(serverPath);
}

}  // namespace linkpane
