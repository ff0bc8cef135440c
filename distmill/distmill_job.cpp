// Distmill's job file, error log and the recorder time-stamp files.
#include <cstdio>
#include <ctime>
#include <string>

#include "distmill/distmill.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/regular_file.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"
#include "zentrix/records/native_header.h"
#include "zentrix/records/zx_time.h"

namespace {

std::string ValueOf(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  size_t p = eq + 1;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  return std::string(line.substr(p));
}

unsigned U16(std::string_view b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

std::string Two(int v) { return tqv::text::Format("%02d", v); }

}  // namespace

DistmillJob DistmillParseJob(std::string_view text) {
  DistmillJob job;
  for (auto line : tqv::text::SplitLines(text)) {
    if (line.size() > 254) line.resize(254);
    line = tqv::text::UpperAnsi(line);
    if (line.find("INPUT_FILE") != std::string::npos) job.inputFile = ValueOf(line);
    if (line.find("INPUT_PATH") != std::string::npos) job.inputPath = ValueOf(line);
    if (line.find("INPUT_TYPE") != std::string::npos) job.inputType = tqv::text::AtoI(ValueOf(line));
    if (line.find("OUTPUT_FILE") != std::string::npos) job.outputFile = ValueOf(line);
    if (line.find("OUTPUT_PATH") != std::string::npos) job.outputPath = ValueOf(line);
    if (line.find("OUTPUT_TYPE") != std::string::npos) job.outputType = tqv::text::AtoI(ValueOf(line));
  }
  return job;
}

// The local time as "Fri Mar 12 10:05:07 2004".
static std::string TimeText(ZXtime t) {
  static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  if (!ZXtimeSplit(t, year, month, day, hour, minute, second, ms)) return "???";
  // Day of the week of the calendar date (Sakamoto's method).
  static const int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = year + 1900 - (month < 2 ? 1 : 0);
  int weekday = (y + y / 4 - y / 100 + y / 400 + kOffsets[month] + day) % 7;
  return tqv::text::Format("%s %s %2d %02d:%02d:%02d %d", kDays[weekday], kMonths[month], day, hour, minute, second,
                           year + 1900);
}

void DistmillLog(std::string_view message) {
  ZXtime now;
  now.sec = static_cast<std::int64_t>(std::time(nullptr));
  const std::string when = TimeText(now);
  std::FILE* f = tqv::fs::OpenRegularFile("KLF_ERR.LOG", tqv::fs::RegularOpen::kAppend);
  if (!f) return;
  std::fprintf(f, "\n%s\n %.*s", when.c_str(), static_cast<int>(message.size()), message.data());
  std::fclose(f);
}

int DistmillStampFromBytes(std::string_view bytes, std::string_view baseName, DistmillStamp& out) {
  if (bytes.size() < 28) return 1;
  const unsigned number = U16(bytes, 10);
  const unsigned msInMinute = U16(bytes, 16);
  const unsigned minuteOfDay = U16(bytes, 18);
  const unsigned dayNumber = U16(bytes, 20);
  const unsigned total = U16(bytes, 26);
  ZXtime t;
  t.sec = static_cast<std::int64_t>(dayNumber) * 86400 + static_cast<std::int64_t>(minuteOfDay) * 60 + msInMinute / 1000;
  t.ms = static_cast<std::uint16_t>(msInMinute % 1000);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  if (!ZXtimeSplit(t, year, month, day, hour, minute, second, ms)) return 1;
  const std::string yy = Two(year % 100), mm = Two(month + 1), dd = Two(day), hh = Two(hour), mi = Two(minute),
                    ss = Two(second), mmm = tqv::text::Format("%03d", ms);
  out.timeText = dd + "-" + mm + "-" + yy + "," + hh + ":" + mi + ":" + ss + "." + mmm;
  out.totalText = std::to_string(total);
  out.numberText = std::to_string(number);
  std::string tail(baseName.size() >= 3 ? baseName.substr(baseName.size() - 3) : baseName);
  out.headerName = yy + mm + dd + "_" + hh + mi + ss + mmm + "_" + tail + ".zth";
  return 0;
}

int DistmillStampName(std::string_view stampPath, std::string_view baseName, DistmillStamp& out,
                      tqv::fs::ReadRefusal* why) {
  std::string bytes;
  if (!tqv::fs::ReadFileBytes(stampPath, bytes, {kDistmillSmallFileBound}, why)) return 1;
  return DistmillStampFromBytes(bytes, baseName, out);
}

int DistmillRewriteHeader(std::string_view templatePath, const DistmillStamp& stamp, std::string_view headerPath,
                          tqv::fs::ReadRefusal* why) {
  std::string text;
  if (!tqv::fs::ReadFileBytes(templatePath, text, {ZX_NAT_HEADER_BOUND}, why)) return 1;
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string line = text.substr(pos, end - pos);
    std::string eol = nl == std::string::npos ? "" : "\n";
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      eol = "\r" + eol;
    }
    if (line.find("Time=") != std::string::npos)
      line = "Time=" + stamp.timeText + "!   This disturbance is collected by KRT 740 1.2-00";
    else if (line.find("ttot=") != std::string::npos)
      line = "ttot=" + stamp.totalText + "!   Total recording time";
    else if (line.find("Recording=") != std::string::npos)
      line = "Recording=" + stamp.numberText + "!        Disturbance number, numbering in DOLV/PEKA";
    out += line + eol;
    pos = end + 1;
  }
  return tqv::fs::WriteNamedOutput(headerPath, out) ? 0 : 1;
}

int DistmillSwapBytes(std::string_view sourcePath, std::string_view targetPath, tqv::fs::ReadRefusal* why) {
  std::string bytes;
  if (!tqv::fs::ReadFileBytes(sourcePath, bytes, {}, why)) return 1;
  bytes.resize(bytes.size() & ~static_cast<size_t>(1));
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return tqv::fs::WriteNamedOutput(targetPath, bytes) ? 0 : 1;
}
