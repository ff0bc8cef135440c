#pragma once
// A TCP connection that exchanges text lines: a request goes out whole, the
// reply is read up to its line feed. Every step has a time-out, so a device
// that does not answer costs a bounded wait.
#include <string>

namespace tqv::net {

enum class LineStatus { kOk, kNoConnection, kTimeout, kClosed };

class TcpLine {
 public:
  TcpLine() = default;
  ~TcpLine();
  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;

  // Connects to host (a name or an address) and port within timeoutMs.
  bool Connect(const std::string& host, int port, int timeoutMs);
  bool connected() const { return fd_ >= 0; }
  void Close();

  // Sends the bytes as they are.
  LineStatus Send(const std::string& bytes, int timeoutMs);
  // Reads one line: the bytes up to and including the next LF (a CR before
  // it stays); timeoutMs is the longest silence between bytes.
  LineStatus ReadLine(std::string& line, int timeoutMs);
  // Send, then ReadLine; the connection is closed after a failure.
  LineStatus Exchange(const std::string& request, std::string& reply, int timeoutMs);

 private:
  int fd_ = -1;
  std::string pending_;  // bytes read after the last line handed out
};

}  // namespace tqv::net
