#pragma once
// The outside ZMODEM programs (sz and rz of Debian's lrzsz) on the far side
// of a rig, our side of the same line, and the files they exchange: for the
// tests and the benchmark that prove the library against an implementation
// it shares nothing with.
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "movan/comlink/com_channel.h"
#include "movan/comlink/movan_port.h"
#include "movan/comlink/tests/line_rig.h"
#include "movan/transfer/zmodem_transfer.h"
#include "platform/fs/file_api.h"
#include "tools/ptypair/line_program.h"

namespace movan::testing {

// sz -q -b [options] files..., sending from dir.
inline std::unique_ptr<ptypair::LineProgram> StartSz(const LineRig& rig, std::vector<std::string> options,
                                                     const std::vector<std::string>& files, const std::string& dir,
                                                     const std::string& log) {
  std::vector<std::string> argv = {"sz", "-q", "-b"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), files.begin(), files.end());
  return ptypair::LineProgram::Start(argv, rig.farDevice(), dir, log);
}

// rz -q -b [options], receiving into dir.
inline std::unique_ptr<ptypair::LineProgram> StartRz(const LineRig& rig, std::vector<std::string> options,
                                                     const std::string& dir, const std::string& log) {
  std::vector<std::string> argv = {"rz", "-q", "-b"};
  argv.insert(argv.end(), options.begin(), options.end());
  return ptypair::LineProgram::Start(argv, rig.farDevice(), dir, log);
}

// The library's side of the rig: the program's port, a channel and a
// ZMODEM transfer reporting to status.
class OurSide {
 public:
  OurSide(const LineRig& rig, CTransferStatus* status)
      : port_(rig.portIndex()), channel_(&port_), transfer_(&channel_, status) {}
  int Receive(const std::string& folder) { return transfer_.Receive(folder.c_str()); }
  int Send(const std::string& list) { return transfer_.Send(list.c_str()); }
  CZmodemTransfer& transfer() { return transfer_; }

 private:
  CMovanPort port_;
  CComChannel channel_;
  CZmodemTransfer transfer_;
};

// A file of size bytes of every value (escaped ones included), from seed,
// modified at mtime (seconds since 1970, UTC).
inline void MakeFile(const std::filesystem::path& path, size_t size, unsigned seed, long mtime) {
  std::string data(size, '\0');
  std::mt19937 random(seed);
  for (char& c : data) c = static_cast<char>(random());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  FILETIME ft = tqv::fs::UnixToFileTime(mtime, 0);
  tqv::fs::SetFileTime(path.string(), nullptr, &ft, &ft);
}

// Modification time in seconds since 1970 (UTC).
inline long MtimeOf(const std::filesystem::path& path) {
  auto t = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

}  // namespace movan::testing
