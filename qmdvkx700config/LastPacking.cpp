#include "qmdvkx700config/LastPacking.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "common/InstanceId.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"

namespace qmd {

namespace {

constexpr char kZpt[] = ".zpt";

std::string RecordPath(const std::string& folder) { return folder + "\\" + kLastPackingRecord; }

std::optional<std::uint64_t> DigestOf(const std::string& path) {
  const std::optional<std::string> native = tqv::fs::ToNative(path);
  if (!native || !tqv::fs::IsNativeFile(*native)) return std::nullopt;
  return tqv::fs::ContentDigest(*native);
}

// A name a packing is written under: a valid instance id + ".zpt".
bool IsPackingName(const std::string& name) {
  const size_t ext = sizeof kZpt - 1;
  return name.size() > ext && name.compare(name.size() - ext, ext, kZpt) == 0 &&
         IsValidInstanceId(name.substr(0, name.size() - ext));
}

}  // namespace

bool RecordLastPacking(const std::string& folder, const std::string& name) {
  const std::optional<std::uint64_t> digest = DigestOf(folder + "\\" + name);
  if (!digest) return false;
  return tqv::fs::WriteFileAtomic(RecordPath(folder), name + "\t" + std::to_string(*digest) + "\n");
}

std::string LastPacking(const std::string& folder) {
  std::string record;
  if (!tqv::fs::ReadFileBytes(RecordPath(folder), record)) return {};
  const size_t tab = record.find('\t');
  if (tab == std::string::npos) return {};
  const std::string name = record.substr(0, tab);
  std::uint64_t digest = 0;
  const char* first = record.data() + tab + 1;
  const char* last = record.data() + record.size();
  if (!IsPackingName(name) || std::from_chars(first, last, digest).ec != std::errc()) return {};
  const std::string path = folder + "\\" + name;
  const std::optional<std::uint64_t> now = DigestOf(path);
  return now && *now == digest ? path : std::string();
}

void ForgetLastPacking(const std::string& folder) {
  const std::string packing = LastPacking(folder);
  if (!packing.empty()) DeleteFileA(packing.c_str());
  DeleteFileA(RecordPath(folder).c_str());
}

}  // namespace qmd
