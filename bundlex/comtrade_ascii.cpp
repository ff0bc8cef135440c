#include "bundlex/comtrade_ascii.h"


#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "bundlex/blanks.h"
#include "bundlex/record_text.h"
#include "bundlex/record_text_writer.h"
#include "bundlex/status.h"
#include "common/comtrade_file_type.h"
#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace bundlex {
namespace {

// The suite's one rule, the reader's too.
bool IsTypeLine(std::string_view line) { return comtrade::DataFileTypeOf(line) != comtrade::DataFileType::kNone; }

bool Digits(std::string_view s, size_t min) {
  if (s.size() < min) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// date "," hour ":" minute ":" second "." fraction
bool IsDateTimeLine(std::string_view line) {
  const size_t comma = line.find(',');
  if (comma == std::string_view::npos || comma == 0) return false;
  std::string_view time = line.substr(comma + 1);
  while (!time.empty() && time.front() == ' ') time.remove_prefix(1);
  const size_t c1 = time.find(':');
  if (c1 == std::string_view::npos) return false;
  const size_t c2 = time.find(':', c1 + 1);
  if (c2 == std::string_view::npos) return false;
  const size_t dot = time.find('.', c2 + 1);
  if (dot == std::string_view::npos) return false;
  return Digits(TrimBlanks(time.substr(0, c1)), 1) && Digits(time.substr(c1 + 1, c2 - c1 - 1), 1) &&
         Digits(time.substr(c2 + 1, dot - c2 - 1), 1) && Digits(TrimBlanks(time.substr(dot + 1)), 1);
}

bool ReadLines(std::string_view file, std::vector<std::string>& lines, tqv::fs::ReadRefusal* why = nullptr) {
  std::string text;
  if (!tqv::fs::ReadFileBytes(file, text, {kCfgFileBound}, why)) return false;
  lines = tqv::text::SplitLines(text);
  return true;
}

std::optional<std::int64_t> Number(std::string_view s) { return tqv::text::ParseInt(TrimBlanks(s)); }

// The number of samples the configuration declares: the last sample number
// of its last rate line (the one line after a rate count of 0); none when
// the lines do not give it.
std::optional<std::int64_t> DeclaredSamples(const std::vector<std::string>& lines) {
  // Lines counted from 1: the total channel count T on line 2, the rate
  // count on line T + 4, the rate lines after it.
  auto line = [&](std::int64_t n) -> const std::string* {
    return n >= 1 && n <= std::int64_t(lines.size()) ? &lines[size_t(n - 1)] : nullptr;
  };
  const std::string* counts = line(2);
  if (!counts) return std::nullopt;
  const auto total = Number(counts->substr(0, counts->find(',')));
  if (!total || *total < 0) return std::nullopt;
  const std::string* rateCount = line(*total + 4);
  const auto rates = rateCount ? Number(*rateCount) : std::nullopt;
  if (!rates || *rates < 0) return std::nullopt;
  const std::string* last = line(*total + 4 + std::max<std::int64_t>(*rates, 1));
  if (!last || last->find(',') == std::string::npos) return std::nullopt;
  return Number(last->substr(last->find(',') + 1));
}

// The second line of a status for a data file cut short: what it holds
// and what the configuration gives.
std::string CutShort(std::string_view datFile, size_t size, size_t record, std::optional<std::int64_t> declared) {
  const size_t whole = size / record;
  std::string text = std::string(kLineBreak) + std::string(datFile) +
                     tqv::text::Format(": it holds %zu bytes: %zu %s of %zu bytes and %zu bytes of a sample cut short",
                                       size, whole, whole == 1 ? "sample" : "samples", record, size % record);
  if (declared && *declared > 0)
    text += tqv::text::Format(" (its configuration gives %lld samples, %lld bytes)", static_cast<long long>(*declared),
                              static_cast<long long>(*declared) * static_cast<long long>(record));
  return text;
}

// The same for a data file of fewer whole samples than the configuration
// gives.
std::string HoldsFewer(std::string_view datFile, size_t records, size_t record, std::int64_t declared) {
  return std::string(kLineBreak) + std::string(datFile) +
         tqv::text::Format(": it holds %zu of the %lld samples its configuration gives "
                           "(%zu of %lld bytes, %zu a sample)",
                           records, static_cast<long long>(declared), records * record,
                           static_cast<long long>(declared) * static_cast<long long>(record), record);
}

}  // namespace

std::string ReadCfgFile(std::string_view cfgFile, std::string& type) {
  type.clear();
  if (!tqv::fs::Exists(cfgFile)) return kOk;
  std::vector<std::string> lines;
  tqv::fs::ReadRefusal why;
  if (!ReadLines(cfgFile, lines, &why)) {
    if (why.kind == tqv::fs::ReadRefusal::Kind::kTooLarge) return FileTooLarge(cfgFile, why);
    return FunctionFailure(kProcCfgCheck, kPermissionDenied);
  }
  auto line = [&](size_t n) -> const std::string* { return n >= 1 && n <= lines.size() ? &lines[n - 1] : nullptr; };
  if (!line(1) || line(1)->find(',') == std::string::npos) return FunctionFailure(kProcCfgCheck, kTypeMismatch);
  if (!line(2) || line(2)->find(',') == std::string::npos) return kComtradeReadError;
  auto total = Number(line(2)->substr(0, line(2)->find(',')));
  if (!total || *total < 0 || *total > 100000) return FunctionFailure(kProcCfgCheck, kTypeMismatch);
  const size_t t = static_cast<size_t>(*total);
  if (!line(t + 5) || line(t + 5)->find(',') == std::string::npos) return kComtradeReadError;
  if (!line(t + 7) || !IsDateTimeLine(*line(t + 7))) return kComtradeReadError;
  for (const std::string& l : lines)
    if (IsTypeLine(l)) type = l;
  return kOk;
}

std::string ReadChannelCounts(std::string_view cfgFile, int& analogue, int& digital) {
  analogue = digital = 0;
  std::vector<std::string> lines;
  tqv::fs::ReadRefusal why;
  if (!ReadLines(cfgFile, lines, &why)) {
    if (why.kind == tqv::fs::ReadRefusal::Kind::kTooLarge) return FileTooLarge(cfgFile, why);
    return FunctionFailure(kProcChannelCount, kFileNotFound);
  }
  if (lines.size() < 2) return kInvalidFileType;
  const std::string& l = lines[1];
  const size_t c1 = l.find(',');
  const size_t c2 = c1 == std::string::npos ? c1 : l.find(',', c1 + 1);
  if (c2 == std::string::npos) return kInvalidFileType;
  std::string a = TrimBlanks(l.substr(c1 + 1, c2 - c1 - 1));
  std::string d = TrimBlanks(l.substr(c2 + 1));
  if (!a.empty()) a.pop_back();
  if (!d.empty()) d.pop_back();
  auto t = Number(l.substr(0, c1));
  auto na = Number(a);
  auto nd = Number(d);
  if (!t || !na || !nd) return FunctionFailure(kProcChannelCount, kTypeMismatch);
  if (*na < 0 || *nd < 0 || *na > 1000000 || *nd > 1000000 || *na + *nd != *t) return kInvalidFileType;
  analogue = static_cast<int>(*na);
  digital = static_cast<int>(*nd);
  return kOk;
}

std::string ConvertDatToAscii(std::string_view datFile, std::string_view cfgFile) {
  const size_t sep = tqv::fs::LastSeparator(cfgFile);
  if (sep == std::string_view::npos) return std::string(kIdentifierNotFound) + ": \\";
  RecordLayout layout;
  std::string status = ReadChannelCounts(cfgFile, layout.analogue, layout.digital);
  if (!IsOk(status)) return status;
  const size_t recordSize = layout.RecordBytes();
  std::vector<std::string> cfgLines;
  ReadLines(cfgFile, cfgLines);
  const std::optional<std::int64_t> declared = DeclaredSamples(cfgLines);

  tqv::fs::ReadOnlyFile in;
  if (!in.Open(datFile)) return FunctionFailure(kProcBinConvert, kFileNotFound);
  // The text goes into a temporary file beside the data file, named after
  // it and this process, and replaces the data file only when whole: a run
  // stopped at any moment (killed included) leaves the data file as it was
  // and at most that temporary, which the next run there removes. Bulk
  // output: not flushed to the disk before the rename.
  tqv::fs::AtomicFile out(datFile, tqv::fs::AtomicFile::Sync::kNone);
  if (!out.ok()) return FunctionFailure(kProcBinConvert, kPermissionDenied);
  // The buffers are sized by the records the file holds, never by the
  // channel counts alone; a data file must hold whole sample records.
  const size_t size = in.size();
  if (size % recordSize != 0) return kComtradeReadError + CutShort(datFile, size, recordSize, declared);
  const size_t records = size / recordSize;
  // Reading the samples the configuration declares would pass the end of
  // a data file that holds fewer.
  if (declared && *declared > 0 && records < static_cast<std::uint64_t>(*declared))
    return FunctionFailure(kProcBinConvert, kInputPastEnd) + HoldsFewer(datFile, records, recordSize, *declared);
  RecordTextWriter writer(layout, in, out.file(), records);
  // The text's room is taken on the disk up front (where the file system
  // can): its blocks need no allocation when the file is renamed over the
  // data file. What is left over goes when the text is complete; a file
  // abandoned goes with its room. A text written in one go is not worth
  // it: giving back the rest costs more than its allocation.
  const bool reserved =
      !writer.OneWrite() && tqv::fs::ReserveFileSpace(out.file(), records * layout.LongestText());
  status = writer.Run();
  if (!status.empty()) return status;
  if (::fseeko(out.file(), static_cast<off_t>(writer.Written()), SEEK_SET) != 0)
    return FunctionFailure(kProcBinConvert, kDeviceIOError);
  if (reserved && !tqv::fs::EndFileHere(out.file())) return FunctionFailure(kProcBinConvert, kDeviceIOError);
  if (!out.Commit())
    return FunctionFailure(kProcBinConvert, GetLastError() == ERROR_ACCESS_DENIED ? kPermissionDenied : kDeviceIOError);
  // The data file replaced is dropped with this last close: neither the job
  // nor whoever waits for it waits for the file system to free it.
  in.CloseInBackground();
  return kOk;
}

std::string RewriteCfgAscii(std::string_view cfgFile) {
  std::string text;
  tqv::fs::ReadRefusal why;
  if (!tqv::fs::ReadFileBytes(cfgFile, text, {kCfgFileBound}, &why)) {
    if (why.kind == tqv::fs::ReadRefusal::Kind::kTooLarge) return FileTooLarge(cfgFile, why);
    if (!tqv::fs::Exists(cfgFile))
      return std::string(kPathNotFound) + ": " + std::string(cfgFile);
    return FunctionFailure(kProcCfgRewrite, kPermissionDenied);
  }
  // Lines with their own ends, so that everything but the type line stays
  // byte for byte.
  struct Line {
    size_t begin, end;  // text without its line end
  };
  std::vector<Line> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    size_t next = lf == std::string::npos ? text.size() : lf + 1;
    size_t end = lf == std::string::npos ? text.size() : lf;
    if (end > at && text[end - 1] == '\r') --end;
    lines.push_back({at, end});
    at = next;
  }
  const Line* typeLine = nullptr;
  for (const Line& l : lines)
    if (IsTypeLine(std::string_view(text).substr(l.begin, l.end - l.begin))) typeLine = &l;
  if (!typeLine) return kOk;
  const std::string rewritten = text.substr(0, typeLine->begin) + "ASCII" + text.substr(typeLine->end);
  if (!tqv::fs::WriteFileAtomic(cfgFile, rewritten)) return FunctionFailure(kProcCfgRewrite, kPermissionDenied);
  return kOk;
}

}  // namespace bundlex
