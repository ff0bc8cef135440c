#pragma once
// The print server as the client sees it: the in-process class InkwellBase
// with its IPrintObject (print_object.idl) and IDataObject. The main dialog
// creates it when it is made.
#include "Qmtclient/print_object.h"
#include "platform/com/guid.h"

namespace qmt {

// {D620BAF3-C1A6-11D2-B2DB-0008C7007943}
inline constexpr CLSID CLSID_InkwellBase = {0xD620BAF3, 0xC1A6, 0x11D2, {0xB2, 0xDB, 0x00, 0x08, 0xC7, 0x00, 0x79, 0x43}};

}  // namespace qmt
