#pragma once
// The test FTP server (tqv-ftpserver) as a fixture: started on 127.0.0.1 with
// an ephemeral port for one user, ended when the object goes.
#include <optional>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace stationsrv {

class FtpTestServer {
 public:
  // Serves root (a native folder) to user/password; ok() tells whether it listens. options
  // are the server's hostile modes ("--claim-size", "10", "--endless", ...).
  FtpTestServer(const std::string& root, const std::string& user, const std::string& password,
                const std::vector<std::string>& options = {});
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  // "127.0.0.1:<port>"
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::optional<tqv::process::Process> process_;
  int port_ = 0;
};

}  // namespace stationsrv
