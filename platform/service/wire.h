#pragma once
// The supervisor's socket and its line protocol: one request per line,
// fields separated by tabs, one answer line ("ok" ... or "err" CODE). The
// socket is services.sock in the machine's session folder; both ends check
// that the peer is the same user.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/service/service.h"

namespace tqv::service::wire {

std::string SocketPath();
// A connection to the running supervisor, or -1 (none runs, or another
// user's).
int Connect();
// The listening socket; -1 when a supervisor already answers there.
int Listen();
bool SendLine(int fd, const std::string& line);
// The peer's process id (0 when unknown) and whether it is this user.
pid_t PeerPid(int fd);
bool SameUser(int fd);

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line without its end; nullopt at the end of the stream, on an
  // error or when timeoutMs (-1: none) passed without a whole line.
  std::optional<std::string> Next(int timeoutMs = -1);

 private:
  int fd_;
  std::string buffer_;
};

std::vector<std::string> Split(const std::string& line);
std::string Join(const std::vector<std::string>& fields);
// A field must hold no tab and no line end.
bool IsPlainField(const std::string& field);

// The status as seven numeric fields, and back from fields[at..].
std::vector<std::string> StatusFields(const SERVICE_STATUS& status);
bool ParseStatus(const std::vector<std::string>& fields, size_t at, SERVICE_STATUS& status);

// One request and its answer on a fresh connection: the answer's fields, or
// nullopt with the error set (1722 when no supervisor runs).
std::optional<std::vector<std::string>> Ask(const std::vector<std::string>& request, int timeoutMs);

}  // namespace tqv::service::wire
