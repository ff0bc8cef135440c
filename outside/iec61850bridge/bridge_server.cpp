// The bridge's in-process server.
#include "outside/iec61850bridge/bridge.h"
#include "outside/iec61850bridge/bridge_registration.h"
#include "platform/com/inproc_server.h"

// Gives the platform's in-process server entry points the bridge's class factory and its
// registration entries.
TQV_INPROC_SERVER(CLSID_Iec61850Bridge, tqv::iec61850bridge::NewBridgeFactory,
                  tqv::iec61850bridge::BridgeRegistration)
