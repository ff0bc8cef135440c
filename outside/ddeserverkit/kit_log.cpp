#include "outside/ddeserverkit/kit_log.h"

#include <algorithm>
#include <system_error>

#include "platform/fs/path.h"

namespace ddekit {

void KitLog::SetLimit(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  limit_ = std::max(bytes, kMinimumLimit);
}

std::filesystem::path KitLog::OlderFile(const std::filesystem::path& native) {
  std::filesystem::path older = native;
  older.replace_filename(native.stem().string() + ".1" + native.extension().string());
  return older;
}

bool KitLog::Open() {
  if (file_.IsOpen()) return true;
  if (!file_.Open(path_, tqv::log::LogFile::Mode::Append)) return false;
  size_ = 0;
  if (auto native = tqv::fs::ToNative(path_)) {
    std::error_code ec;
    std::uintmax_t n = std::filesystem::file_size(*native, ec);
    if (!ec) size_ = n;
  }
  return true;
}

void KitLog::Rotate() {
  auto native = tqv::fs::ToNative(path_);
  if (!native) return;
  file_.Close();
  std::error_code ec;
  std::filesystem::rename(*native, OlderFile(*native), ec);
  // A file that could not be renamed is begun again: the bound holds.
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
