#pragma once
// Line splitting and joining for the suite's text files: readers accept
// CR LF and LF; writers use CR LF where the system's files have it.
#include <string>
#include <string_view>
#include <vector>

namespace tqv::text {

// Splits at LF, dropping one CR before each LF. A final line without an end
// is kept; a text ending in a line end gives no empty last line.
std::vector<std::string> SplitLines(std::string_view text);

// The text without the UTF-8 byte-order mark that some editors put before
// its first line (a file's first field never begins with it).
std::string_view WithoutByteOrderMark(std::string_view text);

// Joins lines, each followed by the given end ("\r\n" by default).
std::string JoinLines(const std::vector<std::string>& lines, std::string_view eol = "\r\n");

// The text as a file written in text mode has it: every LF as CR LF, the
// rest (a last line without an end included) as it is.
std::string ToCrLf(std::string_view text);

// Text between programs of the desktop (X11 selections): every line end as
// LF (CR LF becomes LF); and back, every LF not already after a CR as CR LF.
std::string CrLfToLf(std::string_view text);
std::string LfToCrLf(std::string_view text);

}  // namespace tqv::text
