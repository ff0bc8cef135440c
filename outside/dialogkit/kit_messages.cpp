// The kit's errors and its message output: standard error, the log file
// "idmtrace.log" in the start folder (opened for each line, so that the
// program may delete it at any time), and the list tests read.
#include <cstdio>

#include "outside/dialogkit/kit_model.h"
#include "platform/fs/native_files.h"
#include "platform/fs/regular_file.h"

namespace dmkit {
namespace {

constexpr size_t kMaxErrors = 32;
constexpr size_t kMaxMessages = 500;
constexpr char kLogName[] = "idmtrace.log";

const char* CodeText(int code) {
  switch (code) {
    case DM_ERR_NOT_INITIALISED: return "the kit is not initialised";
    case DM_ERR_FILE: return "the dialog file cannot be read";
    case DM_ERR_SYNTAX: return "syntax error in the dialog file";
    case DM_ERR_UNKNOWN_NAME: return "unknown name in the dialog file";
    case DM_ERR_UNBOUND: return "function without callback";
    case DM_ERR_NO_OBJECT: return "no such object";
    case DM_ERR_ATTRIBUTE: return "attribute not available";
    case DM_ERR_VALUE: return "wrong value";
    case DM_ERR_TOOLKIT: return "toolkit window not made";
    case DM_ERR_ARGUMENTS: return "arguments do not match the function";
    case DM_ERR_STATE: return "operation not possible now";
    default: return "unknown error";
  }
}

void AppendLog(const std::string& line) {
  std::string folder = K().startFolder;
  if (folder.empty()) {
    folder = tqv::fs::CurrentFolder();
    if (folder.empty()) return;
  }
  // Only as a regular file of the folder: a link or a pipe somebody put
  // under the name is neither written through nor waited on.
  std::FILE* f = tqv::fs::OpenRegularFile(tqv::fs::JoinNative(folder, kLogName), tqv::fs::RegularOpen::kAppend);
  if (f == nullptr) return;  // a log that cannot be written is skipped
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}

}  // namespace

void Fail(int code, const std::string& detail) {
  Kit& k = K();
  if (k.errors.size() >= kMaxErrors) k.errors.erase(k.errors.begin());
  k.errors.push_back(code);
  k.details[code] = detail;
  DM_TraceMessage("DM error " + std::to_string(code) + ": " + CodeText(code) + ": " + detail);
}

}  // namespace dmkit

void DM_TraceMessage(std::string_view text) {
  using dmkit::K;
  std::string line(text);
  std::fprintf(stderr, "%s\n", line.c_str());
  dmkit::AppendLog(line);
  auto& messages = K().messages;
  if (messages.size() >= dmkit::kMaxMessages) messages.erase(messages.begin());
  messages.push_back(std::move(line));
}

int DM_QueryError(int* codes, int capacity) {
  auto& errors = dmkit::K().errors;
  int n = 0;
  for (int code : errors) {
    if (n >= capacity) break;
    codes[n++] = code;
  }
  errors.clear();
  return n;
}

std::string DM_ErrMsgText_1(int code) {
  std::string text = dmkit::CodeText(code);
  auto& details = dmkit::K().details;
  auto it = details.find(code);
  if (it != details.end() && !it->second.empty()) text += ": " + it->second;
  return text;
}

const std::vector<std::string>& DM_Messages() { return dmkit::K().messages; }
