// The zip control's in-process server.
#include "outside/zipcontrol/zip_control.h"
#include "outside/zipcontrol/zip_registration.h"
#include "platform/com/inproc_server.h"

// Binds CLSID_PolarZIP to its class factory maker and its registration entries for this server.
TQV_INPROC_SERVER(CLSID_PolarZIP, tqv::zipcontrol::NewZipControlFactory, tqv::zipcontrol::ZipControlRegistration)
