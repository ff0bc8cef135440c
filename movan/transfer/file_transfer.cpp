/*
 * Holds the parts shared by transfers. Construction wires the channel, its flow state and a
 * status, making a private status when none is given. AllocateBuffers supplies a default engine
 * and, like every failure path, ends in WindUp. Fail keeps only the first result code. WindUp
 * closes the open file and, for a failed transfer, may send the abort sequence and then drains
 * input.
 */
#include "movan/transfer/file_transfer.h"

#include <cstdarg>
#include <cstdio>

#include "movan/comlink/library_error.h"
#include "movan/transfer/transfer_codes.h"
#include "platform/process/process.h"

namespace movan {
namespace {

constexpr char kCan = 0x18;
constexpr char kBackspace = 0x08;

}  // namespace

CFileTransfer::CFileTransfer(CComChannel* channel, CTransferStatus* status)
    : m_channel(channel), m_flow(channel->FlowState()), m_status(status) {
  // With a private status, m_status is never null, so no later use checks it.
  if (!m_status) {
    m_ownStatus = std::make_unique<CTransferStatus>();
    m_status = m_ownStatus.get();
  }
}

CFileTransfer::~CFileTransfer() = default;

int CFileTransfer::Send(const char*) { LibraryError(kTransferUnit, __LINE__); }
int CFileTransfer::Receive(const char*) { LibraryError(kTransferUnit, __LINE__); }

int CFileTransfer::SetFileEngine(CFileEngine* engine) {
  if (!engine) return 0;
  // An engine made earlier is freed before the caller's is taken; a null engine leaves the current
  // one in place and gives 0.
  m_ownEngine.reset();
  m_engine = engine;
  return 1;
}

void CFileTransfer::SetCarrierWatch(int flag) { m_carrierWatch = flag; }

int CBufferedTransfer::AllocateBuffers() {
  if (!HasDataBuffer()) {
    Fail(kXferNoMemory, "Failed to allocate XFER buffer(s)");
    WindUp();
    return 0;
  }
  if (!m_engine) {
    m_ownEngine = std::make_unique<CWin32FileEngine>();
    m_engine = m_ownEngine.get();
  }
  if (!m_engine) {
    Fail(kXferNoEngine, "File engine is not available");
    WindUp();
    return 0;
  }
  return 1;
}

void CBufferedTransfer::Fail(int code, const char* text) {
  // The first failure wins: a later Fail leaves the stored code and its message alone.
  if (m_status->m_result != 0) return;
  if (text) m_status->Message(text);
  m_status->m_result = code;
  m_status->Update(code);
}

void CBufferedTransfer::Trace(const char* format, ...) {
  char text[85];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_status->Message(text);
}

void CBufferedTransfer::CloseOpenFile() {
  if (!m_fileOpen || !m_engine) return;
  // The time is set before CloseFile, while the engine still has the file open.
  if (m_status->m_direction == 0 && m_status->m_fileTime > 0) {
    m_engine->SetUnixTime(m_status->m_fileTime);
    m_engine->SetTime();
  }
  m_engine->CloseFile();
  m_fileOpen = false;
}

void CBufferedTransfer::WindUp() {
  CloseOpenFile();
  int result = m_status->m_result;
  if (result == 0) return;
  // Protocols up to 4 always get the abort sequence; others only when a data buffer exists and the
  // remote side did not cancel.
  bool abortSequence = m_status->m_protocol <= 4 || (HasDataBuffer() && result != kXferRemoteCancel);
  if (abortSequence) SendAbortSequence();
  DrainInput();
}

void CBufferedTransfer::SendAbortSequence() {
  char sequence[20];
  for (int i = 0; i < 10; ++i) sequence[i] = kCan;
  for (int i = 10; i < 20; ++i) sequence[i] = kBackspace;
  int sent = 0;
  DWORD start = GetTickCount();
  // Partial writes are continued until all 20 bytes are out or 5 s pass; unsigned tick subtraction
  // keeps working when the counter wraps.
  while (sent < 20 && GetTickCount() - start < 5000) {
    sent += m_channel->WriteBuffer(sequence + sent, 20 - sent);
    m_channel->Port()->TakeError();
    if (sent < 20) m_channel->Idle();
  }
}

void CBufferedTransfer::DrainInput() {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 1000) m_channel->Idle();
  while (GetTickCount() - start < 11000 && m_channel->ReadChar(55) >= 0) {
  }
}

}  // namespace movan
