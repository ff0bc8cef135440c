#pragma once
// CZmodemTransfer: ZMODEM over a CComChannel, both directions.
//
// Receive (folder) takes every file the sender offers into the folder (the
// current folder when empty) under its plain name: the offered name cut at
// its last "\", "/" or ":" (empty, "." and ".." are refused with -902), so
// that nothing lands outside the folder; a name the status does not accept
// is refused too (-902). A file is received into its
// partial file (zmodem_partial.h) and takes its final name only when whole;
// data past the offered size end the reception (-934) and are dropped with
// the rest of the file. The data a reception of the same offer left are
// continued (resume); a file of that name that is not of the offer is never
// continued: it is skipped, kept, added to or replaced whole as the
// sender's management and conversion options and the resume flag say. A
// received file gets the offered modification time (UTC, to the second).
//
// Send (file list) sends every file the file engine finds for the list
// (file_engine.h), under its plain name with its modification time.
//
// Both return the status's result: 0, or a negative code of
// transfer_codes.h. Every wait is bounded: header reads give up after ten
// one-second time-outs or 2048 characters of garbage, data after 2500 ms
// without a character, and ten errors in a row end the transfer (-907
// sending, -908 receiving). The transfer object lives for one exchange.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "movan/transfer/checksum.h"
#include "movan/transfer/file_transfer.h"
#include "movan/transfer/zmodem_frames.h"
#include "movan/transfer/zmodem_partial.h"

namespace movan {

class CZmodemTransfer : public CBufferedTransfer {
 public:
  CZmodemTransfer(CComChannel* channel, CTransferStatus* status);
  ~CZmodemTransfer() override;

  int Send(const char* fileList) override;
  int Receive(const char* folder) override;

  // Options (the defaults are the library's).
  void SetResume(bool on) { m_resume = on; }
  void SetManagement(int option) { m_management = option; }
  void SetSendConversion(int option) { m_txConversion = option; }

 protected:
  bool HasDataBuffer() const override { return !m_data.empty(); }

 private:
  // --- reading (zmodem_read.cpp) ---
  // A character within ms (0-255), or a negative code (time-out -802).
  int Getc(long ms) {
    if (m_pushback < 0 && m_inPos < m_inLen) return static_cast<unsigned char>(m_in[m_inPos++]);
    return GetcSlow(ms);
  }
  int GetcSlow(long ms);
  void Ungetc(int c) { m_pushback = c; }
  void PurgeInput();
  // A decoded byte of a header or data subpacket (0-255), a frame end
  // (0x100 | 'h'..'k'), or a negative code.
  int ReadByte(bool inHeader);
  // Waits for "*" ZDLE and the header kind ('A', 'B', 'C').
  int GetPad();
  // A header: its frame type (>= 0) or a negative code.
  int ReadHeader(zmodem::Header* header);
  int ReadHexHeader(zmodem::Header* header);
  int ReadBinaryHeader(zmodem::Header* header, bool crc32);
  // A data subpacket into m_data: its frame end, or a negative code
  // (-805 for more than 1024 bytes).
  int ReadData(int* length);

  // --- writing (zmodem_write.cpp) ---
  // Waits up to 60 s for the port to take the bytes (-925).
  int SendBuffer(const char* data, size_t length);
  // Waits up to 30 s for the port to take the character (-924).
  int SendChar(int c);
  int SendHex(const zmodem::Header& header);
  int SendBinary(const zmodem::Header& header);
  int SendSubpacket(const std::uint8_t* data, size_t length, int frameEnd);

  // --- steps shared by both directions (zmodem_transfer.cpp) ---
  // Lets the status stop the transfer and watches the carrier; false once
  // the result is negative.
  bool Step();
  // Counts an error; false (and the direction's limit code stored) when
  // the consecutive count reaches the limit.
  bool CountError();
  void ProgressOk() { m_status->m_consecutiveErrors = 0; }

  // --- receiving (zmodem_receive.cpp) ---
  int ReceiveFiles();
  // After a ZRQINIT: 0, or the result when the sender cancelled.
  int ReadAwayAfterStart();
  // How long to wait for the closing "OO" after our ZFIN, in ms, when the
  // sender's ZFIN came roundTrip ms after our last header.
  static long OverWait(long roundTrip);
  int ReceiveFileHeader(const zmodem::Header& header);
  // Opens the partial data of the offered file (zmodem_partial.h): 0, -933
  // for a file to skip, or -902.
  int OpenReceivedFile(const std::string& offered, long size, long time);
  void FinishReceivedFile();
  void DropReceivedFile();
  // Reads the data of the open file until ZEOF; 0 when the file is whole.
  int ReadFileData();
  int SendPositionAfterError();

  // --- sending (zmodem_send.cpp) ---
  int OpenLink();
  int SendFile(const std::string& path, bool* transferred);
  int SendFileData(long size, bool* skipped);
  // Reads what the receiver sends while data go out: a header type, 0 for
  // nothing, or a negative code.
  int BackChannel(zmodem::Header* header);
  // Waits for the receiver's answer after a frame that asks for one.
  int WaitForAnswer(zmodem::Header* header);
  // Acts on such an answer (not a ZACK): goes on, ends the file, or ends
  // the transfer (a negative result).
  int TakeAnswer(int type, const zmodem::Header& header, long size, bool* skipped);
  // Moves the file and the position to where the receiver asked.
  int Reposition(long position);
  // Whether a ZRPOS repeats the one just followed (a receiver sends one for
  // each message about an error); such a repeat is passed over once.
  bool RepeatedPosition(long position);
  int CloseLink();

  CCrc16 m_crc16;
  CCrc32 m_crc32;
  std::vector<std::uint8_t> m_data;  // one data subpacket (1024 bytes)
  std::string m_send;                // the send buffer (2060 bytes reserved)
  bool m_stripPath = true;
  bool m_resume = true;
  int m_rxConversion = 0;  // from the sender's ZFILE header
  int m_management = 0;    // from the sender's ZFILE header; sent in ZFILE
  int m_txConversion = 0;
  bool m_pauseWhileWriting = false;
  bool m_streaming = true;
  long m_window = 4096;
  int m_errorLimit = 10;
  long m_rxBufferSize = 0;
  std::uint8_t m_rxCaps = 0;
  int m_headerKind = 0;  // 'A', 'B' or 'C' of the last header read
  long m_garbage = 0;
  int m_lastFrame = -1;

  std::string m_folder;
  std::optional<zmodem::PartialFile> m_partial;  // of the file being received
  bool m_sizeKnown = false;                      // the offer gave a size
  long m_position = 0;     // of the open file
  long m_acknowledged = 0;  // the receiver's last acknowledged position
  long m_lastAsked = -1;    // position of the last ZRPOS followed
  bool m_passedRepeat = false;
  // Characters read from the port ahead of the protocol.
  std::vector<char> m_in;
  size_t m_inPos = 0;
  size_t m_inLen = 0;
  int m_pushback = -1;
};

}  // namespace movan
