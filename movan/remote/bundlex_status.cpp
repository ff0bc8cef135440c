// MVZip_ArchiveFault: Bundlex's statuses read for whether a failed job
// failed on the archive's own data.
#include "movan/remote/bundlex_status.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "common/bundlex_set_line.h"
#include "common/bundlex_status.h"

namespace {

// Statuses of Bundlex that speak of the archive's data whatever follows
// them: a configuration file whose lines lack their separators or whose
// data file does not fit it, a channel count line that does not add up, a
// relay header block shorter than asked or a value it lacks, a bit text or
// a set name (from the relay header) that is no plain name.
constexpr std::string_view kDataStatuses[] = {bundlex::kComtradeReadError, bundlex::kInvalidFileType,
                                              bundlex::kItemNotFound, bundlex::kInvalidName};
// A key, tag or separator not found: in the relay header or configuration
// file, unless it is a key of the job file (which this program wrote).
constexpr std::string_view kIdentifierNotFound = bundlex::kIdentifierNotFound;
constexpr std::string_view kJobKeys[] = {"ZipMode", "ZipFileName", "FileFilter", "SourceDir", "ExtractDir", "TempDir"};

// "Function <procedure>: <description>": a run-time failure. The
// procedures that read the archive's data (configuration check, relay
// header reading, text replacement and splitting, date splitting, the
// BINARY data conversion and its bit and channel steps, header writing,
// number formatting), with the descriptions that speak of what they read;
// their other descriptions ("Permission denied", "Device I/O error", "File
// not found", "Out of memory") speak of the machine.
constexpr std::string_view kFunction = bundlex::kFunction;
constexpr int kDataProcedures[] = {bundlex::kProcCfgCheck,    bundlex::kProcReadValue,     bundlex::kProcReplace,
                                   bundlex::kProcSplitText,   bundlex::kProcDateSplit,     bundlex::kProcBinConvert,
                                   bundlex::kProcBitsToNumber, bundlex::kProcChannelCount, bundlex::kProcSignedBits,
                                   bundlex::kProcHeader,      bundlex::kProcFormatNumber};
constexpr std::string_view kDataFailures[] = {bundlex::kTypeMismatch, bundlex::kDivisionByZero, bundlex::kInputPastEnd};
// The start (procedure 1) carries the zip control's failures: an archive it
// refuses for what it holds, or cannot read for its bytes (not for a read
// error, memory or a file it cannot open).
constexpr int kStart = bundlex::kProcStart;
constexpr std::string_view kZipRefusals[] = {"Archive has too many entries", "Archive too large to unpack",
                                             "Entry refused, "};
constexpr std::string_view kZipUnreadable[] = {"Archive cannot be read: ", "Entry cannot be read: "};
constexpr std::string_view kZipDataReasons[] = {"Not a zip archive",
                                                "Zip archive inconsistent",
                                                "Premature end of file",
                                                "CRC error",
                                                "Compression method not supported",
                                                "Compressed data invalid",
                                                "Multi-disk zip archives not supported",
                                                "Encryption method not supported"};

// Lines Bundlex logs beside a job's status: the set it named, the work
// folder it kept.
constexpr std::string_view kFilesKept = bundlex::kFilesKept;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
template <typename List>
bool StartsWithAny(std::string_view text, const List& prefixes) {
  for (std::string_view p : prefixes)
    if (StartsWith(text, p)) return true;
  return false;
}

// The length of a log line's date and time with the two blanks after them
// ("YYYY-MM-DD HH:MM:SS  "), 0 when the line does not begin with one.
size_t StampLength(std::string_view line) {
  constexpr std::string_view kForm = "dddd-dd-dd dd:dd:dd  ";
  if (line.size() < kForm.size()) return 0;
  for (size_t i = 0; i < kForm.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (kForm[i] == 'd' ? !digit : line[i] != kForm[i]) return 0;
  }
  return kForm.size();
}

// One status of the log: its first line and the lines that go on from it.
struct Status {
  std::string head;
  std::vector<std::string> more;
};

std::vector<Status> Statuses(const std::string& logged) {
  std::vector<Status> statuses;
  size_t at = 0;
  while (at < logged.size()) {
    size_t end = logged.find('\n', at);
    if (end == std::string::npos) end = logged.size();
    std::string_view line(logged.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const size_t stamp = StampLength(line)) statuses.push_back({std::string(line.substr(stamp)), {}});
    else if (!statuses.empty()) statuses.back().more.emplace_back(line);
  }
  return statuses;
}

bool IsArchiveFault(const Status& s) {
  const std::string_view head = s.head;
  if (StartsWithAny(head, kDataStatuses)) return true;
  if (StartsWith(head, kIdentifierNotFound)) {
    if (head.size() == kIdentifierNotFound.size() && !s.more.empty())
      for (std::string_view key : kJobKeys)
        if (s.more.front() == key) return false;
    return true;
  }
  if (!StartsWith(head, kFunction)) return false;
  size_t at = kFunction.size();
  int procedure = 0;
  const size_t digits = at;
  while (at < head.size() && std::isdigit(static_cast<unsigned char>(head[at])) && at - digits < 6)
    procedure = procedure * 10 + (head[at++] - '0');
  if (at == digits || head.substr(at, 2) != ": ") return false;
  const std::string_view description = head.substr(at + 2);
  if (procedure == kStart) {
    if (StartsWithAny(description, kZipRefusals)) return true;
    if (!StartsWithAny(description, kZipUnreadable)) return false;
    for (std::string_view reason : kZipDataReasons)
      if (EndsWith(description, reason)) return true;
    return false;
  }
  for (int p : kDataProcedures)
    if (p == procedure) return StartsWithAny(description, kDataFailures);
  return false;
}

}  // namespace

std::string MVZip_ArchiveFault(const std::string& logged) {
  // The status that ended the job is the last one, apart from the lines
  // Bundlex writes beside it.
  const std::vector<Status> statuses = Statuses(logged);
  for (auto s = statuses.rbegin(); s != statuses.rend(); ++s) {
    if (StartsWith(s->head, bundlex::kSetNamedText) || StartsWith(s->head, kFilesKept)) continue;
    if (!IsArchiveFault(*s)) return {};
    std::string line = s->head;
    for (const std::string& more : s->more) line += " " + more;
    return line;
  }
  return {};
}
