// Stand-in for the recording zip and conversion tool, enough for the
// evaluator's binary data hand-off: started with the word ZTX it reads
// "Bundlex.ini" from its own folder, and for job kind 3 replaces the binary
// COMTRADE data file named through ZipFileName by its ASCII form, leaving the
// configuration file as it is. Everything it has to say goes to
// "Bundlex.log" beside it. Other job kinds and words are logged and ignored.
// For the tests of a reader that must take only the conversion of its own
// data, it can write another text in its place (FAKE_BUNDLEX_TEXT) and
// append to another file meanwhile (FAKE_BUNDLEX_APPEND). For the tests of
// callers that take turns, FAKE_BUNDLEX_JOBS names a file to which each job
// of kind 3 appends its ZipFileName as a line when it starts.
//
// For the failure paths of a caller, FAKE_BUNDLEX_FAULT makes a job of any
// word end as a broken run would: "kill" (ended by SIGKILL), "exit2" (ends
// with exit code 2 and a word on standard error, as every program of the
// suite on a folder that is no machine), "hang" (never ends by itself), or
// "status:<text>" (the text logged as Bundlex logs a status that ends a
// job, in its log beside it, and exit code 1).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/dead_writer_files.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace fsys = std::filesystem;

namespace {

fsys::path g_logFile;

void Log(const std::string& text) {
  std::ofstream out(g_logFile, std::ios::binary | std::ios::app);
  out << text << "\r\n";
}

// Value of the first line that holds the key anywhere: the text after the
// first "=", cut before a "!" comment; empty status text when found.
std::string ReadIniValue(const std::vector<std::string>& lines, const std::string& key, std::string& status) {
  for (const auto& line : lines) {
    if (line.find(key) == std::string::npos) continue;
    size_t eq = line.find('=');
    std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
    size_t bang = value.find('!');
    if (bang != std::string::npos) value.resize(bang);
    status = value.empty() ? "Item not found" : "OK";
    return value;
  }
  status = "Identifier not found\r\n" + key;
  return {};
}

std::optional<fsys::path> Native(const std::string& p) {
  auto n = tqv::fs::ToNative(p);
  if (!n) return std::nullopt;
  return *n;
}

// Channel counts of line 2 ("T,nA,mD"); false for "Invalid File Type".
bool ChannelCounts(const std::vector<std::string>& cfg, int& analogue, int& digital) {
  if (cfg.size() < 2) return false;
  const std::string& l = cfg[1];
  size_t c1 = l.find(',');
  if (c1 == std::string::npos) return false;
  size_t c2 = l.find(',', c1 + 1);
  if (c2 == std::string::npos) return false;
  std::string a = l.substr(c1 + 1, c2 - c1 - 1);
  std::string d = l.substr(c2 + 1);
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
  if (a.empty() || d.empty()) return false;
  a.pop_back();
  d.pop_back();
  auto t = tqv::text::ParseInt(l.substr(0, c1));
  auto na = tqv::text::ParseInt(a);
  auto nd = tqv::text::ParseInt(d);
  if (!t || !na || !nd || *na < 0 || *nd < 0 || *na + *nd != *t) return false;
  analogue = static_cast<int>(*na);
  digital = static_cast<int>(*nd);
  return true;
}

int32_t Le32(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The ASCII text of the records; with other, other values (each analogue
// value plus one, each digital value turned over).
std::string AsciiText(const std::string& bytes, int analogue, int digital, bool other) {
  const size_t words = static_cast<size_t>(digital / 16 + (digital % 16 ? 1 : 0));
  const size_t recordSize = 8 + 2 * static_cast<size_t>(analogue) + 2 * words;
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t at = 0; at + recordSize <= bytes.size(); at += recordSize) {
    const unsigned char* r = p + at;
    out += std::to_string(Le32(r));
    out += ',';
    out += std::to_string(Le32(r + 4));
    for (int i = 0; i < analogue; ++i) {
      int16_t v = static_cast<int16_t>(uint16_t(r[8 + 2 * i]) | uint16_t(r[9 + 2 * i]) << 8);
      out += ',';
      out += std::to_string(other ? (v + 1) % 32768 : v);
    }
    const unsigned char* dig = r + 8 + 2 * analogue;
    for (int i = 0; i < digital; ++i) {
      out += ',';
      out += (((dig[i / 8] >> (i % 8)) & 1) != 0) != other ? '1' : '0';
    }
    out += "\r\n";
  }
  return out;
}

// Writes text into the data file's temporary as the platform names it
// ("<data file>.tmp-<pid>-XXXXXX"); its path, empty when it cannot be
// written.
fsys::path WriteTemporary(const fsys::path& dat, const std::string& text) {
  const fsys::path work = tqv::fs::TemporaryPrefix(dat.string(), ::getpid()) + "FakeTx";
  const int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {};
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n <= 0) {
      ::close(fd);
      ::unlink(work.c_str());
      return {};
    }
    at += static_cast<size_t>(n);
  }
  ::close(fd);
  return work;
}

