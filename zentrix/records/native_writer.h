#pragma once
// Writing a display set as native header and sample files (and its comment
// file). Files are written to temporary names beside the targets and
// renamed into place only when everything was written.
#include "zentrix/records/zx_types.h"

int ZXnatWrite(int setNumber, ZXpath target);
