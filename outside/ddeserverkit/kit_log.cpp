#include "outside/ddeserverkit/kit_log.h"

#include <algorithm>

#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"

namespace ddekit {

void KitLog::SetLimit(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  limit_ = std::max(bytes, kMinimumLimit);
}

std::string KitLog::OlderFile(const std::string& path) {
  const std::string extension = tqv::fs::ExtensionOf(path);
  return path.substr(0, path.size() - extension.size()) + ".1" + extension;
}

bool KitLog::Open() {
  if (file_.IsOpen()) return true;
  if (!file_.Open(path_, tqv::log::LogFile::Mode::Append)) return false;
  size_ = 0;
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &info))
    size_ = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return true;
}

void KitLog::Rotate() {
  file_.Close();
  // A file that could not be renamed is begun again: the bound holds.
  tqv::fs::RenameOver(path_, OlderFile(path_));
  file_.Open(path_, tqv::log::LogFile::Mode::Truncate);
  size_ = 0;
}

void KitLog::WriteLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!Open()) return;
  // What the line takes in the file: its line feeds become CR LF, and CR LF
  // ends it.
  std::uint64_t bytes = line.size() + 2 + static_cast<std::uint64_t>(std::count(line.begin(), line.end(), '\n'));
  if (size_ > 0 && size_ + bytes > limit_) Rotate();
  if (file_.WriteLine(line)) size_ += bytes;
}

}  // namespace ddekit