// Replaces the data file by its ASCII form, written beside it under the
// platform's temporary name and renamed over it. FAKE_BUNDLEX_TEXT "other":
// the text of other values (as if it were another recording's); "twice":
// the text turned into text again, read as if it were records (as a second
// job on the same data file would).
std::string ConvertDatToAscii(const fsys::path& dat, const std::vector<std::string>& cfg) {
  int analogue = 0, digital = 0;
  if (!ChannelCounts(cfg, analogue, digital)) return "Invalid File Type";
  std::string bytes;
  if (!tqv::fs::ReadFileBytes(dat.string(), bytes)) return "Path/File not found: " + dat.string();
  const char* kind = std::getenv("FAKE_BUNDLEX_TEXT");
  const std::string mode = kind ? kind : "";
  std::string text = AsciiText(bytes, analogue, digital, mode == "other");
  if (mode == "twice") text = AsciiText(text, analogue, digital, false);
  const fsys::path work = WriteTemporary(dat, text);
  if (work.empty()) return "Function 422: cannot write beside " + dat.string();
  std::error_code ec;
  fsys::rename(work, dat, ec);
  if (ec) return "Function 422: " + ec.message();
  return "OK";
}

// A status line as Bundlex logs it: the date and time, two blanks, the
// text.
void LogDated(const std::string& text) {
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  Log(std::string(stamp) + "  " + text);
}

// FAKE_BUNDLEX_FAULT: the way this run fails; nothing when it is not set.
std::optional<int> Fault() {
  const char* fault = std::getenv("FAKE_BUNDLEX_FAULT");
  if (!fault || !*fault) return std::nullopt;
  const std::string how = fault;
  if (how == "kill") ::raise(SIGKILL);
  if (how == "exit2") {
    std::fprintf(stderr, "fake_bundlex: this folder is no machine\n");
    return 2;
  }
  if (how == "hang")
    for (;;) ::pause();
  if (how.rfind("status:", 0) == 0) {
    LogDated(how.substr(7));
    return 1;
  }
  return std::nullopt;
}

int Run(int argc, char** argv) {
  fsys::path self = fsys::canonical("/proc/self/exe").parent_path();
  g_logFile = self / "Bundlex.log";
  if (const std::optional<int> failed = Fault()) return *failed;
  std::string word = argc > 1 ? argv[1] : "";
  if (word != "ZTX") {
    Log("This stand-in only runs jobs started with ZTX, not: " + word);
    return 0;
  }
  std::string ini;
  if (!tqv::fs::ReadFileBytes((self / "Bundlex.ini").string(), ini)) {
    Log("Path/File not found\r\n" + (self / "Bundlex.ini").string());
    return 0;
  }
  auto lines = tqv::text::SplitLines(ini);
  std::string status;
  std::string mode = ReadIniValue(lines, "ZipMode", status);
  if (status != "OK") return Log(status), 0;
  std::string cfgName = ReadIniValue(lines, "ZipFileName", status);
  if (status != "OK") return Log(status), 0;
  if (mode != "3") {
    Log("This stand-in only runs job kind 3, not: " + mode);
    return 0;
  }
  if (const char* jobs = std::getenv("FAKE_BUNDLEX_JOBS"); jobs && *jobs) {
    std::ofstream(jobs, std::ios::binary | std::ios::app) << cfgName << "\n";
  }
  auto cfg = Native(cfgName);
  if (!cfg || !fsys::exists(*cfg)) return Log(cfgName + "\r\nPath/File not found"), 0;
  ReadIniValue(lines, "FileFilter", status);
  if (status != "OK") return Log(status), 0;
  std::string extract = ReadIniValue(lines, "ExtractDir", status);
  if (status != "OK") return Log(status), 0;
  auto extractDir = Native(extract);
  if (!extractDir || !fsys::is_directory(*extractDir)) return Log(extract + "\r\nPath/File not found"), 0;
  std::string temp = ReadIniValue(lines, "TempDir", status);
  if (status != "OK") return Log(status), 0;
  if (auto t = Native(temp)) {
    std::error_code ec;
    fsys::create_directories(*t, ec);
  }
  for (const char* name : {"Dist.cfg", "Dist.dat", "Dist.hdr", "Dist.zth", "Dist.ztx"}) {
    std::error_code ec;
    fsys::remove(*extractDir / name, ec);
  }
  // The data file: the configuration name up to the point of ".CFG", then "DAT".
  std::string upper = tqv::text::UpperAnsi(cfgName);
  size_t dot = upper.find(".CFG");
  if (dot == std::string::npos) return Log("Error when reading Comtrade file"), 0;
  auto dat = Native(cfgName.substr(0, dot + 1) + "DAT");
  if (!dat || !fsys::exists(*dat)) return 0;
  std::string cfgText;
  if (!tqv::fs::ReadFileBytes(cfg->string(), cfgText)) return Log("Error when reading Comtrade file"), 0;
  auto cfgLines = tqv::text::SplitLines(cfgText);
  std::string type;
  for (const auto& l : cfgLines) {
    std::string u = tqv::text::UpperAnsi(l);
    if (u == "BINARY" || u == "ASCII") type = u;
  }
  if (type != "BINARY") return 0;
  // FAKE_BUNDLEX_APPEND names a file another writer appends a record of 16
  // bytes to while the conversion runs (the user's data file).
  if (const char* other = std::getenv("FAKE_BUNDLEX_APPEND"); other && *other) {
    std::ofstream(other, std::ios::binary | std::ios::app) << std::string(16, '\x7f');
  }
  status = ConvertDatToAscii(*dat, cfgLines);
  if (status != "OK") Log(status);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    Log(std::string("Function 1: ") + e.what());
    return 0;
  }
}
