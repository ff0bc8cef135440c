// CZmodemTransfer: reading characters, headers and data subpackets.
#include <algorithm>
#include <cstring>

#include "movan/comlink/comlink_codes.h"
#include "movan/transfer/transfer_codes.h"
#include "movan/transfer/zmodem_internal.h"
#include "movan/transfer/zmodem_transfer.h"
#include "platform/process/process.h"
#include "platform/text/hex_digits.h"

namespace movan {

using namespace zmodem;

namespace {

// Waits are cut into slices so that the status can stop a transfer.
constexpr long kWaitSlice = 100;

}  // namespace

// Hands out a pushed-back character first, then the next byte of the read-ahead, and reads the
// port only when both are empty. It returns 0..255 or a negative code: kComTimeout after `ms`, the
// status's result (or kXferAborted) when Step stops the transfer, or whatever nonzero Idle
// returns.
int CZmodemTransfer::GetcSlow(long ms) {
  if (m_pushback >= 0) {
    int c = m_pushback;
    m_pushback = -1;
    return c;
  }
  if (m_inPos < m_inLen) return static_cast<unsigned char>(m_in[m_inPos++]);
  // The port is read a block at a time, straight into the read-ahead;
  // between empty reads the line is given the processor (Idle ends as soon
  // as input comes).
  DWORD start = GetTickCount();
  DWORD slice = start;
  for (;;) {
    int n = m_channel->Port()->ReadBuffer(m_in.data(), static_cast<int>(m_in.size()));
    if (n > 0) {
      m_inLen = static_cast<size_t>(n);
      // Byte 0 is returned now, so the next call starts at 1. The rest of the block stays in the
      // read-ahead for later calls and for ReadData's runs.
      m_inPos = 1;
      return static_cast<unsigned char>(m_in[0]);
    }
    DWORD now = GetTickCount();
    // The unsigned difference, taken before the cast, stays right across a GetTickCount
    // wrap-around.
    if (static_cast<long>(now - start) >= ms) return kComTimeout;
    if (static_cast<long>(now - slice) >= kWaitSlice) {
      // Step is asked at most once per 100 ms slice, not on every empty read.
      if (!Step()) return m_status->m_result < 0 ? m_status->m_result : kXferAborted;
      slice = now;
    }
    if (int e = m_channel->Idle(); e != 0) return e;
  }
}

// The read-ahead and the pushback are cleared too, or bytes already taken from the port would
// outlive the channel's purge.
void CZmodemTransfer::PurgeInput() {
  m_inPos = m_inLen = 0;
  m_pushback = -1;
  m_channel->PurgeInput(0);
}

// Undoes ZDLE escapes. It returns a data byte, 0x100 | code for a subpacket end (kCrcE..kCrcW), or
// a negative code. For example, ZDLE then 0x50 gives 0x50 ^ 0x40 = 0x10. Inside headers, unescaped
// XON and XOFF are dropped.
int CZmodemTransfer::ReadByte(bool inHeader) {
  int c;
  for (;;) {
    c = Getc(kCharWait);
    if (c < 0) return c;
    if (c == kDle) break;
    if (inHeader && (c == kXon || c == kXoff)) continue;
    return c;
  }
  c = Getc(kCharWait);
  if (c < 0) return c;
  if (c == kCan) {
    // ZDLE is CAN: a run of five is the remote side cancelling.
    int cans = 2;
    while (cans < 5 && (c = Getc(kCharWait)) == kCan) ++cans;
    if (cans >= 5) {
      Trace("ReadByte: Remote end sent 5-CAN");
      return kXferRemoteCancel;
    }
    return c < 0 ? c : kBadFrame;
  }
  // The 0x100 bit keeps a subpacket end apart from any data byte, including an escaped 0xFF.
  if (c >= kCrcE && c <= kCrcW) return 0x100 | c;
  if (c == kRub0) return 0x7F;
  if (c == kRub1) return 0xFF;
  return c ^ 0x40;
}

// Skips to a header start ("*", ZDLE, kind) and returns the kind character. More than 2048 garbage
// characters in one call gives kGarbage. Ten 1000 ms waits in a row with nothing gives
// kComTimeout; any character resets that count.
int CZmodemTransfer::GetPad() {
  int timeouts = 0;
  bool toldGarbage = false;
  long garbage = 0;
  auto countGarbage = [&](long n) {
    if (!toldGarbage) {
      Trace("GetPad: incoming garbage");
      toldGarbage = true;
    }
    garbage += n;
    m_garbage += n;
    return garbage > kGarbageLimit;
  };
  for (;;) {
    int c = Getc(kPadWait);
    if (c == kComTimeout) {
      if (++timeouts >= kPadTimeouts) {
        Trace("GetPad: timeout on ZPAD");
        return kComTimeout;
      }
      continue;
    }
    if (c < 0) return c;
    timeouts = 0;
    // The high bit is masked so that XON and XOFF sent with parity set pass as well.
    if ((c & 0x7F) == kXon || (c & 0x7F) == kXoff) continue;  // flow control, no garbage
    if (c == kCan) {
      int cans = 1;
      while (cans < 5 && (c = Getc(kSecondCanWait)) == kCan) ++cans;
      if (cans >= 5) {
        Trace("GetPad: Remote end sent 5-CAN");
        return kXferRemoteCancel;
      }
      // A run shorter than five counts as garbage. The character that ended it goes back so it is
      // looked at again, since it may be the "*" of a header.
      if (countGarbage(cans)) break;
      if (c < 0) continue;
      Ungetc(c);
      continue;
    }
    if (c == kPad) {
      do c = Getc(kCharWait);
      while (c == kPad);
      if (c < 0) return c;
      if (c == kDle) {
        c = Getc(kCharWait);
        if (c == kBin16 || c == kHex || c == kBin32) return c;
        if (c < 0) return c;
        Trace("GetHeaderType: error char %d", c);
        // A CAN or "*" here may start a cancel or a new header, so it is read again. The "*" and
        // ZDLE count as two garbage.
        if (c == kCan || c == kPad) Ungetc(c);
        if (countGarbage(2)) break;
        continue;
      }
      Ungetc(c);
      if (countGarbage(1)) break;
      continue;
    }
    if (countGarbage(1)) break;
  }
  Trace("GetPad: Exceeded garbage count");
  return kGarbage;
}

// m_headerKind is kept because ReadData uses it to choose the CRC width of the subpackets that
// follow this header.
int CZmodemTransfer::ReadHeader(Header* header) {
  int kind = GetPad();
  if (kind < 0) return kind;
  m_headerKind = kind;
  Trace("ReadFrameHeader: Header Type %c", kind);
  int type = kind == kHex ? ReadHexHeader(header) : ReadBinaryHeader(header, kind == kBin32);
  if (type < 0) return type;
  if (type > kStdErr) Trace("ReadFrameHeader: Header Type <%d>", type);
  Trace("ReadFrameHeader: Frame type %d", type);
  m_lastFrame = type;
  return type;
}

int CZmodemTransfer::ReadHexHeader(Header* header) {
  // The 14 hex digits give seven bytes: the type, four data bytes and a CRC-16.
  std::uint8_t bytes[7];
  for (std::uint8_t& byte : bytes) {
    int digits[2];
    for (int& d : digits) {
      int c;
      do c = Getc(kCharWait);
      while (c == kXon || c == kXoff);
      if (c < 0) return c;
      d = tqv::text::HexDigitValue(c);
      if (d < 0) return kBadFrame;
    }
    byte = static_cast<std::uint8_t>(digits[0] << 4 | digits[1]);
  }
  header->type = bytes[0];
  std::copy(bytes + 1, bytes + 5, header->data);
  if (!HeaderCrcOk(*header, bytes + 5, false)) {
    Trace("ReadHexFrameHeaderData: bad CRC-16");
    return kBadCrc;
  }
  // The line ends with CR and LF (either may carry the high bit) and, but
  // after ZFIN and ZACK, an XON.
  for (int i = 0; i < 5; ++i) {
    // Each tail character gets 55 ms, and a timeout ends the tail quietly. A character that
    // belongs to no tail goes back as the start of what follows.
    int c = Getc(kHexTailWait);
    if (c < 0) break;
    int plain = c & 0x7F;
    if (plain != '\r' && plain != '\n' && plain != kXon) {
      Ungetc(c);
      break;
    }
    if (plain == kXon || (plain == '\n' && (header->type == kFin || header->type == kAck))) break;
  }
  return header->type;
}

int CZmodemTransfer::ReadBinaryHeader(Header* header, bool crc32) {
  std::uint8_t bytes[9];
  // The type, four data bytes and a 2- or 4-byte CRC make 7 or 9 bytes. A subpacket end inside a
  // header is kBadFrame.
  int n = crc32 ? 9 : 7;
  for (int i = 0; i < n; ++i) {
    int c = ReadByte(true);
    if (c < 0) return c;
    if (c & 0x100) return kBadFrame;
    bytes[i] = static_cast<std::uint8_t>(c);
  }
  header->type = bytes[0];
  std::copy(bytes + 1, bytes + 5, header->data);
  if (!HeaderCrcOk(*header, bytes + 5, crc32)) {
    Trace(crc32 ? "ReadBinaryHeaderData: bad CRC-32" : "ReadBinaryHeaderData: bad CRC-16");
    return kBadCrc;
  }
  return header->type;
}

// Reads one subpacket into m_data and returns its end code with *length set, or a negative code.
// The CRC width follows the last header's kind.
int CZmodemTransfer::ReadData(int* length) {
  *length = 0;
  bool crc32 = m_headerKind == kBin32;
  int end = 0;
  for (;;) {
    // Plain bytes (all but ZDLE) go over from the read-ahead in runs; each
    // is what ReadByte would give, and the 1025th byte of a subpacket is
    // taken from the input before the error, as there.
    if (m_pushback < 0 && m_inPos < m_inLen) {
      // The fast path runs only without a pushback, because a pushed-back character must come
      // first.
      const char* from = m_in.data() + m_inPos;
      size_t available = m_inLen - m_inPos;
      const void* dle = std::memchr(from, kDle, available);
      size_t run = dle ? static_cast<size_t>(static_cast<const char*>(dle) - from) : available;
      if (run > 0) {
        size_t room = static_cast<size_t>(kMaxSubpacket - *length);
        // With 1000 bytes held and a run of 100, room is 24 and 25 bytes are consumed. The slow
        // path does the same: it stores 24 bytes and reads a 25th before failing.
        if (run > room) {
          m_inPos += room + 1;
          return kTooLong;
        }
        std::memcpy(m_data.data() + *length, from, run);
        *length += static_cast<int>(run);
        m_inPos += run;
        continue;
      }
    }
    int c = ReadByte(false);
    if (c < 0) return c;
    if (c & 0x100) {
      end = c & 0xFF;
      break;
    }
    // The limit is checked after the byte is read, so the over-long byte is taken from the input.
    if (*length >= kMaxSubpacket) return kTooLong;
    m_data[static_cast<size_t>((*length)++)] = static_cast<std::uint8_t>(c);
  }
  std::uint8_t crc[4];
  // The CRC bytes are escaped like data, so a subpacket end among them is kBadFrame.
  for (int i = 0; i < (crc32 ? 4 : 2); ++i) {
    int c = ReadByte(false);
    if (c < 0) return c;
    if (c & 0x100) return kBadFrame;
    crc[i] = static_cast<std::uint8_t>(c);
  }
  // The end code goes into the check along with the data, since the subpacket's CRC covers both.
  if (!SubpacketCrcOk(m_data.data(), static_cast<size_t>(*length), end, crc, crc32)) {
    if (crc32) Trace("ReadCrc32: bad CRC-32");
    return kBadCrc;
  }
  if (crc32) Trace("ReadCrc32:  good CRC-32");
  return end;
}

}  // namespace movan
