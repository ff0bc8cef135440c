// CZmodemTransfer: the sending exchange.
#include <algorithm>

#include "movan/comlink/comlink_codes.h"
#include "movan/transfer/transfer_codes.h"
#include "movan/transfer/zmodem_internal.h"
#include "movan/transfer/zmodem_transfer.h"

namespace movan {

using namespace zmodem;

namespace {

// Getc waits this many milliseconds for the receiver. In WaitForAnswer each wait that expires
// counts one error, so with m_errorLimit at its default of 10, about 15 s of silence end the
// transfer.
constexpr long kAnswerWait = 1500;     // an error for every 1.5 s without an answer
// Milliseconds each Getc in BackChannel may wait. BackChannel reads only while input is already
// pushed back, buffered or waiting at the port, so this short bound only covers a character that
// is on its way.
constexpr long kBackChannelWait = 70;  // characters of the receiver's back talk
constexpr int kBackChannelGarbage = 100;
// What TakeAnswer tells the data loop (else a negative result).
constexpr int kGoOn = 0;
// TakeAnswer returns this for a ZSKIP, or for a ZRINIT once every byte has gone. SendFileData
// turns it into 0.
constexpr int kFileDone = 1;

}  // namespace

// Sends ZRQINIT again after every answer that is not ZRINIT. Each such answer or bad header counts
// one error, so the loop ends at the error limit, on a remote cancel, or when Step stops the
// transfer.
int CZmodemTransfer::OpenLink() {
  for (;;) {
    if (SendHex(PositionHeader(kRqInit, 0)) != 0) {
      Trace("OpenLink: Error sending ZRQINIT");
      return m_status->m_result;
    }
    if (!Step()) return m_status->m_result;
    Header header;
    int type = ReadHeader(&header);
    if (type == kRInit) {
      Trace("OpenLink: Got ZRINIT");
      // The receiver's buffer size comes little-endian from the first two data bytes: data[0]=0x00
      // and data[1]=0x04 give 1024. SendFileData caps its window by this value only when it is
      // positive.
      m_rxBufferSize = header.data[0] | header.data[1] << 8;
      m_rxCaps = header.data[kZF0];
      // Clearing m_streaming makes SendFileData end subpackets that are neither last nor
      // window-filling with kCrcG instead of kCrcQ.
      if (!(m_rxCaps & kCanFullDuplex)) m_streaming = false;
      if (m_rxCaps & kCanCrc32) Trace("Sending with CRC-32");
      ProgressOk();
      return 0;
    }
    // A negative type while the result is still 0 is a bad header, and it is counted as an error
    // below. A negative type with a result already set, or a remote cancel, ends the link.
    if (type == kXferRemoteCancel || (type < 0 && m_status->m_result != 0)) {
      Fail(type == kXferRemoteCancel ? kXferRemoteCancel : m_status->m_result, nullptr);
      return m_status->m_result;
    }
    if (type >= 0) Trace("OpenLink: got %d instead of ZRINIT", type);
    if (!CountError()) return m_status->m_result;
  }
}

int CZmodemTransfer::SendFile(const std::string& path, bool* transferred) {
  *transferred = false;
  if (m_engine->OpenFile(path.c_str(), "rb") != 0) {
    Fail(kXferOpenFailed, "Failed to open file");
    return m_status->m_result;
  }
  m_fileOpen = true;
  m_engine->ForgetSize();
  long size = m_engine->GetSize();
  // The time is the file's Unix time only when ReadTime returns 0; otherwise it is 0, and the
  // status records that as -1.
  long time = m_engine->ReadTime() == 0 ? m_engine->GetUnixTime() : 0;
  std::string name = PlainFileName(path);
  // A path that PlainFileName cuts to nothing is offered whole.
  if (name.empty()) name = path;
  if (name != path) Trace("Stripped filename: %s", name.c_str());
  m_status->m_fileName = name;
  m_status->m_fileSize = size;
  m_status->m_fileTime = time > 0 ? time : -1;
  m_status->m_filePosition = 0;
  std::string info = FileInfo(name, size, time);
  // Of the send conversions, only resume is put into the ZFILE flags; any other option goes as 0.
  Header fileHeader = FlagsHeader(kFile, m_txConversion == kConvResume ? kConvResume : 0,
                                  static_cast<std::uint8_t>(m_management));

  bool sendHeader = true;
  while (Step()) {
    if (sendHeader) {
      Trace("SendFile: sending filename & size");
      if (SendBinary(fileHeader) != 0 ||
          SendSubpacket(reinterpret_cast<const std::uint8_t*>(info.data()), info.size(), kCrcW) != 0)
        return m_status->m_result;
    }
    // Each pass sends the ZFILE again unless the previous answer was a ZACK, or a ZRINIT followed
    // by more input.
    sendHeader = true;
    Header header;
    int type = ReadHeader(&header);
    if (type == kRPos) {
      ProgressOk();
      bool skipped = false;
      // The file counts as transferred only when the reposition and the data both succeed and the
      // receiver did not skip it midway. A skip still returns the result, which is 0.
      if (Reposition(PositionOf(header)) == 0 && SendFileData(size, &skipped) == 0 && !skipped) {
        *transferred = true;
        ++m_status->m_filesDone;
      }
      CloseOpenFile();
      return m_status->m_result;
    }
    if (type == kSkip) {
      Trace("SendFile: received a ZSKIP frame");
      CloseOpenFile();
      return 0;
    }
    // A ZACK costs no error and triggers no resend: the next header is simply read.
    if (type == kAck) {
      Trace("SendFile: received an ACK frame");
      sendHeader = false;
      continue;
    }
    if (type == kXferRemoteCancel || (type < 0 && m_status->m_result != 0)) {
      Fail(type == kXferRemoteCancel ? kXferRemoteCancel : m_status->m_result, nullptr);
      return m_status->m_result;
    }
    if (type == kRInit) {
      // A ZRINIT the receiver sent before it saw the ZFILE is followed by
      // its answer; only a receiver that stays silent gets the ZFILE again.
      Trace("SendFile: frame type %d", type);
      // A character arriving within 1.5 s is pushed back, so the next ReadHeader sees it as the
      // start of the receiver's answer.
      int c = Getc(kAnswerWait);
      if (c >= 0) {
        Ungetc(c);
        sendHeader = false;
        continue;
      }
    } else if (type >= 0) {
      Trace("SendFile: read frame type %d", type);
    }
    // Reached for unknown frame types, for bad headers that leave the result at 0, and for a
    // ZRINIT followed by silence.
    if (!CountError()) return m_status->m_result;
  }
  return m_status->m_result;
}

// Suppose the receiver sends ZRPOS 4096 twice. Reposition followed the first and set m_lastAsked
// to 4096. The second returns true, counts an error and sets m_passedRepeat. A third 4096 returns
// false and is followed again.
bool CZmodemTransfer::RepeatedPosition(long position) {
  if (position != m_lastAsked || m_passedRepeat) {
    m_passedRepeat = false;
    return false;
  }
  // Still the receiver telling of an error: it counts, nothing moves.
  m_passedRepeat = true;
  CountError();
  return true;
}

int CZmodemTransfer::Reposition(long position) {
  Trace("SendFileData: ZRPOS location %ld", position);
  m_lastAsked = position;
  long size = m_status->m_fileSize;
  // A position below 0 or past the file size costs an error. Under the limit it returns 0 without
  // moving, so sending goes on from the old position.
  if (position < 0 || position > size) return CountError() ? 0 : m_status->m_result;
  if (m_engine->Seek(position, SEEK_SET) != 0) {
    Fail(kXferReadFailed, nullptr);
    return m_status->m_result;
  }
  m_position = position;
  // The receiver has every byte before the position it asks for, so the window counts from there.
  m_acknowledged = position;
  m_status->m_filePosition = position;
  return 0;
}

// Each outer pass either opens a ZDATA frame at m_position and streams subpackets, reading the
// back channel before each one, or, once atEnd is set, sends ZEOF and handles its answer.
int CZmodemTransfer::SendFileData(long size, bool* skipped) {
  *skipped = false;
  bool atEnd = false;  // every byte is acknowledged: ZEOF goes next
  while (Step()) {
    if (!atEnd) {
      Trace("SendDataFrame: sending @%ld", m_position);
      if (SendBinary(PositionHeader(kData, m_position)) != 0) return m_status->m_result;
      ++m_status->m_blockCount;
      // The window is measured from the start of this frame.
      m_acknowledged = m_position;
      bool frameOpen = true;
      while (frameOpen && Step()) {
        Header header;
        int type = BackChannel(&header);
        if (type == kGarbage) {
          // The frame ends here; the receiver's answer decides where the
          // next one starts.
          Trace("BackChannel: exceeded garbage count");
          // ZCRCE ends the frame without asking for an answer. The answer is then awaited here,
          // the error is counted, and the break restarts a frame at m_position, whether or not it
          // moved.
          if (SendSubpacket(nullptr, 0, kCrcE) != 0) return m_status->m_result;
          type = WaitForAnswer(&header);
          if (type == kSkip) {
            *skipped = true;
            return 0;
          }
          if (type < 0) {
            if (m_status->m_result == 0) Fail(type, nullptr);
            return m_status->m_result;
          }
          // A ZRPOS answer moves the position. Every answer on this path still counts one error.
          if (type == kRPos && Reposition(PositionOf(header)) != 0) return m_status->m_result;
          if (!CountError()) return m_status->m_result;
          break;
        }
        // A repeated ZRPOS that is passed over falls through to the checks below, and data keep
        // going.
        if (type == kRPos && !RepeatedPosition(PositionOf(header))) {
          // The frame ends cleanly before the next one starts where the
          // receiver asks (a cut subpacket would be one more error there).
          if (!CountError() || SendSubpacket(nullptr, 0, kCrcE) != 0 || Reposition(PositionOf(header)) != 0)
            return m_status->m_result;
          break;
        }
        if (type == kAck) {
          long acked = PositionOf(header);
          // Only a ZACK between the last acknowledged position and m_position moves
          // m_acknowledged; stale or too-large positions are ignored.
          if (acked > m_acknowledged && acked <= m_position) m_acknowledged = acked;
          ProgressOk();
        } else if (type == kSkip) {
          *skipped = true;
          return 0;
        } else if (type < 0 && type != kComTimeout) {
          if (m_status->m_result == 0) Fail(type, nullptr);
          return m_status->m_result;
        }

        // Example: m_window 4096 and a receiver buffer of 2048 give a limit of 2048. At position
        // 3000 with 1024 acknowledged, 1976 bytes are unacknowledged and room is 72, so 72 bytes
        // go and full turns true, giving ZCRCW. Room never drops below 1.
        long limit = m_window;
        if (m_rxBufferSize > 0 && m_rxBufferSize < limit) limit = m_rxBufferSize;
        long room = std::max(1L, limit - (m_position - m_acknowledged));
        long n = std::min({static_cast<long>(kMaxSubpacket), room, size - m_position});
        // n is 0 only at the end of the file (an empty file, for instance). Nothing is read, and
        // an empty ZCRCW subpacket goes out as the last one.
        long got = n > 0 ? m_engine->Read(m_data.data(), n) : 0;
        if (got < n) {
          Fail(kXferReadFailed, nullptr);
          return m_status->m_result;
        }
        bool last = m_position + n >= size;
        bool full = m_position + n - m_acknowledged >= limit;
        int end = last || full ? kCrcW : m_streaming ? kCrcQ : kCrcG;
        if (SendSubpacket(m_data.data(), static_cast<size_t>(n), end) != 0) return m_status->m_result;
        m_position += n;
        ++m_status->m_packetCount;
        m_status->m_lastBlockLength = n;
        m_status->m_filePosition = m_position;
        // ZCRCQ and ZCRCG subpackets do not wait for an answer.
        if (end != kCrcW) continue;

        // The receiver answers a ZCRCW: the frame ends here.
        frameOpen = false;
        type = WaitForAnswer(&header);
        if (type == kAck) {
          Trace("SendFile: received an ACK frame");
          ProgressOk();
          // A ZACK to a ZCRCW acknowledges every byte sent. When that was the last subpacket, the
          // next outer pass sends ZEOF.
          m_acknowledged = m_position;
          atEnd = last;
          continue;
        }
        int next = TakeAnswer(type, header, size, skipped);
        if (next != kGoOn) return next == kFileDone ? 0 : next;
        // After a ZRPOS to the file's size, the next pass sends ZEOF straight away.
        atEnd = m_position >= size;
      }
      continue;
    }

    // Every byte is there: ZEOF, until the receiver asks for the next file.
    if (SendBinary(PositionHeader(kEof, size)) != 0) return m_status->m_result;
    Header header;
    int type = WaitForAnswer(&header);
    while (type == kAck) type = WaitForAnswer(&header);  // the last subpacket's, late
    int next = TakeAnswer(type, header, size, skipped);
    if (next != kGoOn) return next == kFileDone ? 0 : next;
    atEnd = m_position >= size;
  }
  return m_status->m_result;
}

// Returns kGoOn, kFileDone, or a negative result that ends the transfer.
int CZmodemTransfer::TakeAnswer(int type, const Header& header, long size, bool* skipped) {
  switch (type) {
    case kRPos:
      // A ZRPOS here means the receiver missed data, so it costs an error before the position
      // moves.
      if (!CountError() || Reposition(PositionOf(header)) != 0) return m_status->m_result;
      return kGoOn;
    case kRInit:
      // After a ZEOF it took (maybe an earlier one): the file is whole.
      if (m_position >= size) return kFileDone;
      break;
    case kSkip:
      *skipped = true;
      return kFileDone;
    default:
      if (type < 0) {
        // A negative type that left the result at 0 becomes the failure code itself.
        if (m_status->m_result == 0) Fail(type, nullptr);
        return m_status->m_result;
      }
      break;
  }
  Trace("SendFile: frame type %d", type);
  return CountError() ? kGoOn : m_status->m_result;
}

int CZmodemTransfer::BackChannel(Header* header) {
  int garbage = 0;
  bool told = false;
  // Reads only what is pushed back, buffered or waiting at the port, so it returns 0 at once when
  // the receiver is silent.
  while (m_pushback >= 0 || m_inPos < m_inLen || m_channel->InputWaiting() > 0) {
    int c = Getc(kBackChannelWait);
    if (c < 0) return c == kComTimeout ? 0 : c;
    // XON and XOFF are skipped whether or not the top bit is set.
    int plain = c & 0x7F;
    if (plain == kXon || plain == kXoff) continue;
    // ZPAD or ZCAN starts a header; it is pushed back so that ReadHeader reads the whole header.
    if (c == kPad || c == kCan) {
      Trace("BackChannel: backtalk ZCAN/ZPAD");
      Ungetc(c);
      int type = ReadHeader(header);
      if (type >= 0 || type == kXferRemoteCancel) return type;
      if (m_status->m_result != 0) return m_status->m_result;
      // A bad header that leaves the result at 0 costs an error, and the call returns 0 so data
      // keep going.
      return CountError() ? 0 : m_status->m_result;
    }
    if (!told) {
      Trace("BackChannel: garbage detected");
      told = true;
    }
    // More than 100 characters in one call that are not a header start, and not flow control, make
    // the caller end the frame.
    if (++garbage > kBackChannelGarbage) return kGarbage;
  }
  return 0;
}

// The receiver's next header; every 1.5 s without a character and every
// bad header count as an error. Negative: the transfer ends (the result is
// set, or the remote side cancelled).
int CZmodemTransfer::WaitForAnswer(Header* header) {
  // Loops over headers until one is a real answer. Each time-out and each bad header counts one
  // error.
  while (Step()) {
    int c = Getc(kAnswerWait);
    if (c == kComTimeout) {
      if (!CountError()) break;
      continue;
    }
    if (c < 0) return c;
    Ungetc(c);
    int type = ReadHeader(header);
    // Acknowledgements of earlier subpackets are no answer, nor is the
    // repeat of a position already followed.
    if (type == kAck && PositionOf(*header) < m_position) {
      long acked = PositionOf(*header);
      if (acked > m_acknowledged) m_acknowledged = acked;
      continue;
    }
    if (type == kRPos && RepeatedPosition(PositionOf(*header))) continue;
    if (type >= 0 || type == kXferRemoteCancel) return type;
    if (m_status->m_result != 0 || !CountError()) break;
  }
  return m_status->m_result != 0 ? m_status->m_result : kXferSendErrors;
}

int CZmodemTransfer::CloseLink() {
  while (Step()) {
    if (SendHex(PositionHeader(kFin, 0)) != 0) {
      Trace("Error sending ZFIN frame");
      return m_status->m_result;
    }
    Header header;
    int type = ReadHeader(&header);
    if (type == kFin) {
      // The two 'O's close the session; their send results are not checked.
      SendChar('O');
      SendChar('O');
      return m_status->m_result;
    }
    // A remote cancel, or a negative type with the result already set, ends the link at once.
    if (type == kXferRemoteCancel || (type < 0 && m_status->m_result != 0)) {
      Fail(type == kXferRemoteCancel ? kXferRemoteCancel : m_status->m_result, nullptr);
      return m_status->m_result;
    }
    if (type >= 0) Trace("CloseLink: got %d instead of ZFIN", type);
    if (!CountError()) return m_status->m_result;
  }
  return m_status->m_result;
}

}  // namespace movan
