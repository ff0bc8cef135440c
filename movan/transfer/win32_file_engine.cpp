// CWin32FileEngine: one open file on the platform's files, its size and
// modification time.
#include <cstdio>
#include <cstring>

#include "movan/transfer/file_engine.h"
#include "movan/transfer/transfer_codes.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/regular_file.h"

namespace movan {
namespace {

constexpr ULONGLONG kUnixEpochFileTime = 116444736000000000ULL;  // 1970-01-01 in 100 ns since 1601
// Transfers move a file in blocks of at most 1 KiB: the file's buffer takes
// them to and from the disk in few large calls.
constexpr size_t kFileBuffer = 64 * 1024;

// Opens name for reading, creating an empty file first when there is none
// (Windows' "open or create" without truncating). The file made is a
// regular file of its folder: a link under the name that leads nowhere is
// not followed, and a file that came meanwhile keeps its bytes.
std::FILE* OpenOrCreate(const char* name, const char* stdioMode) {
  if (!tqv::fs::Exists(name)) {
    std::FILE* created = tqv::fs::OpenRegularFile(name, tqv::fs::RegularOpen::kKeep);
    if (!created) return nullptr;
    std::fclose(created);
  }
  return tqv::fs::OpenFile(name, stdioMode);
}

}  // namespace

CWin32FileEngine::CWin32FileEngine() = default;

CWin32FileEngine::~CWin32FileEngine() {
  if (m_file) std::fclose(m_file);
  for (Level& level : m_levels) CloseLevel(level);
}

int CWin32FileEngine::OpenFile(const char* name, const char* mode) {
  if (m_file) return kFileAlreadyOpen;
  bool append = std::strchr(mode, 'a') != nullptr;
  bool write = std::strchr(mode, 'w') != nullptr;
  bool read = std::strchr(mode, 'r') != nullptr;
  // A file written is a regular file of its folder, never written through
  // a link or anything else under its name.
  if (append || (write && read) || (!write && !read))
    m_file = tqv::fs::OpenRegularFile(name, tqv::fs::RegularOpen::kKeep);
  else if (write) m_file = tqv::fs::OpenRegularFile(name, tqv::fs::RegularOpen::kNew);
  else m_file = OpenOrCreate(name, "rb");
  if (!m_file) return kFileOpenFailed;
  if (!m_buffer) m_buffer = std::make_unique<char[]>(kFileBuffer);
  std::setvbuf(m_file, m_buffer.get(), _IOFBF, kFileBuffer);
  m_name = name;
  m_size = -1;
  if (std::strcmp(mode, "ab") == 0) std::fseek(m_file, 0, SEEK_END);
  return 0;
}

int CWin32FileEngine::CloseFile() {
  if (!m_file) return kFileNotOpen;
  int r = std::fclose(m_file);
  m_file = nullptr;
  return r == 0 ? 0 : kFileCloseFailed;
}

int CWin32FileEngine::Seek(long offset, int origin) {
  if (!m_file) return kFileNotOpen;
  return std::fseek(m_file, offset, origin) == 0 ? 0 : kFileSeekFailed;
}

long CWin32FileEngine::Tell() {
  if (!m_file) return kFileTellFailed;
  long pos = std::ftell(m_file);
  return pos < 0 ? kFileTellFailed : pos;
}

int CWin32FileEngine::SetTime() {
  if (m_file) std::fflush(m_file);
  FILETIME ft = tqv::fs::UnixToFileTime(GetUnixTime(), 0);
  return tqv::fs::SetFileTime(m_name, nullptr, nullptr, &ft) ? 0 : kFileOpenFailed;
}

int CWin32FileEngine::ReadTime() {
  FILETIME ft;
  if (!tqv::fs::GetFileTime(m_name, nullptr, nullptr, &ft)) return kFileOpenFailed;
  ULONGLONG v = tqv::fs::FileTimeToUInt64(ft);
  long seconds = v > kUnixEpochFileTime ? static_cast<long>((v - kUnixEpochFileTime) / 10000000ULL) : 0;
  SetUnixTime(seconds);
  return 0;
}

long CWin32FileEngine::GetSize() {
  if (m_size >= 0) return m_size;
  if (m_file) std::fflush(m_file);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(m_name.c_str(), GetFileExInfoStandard, &data)) return -1;
  m_size = static_cast<long>((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return m_size;
}

long CWin32FileEngine::Write(const void* data, long length) {
  if (!m_file || length <= 0) return 0;
  return static_cast<long>(std::fwrite(data, 1, static_cast<size_t>(length), m_file));
}

long CWin32FileEngine::Read(void* data, long length) {
  if (!m_file || length <= 0) return 0;
  return static_cast<long>(std::fread(data, 1, static_cast<size_t>(length), m_file));
}

int CWin32FileEngine::WriteByte(int byte) { return m_file ? std::fputc(byte, m_file) : -1; }
int CWin32FileEngine::ReadByte() { return m_file ? std::fgetc(m_file) : -1; }
int CWin32FileEngine::Flush() { return m_file && std::fflush(m_file) == 0 ? 0 : -1; }

}  // namespace movan
