// CZmodemTransfer: the receiving exchange.
#include "movan/comlink/comlink_codes.h"
#include "movan/transfer/transfer_codes.h"
#include "movan/transfer/zmodem_internal.h"
#include "movan/transfer/zmodem_transfer.h"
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
constexpr long kOverWait1 = 2000;
constexpr long kOverWait2 = 500;

}  // namespace

int CZmodemTransfer::ReceiveFiles() {
  bool sendRinit = true;
  while (Step()) {
    if (sendRinit) {
      Trace("GetFileName: sending RINIT");
      if (SendHex(FlagsHeader(kRInit, kReceiverCaps)) != 0) {
        Trace("GetFileName: Error sending RINIT");
        return m_status->m_result;
      }
    }
    sendRinit = true;
    Header header;
    int type = ReadHeader(&header);
    switch (type) {
      case kRqInit: {
        // The sender is starting (again): let it finish, read its line away.
        DWORD start = GetTickCount();
        while (static_cast<long>(GetTickCount() - start) < kZrqinitPause) m_channel->Idle();
        for (int i = 0; i < kZrqinitReadAway; ++i) {
          int c = Getc(kHexTailWait);
          if (c < 0 || (c & 0x7F) == '\n') break;
        }
        continue;
      }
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
          sendRinit = false;
          continue;
        }
        if (m_status->m_result != 0) return m_status->m_result;
        continue;  // a bad ZFILE is asked for again; a whole file wants the next
      }
      case kFin:
        SendHex(PositionHeader(kFin, 0));
        // "OO" ends the session; it may be lost without harm.
        if (Getc(kOverWait1) == 'O') Getc(kOverWait2);
        return m_status->m_result;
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
  ParseFileInfo(std::string_view(reinterpret_cast<const char*>(m_data.data()), static_cast<size_t>(length)), &name,
                &size, &time);
  int r = OpenReceivedFile(name, size, time);
  if (r == kXferSkipped) return r;
  if (r != 0) {
    Fail(r, "Failed to open file");
    return 0;
  }
  ProgressOk();
  if (ReadFileData() == 0) CloseOpenFile();
  return 0;
}

int CZmodemTransfer::OpenReceivedFile(const std::string& offered, long size, long time) {
  // A received file is a plain name in the receiving folder, whatever the
  // sender offered.
  std::string name = PlainFileName(offered);
  if (name.empty()) return kXferOpenFailed;
  if (name != offered) Trace("Stripped filename %s", name.c_str());
  std::string path = m_folder.empty() ? name : tqv::fs::Join(m_folder, name);
  Trace("Opening file %s", name.c_str());
  m_status->m_fileName = name;
  m_status->m_fileSize = size;
  m_status->m_fileTime = time > 0 ? time : -1;
  m_status->m_filePosition = 0;

  bool resume = m_resume || m_rxConversion == kConvResume;
  int manage = m_management;
  auto createAnew = [&]() {
    bool counted = m_fileOpen;
    if (m_engine->IsOpen()) m_engine->CloseFile();
    m_fileOpen = false;
    if (m_engine->OpenFile(path.c_str(), "wb") != 0) return kXferOpenFailed;
    m_fileOpen = true;
    if (!counted) ++m_status->m_filesDone;
    m_position = 0;
    Trace("File Opened");
    return 0;
  };
  auto skip = [&]() {
    m_engine->CloseFile();
    m_fileOpen = false;
    return kXferSkipped;
  };
  auto continueAt = [&](long at, const char* text) {
    if (text) Trace(text, at);
    m_engine->Seek(at, SEEK_SET);
    m_position = at;
    return 0;
  };

  if (manage == kManageClobber || (!resume && manage == 0)) return createAnew();
  if (m_engine->OpenFile(path.c_str(), "ab") != 0) return kXferOpenFailed;
  m_fileOpen = true;
  ++m_status->m_filesDone;
  m_engine->ForgetSize();
  long local = m_engine->GetSize();
  long localTime = 0;
  if (m_engine->ReadTime() == 0) localTime = m_engine->GetUnixTime();
  bool older = time > 0 && localTime < time;
  bool sameTime = time > 0 && localTime == time;

  if (local > size) {
    if (resume && manage == 0) return createAnew();
    if (manage == kManageNewerLonger || manage == kManageNewer) return older ? createAnew() : skip();
    if (manage == kManageProtect) return skip();
    return continueAt(local, nullptr);
  }
  if (local == 0) return continueAt(0, nullptr);
  if (resume) {
    if (local == size) {
      if (time > 0 && !sameTime) {
        m_engine->SetUnixTime(time);
        m_engine->SetTime();
      }
      return skip();
    }
    return continueAt(local, "Resuming at offset %ld");
  }
  switch (manage) {
    case kManageAppend: return continueAt(local, "Appending at offset %ld");
    case kManageDifferent: return local == size && sameTime ? skip() : createAnew();
    case kManageNewerLonger: return older || local < size ? createAnew() : skip();
    case kManageNewer: return older ? createAnew() : skip();
    default: return continueAt(local, nullptr);
  }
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
  while (Step()) {
    Header header;
    int type = ReadHeader(&header);
    if (type == kXferRemoteCancel || (type < 0 && m_status->m_result != 0)) {
      Trace("ReadFileData: Fatal error on header");
      Fail(type == kXferRemoteCancel ? kXferRemoteCancel : m_status->m_result, nullptr);
      return m_status->m_result;
    }
    if (type == kEof) {
      if (PositionOf(header) == m_position) return 0;
      Trace("ZEOF at wrong position");
      continue;
    }
    if (type == kData && PositionOf(header) != m_position) {
      // Data the sender sent before it saw our position: ask again.
      Trace("ReadFileData: Mismatch in rx_pos");
      if (!CountError()) return m_status->m_result;
      if (SendHex(PositionHeader(kRPos, m_position)) != 0) return m_status->m_result;
      continue;
    }
    if (type != kData) {
      if (type >= 0) Trace("ReadFileData: frame_type=%d", type);
      if (!CountError() || SendPositionAfterError() != 0) return m_status->m_result;
      continue;
    }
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
        if (!CountError() || SendPositionAfterError() != 0) return m_status->m_result;
        break;
      }
      if (m_engine->Write(m_data.data(), length) < length) {
        Fail(kXferShortWrite, nullptr);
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
