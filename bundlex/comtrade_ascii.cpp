#include "bundlex/comtrade_ascii.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "bundlex/status.h"
#include "platform/base/thread_pool.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace bundlex {
namespace {

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

bool IsTypeLine(const std::string& line) {
  const std::string upper = tqv::text::UpperAnsi(line);
  return upper == "BINARY" || upper == "ASCII";
}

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
  return Digits(Trim(time.substr(0, c1)), 1) && Digits(time.substr(c1 + 1, c2 - c1 - 1), 1) &&
         Digits(time.substr(c2 + 1, dot - c2 - 1), 1) && Digits(Trim(time.substr(dot + 1)), 1);
}

bool ReadLines(std::string_view file, std::vector<std::string>& lines) {
  std::string text;
  if (!tqv::fs::ReadFileBytes(file, text)) return false;
  lines = tqv::text::SplitLines(text);
  return true;
}

std::optional<std::int64_t> Number(std::string_view s) { return tqv::text::ParseInt(Trim(s)); }

// Writes v in decimal at p; the end of the text.
char* PutInt(char* p, std::int32_t v) { return std::to_chars(p, p + 11, v).ptr; }

std::int32_t Le32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

// ",b0,b1,...,b7" for every byte value: the eight digital channels of a
// byte, bit 0 first.
struct BitTexts {
  char text[256][16];
  BitTexts() {
    for (int v = 0; v < 256; ++v)
      for (int b = 0; b < 8; ++b) {
        text[v][2 * b] = ',';
        text[v][2 * b + 1] = ((v >> b) & 1) ? '1' : '0';
      }
  }
};
const BitTexts kBitTable;
const auto& kBitTexts = kBitTable.text;

// "," and the decimal text of every 16-bit value, in 8 bytes (the last one
// holds the length): a value is written with one 8-byte copy.
struct ValueTexts {
  char text[65536][8];
  ValueTexts() {
    for (int v = -32768; v <= 32767; ++v) {
      char* t = text[static_cast<std::uint16_t>(v)];
      std::memset(t, 0, 8);
      t[0] = ',';
      t[7] = static_cast<char>(std::to_chars(t + 1, t + 7, v).ptr - t);
    }
  }
};
const ValueTexts& TheValueTexts() {
  static const ValueTexts texts;
  return texts;
}

// Closes a stdio file when it goes.
struct File {
  FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
  bool Close() {
    if (!f) return true;
    const bool ok = std::fclose(f) == 0;
    f = nullptr;
    return ok;
  }
};

}  // namespace

