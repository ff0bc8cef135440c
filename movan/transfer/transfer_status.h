#pragma once
// CTransferStatus: what a transfer reports to and what can stop it. The
// transfers call Update with the current result after every step, Message
// with every trace text (at most 84 characters) and CheckAbort while they
// wait; a caller derives from it to show progress or end a transfer (the
// upload program's status ends a stalled reception).
#include <functional>
#include <string>

namespace movan {

class CTransferStatus {
 public:
  CTransferStatus();
  virtual ~CTransferStatus();

  // Slot 0: direction (1 sending, 0 receiving); file time -1, every count,
  // size and the result 0, the name "<None>".
  virtual void Reset(int direction);
  // Slot 1: returns code unchanged.
  virtual int Update(int code);
  // Slot 2: does nothing here.
  virtual void Message(const char* text);
  // Slot 3: 0 here; non-zero ends the transfer with that value as result.
  virtual int CheckAbort();
  // Slot 4: does nothing.
  virtual void Slot4();

  // The name of the check kind in use.
  const char* CheckName() const;

  int m_direction = 0;
  int m_protocol = 0;
  int m_checkKind = 0;
  static const char* const kCheckNames[5];
  std::string m_fileName = "<None>";
  long m_filesDone = 0;
  long m_fileSize = 0;
  long m_fileTime = -1;  // seconds since 1970, -1 unknown
  long m_packetCount = 0;
  long m_blockCount = 0;
  long m_lastBlockLength = 0;
  long m_filePosition = 0;
  int m_result = 0;
  long m_totalErrors = 0;
  long m_consecutiveErrors = 0;
  int m_setting = 27;  // the upload program sets 3; no transfer reads it
  // When set, a reception takes a file only under a (plain) name this
  // accepts; a file offered under another name is refused (-902). Set by
  // the caller; Reset leaves it.
  std::function<bool(const std::string& name)> m_acceptsName;
  // When set, hears of everything a reception set aside because it stood
  // in place of its partial files (the text says what and how); the
  // upload program logs it. Set by the caller; Reset leaves it.
  std::function<void(const std::string& text)> m_setAside;
};

}  // namespace movan
