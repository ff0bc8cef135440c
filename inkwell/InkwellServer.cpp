// The in-process server Inkwell. Its class object also makes the object
// aggregated.
#include "inkwell/InkwellBase.h"
#include "inkwell/InkwellRegistration.h"
#include "platform/com/class_factory.h"
#include "platform/com/inproc_server.h"

TQV_INPROC_SERVER(CLSID_InkwellBase, (tqv::com::MakeClassFactory<inkwell::CInkwellBase, true>),
                  inkwell::InkwellRegistration)
