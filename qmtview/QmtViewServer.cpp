// The in-process server QmtView, of the QmtViewCtl class.
#include "platform/com/class_factory.h"
#include "platform/com/inproc_server.h"
#include "qmtview/QmtViewObject.h"
#include "qmtview/ViewRegistration.h"

TQV_INPROC_SERVER(CLSID_QmtViewCtl, tqv::com::MakeClassFactory<qmtview::CQmtViewCtl>, qmtview::ViewClassRegistration)
