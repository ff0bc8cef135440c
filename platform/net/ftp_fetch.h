#pragma once
// One file fetched by FTP (libcurl), written whole: it goes to a temporary
// file beside the target and is renamed when the transfer is complete, so a
// broken fetch leaves no part of a file and keeps an older one. Complete
// means exactly the size the server lists for the file (SIZE): a server that
// names no size, sends fewer bytes or more (nothing past the size is
// written) gives a failed fetch.
#include <string>

namespace tqv::net {

struct FtpRequest {
  std::string server;      // "host", "host:port" or an "ftp://" address with a folder
  std::string user;
  std::string password;
  std::string remoteFile;  // the name in the server's folder
  std::string localPath;   // native path of the file to write
  long connectTimeoutS = 15;
  long stallTimeoutS = 30;  // no byte for this long ends the transfer
};

// True when the whole file arrived; otherwise false with the reason in
// *error (the password never appears in it).
bool FtpFetch(const FtpRequest& request, std::string* error);

}  // namespace tqv::net
