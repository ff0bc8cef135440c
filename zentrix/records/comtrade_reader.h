#pragma once
// COMTRADE recordings in the format table (row 2): the open operation, the
// ASCII data reader and the hand-off of binary data files to Bundlex.
#include <cstdint>
#include <string>
#include <string_view>

#include "zentrix/records/comtrade_cfg.h"
#include "zentrix/records/comtrade_data_line.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_types.h"

// Slot 0: reads name.CFG, name.DAT and notes name.HDR of the path's file
// name (any extension). 0 (also after a header format error, then without
// samples, and when the data file is missing), 1, 3 (no configuration
// file), 13 (too many channels), ZX_ERR_FORMAT, ZX_ERR_UNSUPPORTED, or the
// hand-off's codes.
int ZXcomOpen(int setNumber, ZXpath path, int id, ZXrecord& rec);
