#include "bundlex/recording_set.h"

#include <cstdio>

#include "bundlex/log.h"
#include "bundlex/status.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/regular_file.h"
#include "platform/process/process.h"

namespace bundlex {
namespace {

// A set name part from the relay's header must be a plain name: no
// separators, no drive colon, no "..", nothing but printable characters.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|')
      return false;
  return name.find("..") == std::string_view::npos;
}

}  // namespace

std::string UploadListPath(std::string_view installedDir) {
  return std::string(installedDir) + "\\TQV\\MOVAN\\MVN-FTP.001";
}

std::string SetFileTimes(std::string_view path, const SYSTEMTIME& localTime) {
  const std::string p(path);
  if (!tqv::fs::Exists(p)) return std::string(kPathNotFound) + kLineBreak + p;
  FILETIME local{}, universal{};
  if (!SystemTimeToFileTime(&localTime, &local) || !LocalFileTimeToFileTime(&local, &universal))
    return std::string(kOperationFailed) + kLineBreak + "SystemTimeToFileTime";
  if (!tqv::fs::SetFileTime(p, nullptr, nullptr, &universal))
    return std::string(kOperationFailed) + kLineBreak + "SetFileTime";
  return kOk;
}

std::string WriteTextFile(std::string_view path, std::string_view text, bool append) {
  const std::string line = std::string(text) + "\r\n";
  if (!append) {
    if (!tqv::fs::WriteFileAtomic(path, line)) return FunctionFailure(kProcWriteText, kPathNotFound);
    return kOk;
  }
  // Appended to only as a regular file (the upload list is the upload
  // program's own file): never through a link, never waiting on a pipe.
  FILE* f = tqv::fs::OpenRegularFile(path, tqv::fs::RegularOpen::kAppend);
  if (!f) return FunctionFailure(kProcWriteText, kPathNotFound);
  const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  if (std::fclose(f) != 0 || !ok) return FunctionFailure(kProcWriteText, kDeviceIOError);
  return kOk;
}

std::string WriteTextFile(std::string_view path, std::string_view first, std::string_view second, bool append) {
  std::string text(first);
  if (text.size() < 29) text.append(29 - text.size(), ' ');
  text += second;
  return WriteTextFile(path, text, append);
}

std::string ConvertRecording(const RecordingFiles& files, const RecordingContext& context, std::string& setName,
                             bool* named) {
  setName.clear();
  if (named) *named = false;
  auto log = [&](const std::string& status) {
    if (!IsOk(status)) WriteLog(context.logFile, status, true);
  };
  if (!tqv::fs::Exists(files.relayHeader)) return std::string(kPathNotFound) + kLineBreak + files.relayHeader;

  // 1. The header; a conversion that ended part-way is logged, and the set
  // is named with the header written up to there.
  HeaderResult header;
  const std::string status =
      WriteEvaluatorHeader(files.relayHeader, files.convertedHeader, context.identity, header);
  for (const std::string& s : header.logged) log(s);
  log(status);

  // 2. The set name.
  std::string number = header.recordingNumber;
  if (number.size() == 1) number = "0" + number;
  const std::string base = header.datePrefix + number;
  if (!IsPlainName(header.datePrefix) || !IsPlainName(number))
    return std::string(kInvalidName) + kLineBreak + base;
  setName = tqv::fs::Join(files.extractDir, base);

  // 3. The file times: now.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  now.wDayOfWeek = 0;
  now.wMilliseconds = 0;
  for (const std::string* f : {&files.configuration, &files.data, &files.convertedHeader})
    log(SetFileTimes(*f, now));

  // 4. The names; a name that is taken keeps what it holds.
  const std::pair<const std::string*, std::string> renames[] = {
      {&files.configuration, setName + ".cfg"},
      {&files.data, setName + ".dat"},
      {&files.convertedHeader, setName + ".hdr"},
  };
  bool allNamed = true;
  for (const auto& [work, target] : renames) {
    if (tqv::fs::Exists(target)) {
      DeleteFileA(work->c_str());
    } else if (tqv::fs::Exists(*work) && !MoveFileA(work->c_str(), target.c_str())) {
      allNamed = false;
      log(std::string(kOperationFailed) + kLineBreak + target);
    }
  }
  if (named) *named = allNamed;
  const std::string zip = setName + ".zip";
  if (!tqv::fs::Exists(zip) && tqv::fs::Exists(files.archive) && !MoveFileA(files.archive.c_str(), zip.c_str()))
    log(std::string(kOperationFailed) + kLineBreak + zip);

  // 5. The upload list, for a set that got its names.
  if (context.identity.krt740 && allNamed) log(WriteTextFile(UploadListPath(context.installedDir), setName + ".cfg", true));
  return kOk;
}

}  // namespace bundlex
