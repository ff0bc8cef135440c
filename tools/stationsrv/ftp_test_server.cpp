/*
 * Starts the tqv-ftpserver program from the build's binary folder as a child process and learns
 * its port through a file. The constructor passes a file name unique to this process and object as
 * --port-file, then polls that file every 50 ms until it holds a number, the process stops running
 * or 600 tries pass, which is about 30 seconds. The destructor asks the process to end and waits
 * up to 5000 for it.
 */
#include "tools/stationsrv/ftp_test_server.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/testing/child_process.h"
#include "platform/testing/machine_folder.h"

namespace stationsrv {

FtpTestServer::FtpTestServer(const std::string& root, const std::string& user, const std::string& password,
                             const std::vector<std::string>& options) {
  // The process id keeps test processes apart, and the object's address keeps two fixtures in one
  // process apart, so neither reads the other's port.
  const std::string portFile =
      tqv::fs::JoinNative(tqv::fs::TempFolder(), "tqv-ftp-port-" + std::to_string(tqv::testing::ProcessId()) + "-" +
                                                     std::to_string(reinterpret_cast<uintptr_t>(this)));
  // Removes a leftover file of the same name first, so an old port is not read as this server's.
  tqv::fs::RemoveTree(portFile);
  tqv::process::StartInfo info;
  info.program = tqv::fs::JoinNative(tqv::testing::BuildBin().string(), "tqv-ftpserver");
  info.args = {"--root", root, "--user", user, "--password", password, "--port-file", portFile};
  info.args.insert(info.args.end(), options.begin(), options.end());
  process_ = tqv::process::Process::Start(info);
  // When the start fails, port_ stays 0 and ok() reports false.
  if (!process_) return;
  // The server writes the file whole once it listens; a loaded machine may
  // take a while to start Python.
  for (int i = 0; i < 600 && port_ == 0 && process_->Running(); ++i) {
    std::ifstream in(portFile);
    int port = 0;
    if (in >> port) port_ = port;
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  tqv::fs::RemoveTree(portFile);
}

FtpTestServer::~FtpTestServer() {
  if (!process_) return;
  process_->Terminate(0);
  process_->Wait(5000);
}

}  // namespace stationsrv
