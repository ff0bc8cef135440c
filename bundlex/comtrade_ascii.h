#pragma once
// COMTRADE binary data to ASCII: the check of a configuration file, the
// conversion of a BINARY data file into its ASCII form in place, and the
// rewrite of the configuration file's type line.
#include <cstdint>
#include <string>
#include <string_view>

namespace bundlex {

// The most bytes of a configuration file: a few kB in practice, and its
// lines read (at most 490 of at most 2999 characters) stay far below. A
// larger one (a sparse file, /dev/zero's link) is refused unread: "File too
// large: <file> holds <n> bytes, more than such a file can (4194304)".
inline constexpr std::uint64_t kCfgFileBound = std::uint64_t{4} << 20;

// Checks the configuration file and finds its data file type: the last line
// that reads "BINARY" or "ASCII" in any letter case, blanks around it aside
// (the reader's rule, common/comtrade_file_type.h), as written (empty when
// none). A missing file is "OK" with an empty type. Statuses: "OK", "Error
// when reading Comtrade file" (line 2, the first rate line or the trigger
// time line malformed), "Function 26: ..." (line 1 without a comma, a total
// channel count that is not a number).
std::string ReadCfgFile(std::string_view cfgFile, std::string& type);

// Analogue and digital counts of line 2 ("T,nA,mD"). "Invalid File Type"
// when it lacks its two commas or n + m is not T; "Function 424: ..." when
// a count is not a number.
std::string ReadChannelCounts(std::string_view cfgFile, int& analogue, int& digital);

// Replaces the BINARY data file by its ASCII form: one line per sample record
// (sample number, time stamp, analogue values, digital values as 0/1, comma
// separated, CR LF). Written into the platform's atomic file beside the data
// file ("<data file>.tmp-<pid>-XXXXXX") and renamed over it when whole; on
// any failure the data file stays as it was and no work file is left, and a
// conversion killed mid-way leaves only that temporary, which the dead-writer
// rule of the next run there removes (tqv::fs::RemoveStaleTemporaries). A
// data file that holds fewer records than the configuration declares (the
// last sample number of its last rate line) is "Function 422: Input past
// end of file"; one that ends inside a record, "Error when reading Comtrade
// file". Each is followed by a line of its own (after CR LF, so that the
// status's first line stays as it was) that names the data file and says
// what it holds and should: "<file>: it holds 999 of the 1000 samples its
// configuration gives (23976 of 24000 bytes, 24 a sample)", "<file>: it
// holds 23990 bytes: 999 samples of 24 bytes and 14 bytes of a sample cut
// short (its configuration gives 1000 samples, 24000 bytes)".
std::string ConvertDatToAscii(std::string_view datFile, std::string_view cfgFile);

// Rewrites the configuration file with its data file type line (the line the
// check finds) reading "ASCII"; every other line stays as it was. Written
// beside the file and renamed over it. "Path/File not found: <path>" when it
// is missing; "Function 211: ..." when it cannot be rewritten.
std::string RewriteCfgAscii(std::string_view cfgFile);

}  // namespace bundlex
