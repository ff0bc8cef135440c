// The in-process server of ParamDatabase.
#include "outside/paramdb/class_registration.h"
#include "outside/paramdb/param_database_object.h"
#include "platform/com/inproc_server.h"

// Declares the in-process server for CLSID_ParamDatabase from its factory function and
// registration description.
TQV_INPROC_SERVER(CLSID_ParamDatabase, tqv::paramdb::NewParamDatabaseFactory, tqv::paramdb::ParamDatabaseRegistration)
