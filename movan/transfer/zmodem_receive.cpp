// CZmodemTransfer: the receiving exchange.
#include <algorithm>

#include "movan/comlink/comlink_codes.h"
#include "movan/transfer/transfer_codes.h"
#include "movan/transfer/zmodem_internal.h"
#include "movan/transfer/zmodem_transfer.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"

namespace movan {

using namespace zmodem;

namespace {

// Our ZRINIT: full duplex, overlapped I/O, break, 32-bit CRC; buffer size
// 0 (the sender may stream without limit).
constexpr std::uint8_t kReceiverCaps = kCanFullDuplex | kCanOverlapIo | kCanBreak | kCanCrc32;
constexpr long kZrqinitPause = 200;
constexpr int kZrqinitReadAway = 20;
// The closing "OO": a sender sends it as soon as it reads our ZFIN, as it
// sent its ZFIN as soon as it read our last header. The wait is that round
// trip of this line, measured, four times over plus 20 ms for the far
// side's and this machine's delays; never more than 2000 ms for the first
// "O" and 100 ms for the second.
constexpr long kOverRoundTrips = 4;
constexpr long kOverSlack = 20;     // ms
constexpr long kOverWaitMost = 2000;
constexpr long kOverWait2 = 100;    // ms for the second "O"

}  // namespace

int CZmodemTransfer::ReceiveFiles() {
  bool sendRinit = true;
  // When our last header went out: the sender's ZFIN answers it.
  DWORD askedAt = GetTickCount();
  while (Step()) {
    if (sendRinit) {
      Trace("GetFileName: sending RINIT");
      if (SendHex(FlagsHeader(kRInit, kReceiverCaps)) != 0) {
        Trace("GetFileName: Error sending RINIT");
        return m_status->m_result;
      }
      askedAt = GetTickCount();
    }
    sendRinit = true;
    Header header;
    int type = ReadHeader(&header);
    switch (type) {
      case kRqInit:
        if (ReadAwayAfterStart() != 0) return m_status->m_result;
        continue;
      case kSInit: {
        int length = 0;
        int end = ReadData(&length);
        if (end == kXferRemoteCancel) {
          Fail(kXferRemoteCancel, nullptr);
          return m_status->m_result;
        }
        if (end < 0) {
          Trace("GetFileName: ZSINIT + bad packet");
          if (!CountError()) return m_status->m_result;
          continue;
        }
        Trace("GetFileName: good ZSINIT");
        SendHex(PositionHeader(kAck, 0));
        askedAt = GetTickCount();
        sendRinit = false;
        continue;
      }
      case kFile: {
        int r = ReceiveFileHeader(header);
        if (r == kXferSkipped) {
          // Answered with ZSKIP; the sender goes on with its next file.
          m_status->m_result = kXferSkipped;
          m_status->Update(kXferSkipped);
          m_status->m_result = 0;
          SendHex(PositionHeader(kSkip, 0));
          askedAt = GetTickCount();
          sendRinit = false;
          continue;
        }
        if (m_status->m_result != 0) return m_status->m_result;
        continue;  // a bad ZFILE is asked for again; a whole file wants the next
      }
      case kFin: {
        const long roundTrip = static_cast<long>(GetTickCount() - askedAt);
        SendHex(PositionHeader(kFin, 0));
        // "OO" ends the session. A sender sends it as soon as it reads our
        // ZFIN; one that leaves it out (or loses it as it ends) must not
        // hold up the end of every reception for long.
        if (Getc(OverWait(roundTrip)) == 'O') Getc(kOverWait2);
        return m_status->m_result;
      }
      default:
        if (type == kXferRemoteCancel || (type < 0 && m_status->m_result != 0)) {
          Fail(type == kXferRemoteCancel ? kXferRemoteCancel : m_status->m_result, nullptr);
          return m_status->m_result;
        }
        if (type >= 0) Trace("GetFileName: frame_type=%d", type);
        if (!CountError()) return m_status->m_result;
        continue;
    }
  }
  return m_status->m_result;
}

long CZmodemTransfer::OverWait(long roundTrip) {
  return std::min(kOverWaitMost, kOverSlack + kOverRoundTrips * std::max(0L, roundTrip));
}

// The sender is starting (again): let it finish its line, and read the
// line away. A cancel among those characters ends the reception (-914); a
// header that begins among them (the start frame sent again) is left to be
// read.
int CZmodemTransfer::ReadAwayAfterStart() {
  DWORD start = GetTickCount();
  while (static_cast<long>(GetTickCount() - start) < kZrqinitPause) m_channel->Idle();
  int cans = 0;
  for (int i = 0; i < kZrqinitReadAway; ++i) {
    int c = Getc(kHexTailWait);
    if (c < 0 || (c & 0x7F) == '\n') break;
    if (c == kPad) {
      Ungetc(c);
      break;
    }
    cans = c == kCan ? cans + 1 : 0;
    if (cans == 5) {
      Trace("GetPad: Remote end sent 5-CAN");
      Fail(kXferRemoteCancel, nullptr);
      return m_status->m_result;
    }
  }
  return 0;
}

// A ZFILE header: its subpacket names the file; the file is opened and its
// data read. -933 for a file to skip; 0 otherwise (the status holds what
// went wrong).
int CZmodemTransfer::ReceiveFileHeader(const Header& header) {
  int length = 0;
  int end = ReadData(&length);
  if (end == kXferRemoteCancel) {
    Fail(kXferRemoteCancel, nullptr);
    return 0;
  }
  if (end < 0) {
    CountError();
    return 0;
  }
  m_rxConversion = header.data[kZF0];
  m_management = header.data[kZF1] & kManageMask;
  std::string name;
  long size = 0, time = 0;
  m_sizeKnown = ParseFileInfo(
      std::string_view(reinterpret_cast<const char*>(m_data.data()), static_cast<size_t>(length)), &name, &size, &time);
  int r = OpenReceivedFile(name, size, time);
  if (r == kXferSkipped) return r;
  if (r != 0) {
    Fail(r, "Failed to open file");
    return 0;
  }
  ProgressOk();
  if (ReadFileData() == 0) FinishReceivedFile();
  return 0;
}

int CZmodemTransfer::OpenReceivedFile(const std::string& offered, long size, long time) {
  // A received file is a plain name in the receiving folder, whatever the
  // sender offered, and the name asked for when the caller names one.
  std::string name = PlainFileName(offered);
  if (name.empty()) return kXferOpenFailed;
  if (name != offered) Trace("Stripped filename %s", name.c_str());
  if (m_status->m_acceptsName && !m_status->m_acceptsName(name)) {
    Trace("Refused file name %s", name.c_str());
    return kXferOpenFailed;
  }
  Trace("Opening file %s", name.c_str());
  m_status->m_fileName = name;
  m_status->m_fileSize = size;
  m_status->m_fileTime = time > 0 ? time : -1;
  m_status->m_filePosition = 0;
  m_partial.emplace(m_folder, name);
  const PartialFile& partial = *m_partial;
  // Only regular files of the folder hold a reception's data and record;
  // anything else in their place goes aside, and nothing of it is resumed.
  for (const std::string& text : partial.SetAsideOthers()) {
    Trace("Set aside a partial file of %s", name.c_str());
    if (m_status->m_setAside) m_status->m_setAside(text);
  }

  // The data go into the partial file: from the start, or on from `at`.
  auto openData = [&](long at, const char* text) {
    if (m_engine->IsOpen()) m_engine->CloseFile();
    m_fileOpen = false;
    if (m_engine->OpenFile(partial.dataPath().c_str(), at == 0 ? "wb" : "ab") != 0) return kXferOpenFailed;
    m_fileOpen = true;
    ++m_status->m_filesDone;
    if (at == 0) {
      Trace("File Opened");
    } else {
      Trace(text, at);
      m_engine->Seek(at, SEEK_SET);
    }
    m_position = at;
    m_status->m_filePosition = at;
    return 0;
  };
  auto createAnew = [&]() {
    partial.Drop();
    if (!partial.Record(size, time)) return kXferOpenFailed;
    return openData(0, nullptr);
  };
  auto skip = [&]() {
    ++m_status->m_filesDone;
    return kXferSkipped;
  };
  // The sender asked to add to the file there: its bytes, then the rest.
  auto appendAt = [&](long at) {
    partial.Drop();
    if (!CopyFileA(partial.finalPath().c_str(), partial.dataPath().c_str(), FALSE) || !partial.Record(size, time))
      return kXferOpenFailed;
    return openData(at, "Appending at offset %ld");
  };

  bool resume = m_resume || m_rxConversion == kConvResume;
  int manage = m_management;
  // Only the data this receiver left for the same offer are continued.
  if (long own = partial.Resumable(size, time); resume && manage != kManageClobber && own > 0) {
    if (!partial.Record(size, time)) return kXferOpenFailed;
    return openData(own, "Resuming at offset %ld");
  }
  if (manage == kManageClobber || (!resume && manage == 0)) return createAnew();
  long local = 0, localTime = 0;
  if (!partial.FinalFile(&local, &localTime) || local == 0) return createAnew();
  bool older = time > 0 && localTime < time;
  bool sameTime = time > 0 && localTime == time;

  if (local > size) {
    if (resume && manage == 0) return createAnew();
    if (manage == kManageNewerLonger || manage == kManageNewer) return older ? createAnew() : skip();
    if (manage == kManageProtect) return skip();
    if (manage == kManageAppend) return appendAt(local);
    return createAnew();
  }
  // A file of the offered length and time is the offered file. Any other
  // file of that name is no part of it: it is never continued.
  if (resume && local == size && sameTime) return skip();
  switch (manage) {
    case kManageAppend: return resume ? createAnew() : appendAt(local);
    case kManageDifferent: return local == size && sameTime ? skip() : createAnew();
    case kManageNewerLonger: return older || local < size ? createAnew() : skip();
    case kManageNewer: return older ? createAnew() : skip();
    case kManageProtect: return skip();
    default: return createAnew();
  }
}

// The whole file goes to its final name.
void CZmodemTransfer::FinishReceivedFile() {
  CloseOpenFile();
  if (!m_partial->Finish()) Fail(kXferOpenFailed, "Failed to rename file");
  m_partial.reset();
}

// A file that must not be kept: what arrived of it is dropped.
void CZmodemTransfer::DropReceivedFile() {
  CloseOpenFile();
  m_partial->Drop();
  m_partial.reset();
}

int CZmodemTransfer::SendPositionAfterError() {
  PurgeInput();
  Trace("Sending a new file offset!!!");
  if (SendHex(PositionHeader(kRPos, m_position)) != 0) {
    Trace("ReadFileData: Error sending ZRPOS");
    return m_status->m_result;
  }
  return 0;
}

int CZmodemTransfer::ReadFileData() {
  Trace("ReadFileData: reading %s", m_status->m_fileName.c_str());
  if (SendHex(PositionHeader(kRPos, m_position)) != 0) {
    Trace("ReadFileData: Error sending ZRPOS");
    return m_status->m_result;
  }
  // A ZRPOS we sent after an error, until a ZDATA at our position answers
  // it. Until the sender has read it, the data it sent before keep coming:
  // garbage to us, read through (not purged: the answer may be among it)
  // and not answered with yet another ZRPOS, each of which would only queue
  // one more answer (a restart of the data) behind all of it.
  DWORD askedAt = 0;
  bool unanswered = false;
  auto stillAwaited = [&] { return unanswered && static_cast<long>(GetTickCount() - askedAt) < kPositionAnswerWait; };
  auto askAgain = [&](bool purge) {
    if (purge ? SendPositionAfterError() != 0 : SendHex(PositionHeader(kRPos, m_position)) != 0) return false;
    askedAt = GetTickCount();
    unanswered = true;
    return true;
  };
  while (Step()) {
    Header header;
    int type = ReadHeader(&header);
    if (type == kXferRemoteCancel || (type < 0 && m_status->m_result != 0)) {
      Trace("ReadFileData: Fatal error on header");
      Fail(type == kXferRemoteCancel ? kXferRemoteCancel : m_status->m_result, nullptr);
      return m_status->m_result;
    }
    if (type == kEof) {
      if (PositionOf(header) != m_position) {
        Trace("ZEOF at wrong position");
        continue;
      }
      // A file ended short of the size its sender offered is part of it:
      // it keeps its partial data, never its name.
      if (m_sizeKnown && m_position < m_status->m_fileSize) {
        Trace("ReadFileData: end of file at %ld, short of the offered size %ld", m_position, m_status->m_fileSize);
        Fail(kXferShortOfSize, nullptr);
        return m_status->m_result;
      }
      return 0;
    }
    if (type == kGarbage && stillAwaited()) continue;
    if (type == kData && PositionOf(header) != m_position) {
      // Data the sender sent before it saw our position: ask again.
      Trace("ReadFileData: Mismatch in rx_pos");
      if (!CountError() || !askAgain(false)) return m_status->m_result;
      continue;
    }
    if (type != kData) {
      if (type >= 0) Trace("ReadFileData: frame_type=%d", type);
      if (!CountError() || !askAgain(true)) return m_status->m_result;
      continue;
    }
    unanswered = false;
    ++m_status->m_blockCount;
    // The frame's subpackets, until one ends it.
    bool frameGoesOn = true;
    while (frameGoesOn) {
      int length = 0;
      int end = ReadData(&length);
      if (end == kXferRemoteCancel) {
        Fail(kXferRemoteCancel, nullptr);
        return m_status->m_result;
      }
      if (end < 0) {
        if (m_status->m_result != 0) return m_status->m_result;
        if (!CountError() || !askAgain(true)) return m_status->m_result;
        break;
      }
      if (m_sizeKnown && length > m_status->m_fileSize - m_position) {
        Trace("ReadFileData: data past the offered size %ld", m_status->m_fileSize);
        Fail(kXferPastSize, nullptr);
        DropReceivedFile();
        return m_status->m_result;
      }
      if (m_engine->Write(m_data.data(), length) < length) {
        Fail(kXferShortWrite, nullptr);
        DropReceivedFile();
        return m_status->m_result;
      }
      m_position += length;
      Trace("ReadFileData: read @%ld", m_position);
      ++m_status->m_packetCount;
      m_status->m_lastBlockLength = length;
      m_status->m_filePosition = m_position;
      ProgressOk();
      if (!Step()) return m_status->m_result;
      switch (end) {
        case kCrcW:
        case kCrcQ:
          Trace("Sending a ZACK");
          if (SendHex(PositionHeader(kAck, m_position)) != 0) return m_status->m_result;
          frameGoesOn = end == kCrcQ;
          break;
        case kCrcE: frameGoesOn = false; break;
        default: break;  // ZCRCG: more follows
      }
    }
  }
  return m_status->m_result;
}

}  // namespace movan
