// CZmodemTransfer: sending buffers, characters, headers and subpackets.
#include "movan/transfer/transfer_codes.h"
#include "movan/transfer/zmodem_transfer.h"
#include "platform/process/process.h"

namespace movan {

using namespace zmodem;

namespace {

constexpr DWORD kBufferWait = 60000;
constexpr DWORD kCharSendWait = 30000;

}  // namespace

int CZmodemTransfer::SendBuffer(const char* data, size_t length) {
  size_t sent = 0;
  // The 60 s limit runs from the first write, not from the last progress.
  DWORD start = GetTickCount();
  long told = -1;
  while (sent < length) {
    int n = m_channel->WriteBuffer(data + sent, static_cast<int>(length - sent));
    // A negative write counts as nothing taken.
    sent += static_cast<size_t>(n > 0 ? n : 0);
    if (sent == length) break;
    // A short write is the queue being full: wait for room.
    m_channel->Port()->TakeError();
    if (!Step()) return m_status->m_result;
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= kBufferWait) {
      Fail(kXferBufferTimeout, "Timeout error sending buffer");
      return kXferBufferTimeout;
    }
    // Remaining whole seconds. It is traced every 5 s from 55 down, once per value: an elapsed
    // time of 10000 ms gives 50 and a trace, while 5200 ms gives 54 and none.
    long left = static_cast<long>((kBufferWait - elapsed) / 1000);
    if (left <= 55 && left % 5 == 0 && left != told) {
      Trace("%ld sec to complete WriteBuffer", left);
      told = left;
    }
    m_channel->Idle();
  }
  return 0;
}

int CZmodemTransfer::SendChar(int c) {
  DWORD start = GetTickCount();
  long told = -1;
  for (;;) {
    char byte = static_cast<char>(c);
    // Retries the single byte until the port takes it, clearing port errors and idling between
    // tries.
    if (m_channel->WriteBuffer(&byte, 1) == 1) return 0;
    m_channel->Port()->TakeError();
    if (!Step()) return m_status->m_result;
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= kCharSendWait) {
      Fail(kXferCharTimeout, nullptr);
      return kXferCharTimeout;
    }
    // The first pass gives 30, a multiple of 5, so a trace follows at once and then every 5 s.
    long left = static_cast<long>((kCharSendWait - elapsed) / 1000);
    if (left % 5 == 0 && left != told) {
      Trace("%ld sec left to WriteChar", left);
      told = left;
    }
    m_channel->Idle();
  }
}

int CZmodemTransfer::SendHex(const Header& header) {
  std::string bytes = HexHeader(header);
  return SendBuffer(bytes.data(), bytes.size());
}

int CZmodemTransfer::SendBinary(const Header& header) {
  // Binary headers use CRC-32 only when the receiver's ZRINIT offered it. m_headerKind records
  // which kind was sent.
  bool crc32 = (m_rxCaps & kCanCrc32) != 0;
  m_headerKind = crc32 ? kBin32 : kBin16;
  std::string bytes = BinaryHeader(header, crc32);
  return SendBuffer(bytes.data(), bytes.size());
}

int CZmodemTransfer::SendSubpacket(const std::uint8_t* data, size_t length, int frameEnd) {
  m_send.clear();
  // The CRC of the frame we send, whatever header was read meanwhile.
  AppendSubpacket(m_send, data, length, frameEnd, (m_rxCaps & kCanCrc32) != 0);
  return SendBuffer(m_send.data(), m_send.size());
}

}  // namespace movan
