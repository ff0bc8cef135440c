// A recording file fetched block by block, and a zipped recording packet by
// packet. Both write a temporary file that gets its name only when whole.
#include <cstdio>
#include <string>

#include "movan/link/qrb_client.h"
#include "movan/link/qrb_codec.h"
#include "movan/logs/event_log.h"
#include "movan/logs/status_logs.h"
#include "movan/logs/work_file.h"
#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/terminal/terminal_state.h"
#include "platform/fs/file_api.h"
#include "platform/text/numbers.h"

namespace {

using movan::terminal::Terminal;
using tqv::text::Format;

constexpr const char* kBlockTemp = "ZTX.TMP";
constexpr const char* kPacketTemp = "Dist.tmp";
constexpr const char* kPacketTarget = "Dist.zip";
constexpr int kBadStreakLimit = 7;
// The packet fetch of the earlier build gives up after the third bad reply.
constexpr int kEarlierPacketStreakLimit = 2;
constexpr int kMessageFileNotOpened = 401;
constexpr int kMessageNotWritten = 11;

bool Send(const std::string& text, int expect) {
  return MVQrb_SendRequest(text, MVInit_GetNofnac(), expect) != 0;
}

bool IsRefusal(const std::string& reply) { return MVQrb_HasType(reply, 'N'); }

// The bytes of groups of three characters (6 bits each in their low bits);
// with oddTail, a last group of two characters gives one byte.
std::string Decode(const std::string& text, size_t from, bool oddTail) {
  std::string bytes;
  bytes.reserve((text.size() - from) / 3 * 2 + 1);
  size_t i = from;
  for (; i + 3 <= text.size(); i += 3) {
    auto c0 = static_cast<unsigned char>(text[i]);
    auto c1 = static_cast<unsigned char>(text[i + 1]);
    auto c2 = static_cast<unsigned char>(text[i + 2]);
    bytes += static_cast<char>(((c0 & 0x3F) << 2) | ((c1 >> 4) & 3));
    bytes += static_cast<char>(((c1 & 3) << 6) | (c2 & 0x3F));
  }
  if (oddTail && i + 2 == text.size()) {
    auto c0 = static_cast<unsigned char>(text[i]);
    auto c1 = static_cast<unsigned char>(text[i + 1]);
    bytes += static_cast<char>(((c0 & 0x3F) << 2) | ((c1 >> 4) & 3));
  }
  return bytes;
}

// Opens the fetch's temporary file, made anew (what else stood under its
// name set aside); false when it cannot.
bool OpenPartial(const char* name, const char* caller) {
  auto& t = Terminal();
  if (t.partial) return true;
  t.partial = MVFile_CreateWorkFile(name, caller);
  t.partialName = name;
  return t.partial != nullptr;
}

bool WritePartial(const std::string& bytes) {
  auto& t = Terminal();
  return std::fwrite(bytes.data(), 1, bytes.size(), t.partial) == bytes.size();
}

// Closes the temporary file and gives it its name (a file there is
// replaced); false when that fails, and the file is gone.
bool Finish(const std::string& target) {
  auto& t = Terminal();
  bool ok = std::fflush(t.partial) == 0 && !std::ferror(t.partial);
  if (std::fclose(t.partial) != 0) ok = false;
  t.partial = nullptr;
  if (ok) ok = MoveFileExA(t.partialName.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok) DeleteFileA(t.partialName.c_str());
  t.partialName.clear();
  return ok;
}

int Abandon() {
  MVTml_DiscardFile();
  return 0;
}

}  // namespace

const char* MVTml_FetchErrorText(int flag) {
  switch (flag) {
    case 700: return "      Communication Error (Checksum)";
    case 305: return "      Communication Error (TimeOut)";
    case 701: return "      Communication Error (Packet number)";
    case 702: return "      Communication Error (File size)";
    case 10: return "      File open Error (Dist.zip)";
    case 1: return "      Communication Error (General";
    default: return nullptr;
  }
}

