#pragma once
// CMovanPort: the upload program's port, a CWin32ComPort with an input
// queue of 4096 bytes and an output queue of 2048 bytes on COM number
// port index + 1.
#include "movan/comlink/win32_com_port.h"

namespace movan {

class CMovanPort : public CWin32ComPort {
 public:
  explicit CMovanPort(int portIndex);
  ~CMovanPort() override;

  int ComNumber() const { return m_comNumber; }
  // Records DTR and RTS control as enabled in the settings record, so that
  // the next settings update (the line-format restore when the port is
  // released) carries them; closing the device lowers both lines anyway.
  void EnableLineControl();

 private:
  int m_comNumber;
};

}  // namespace movan
