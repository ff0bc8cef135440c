#pragma once
// How the print server reports failures: every failing operation returns an
// HRESULT and sets COM error information whose source is the class's ProgID
// and whose description is the failure's text (Windows-1252). A failing
// Windows call is returned as its error code minus 100000; malformed tree
// data is -98999.
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/com/guid.h"

namespace inkwell {

inline constexpr const char* kProgId = "Inkwell.InkwellBase.1";
// Malformed parameter tree data (1001 - 100000).
inline constexpr HRESULT kTreeDataError = -98999;
// No printer installed (1006 - 100000).
inline constexpr HRESULT kNoPrinterError = -98994;

// A Win32 error code as this server returns it (2 gives -99998).
inline HRESULT SystemError(DWORD code) { return static_cast<HRESULT>(code) - 100000; }

// Sets the error information (source kProgId, the text, the interface;
// GUID_NULL for none) and returns hr.
HRESULT ReportError(HRESULT hr, std::string_view description, REFIID iid = GUID_NULL);

// A failed printer call: its last error as SystemError (E_FAIL when it left
// none), reported with text.
HRESULT PrinterError(const char* text);

}  // namespace inkwell
