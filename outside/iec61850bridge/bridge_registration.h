#pragma once
// The bridge class's names and registration (HKCR\CLSID\{...}\InprocServer32);
// what a caller of the bridge needs besides the interface.
#include <string>

#include "outside/iec61850bridge/iec61850bridge.h"
#include "platform/base/win_types.h"
#include "platform/com/registration.h"

namespace tqv::iec61850bridge {

// The earlier program's interface: the same methods in the same places.
inline constexpr GUID kIidEarlierBridge = {
    0x50D3177D, 0xB30F, 0x4621, {0x85, 0x34, 0x6F, 0xFA, 0x18, 0xC9, 0x0A, 0x5C}};
inline constexpr const char* kProgId = "Iec61850Bridge.Iec61850Bridge";
inline constexpr const char* kProgIdVersioned = "Iec61850Bridge.Iec61850Bridge.1";
inline constexpr const char* kServerLibrary = "libIec61850Bridge.so";

HRESULT RegisterBridge(const std::string& serverPath);
// The entries themselves ("" for no path).
com::ClassRegistration BridgeRegistration(const std::string& serverPath);
HRESULT UnregisterBridge();

}  // namespace tqv::iec61850bridge
