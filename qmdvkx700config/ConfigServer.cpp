// The in-process server QmdVkx700Config.
#include "platform/com/class_factory.h"
#include "platform/com/inproc_server.h"
#include "qmdvkx700config/ConfigRegistration.h"
#include "qmdvkx700config/QmdVkx700ConfigObj.h"

// Declares the in-process server whose factory makes CQmdVkx700ConfigObj objects and whose
// registry entries come from ConfigClassRegistration.
TQV_INPROC_SERVER(CLSID_QmdVkx700ConfigObj, tqv::com::MakeClassFactory<qmd::CQmdVkx700ConfigObj>,
                  qmd::ConfigClassRegistration)
