#pragma once
// Writing and removing the registry entries of a COM class: the class key,
// its ProgIDs, its AppID and its type library, all under HKEY_CLASSES_ROOT.
// Removing takes away exactly what writing made (the parent keys CLSID,
// AppID and TypeLib stay).
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/win_errors.h"
#include "platform/com/guid.h"

namespace tqv::com {

struct ClassRegistration {
  CLSID clsid{};
  std::string description;               // default value of the class and ProgID keys
  std::string progId;                    // versioned, "Lib.Class.1" (may be empty)
  std::string versionIndependentProgId;  // "Lib.Class" with CurVer (may be empty)
  bool localServer = false;              // LocalServer32 instead of InprocServer32
  std::string serverPath;                // program or shared library, Windows or native form
  std::string threadingModel;            // "Apartment" ...; empty: no value
  bool programmable = false;
  std::optional<GUID> typeLib;
  std::string typeLibVersion = "1.0";
  std::string typeLibHelp;               // default value of TypeLib\{libid}\<version>
  std::optional<GUID> appId;
  std::string appName;                   // default value of AppID\{appid}
  std::string exeName;                   // AppID\<exeName> with value AppID (may be empty)
};

// Writes the entries (an existing class key is removed first). S_OK or
// SELFREG_E_CLASS / an HRESULT from the registry error.
HRESULT RegisterServerClass(const ClassRegistration& reg);
// Removes them; entries that are already gone are no failure.
HRESULT UnregisterServerClass(const ClassRegistration& reg);


// The registration switch of a server's command line: the first token that
// follows "-" or "/" and reads "RegServer" or "UnregServer" in any case.
enum class ServerSwitch { None, RegServer, UnregServer };
ServerSwitch FindServerSwitch(std::string_view commandLine);
ServerSwitch FindServerSwitch(int argc, const char* const* argv);

// The file of the program or shared library that holds address (for
// DllRegisterServer: pass the address of a function of the library).
std::string ModulePathOf(const void* address);

// The bodies of an in-process server library's DllRegisterServer and
// DllUnregisterServer: registers reg as InprocServer32 of the library that
// holds addressInLibrary (pass the address of the library's own
// DllRegisterServer), or removes it.
HRESULT RegisterInprocServer(ClassRegistration reg, const void* addressInLibrary);
HRESULT UnregisterInprocServer(const ClassRegistration& reg);

}  // namespace tqv::com
