#pragma once
// CFileTransfer: a file transfer over a CComChannel that reports to a
// CTransferStatus (its own when the caller gives none) and works on files
// through a CFileEngine (its own unless the caller sets one). Send and
// Receive are abstract here ("Library Error" box, unit TRANSFER).
//
// CBufferedTransfer adds the data buffers and the file engine a transfer
// needs (AllocateBuffers) and the wind-up shared by all transfers: the open
// file is closed (on receive with the offered time when it is known); a
// failed transfer sends the abort sequence (ten CAN, ten backspaces) unless
// the remote side cancelled, and reads away what the remote side still
// sends.
#include <memory>

#include "movan/comlink/com_channel.h"
#include "movan/transfer/file_engine.h"
#include "movan/transfer/transfer_status.h"

namespace movan {

class CComFlowState;

class CFileTransfer {
 public:
  CFileTransfer(CComChannel* channel, CTransferStatus* status);
  virtual ~CFileTransfer();  // slot 0
  CFileTransfer(const CFileTransfer&) = delete;
  CFileTransfer& operator=(const CFileTransfer&) = delete;

  virtual int Send(const char* fileList);                      // 1
  virtual int Receive(const char* name);                       // 2
  // Slot 3: uses the caller's engine (not owned); 1 when one was given.
  virtual int SetFileEngine(CFileEngine* engine);
  // Slot 4: with the watch on, a lost carrier ends the transfer (-929).
  virtual void SetCarrierWatch(int flag);

  CTransferStatus* Status() const { return m_status; }
  CFileEngine* Engine() const { return m_engine; }

 protected:
  CComChannel* m_channel;
  CComFlowState* m_flow;
  CTransferStatus* m_status;
  std::unique_ptr<CTransferStatus> m_ownStatus;
  CFileEngine* m_engine = nullptr;
  std::unique_ptr<CFileEngine> m_ownEngine;
  bool m_fileOpen = false;
  int m_carrierWatch = 0;
};

class CBufferedTransfer : public CFileTransfer {
 public:
  using CFileTransfer::CFileTransfer;

  // Slot 5: 1 when the buffers and an engine are there; else the transfer
  // is wound up with -920 ("Failed to allocate XFER buffer(s)") or -927
  // ("File engine is not available") and 0 is returned.
  virtual int AllocateBuffers();

 protected:
  // Whether the data buffer of the transfer is there.
  virtual bool HasDataBuffer() const = 0;
  // Stores code as the result (with its trace text) unless one is stored.
  void Fail(int code, const char* text);
  // Formats a trace text (at most 84 characters) for the status.
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void WindUp();
  // Closes the open file; a received file gets the offered time when it is
  // known.
  void CloseOpenFile();
  // Sends what the remote side must see to stop (CAN x 10, BS x 10).
  virtual void SendAbortSequence();
  // Reads away what is waiting, 55 ms per character, for at most 10 s.
  void DrainInput();
};

}  // namespace movan
