// PartialFile: the data of a reception until they are whole, and the offer
// they belong to.
#include "movan/transfer/zmodem_partial.h"

#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/regular_file.h"

namespace movan::zmodem {
namespace {

constexpr const char* kDataSuffix = ".zpart";
constexpr const char* kRecordSuffix = ".zinfo";

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : tqv::fs::Join(folder, name);
}

constexpr ULONGLONG kUnixEpochFileTime = 116444736000000000ULL;  // 1970-01-01 in 100 ns since 1601

// A plain file's length and modification time; false when there is none.
bool Stat(const std::string& path, long* size, long* time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  *size = static_cast<long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  const ULONGLONG written = tqv::fs::FileTimeToUInt64(data.ftLastWriteTime);
  *time = written > kUnixEpochFileTime ? static_cast<long>((written - kUnixEpochFileTime) / 10000000ULL) : 0;
  return true;
}

}  // namespace

PartialFile::PartialFile(const std::string& folder, const std::string& name)
    : m_name(name),
      m_final(InFolder(folder, name)),
      m_data(InFolder(folder, DataName(name))),
      m_record(InFolder(folder, "~" + name + kRecordSuffix)) {}

std::string PartialFile::DataName(const std::string& name) { return "~" + name + kDataSuffix; }

std::string PartialFile::RecordText(long size, long time) const {
  return m_name + "\n" + std::to_string(size) + "\n" + std::to_string(time) + "\n";
}

std::vector<std::string> PartialFile::SetAsideOthers() const {
  std::vector<std::string> done;
  for (const std::string* path : {&m_data, &m_record})
    if (std::string text = tqv::fs::SetAsideUnlessRegularFile(*path); !text.empty()) done.push_back(std::move(text));
  return done;
}

long PartialFile::Resumable(long size, long time) const {
  if (time <= 0) return -1;
  std::string record;
  // A work file of its own: a link in its place is never followed.
  if (!tqv::fs::ReadFileBytes(m_record, record, {tqv::fs::kNoBound, false}) || record != RecordText(size, time))
    return -1;
  long length = 0, written = 0;
  if (!Stat(m_data, &length, &written)) return -1;
  return length < size ? length : -1;
}

bool PartialFile::FinalFile(long* size, long* time) const { return Stat(m_final, size, time); }

bool PartialFile::Record(long size, long time) const {
  return tqv::fs::WriteFileAtomic(m_record, RecordText(size, time));
}

// The record goes first: a program ended between the two steps leaves the
// whole data under the partial name, which has the next run fetch the file
// again and then clears both; the other way round it left a record beside
// a file that is complete and never fetched again, for good.
bool PartialFile::Finish() const {
  DeleteFileA(m_record.c_str());
  return MoveFileExA(m_data.c_str(), m_final.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

void PartialFile::Drop() const {
  DeleteFileA(m_data.c_str());
  DeleteFileA(m_record.c_str());
}

}  // namespace movan::zmodem