std::string ReadCfgFile(std::string_view cfgFile, std::string& type) {
  type.clear();
  if (GetFileAttributesA(std::string(cfgFile).c_str()) == INVALID_FILE_ATTRIBUTES) return kOk;
  std::vector<std::string> lines;
  if (!ReadLines(cfgFile, lines)) return FunctionFailure(kProcCfgCheck, kPermissionDenied);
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
  if (!ReadLines(cfgFile, lines)) return FunctionFailure(kProcChannelCount, kFileNotFound);
  if (lines.size() < 2) return kInvalidFileType;
  const std::string& l = lines[1];
  const size_t c1 = l.find(',');
  const size_t c2 = c1 == std::string::npos ? c1 : l.find(',', c1 + 1);
  if (c2 == std::string::npos) return kInvalidFileType;
  std::string a = Trim(l.substr(c1 + 1, c2 - c1 - 1));
  std::string d = Trim(l.substr(c2 + 1));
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
  const std::string work = tqv::fs::Join(cfgFile.substr(0, sep), "ASCIIFile.dat");
  int analogue = 0, digital = 0;
  std::string status = ReadChannelCounts(cfgFile, analogue, digital);
  if (!IsOk(status)) return status;

  const size_t words = static_cast<size_t>(digital / 16 + (digital % 16 ? 1 : 0));
  const size_t recordSize = 8 + 2 * static_cast<size_t>(analogue) + 2 * words;

  File in, out;
  in.f = tqv::fs::OpenFile(datFile, "rb");
  if (!in.f) return FunctionFailure(kProcBinConvert, kFileNotFound);
  out.f = tqv::fs::OpenFile(work, "wb");
  if (!out.f) return FunctionFailure(kProcBinConvert, kPermissionDenied);
  auto fail = [&](std::string why) {
    in.Close();
    out.Close();
    DeleteFileA(work.c_str());
    return why;
  };
  // The buffers are sized by the records the file holds, never by the
  // channel counts alone; a data file must hold whole sample records.
  if (std::fseek(in.f, 0, SEEK_END) != 0) return fail(FunctionFailure(kProcBinConvert, kDeviceIOError));
  const long size = std::ftell(in.f);
  if (size < 0 || std::fseek(in.f, 0, SEEK_SET) != 0) return fail(FunctionFailure(kProcBinConvert, kDeviceIOError));
  if (static_cast<size_t>(size) % recordSize != 0) return fail(kComtradeReadError);
  // Records are read a run of 1 MiB at a time, one block of it for each
  // core; the blocks of a run are turned into text side by side, each into
  // its own buffer, while the text of the run before is written and the
  // run after is read (two runs in memory, each with its texts).
  const size_t blocksPerRun = static_cast<size_t>(tqv::base::UsableCores());
  const size_t perBlock = std::min(std::max<size_t>(1, (1u << 20) / recordSize / blocksPerRun),
                                   static_cast<size_t>(size) / recordSize);
  // The longest text of one record: two 32-bit numbers, 16-bit values,
  // digits, the commas and the line end.
  const size_t longest = 11 + 1 + 11 + 7 * static_cast<size_t>(analogue) + 2 * static_cast<size_t>(digital) + 2;
  // Room for the whole 8-byte copy of the last value of a block.
  constexpr size_t kSlack = 8;
  const auto& valueTexts = TheValueTexts().text;
  const size_t blockBytes = perBlock * recordSize;
  // The text's room is taken on the disk up front (where the file system
  // can): its blocks need no allocation when the file is renamed over the
  // data file. What is left over goes when the text is complete.
  const bool reserved = tqv::fs::ReserveFileSpace(out.f, static_cast<size_t>(size) / recordSize * longest);
  struct Run {
    std::unique_ptr<unsigned char[]> bytes;
    size_t got = 0;  // bytes read
    std::vector<std::unique_ptr<char[]>> texts;
    std::vector<size_t> lengths;
    size_t blocks = 0;  // blocks turned into text
  };
  Run runs[2];
  for (Run& r : runs) {
    r.bytes.reset(new unsigned char[blockBytes * blocksPerRun]);
    r.texts.resize(blocksPerRun);
    r.lengths.resize(blocksPerRun);
    for (auto& t : r.texts) t.reset(new char[perBlock * longest + kSlack]);
  }
  const int fullBytes = digital / 8;
  auto format = [&](Run& run, size_t k, size_t bytes) {
    char* o = run.texts[k].get();
    const unsigned char* const from = run.bytes.get() + k * blockBytes;
    for (size_t at = 0; at < bytes; at += recordSize) {
      const unsigned char* r = from + at;
      o = PutInt(o, Le32(r));
      *o++ = ',';
      o = PutInt(o, Le32(r + 4));
      const unsigned char* v = r + 8;
      for (int i = 0; i < analogue; ++i, v += 2) {
        const char* t = valueTexts[std::uint16_t(v[0]) | std::uint16_t(v[1]) << 8];
        std::memcpy(o, t, 8);
        o += t[7];
      }
      for (int b = 0; b < fullBytes; ++b, o += 16) std::memcpy(o, kBitTexts[v[b]], 16);
      for (int i = fullBytes * 8; i < digital; ++i) {
        *o++ = ',';
        *o++ = ((v[i >> 3] >> (i & 7)) & 1) ? '1' : '0';
      }
      *o++ = '\r';
      *o++ = '\n';
    }
    run.lengths[k] = static_cast<size_t>(o - run.texts[k].get());
  };
  // Status of reading and writing: OK, or the failure that ends the job.
  std::string readStatus, writeStatus;
  bool ended = false;  // the last run has been read
  auto read = [&](Run& run) {
    run.got = std::fread(run.bytes.get(), 1, blockBytes * blocksPerRun, in.f);
    if (run.got % recordSize != 0) {
      // A data file must hold whole sample records.
      readStatus = std::ferror(in.f) ? FunctionFailure(kProcBinConvert, kDeviceIOError) : std::string(kComtradeReadError);
      run.got = 0;
    } else if (run.got < blockBytes * blocksPerRun) {
      if (std::ferror(in.f)) readStatus = FunctionFailure(kProcBinConvert, kDeviceIOError);
      ended = true;
    }
  };
  auto write = [&](const Run& run) {
    for (size_t k = 0; k < run.blocks && writeStatus.empty(); ++k)
      if (run.lengths[k] > 0 && std::fwrite(run.texts[k].get(), 1, run.lengths[k], out.f) != run.lengths[k])
        writeStatus = FunctionFailure(kProcBinConvert, kDeviceIOError);
  };
  read(runs[0]);
  for (size_t cur = 0;; cur ^= 1) {
    Run& run = runs[cur];
    Run& other = runs[cur ^ 1];
    run.blocks = run.got == 0 ? 0 : (run.got + blockBytes - 1) / blockBytes;
    const bool more = !ended && readStatus.empty();
    // Piece 0 writes the run before and reads the next one; the others
    // turn this run's blocks into text.
    tqv::base::ParallelFor(run.blocks + 1, [&](size_t k) {
      if (k == 0) {
        write(other);
        other.blocks = 0;
        other.got = 0;
        if (more && writeStatus.empty()) read(other);
      } else {
        format(run, k - 1, std::min(blockBytes, run.got - (k - 1) * blockBytes));
      }
    });
    if (!writeStatus.empty()) return fail(writeStatus);
    if (!more || other.got == 0) {
      write(run);
      if (!writeStatus.empty()) return fail(writeStatus);
      if (!readStatus.empty()) return fail(readStatus);
      break;
    }
  }
  in.Close();
  if (std::fflush(out.f) != 0) return fail(FunctionFailure(kProcBinConvert, kDeviceIOError));
  if (reserved && !tqv::fs::EndFileHere(out.f)) return fail(FunctionFailure(kProcBinConvert, kDeviceIOError));
  if (!out.Close()) return fail(FunctionFailure(kProcBinConvert, kDeviceIOError));
  if (!MoveFileExA(work.c_str(), std::string(datFile).c_str(), MOVEFILE_REPLACE_EXISTING))
    return fail(FunctionFailure(kProcBinConvert, kPermissionDenied));
  return kOk;
}

std::string RewriteCfgAscii(std::string_view cfgFile) {
  std::string text;
  if (!tqv::fs::ReadFileBytes(cfgFile, text)) {
    if (GetFileAttributesA(std::string(cfgFile).c_str()) == INVALID_FILE_ATTRIBUTES)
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
    if (IsTypeLine(text.substr(l.begin, l.end - l.begin))) typeLine = &l;
  if (!typeLine) return kOk;
  const std::string rewritten = text.substr(0, typeLine->begin) + "ASCII" + text.substr(typeLine->end);
  if (!tqv::fs::WriteFileAtomic(cfgFile, rewritten)) return FunctionFailure(kProcCfgRewrite, kPermissionDenied);
  return kOk;
}

}  // namespace bundlex
