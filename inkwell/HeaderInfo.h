#pragma once
// The print header: the stream "PrintInfo" of a parameter storage tree
// (twelve TAB-ended fields in a persisted string) and the environment file,
// an ini file whose section "ENV_VAR" holds the same values by key, where the
// page layout, the print file's header lines and the header and footer
// dialog find them.
#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/storage/storage_interfaces.h"

namespace inkwell {

inline constexpr const char* kEnvSection = "ENV_VAR";
// The keys of the twelve fields in stream order.
inline constexpr const char* kHeaderKeys[12] = {
    "COMP_NAME",   "DOCUMENT_NO", "HEADER",  "STATION_BAY",  "PREPARED_BY", "APPROVED_BY",
    "REPONSIBLE_DEPT", "REVISION", "CUSTOMER", "CUSTOMER_REF", "DOCUMENT",    "LANGUAGE"};

// The n-th TAB-ended field of text (from 0); "" when text has fewer.
std::string GetTabField(std::string_view text, int n);

// A value of section "ENV_VAR" of the environment file, read as the
// profile reader does into 100 bytes (at most 99 characters); "" when the
// file or key is missing.
std::string ReadEnvValue(const std::string& environmentPath, const char* key);

// Writes the environment file from the storage's PrintInfo stream:
// "[ENV_VAR]" and one "KEY = value" line per field, CR LF line ends, the
// file replaced whole. A storage without the stream leaves the file as it
// is; a stream that cannot be read leaves an empty file. Always S_OK.
HRESULT WriteEnvironmentFile(IStorage* keptStorage, const std::string& path);

// Creates the PrintInfo stream in the header storage from the environment
// file's values. S_OK or the failing stream call's HRESULT (no error
// information).
HRESULT BuildPrintInfo(IStorage* headerStorage, const std::string& path);

// Replaces header with a new empty compound file in memory. S_OK or the
// failing call's HRESULT with error information naming IPrintObject.
HRESULT CreateHeaderStorage(tqv::com::ComPtr<IStorage>& header, REFIID errorIid);

}  // namespace inkwell
