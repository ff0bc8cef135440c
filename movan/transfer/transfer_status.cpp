/*
 * The base status for a transfer: its hooks do nothing or pass the code through. Reset clears the
 * per-file counts, name and result, and leaves the protocol, check kind, m_setting and both
 * callbacks as they were.
 */
#include "movan/transfer/transfer_status.h"

namespace movan {

const char* const CTransferStatus::kCheckNames[5] = {"Not Determined", "1 Byte Checksum", "2 Byte Checksum",
                                                      "16 bit CRC", "32 bit CRC"};

CTransferStatus::CTransferStatus() = default;
CTransferStatus::~CTransferStatus() = default;

void CTransferStatus::Reset(int direction) {
  m_direction = direction;
  m_fileTime = -1;
  m_filesDone = 0;
  m_fileSize = 0;
  m_packetCount = 0;
  m_blockCount = 0;
  m_lastBlockLength = 0;
  m_filePosition = 0;
  m_result = 0;
  m_totalErrors = 0;
  m_consecutiveErrors = 0;
  m_fileName = "<None>";
}

int CTransferStatus::Update(int code) { return code; }
void CTransferStatus::Message(const char*) {}
int CTransferStatus::CheckAbort() { return 0; }
void CTransferStatus::Slot4() {}

const char* CTransferStatus::CheckName() const {
  // A check kind outside 0 to 4 reads as "Not Determined" instead of indexing past the table.
  return m_checkKind >= 0 && m_checkKind < 5 ? kCheckNames[m_checkKind] : kCheckNames[0];
}

}  // namespace movan
