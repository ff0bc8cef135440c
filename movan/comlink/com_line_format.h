#pragma once
// CComLineFormat: a line format (baud rate, parity letter, data bits, stop
// bits) with the one the port had when the holder was attached to it.
// Attaching saves the port's present format and applies the holder's;
// Release puts the saved one back.
namespace movan {

class CComChannel;
class CComPort;

class CComLineFormat {
 public:
  // 1200 baud, "N", 8, 1 (current and saved), attached to no port.
  CComLineFormat();

  // Saves the port's present format and applies the current one.
  int Attach(CComChannel* channel);
  int Attach(CComPort* port);
  // Stores and applies.
  int Set(long baud, char parity, int dataBits, int stopBits);
  // -801 when the port refuses or there is none, else 0.
  int Apply();
  // Copies the saved format into the current one and applies it.
  int Release();

  long Baud() const { return m_baud; }
  char Parity() const { return m_parity; }
  int DataBits() const { return m_dataBits; }
  int StopBits() const { return m_stopBits; }

 private:
  long m_baud = 1200;
  char m_parity = 'N';
  int m_dataBits = 8;
  int m_stopBits = 1;
  long m_savedBaud = 1200;
  char m_savedParity = 'N';
  int m_savedDataBits = 8;
  int m_savedStopBits = 1;
  CComPort* m_port = nullptr;
};

}  // namespace movan
