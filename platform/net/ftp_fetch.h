#pragma once
// One file fetched by FTP (libcurl), written whole: it goes to a temporary
// file beside the target and is renamed when the transfer is complete, so a
// broken fetch leaves no part of a file and keeps an older one. The
// temporary is the platform's atomic file ("<name>.tmp-<pid>-XXXXXX"): one
// that a fetch killed mid-way left is removed by the next fetch of that
// file, or by anything that clears the folder's temporaries of ended
// writers (platform/fs/dead_writer_files.h). Complete means exactly the
// size the server lists for the file (SIZE): a server that names no size,
// sends fewer bytes or more (nothing past the size is written) gives a
// failed fetch.
#include <string>

namespace tqv::net {

// The longest silence a fetch bears, on either channel: no byte of the file
// on the data connection, no answer to a command on the control connection.
inline constexpr long kFtpStallSeconds = 30;

struct FtpRequest {
  std::string server;      // "host", "host:port" or an "ftp://" address with a folder
  std::string user;
  std::string password;
  std::string remoteFile;  // the name in the server's folder
  std::string localPath;   // native path of the file to write
  long connectTimeoutS = 15;
  long stallTimeoutS = kFtpStallSeconds;  // silence on either channel this long ends the fetch
};

// True when the whole file arrived; otherwise false with the reason in
// *error (the password never appears in it).
bool FtpFetch(const FtpRequest& request, std::string* error);

}  // namespace tqv::net
