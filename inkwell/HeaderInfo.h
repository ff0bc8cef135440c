#pragma once
// The print header: the stream "PrintInfo" of a parameter storage tree
// (twelve TAB-ended fields in a persisted string) and the environment file,
// an ini file whose section "ENV_VAR" holds the same values by key, where the
// page layout, the print file's header lines and the header and footer
// dialog find them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The values of section "ENV_VAR" of the environment file as they stood
// when read, each as ReadEnvValue gave it then. A print job takes its header
// values from here, read right after it wrote the file: another print that
// writes the file meanwhile (a call that comes in while this one waits on
// the text server, another client) cannot put its header into this job.
class EnvironmentValues {
 public:
  EnvironmentValues() = default;  // every value empty
  static EnvironmentValues Read(const std::string& environmentPath);
  // The value of the key (its case does not count); "" when it had none.
  std::string Get(std::string_view key) const;

 private:
  std::vector<std::pair<std::string, std::string>> values_;  // in file order
};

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