int MVTml_UploadFile(const MVTmlRecord& record) {
  if (!MVTml_FilesWanted()) return 1;
  int number = 0;
  if (!MVTml_RecordingNumber(record, number)) {
    MVQrb_SetError(1);
    return 0;
  }
  MVTml_DiscardFile();
  if (!Send(Format(">%dW%s:%d:", MVUnit_GetSlaveNumber(), "0M29", number), 1)) return 0;
  if (!Send(Format(">%dW%s:%d:", MVUnit_GetSlaveNumber(), "0M30", 0), 1)) return 0;
  const std::string read = Format(">%dR%s:", MVUnit_GetSlaveNumber(), "0M31");
  if (!Send(read, 0)) return 0;
  int blocks = 0;
  int streak = 0;
  int refusals = 0;
  const int nofnac = MVInit_GetNofnac();
  for (;;) {
    const std::string reply = MVQrb_ReadReply();
    const bool good = MVQrb_CheckReplyChecksum(reply) != 0;
    if (good && !IsRefusal(reply)) {
      ++blocks;
      streak = 0;
      refusals = 0;
      if (!Send(read, 0)) return Abandon();
      const std::string data = MVQrb_GetReplyData(reply);
      if (data.empty()) {
        MVQrb_ReadReply();  // the answer to the request just sent
        break;
      }
      if (!OpenPartial(kBlockTemp, "MVTml_UploadFile")) {
        MVLog_EventNumber(kMessageFileNotOpened);
        return Abandon();
      }
      MVLog_SetStatusText(record.fileName);
      if (!WritePartial(Decode(data, 0, false))) {
        MVLog_EventNumber(kMessageNotWritten);
        return Abandon();
      }
    } else if (!reply.empty() && !good) {
      // Back to the block after the last good one, and read it again.
      if (!Send(Format(">%dW%s:%d:", MVUnit_GetSlaveNumber(), "0M30", blocks), 1) || !Send(read, 0)) return Abandon();
      ++streak;
      refusals = 0;
    } else if (reply.empty()) {
      // No answer: the terminal may have answered and moved on, the answer
      // lost on the line, so it is set back as well; a plain read would take
      // the next block for the lost one.
      if (!Send(Format(">%dW%s:%d:", MVUnit_GetSlaveNumber(), "0M30", blocks), 1) || !Send(read, 0)) return Abandon();
      ++refusals;
      ++streak;
    } else {
      ++refusals;
      if (!Send(read, 0)) return Abandon();
    }
    if (streak >= kBadStreakLimit || refusals >= nofnac) return Abandon();
  }
  if (!OpenPartial(kBlockTemp, "MVTml_UploadFile")) {
    MVLog_EventNumber(kMessageFileNotOpened);
    return Abandon();
  }
  if (!Finish(record.fileName)) return 0;
  MVLog_WriteStatus("      Uploaded Disturbance File:  " + record.fileName, 1);
  return 1;
}

namespace {

// The packet's result: 1 written, 2 end, 0 file error, 701 wrong number.
int WritePacket(const std::string& data, bool first, int& previous, long size) {
  if (data.empty()) return 2;
  if (data.size() < 2 || data[0] < '0' || data[0] > '9' || data[1] < '0' || data[1] > '9') return 701;
  int number = (data[0] - '0') * 10 + (data[1] - '0');
  if (!first && number != previous + 1 && !(number == 0 && previous == 99)) return 701;
  if (!OpenPartial(kPacketTemp, "MVTml_UploadPackets")) return 0;
  if (!WritePartial(Decode(data, 2, size % 2 != 0))) return 0;
  previous = number;
  return 1;
}

}  // namespace

int MVTml_UploadPackets(const MVTmlRecord& record, long& size) {
  if (!MVTml_FilesWanted()) return 1;
  MVTml_DiscardFile();
  MVQrb_SetError(0);
  size = 0;
  const bool kind5 = MVTml_SupportsRequestKind5();
  const char* sizeCode = kind5 ? "0M30" : "0M33";
  const char* packetCode = kind5 ? "0M31" : "0M34";
  const char* repeatCode = kind5 ? "0M32" : "0M35";
  int number = 0;
  if (!MVTml_RecordingNumber(record, number) || !Send(Format(">%dW%s:%d:", MVUnit_GetSlaveNumber(), "0M29", number), 1)) {
    MVQrb_SetError(1);
    return 0;
  }
  const std::string announced = MVQrb_ReadValue(sizeCode);
  if (MVQrb_GetError()) return 0;
  size = tqv::text::AtoI(announced);
  const std::string next = Format(">%dR%s:", MVUnit_GetSlaveNumber(), packetCode);
  const std::string repeat = Format(">%dR%s:", MVUnit_GetSlaveNumber(), repeatCode);
  std::string last = next;
  if (!Send(next, 0)) return Abandon();
  bool first = true;
  int previous = 0;
  int streak = 0;
  int refusals = 0;
  const int nofnac = MVInit_GetNofnac();
  const int packetStreakLimit = MVInit_IsEarlierBuild() ? kEarlierPacketStreakLimit : kBadStreakLimit;
  for (;;) {
    const std::string reply = MVQrb_ReadReply();
    const bool good = MVQrb_CheckReplyChecksum(reply) != 0;
    if (good && !IsRefusal(reply)) {
      int written = WritePacket(MVQrb_GetReplyData(reply), first, previous, size);
      if (written == 2) break;
      if (written == 0) {
        MVQrb_SetError(10);
        return Abandon();
      }
      if (written == 1) {
        first = false;
        MVQrb_SetError(0);
        streak = 0;
        refusals = 0;
        last = next;
      } else {
        MVQrb_SetError(701);
        ++streak;
        refusals = 0;
        last = repeat;
      }
    } else if (IsRefusal(reply)) {
      MVQrb_SetError(305);
      ++refusals;
    } else {
      MVQrb_SetError(700);
      ++streak;
      refusals = 0;
      last = repeat;
    }
    // The next packet, the repeat, or the last request again.
    if (!Send(last, 0)) return Abandon();
    if (streak > packetStreakLimit || refusals >= nofnac) return Abandon();
  }
  if (!OpenPartial(kPacketTemp, "MVTml_UploadPackets")) {
    MVQrb_SetError(10);
    return Abandon();
  }
  auto& t = Terminal();
  std::fflush(t.partial);
  long length = std::ftell(t.partial);
  if (length != size) {
    // The file keeps its temporary name.
    std::fclose(t.partial);
    t.partial = nullptr;
    t.partialName.clear();
    MVQrb_SetError(702);
    return 0;
  }
  if (!Finish(kPacketTarget)) {
    MVQrb_SetError(10);
    return 0;
  }
  return 1;
}
