// The library of the client's interfaces: the generated code is its content.
#include "Qmtclient/qmtclient.h"
