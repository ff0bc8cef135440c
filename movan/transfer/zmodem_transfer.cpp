// CZmodemTransfer: construction, the two exchanges' entry points, and the
// steps both directions share (abort and carrier checks, error counts).
#include "movan/transfer/zmodem_transfer.h"

#include "movan/comlink/com_flow_state.h"
#include "movan/transfer/transfer_codes.h"

namespace movan {

namespace {

constexpr int kProtocolZmodem = 7;
constexpr int kCheckCrc32 = 4;
constexpr size_t kSendBufferSize = 2060;
constexpr size_t kReadAhead = 4096;

}  // namespace

// m_data holds one subpacket and m_in is the read-ahead buffer. m_send is reserved so that a full
// subpacket with its framing fits without growing.
CZmodemTransfer::CZmodemTransfer(CComChannel* channel, CTransferStatus* status)
    : CBufferedTransfer(channel, status), m_data(zmodem::kMaxSubpacket), m_in(kReadAhead) {
  m_send.reserve(kSendBufferSize);
  m_status->m_protocol = kProtocolZmodem;
  m_status->m_checkKind = kCheckCrc32;
}

CZmodemTransfer::~CZmodemTransfer() { CloseOpenFile(); }

int CZmodemTransfer::Receive(const char* folder) {
  m_status->Reset(0);
  // A null folder is stored as empty.
  m_folder = folder ? folder : "";
  PurgeInput();
  if (!AllocateBuffers()) return m_status->m_result;
  ReceiveFiles();
  WindUp();
  return m_status->Update(m_status->m_result);
}

int CZmodemTransfer::Send(const char* fileList) {
  m_status->Reset(1);
  if (!AllocateBuffers()) return m_status->m_result;
  m_engine->Init(fileList ? fileList : "", "");
  PurgeInput();
  if (OpenLink() == 0) {
    int transferred = 0;
    // Files go while the result stays 0. A non-zero return from SendFile stops the list.
    while (m_status->m_result == 0 && m_engine->NextFile()) {
      bool done = false;
      if (SendFile(m_engine->CurrentName(), &done) != 0) break;
      if (done) ++transferred;
    }
    // ZFIN is sent only when nothing failed. A list in which no file was transferred, every one
    // skipped for instance, then fails with kXferNothingSent.
    if (m_status->m_result == 0) CloseLink();
    if (m_status->m_result == 0 && transferred == 0) Fail(kXferNothingSent, nullptr);
  }
  WindUp();
  return m_status->Update(m_status->m_result);
}

bool CZmodemTransfer::Step() {
  if (m_status->m_result != 0) return false;
  // An abort the status reports wins over the carrier check. The carrier is watched only when
  // enabled and a flow state exists.
  if (int abort = m_status->CheckAbort(); abort != 0) {
    Trace("Transfer aborted...");
    m_status->m_result = abort;
  } else if (m_carrierWatch && m_flow) {
    m_flow->Refresh();
    if (m_flow->Carrier() == 0) {
      Trace("Transfer aborted...");
      m_status->m_result = kXferCarrierLost;
    }
  }
  // Updated on every step, so the status sees the current result.
  m_status->Update(m_status->m_result);
  return m_status->m_result == 0;
}

bool CZmodemTransfer::CountError() {
  ++m_status->m_totalErrors;
  ++m_status->m_consecutiveErrors;
  m_status->Update(m_status->m_result);
  // With the limit at 10, the tenth error in a row fails with the direction's code; ProgressOk
  // resets the count.
  if (m_status->m_consecutiveErrors >= m_errorLimit) {
    Fail(m_status->m_direction == 1 ? kXferSendErrors : kXferReceiveErrors, nullptr);
    return false;
  }
  return m_status->m_result == 0;
}

}  // namespace movan
