#include "platform/net/ftp_fetch.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace tqv::net {
namespace {

void InitialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t WriteChunk(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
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

}  // namespace

bool FtpFetch(const FtpRequest& r, std::string* error) {
  InitialiseOnce();
  if (r.remoteFile.empty() || r.remoteFile.find('/') != std::string::npos) {
    SetError(error, "no plain remote file name");
    return false;
  }
  const std::string temp = r.localPath + ".part" + std::to_string(::getpid());
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) {
    SetError(error, "cannot write " + temp);
    return false;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    std::fclose(file);
    std::remove(temp.c_str());
    SetError(error, "no FTP session");
    return false;
  }
  char reason[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, FileUrl(curl, r).c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
  curl_easy_setopt(curl, CURLOPT_USERNAME, r.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, r.password.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteChunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, r.connectTimeoutS);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, r.stallTimeoutS);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  const bool written = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
  std::fclose(file);
  if (code != CURLE_OK || !written) {
    std::remove(temp.c_str());
    SetError(error, code != CURLE_OK ? std::string(reason[0] ? reason : curl_easy_strerror(code))
                                     : "cannot write " + temp);
    return false;
  }
  if (std::rename(temp.c_str(), r.localPath.c_str()) != 0) {
    std::remove(temp.c_str());
    SetError(error, "cannot rename " + temp + " to " + r.localPath);
    return false;
  }
  return true;
}

}  // namespace tqv::net
