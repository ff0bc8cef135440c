#include "platform/net/ftp_fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/fs/files.h"

namespace tqv::net {
namespace {

void InitialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The fetched file as it is written. The file is flushed to the disk before
// it takes its name (a fetched recording may be deleted at the station next);
// so that the final flush has little left to do, the disk is set to work on
// each finished stretch while the rest still comes.
// A stream longer than the size the server listed ends the transfer there:
// nothing past it is written.
struct Sink {
  std::FILE* file = nullptr;
  off_t listed = 0;  // the size the server lists for the file
  off_t written = 0;
  off_t started = 0;  // written back from here on is not yet asked for
  bool overrun = false;
};
constexpr off_t kWriteBehind = 4 << 20;

size_t WriteChunk(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  if (static_cast<off_t>(size * count) > sink->listed - sink->written) {
    sink->overrun = true;
    return 0;  // ends the transfer with a write error
  }
  const size_t n = std::fwrite(data, size, count, sink->file) * size;
  sink->written += static_cast<off_t>(n);
  if (sink->written - sink->started >= kWriteBehind && std::fflush(sink->file) == 0) {
    ::sync_file_range(fileno(sink->file), sink->started, sink->written - sink->started, SYNC_FILE_RANGE_WRITE);
    sink->started = sink->written;
  }
  return n;
}

// The address of the file: a plain server name gets "ftp://" and the file
// name is escaped as one path segment.
std::string FileUrl(CURL* curl, const FtpRequest& r) {
  std::string base = r.server;
  if (base.find("://") == std::string::npos) base = "ftp://" + base;
  if (base.empty() || base.back() != '/') base += '/';
  char* escaped = curl_easy_escape(curl, r.remoteFile.c_str(), static_cast<int>(r.remoteFile.size()));
  std::string url = base + (escaped ? escaped : "");
  curl_free(escaped);
  return url;
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// What the size request passes on as the file's data: header lines for
// whoever wants them, not for the caller's standard output.
size_t DropHeaderLines(char*, size_t size, size_t count, void*) { return size * count; }

// The longest libcurl is left waiting on its sockets before it looks again.
// Left to itself it at times sat out its own one-second wait on a socket
// although the transfer could go on (a second lost in 4-5 of 9 fetches of
// 50 MiB from a busy server).
constexpr int kLookAgainMs = 10;

// One transfer of the handle on the fetch's multi handle (which keeps the
// session's connection from one transfer to the next).
CURLcode Perform(CURLM* multi, CURL* curl) {
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
  int running = 1;
  CURLMcode state = CURLM_OK;
  for (;;) {
    state = curl_multi_perform(multi, &running);
    if (state != CURLM_OK || running == 0) break;
    state = curl_multi_poll(multi, nullptr, 0, kLookAgainMs, nullptr);
    if (state != CURLM_OK) break;
  }
  CURLcode result = state == CURLM_OK ? CURLE_OK : CURLE_RECV_ERROR;
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &left))
    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
  curl_multi_remove_handle(multi, curl);
  return result;
}

// The size the server lists for the file (its answer to SIZE), asked on the
// session's connection; -1 when it names none.
curl_off_t ListedSize(CURLM* multi, CURL* curl, CURLcode* code) {
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DropHeaderLines);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  *code = Perform(multi, curl);
  curl_off_t size = -1;
  if (*code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  return size;
}

// The fetch's libcurl handles, let go of together (the easy one first).
struct Handles {
  CURLM* multi = curl_multi_init();
  CURL* curl = curl_easy_init();
  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() { End(); }
  void End() {
    if (curl) curl_easy_cleanup(curl);
    if (multi) curl_multi_cleanup(multi);
    curl = nullptr;
    multi = nullptr;
  }
};

}  // namespace

bool FtpFetch(const FtpRequest& r, std::string* error) {
  InitialiseOnce();
  if (r.remoteFile.empty() || r.remoteFile.find('/') != std::string::npos) {
    SetError(error, "no plain remote file name");
    return false;
  }
  Handles handles;
  CURL* const curl = handles.curl;
  if (!handles.multi || !curl) {
    SetError(error, "no FTP session");
    return false;
  }
  char reason[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, FileUrl(curl, r).c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
  curl_easy_setopt(curl, CURLOPT_USERNAME, r.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, r.password.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, r.connectTimeoutS);
  // One bound for silence on both channels: the data connection's bytes,
  // and every answer on the control connection (libcurl would otherwise
  // wait 120 s for one).
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, r.stallTimeoutS);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, r.stallTimeoutS);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
  // The file's length is the size the server lists for it; the transfer is
  // read to the end of the data connection and must give exactly that many
  // bytes (the size the transfer reply announces is not trusted: a stream
  // cut short at it would pass for the whole file).
  CURLcode code = CURLE_OK;
  const curl_off_t listed = ListedSize(handles.multi, curl, &code);
  if (code != CURLE_OK || listed < 0) {
    SetError(error, code != CURLE_OK ? std::string(reason[0] ? reason : curl_easy_strerror(code))
                                     : "the server lists no size for " + r.remoteFile);
    return false;
  }
  // Flushed to the disk before it takes its name; abandoned (removed) when
  // the fetch fails.
  fs::AtomicFile file(fs::AtomicFile::Native{r.localPath}, fs::AtomicFile::Sync::kToDisk);
  if (!file.ok()) {
    SetError(error, "cannot write " + r.localPath);
    return false;
  }
  Sink sink{file.file(), static_cast<off_t>(listed)};
  curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteChunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  code = Perform(handles.multi, curl);
  handles.End();
  std::string failure;
  if (sink.overrun) failure = "the server sent more than the " + std::to_string(listed) + " bytes it lists";
  else if (code != CURLE_OK) failure = reason[0] ? reason : curl_easy_strerror(code);
  else if (sink.written != sink.listed)
    failure = "the server sent " + std::to_string(sink.written) + " of the " + std::to_string(listed) +
              " bytes it lists";
  else if (!file.Commit()) failure = "cannot write " + r.localPath;
  if (!failure.empty()) {
    SetError(error, failure);
    return false;  // the temporary goes with `file`
  }
  return true;
}

}  // namespace tqv::net
