#include "movan/dolv/dolv_upload.h"

#include <cstdio>
#include <string>
#include <vector>

#include "movan/dolv/dolv.h"
#include "movan/dolv/dolv_srecord.h"
#include "movan/link/bus_link.h"
#include "movan/link/qrb_codec.h"
#include "movan/logs/event_log.h"
#include "movan/logs/work_file.h"
#include "movan/state/run_state.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"

namespace {

constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr int kAttempts = 3;       // for each read and for the dump
constexpr int kEmptyPolls = 9;     // allowed while waiting for a record
constexpr int kFailedWaits = 5;    // waits without a record that end the dump
constexpr int kBadRecords = 4;     // bad records in a row allowed

struct ListState {
  bool failed = false;
  int requests = 0;
};
ListState& List() {
  static ListState state;
  return state;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Hex2(int value, bool upper) {
  char text[4];
  std::snprintf(text, sizeof text, upper ? "%02X" : "%02x", value & 0xFF);
  return text;
}

// Every tenth request lets a window message through.
void CountRequest() {
  if (++List().requests % 10 == 0) MVApp_PumpOne();
}

std::string Reply() { return MVLink_ReceiveReply("QRB", MVRun().port); }

// The numbers of a time-stamp field ("1.23.45.12.10.05.03.24").
std::vector<int> StampNumbers(const std::string& field) {
  std::vector<int> numbers;
  size_t start = 0;
  for (;;) {
    size_t dot = field.find('.', start);
    numbers.push_back(std::atoi(field.substr(start, dot - start).c_str()));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return numbers;
}

bool IsStamp(const std::string& field) {
  size_t first = field.find('.');
  return first != std::string::npos && field.find('.', first + 1) != std::string::npos;
}

// A "D" reply of this slave with three fields, the first a time stamp:
// the date, time and kind letter.
std::optional<MVDolvEntry> StampOf(const std::string& text, int slave) {
  std::optional<MVDolvReply> r = MVDolv_ParseReply(text);
  if (!r || r->type != 'D' || r->slave != slave || r->fields.size() != 3 || !IsStamp(r->fields[0])) {
    return std::nullopt;
  }
  std::vector<int> n = StampNumbers(r->fields[0]);
  if (n.size() < 8) return std::nullopt;
  MVDolvEntry e;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", n[7] % 100, n[6] % 100, n[5] % 100);
  e.date = buffer;
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%02d%d", n[4] % 100, n[3] % 100, n[2] % 100, n[1] % 100,
                n[0] % 10);
  e.time = buffer;
  e.kind = MVDolv_StampKind(r->fields[1], r->fields[2]);
  return e;
}

// Sends the form-2 request up to three times and reads up to three
// replies after each; the first reply `accept` takes.
template <class Accept>
bool ReadWithAttempts(int slave, int channel, char category, int number, bool& notSent, Accept accept) {
  for (int send = 0; send < kAttempts; ++send) {
    if (!MVDolv_BuildRequest(slave, channel, category, number)) {
      notSent = true;
      return false;
    }
    for (int read = 0; read < kAttempts; ++read) {
      if (accept(Reply())) return true;
    }
  }
  return false;
}

// The characters of the recorder's replies one at a time.
class ReplyChars {
 public:
  // The next character; -1 for an empty poll.
  int Next() {
    if (at_ >= buffer_.size()) {
      buffer_ = Reply();
      at_ = 0;
      if (buffer_.empty()) return -1;
      heard_ = true;
    }
    // The end line's "S" may be lost on the line: the character before
    // "9030000FC" stands for it.
    if (buffer_.compare(at_ + 1, 9, "9030000FC") == 0 && buffer_[at_] != 'S') {
      ++at_;
      return 'S';
    }
    return static_cast<unsigned char>(buffer_[at_++]);
  }
  // The rest of the current reply up to its CR or LF.
  std::string RestOfLine() {
    std::string rest;
    while (at_ < buffer_.size() && buffer_[at_] != '\r' && buffer_[at_] != '\n') rest += buffer_[at_++];
    return rest;
  }
  void DropLine() { RestOfLine(); }
  bool heard() const { return heard_; }
  void ResetHeard() { heard_ = false; }

 private:
  std::string buffer_;
  size_t at_ = 0;
  bool heard_ = false;
};

void SendAnswer(char answer) { MVLink_SendRecorderLine(MVRun().port, std::string(1, answer)); }

}  // namespace

MVDolvDumpResult MVDolv_ReceiveDump(bool* silent) {
  std::FILE* out = MVFile_CreateWorkFile("dist.dat", "MVDolv_ReceiveDump");
  if (!out) return MVDolvDumpResult::kNoFile;
  MVDolvDump dump;
  size_t written = 0;
  auto flush = [&] {
    const std::string& text = dump.text();
    std::fwrite(text.data() + written, 1, text.size() - written, out);
    std::fflush(out);
    written = text.size();
  };
  ReplyChars chars;
  char pending = 0;
  int failedWaits = 0;
  MVDolvDumpResult result = MVDolvDumpResult::kFailed;
  for (;;) {
    chars.ResetHeard();
    bool record = false;
    int empty = 0;
    for (;;) {
      const int c = chars.Next();
      if (c < 0) {
        if (++empty > kEmptyPolls) break;
        if (empty % 3 == 0 && pending) SendAnswer(pending);
        continue;
      }
      if (c == kAck || c == kNak || c == '\r' || c == '\n') continue;
      if (c == 'S') {
        record = true;
        break;
      }
      chars.DropLine();  // a failed record start
      break;
    }
    *silent = !chars.heard();
    if (!record) {
      pending = kNak;
      if (++failedWaits >= kFailedWaits) break;
      SendAnswer(pending);
      continue;
    }
    failedWaits = 0;
    const MVDolvDump::Answer answer = dump.Take("S" + chars.RestOfLine());
    if (answer == MVDolvDump::Answer::kFailed) break;
    if (answer == MVDolvDump::Answer::kOverrun) {
      result = MVDolvDumpResult::kOverrun;
      break;
    }
    if (answer == MVDolvDump::Answer::kNak) {
      pending = kNak;
      SendAnswer(pending);
      continue;
    }
    pending = kAck;
    SendAnswer(pending);
    flush();
    if (answer == MVDolvDump::Answer::kEnd) {
      result = MVDolvDumpResult::kOk;
      break;
    }
  }
  flush();
  std::fclose(out);
  return result;
}

namespace {

// "dist.dat" through the interpolation: "new.dat" is written whole and
// takes the old file's name.
bool PostProcess() {
  std::string text;
  if (!tqv::fs::ReadFileBytes("dist.dat", text)) return false;
  if (!tqv::fs::WriteFileAtomic("new.dat", MVDolv_Interpolate(text))) return false;
  return tqv::fs::RenameOver("new.dat", "dist.dat");
}

int Fail(int code, bool silent) {
  MVLog_EventNumber(silent ? kDolvSilent : code);
  return code;
}

}  // namespace

std::optional<MVDolvReply> MVDolv_ParseReply(const std::string& text) {
  // LF "<" slave type ":" ... ":" checksum CR LF
  if (text.size() < 9 || text[0] != '\n' || text[1] != '<') return std::nullopt;
  if (text.compare(text.size() - 2, 2, "\r\n") != 0) return std::nullopt;
  const std::string body = text.substr(1, text.size() - 3);
  const size_t last = body.rfind(':');
  if (last == std::string::npos || body.size() - last - 1 != 2) return std::nullopt;
  MVDolvReply r;
  size_t pos = 1;
  if (pos >= body.size() || !IsDigit(body[pos])) return std::nullopt;
  while (pos < body.size() && IsDigit(body[pos])) r.slave = r.slave * 10 + (body[pos++] - '0');
  if (r.slave < 1 || r.slave > 900 || pos + 1 >= body.size()) return std::nullopt;
  r.type = body[pos++];
  if (r.type != 'D' && r.type != 'N' && r.type != 'E' && r.type != 'A') return std::nullopt;
  if (body[pos] != ':') return std::nullopt;
  const std::string field = body.substr(last + 1);
  if (field != "XX" && field != Hex2(MVQrb_Checksum(body.substr(0, last + 1)), true)) return std::nullopt;
  if (r.type == 'D') {
    const size_t end = body.find(':', pos + 1);
    if (end == std::string::npos || end == pos + 1) return std::nullopt;
    const std::string data = body.substr(pos + 1, end - pos - 1);
    size_t start = 0;
    for (;;) {
      size_t slash = data.find('/', start);
      r.fields.push_back(data.substr(start, slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  } else if (r.type == 'A' || r.type == 'E') {
    r.text = body.substr(pos + 1, last - pos - 1);
  }
  return r;
}

char MVDolv_StampKind(const std::string& first, const std::string& second) {
  if (first != "0000") {
    if (first > "0002") return 'A';
    return first == "0002" ? 'E' : 0;
  }
  if (second == "0000") return 'S';
  return second < "0000" ? 'D' : 0;
}

char MVDolv_ListKind(const std::string& first, const std::string& second) {
  if (first != "0000") return first <= "0002" ? 'E' : 'A';
  return second != "0000" ? 'D' : 'S';
}

int MVDolv_Configuration(char kind, int previous) {
  switch (kind) {
    case 'A': return 0;
    case 'D':
    case 'E': return 1;
    case 'S': return 2;
    default: return previous;
  }
}

int MVDolv_TwoDigits(const std::string& text) {
  if (text.size() < 2 || !IsDigit(text[0]) || !IsDigit(text[1])) return -1;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

std::optional<MVDolvEntry> MVDolv_EntryOfData(const std::string& data) {
  // Positions count from the ":" before the data.
  const std::string d = ":" + data;
  if (d.size() < 33) return std::nullopt;
  const int parts[] = {MVDolv_TwoDigits(d.substr(12)), MVDolv_TwoDigits(d.substr(9)), MVDolv_TwoDigits(d.substr(6)),
                       MVDolv_TwoDigits(d.substr(3)),  MVDolv_TwoDigits(d.substr(21)), MVDolv_TwoDigits(d.substr(18)),
                       MVDolv_TwoDigits(d.substr(15))};
  for (int p : parts) {
    if (p < 0) return std::nullopt;
  }
  if (!IsDigit(d[1])) return std::nullopt;
  MVDolvEntry e;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%02d%c", parts[0], parts[1], parts[2], parts[3], d[1]);
  e.time = buffer;
  std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", parts[4], parts[5], parts[6]);
  e.date = buffer;
  e.kind = MVDolv_ListKind(d.substr(24, 4), d.substr(29, 4));
  return e;
}

int MVDolv_SendRequest(const std::string& text) {
  std::string line = "\n" + text + Hex2(MVQrb_Checksum(text), false) + "\r";
  for (size_t i = 2; i < line.size(); ++i) line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
  CountRequest();
  return MVLink_SendRecorderLine(MVRun().port, line);
}

int MVDolv_BuildRequest(int slave, int channel, char category, int number) {
  char text[64];
  std::snprintf(text, sizeof text, ">%dR%d%c%d:", slave, channel, category, number);
  const std::string line = text + Hex2(MVQrb_Checksum(text), true) + "\r\n";
  CountRequest();
  if (!MVLink_SendRecorderLine(MVRun().port, line)) {
    MVLog_EventNumber(kDolvNotSent);
    return 0;
  }
  return 1;
}

int MVDolv_GetListFailed() { return List().failed ? 1 : 0; }

std::vector<MVDolvEntry> MVDolv_ListRecordings(int& count) {
  const int slave = MVRun().slave;
  std::vector<MVDolvEntry> list;
  count = 0;
  List().failed = false;
  char text[64];
  std::snprintf(text, sizeof text, ">%dR1M29:", slave);
  int n = -1;
  int passes = 0;
  while (passes < kAttempts && n < 0) {
    ++passes;
    MVDolv_SendRequest(text);
    const std::string reply = MVLink_ReceiveReply("QRB", MVRun().port);
    if (reply.empty()) break;
    std::optional<MVDolvReply> r = MVDolv_ParseReply(reply);
    if (r && r->type == 'D' && !r->fields.empty() && r->slave == slave) n = std::atoi(r->fields[0].c_str());
  }
  if (passes > 2) List().failed = true;
  if (n <= 0) return list;
  std::snprintf(text, sizeof text, ">%dR2M%d:", slave, n);
  MVDolv_SendRequest(text);
  int bad = 0;
  while (n > 0) {
    const std::string reply = MVLink_ReceiveReply("QRB", MVRun().port);
    if (reply.empty()) break;
    std::optional<MVDolvReply> r = MVDolv_ParseReply(reply);
    std::optional<MVDolvEntry> e;
    if (r && r->type == 'D' && r->slave == slave) {
      if (n > 1) {  // the next request goes out before this reply is read
        std::snprintf(text, sizeof text, ">%dR2M%d:", slave, n - 1);
        MVDolv_SendRequest(text);
      }
      e = MVDolv_EntryOfData(MVQrb_GetReplyData(reply));
    }
    if (!e) {
      if (++bad >= 3) {
        List().failed = true;
        break;
      }
      if (!r || r->type != 'D') MVDolv_SendRequest(text);
      continue;
    }
    bad = 0;
    e->index = static_cast<int>(list.size());
    e->number = n;
    list.push_back(*e);
    --n;
  }
  count = static_cast<int>(list.size());
  return list;
}

int MVDolv_UploadDisturbance(int slave, const MVDolvEntry& entry, const std::vector<MVDolvListed>& listed) {
  if (MVApp_PumpMessages(0) == 0) MVApp_Exit(0);
  bool notSent = false;
  double interval = 0;
  auto intervalReply = [&](const std::string& text) {
    std::optional<MVDolvReply> r = MVDolv_ParseReply(text);
    if (!r || r->type != 'D' || r->slave != slave || r->fields.size() != 1) return false;
    interval = std::atof(r->fields[0].c_str()) * 1000;
    return true;
  };
  const bool intervalRead = ReadWithAttempts(slave, 1, 'S', 64, notSent, intervalReply);
  if (notSent) return kDolvNotSent;
  if (!intervalRead) return Fail(kDolvIntervalNotRead, false);

  MVDolvEntry stamp;
  auto stampReply = [&](const std::string& text) {
    std::optional<MVDolvEntry> e = StampOf(text, slave);
    if (e) stamp = *e;
    return e.has_value();
  };
  auto readStamp = [&]() -> int {
    if (!ReadWithAttempts(slave, 2, 'M', entry.number, notSent, stampReply)) {
      return notSent ? kDolvNotSent : Fail(kDolvStampNotRead, false);
    }
    if (stamp.date != entry.date || stamp.time != entry.time) return Fail(kDolvChanged, false);
    return 1;
  };
  if (int code = readStamp(); code != 1) return code;
  const char kind = stamp.kind;

  bool silent = false;
  bool dumped = false;
  for (int attempt = 0; attempt < kAttempts && !dumped; ++attempt) {
    if (!MVDolv_BuildRequest(slave, 3, 'M', entry.number)) return kDolvNotSent;
    const MVDolvDumpResult result = MVDolv_ReceiveDump(&silent);
    if (result == MVDolvDumpResult::kNoFile) return Fail(kDolvNoWorkFile, false);
    if (result == MVDolvDumpResult::kOverrun) {
      // The recorder does not stop: asked again it would not either.
      DeleteFileA("dist.dat");
      MVLog_EventText("MVDolv_UploadDisturbance: the recorder's dump runs past one recording; nothing kept");
      return Fail(kDolvDumpFailed, false);
    }
    dumped = result == MVDolvDumpResult::kOk;
  }
  if (!dumped) {
    DeleteFileA("dist.dat");  // a broken dump is not kept
    const bool again = ReadWithAttempts(slave, 1, 'S', 64, notSent, intervalReply);
    return Fail(again ? kDolvDumpFailed : kDolvIntervalNotRead, silent);
  }
  if (int code = readStamp(); code != 1) return code;
  MVLog_EventNumber(kDolvDumpComplete);
  if (!PostProcess()) return Fail(kDolvConversionFailed, false);

  MVDolvUpload upload;
  upload.unitDir = MVRun().unitName;
  upload.number = entry.number;
  upload.recorderId = slave >= 0 && slave <= 255 ? slave : 0;
  upload.interval = interval;
  upload.configuration = MVDolv_Configuration(kind, 1);
  upload.date = stamp.date;
  upload.time = stamp.time;
  upload.listed = listed;
  if (!MVDolv_ConvertRecording(upload)) return Fail(kDolvConversionFailed, false);
  return 1;
}
