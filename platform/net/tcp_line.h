#pragma once
// A TCP connection that exchanges text lines: a request goes out whole, the
// reply is read up to its line feed. Every step has a time-out and a line a
// bound, so a device that does not answer, or never ends its answer, costs
// a bounded wait and bounded memory.
#include <cstddef>
#include <string>

namespace tqv::net {

// kTooLong: more than kLongestLine bytes came without a line feed.
enum class LineStatus { kOk, kNoConnection, kTimeout, kClosed, kTooLong };

// The longest line read, line feed included: far beyond any reply of a
// device (the upload program keeps 255 characters of one).
constexpr std::size_t kLongestLine = 64 * 1024;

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
  // it stays); the whole line must come within timeoutMs (a device that
  // sends a byte now and then holds no caller for longer).
  LineStatus ReadLine(std::string& line, int timeoutMs);
  // Send, then ReadLine; the connection is closed after a failure.
  LineStatus Exchange(const std::string& request, std::string& reply, int timeoutMs);

 private:
  int fd_ = -1;
  std::string pending_;  // bytes read after the last line handed out
};

}  // namespace tqv::net
