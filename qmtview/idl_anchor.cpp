// The library of the control's interfaces: the generated code is its content.
#include "qmtview/qmtview.h"
