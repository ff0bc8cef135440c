#pragma once
// IDataObject with FORMATETC and STGMEDIUM (declared in
// platform/com/idl/data_object.idl; proxies and stubs generated).
#include "platform/com/data_object_types.h"
#include "platform/com/idl/data_object.h"
