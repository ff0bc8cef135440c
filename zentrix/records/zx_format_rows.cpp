// The rows of the format table: each handler's functions in its row. This
// file sits above every handler; the store reaches them only through the
// table (zx_format_table.h).
#include "zentrix/records/binrec.h"
#include "zentrix/records/comtrade_reader.h"
#include "zentrix/records/comtrade_writer.h"
#include "zentrix/records/native_files.h"
#include "zentrix/records/zx_format_table.h"
#include "zentrix/records/zx_header_text.h"

// Hooking a handler in: fill its row's slots with the handler's functions
// (declared in the handler's header, included above). Rows 0 (binary
// recorder) and 2 (COMTRADE) are filled by their handlers; slot 5 of both
// is the COMTRADE header item function.
ZXformatOps ZXformatTable[ZX_FORMAT_COUNT] = {
    // 0: binary recorder files
    ZXformatOps{ZXbinOpen, ZXbinClose, ZXbinSave, ZXbinTextPath, ZXbinDelete, ZXrecHeaderItem, ZXbinRateRange,
                ZXbinSetRate, nullptr, ZXbinTargetFiles},
    // 1: native .ZTH / .ZTX / .TXT
    ZXformatOps{ZXnatOpen, ZXnatClose, ZXnatSave, ZXnatTextPath, ZXnatDelete, ZXnatHeaderText, nullptr, nullptr,
                nullptr, ZXnatTargetFiles},
    // 2: COMTRADE .cfg / .dat
    ZXformatOps{ZXcomOpen, nullptr, ZXcomSave, ZXcomHeaderPath, ZXcomDelete, ZXrecHeaderItem, nullptr, nullptr,
                nullptr, ZXcomTargetFiles},
};
