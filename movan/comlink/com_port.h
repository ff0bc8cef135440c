#pragma once
// CComPort: the abstract serial port of the class library. Every port has
// a port index (0 = COM1) and a last error code (0 or a negative code of
// comlink_codes.h) that each failing operation stores; TakeError reads and
// clears it. A table of one open counter per port index, shared by all
// ports of the process, lets a port number be open once per process.
//
// The virtual operations come in a fixed slot order (see each). Here every
// operation but the two reserved ones ends the program with the "Library
// Error" box (library_error.h); CWin32ComPort (win32_com_port.h) drives a
// device.
#include <cstdint>

namespace movan {

// What QueueStatus reports.
struct CComQueueStatus {
  long inWaiting = 0;   // bytes waiting to be read
  long inSize = 0;      // input queue size
  long outWaiting = 0;  // bytes waiting to be sent
  long outSize = 0;     // output queue size
  // Bit 0: this side sent XOFF; bit 1: sending is held by CTS, DSR or a
  // received XOFF.
  int flags = 0;
};

// Receives DumpSettings' text lines.
using CComDumpCallback = void (*)(const char* line);

class CComPort {
 public:
  explicit CComPort(int portIndex);
  // Slot 0: gives back the port's open count when this object took it.
  virtual ~CComPort();
  CComPort(const CComPort&) = delete;
  CComPort& operator=(const CComPort&) = delete;

  virtual int Idle();                                                         // 1
  virtual int UpdateStatus();                                                 // 2
  virtual int ApplySettings();                                                // 3
  virtual int Open();                                                         // 4
  virtual int Close();                                                        // 5
  virtual int QueueStatus(CComQueueStatus* status);                           // 6
  virtual int SetBufferSizes(int inputSize, int xoffLimit, int outputSize);   // 7
  virtual int SetFlowControl(int inputKind, int outputKind);                  // 8
  virtual int GetFlowControl(int* inputKind, int* outputKind);                // 9
  virtual int SetBreak(int state);                                            // 10
  virtual int SetLines(int id, int value);                                    // 11
  virtual int SetLineFormat(long baud, char parity, int dataBits, int stopBits);      // 12
  virtual int GetLineFormat(long* baud, char* parity, int* dataBits, int* stopBits);  // 13
  virtual int GetLineStatus(std::uint32_t* word);                             // 14
  virtual int WriteChar(int c);                                               // 15
  virtual int WriteString(const char* text);                                  // 16
  virtual int WriteBuffer(const char* data, int length);                      // 17
  virtual int SendPriority(int c);                                            // 18
  virtual int ReadChar();                                                     // 19
  virtual int ReadBuffer(char* data, int length);                             // 20
  virtual int Purge(int direction, int count);                                // 21
  virtual int DumpSettings(CComDumpCallback callback);                        // 22
  virtual int Reserved23();                                                   // 23: -803
  virtual int Reserved24();                                                   // 24: -803

  // The last error code, cleared.
  int TakeError();
  int GetError() const { return m_error; }
  int PortIndex() const { return m_portIndex; }

  // The process's open count of a port index (0 or 1).
  static int OpenCount(int portIndex);

 protected:
  // Stores code as the last error (unless 0) and returns it.
  int SetError(int code);
  // Takes the port index's open count for this object: false (and -838
  // stored) when the port is open already in this process.
  bool TakeOpenCount();
  bool HoldsOpenCount() const { return m_holdsOpenCount; }

  int m_portIndex;
  int m_error = 0;

 private:
  bool m_holdsOpenCount = false;
};

}  // namespace movan
