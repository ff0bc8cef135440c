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

// The usual registration of a class, built from two names: the library's
// (lib) and the class's (cls). Unless a call below changes it, the class
// has the description "<cls> Class", the ProgIDs "<lib>.<cls>.1" and
// "<lib>.<cls>", and its type library (when one is given) the help text
// "<lib> 1.0 Type Library". The calls return the description itself, so
// that they chain; it converts to the ClassRegistration it describes:
//
//   return com::DescribeClass("Messenger", "Messenger", CLSID_Messenger, LIBID_MessengerLib)
//       .LocalServer().Programmable().ServerPath(serverPath);
class ClassDescription {
 public:
  ClassDescription(std::string_view lib, std::string_view cls, const CLSID& clsid);

  // The server is a program (LocalServer32).
  ClassDescription& LocalServer();
  // The server is a shared library (InprocServer32) with this threading model.
  ClassDescription& Inproc(std::string_view threadingModel);
  ClassDescription& Programmable();
  ClassDescription& ServerPath(std::string_view serverPath);
  ClassDescription& TypeLib(const GUID& libid);
  // An AppID named after the library, with the program "<lib>.EXE".
  ClassDescription& AppId(const GUID& appId);
  // One ProgID "<lib>.<cls>" without a version and no version-independent
  // one; the ProgID is also the description.
  ClassDescription& Unversioned();
  ClassDescription& Description(std::string_view description);
  ClassDescription& TypeLibHelp(std::string_view help);

  ClassRegistration Registration() const;
  operator ClassRegistration() const { return Registration(); }

 private:
  std::string lib_;
  std::string cls_;
  ClassRegistration reg_;
  bool unversioned_ = false;
  std::optional<std::string> description_;
  std::optional<std::string> typeLibHelp_;
};

ClassDescription DescribeClass(std::string_view lib, std::string_view cls, const CLSID& clsid);
// The same with the class's type library.
ClassDescription DescribeClass(std::string_view lib, std::string_view cls, const CLSID& clsid, const GUID& libid);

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
