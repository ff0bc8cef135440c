/*
 * Builds, splits and opens record file paths, copies and appends files, reads lines, and keeps the
 * current, start and saved folders. A ZXpath holds a folder and a file name, each cut to its size
 * limit; ZXpathFull joins them with a backslash unless the folder already ends in a separator.
 * Every open, copy and line function goes through that full path. The start and saved folders live
 * in the record store and are read back by ZXdirStart and ZXdirRestore.
 */
#include "zentrix/records/zx_path.h"
#include "zentrix/records/record_store.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_text.h"

#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"
#include "platform/fs/regular_file.h"

namespace {

bool EndsInSeparator(std::string_view s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

// size counts a closing zero, so at most size - 1 characters are kept: with size 4, "abcdef" gives
// "abc". A size of 0 gives an empty string.
std::string Cut(std::string_view s, size_t size) { return std::string(s.substr(0, size > 0 ? std::min(s.size(), size - 1) : 0)); }

std::FILE* OpenFull(std::string_view full, const char* mode) {
  // A folder is refused, so existence tests and opens only succeed for files.
  if (tqv::fs::IsFolder(full)) return nullptr;
  return tqv::fs::OpenFile(full, mode);
}


}  // namespace

void ZXpathMake(ZXpath& out, std::string_view fileName, std::string_view directory, int format) {
  out.fileName = Cut(fileName, ZX_NAME_SIZE);
  out.directory = Cut(directory, ZX_DIR_SIZE);
  out.format = format;
}

void ZXpathSplit(ZXpath& out, std::string_view fullName) {
  size_t sep = tqv::fs::LastSeparator(fullName);
  if (sep == std::string_view::npos) {
    // A name with no separator but a drive letter, such as "C:rec.cfg", splits into directory "C:"
    // and file name "rec.cfg".
    if (fullName.size() >= 2 && fullName[1] == ':') {
      out.directory = Cut(fullName.substr(0, 2), ZX_DIR_SIZE);
      out.fileName = Cut(fullName.substr(2), ZX_NAME_SIZE);
    } else {
      out.directory.clear();
      out.fileName = Cut(fullName, ZX_NAME_SIZE);
    }
    return;
  }
  out.directory = Cut(fullName.substr(0, sep + 1), ZX_DIR_SIZE);
  out.fileName = Cut(fullName.substr(sep + 1), ZX_NAME_SIZE);
}

std::string ZXpathFull(const ZXpath& path) {
  if (path.directory.empty()) return path.fileName;
  std::string full = path.directory;
  if (!EndsInSeparator(full)) full += '\\';
  full += path.fileName;
  return full;
}

bool ZXpathIsRooted(std::string_view path) {
  if (path.empty()) return false;
  // "\x" and "C:\x" count as rooted, while "C:x" and "x" are joined to the folder by ZXpathTyped.
  return tqv::fs::IsSeparator(path[0]) || (path.size() > 2 && path[1] == ':' && tqv::fs::IsSeparator(path[2]));
}

std::string ZXpathTyped(std::string_view folder, std::string_view typed) {
  return ZXpathIsRooted(typed) ? std::string(typed) : tqv::fs::Join(folder, typed);
}

std::FILE* ZXpathOpen(const ZXpath& path, const char* mode) { return OpenFull(ZXpathFull(path), mode); }

std::FILE* ZXpathAppendOwn(const ZXpath& path) {
  return tqv::fs::OpenRegularFile(ZXpathFull(path), tqv::fs::RegularOpen::kAppend);
}

int ZXpathExists(const ZXpath& path) {
  std::FILE* f = ZXpathOpen(path, "rb");
  if (f == nullptr) return 0;
  std::fclose(f);
  return 1;
}

int ZXpathMakeWhenMissing(const ZXpath& path) {
  const std::string full = ZXpathFull(path);
  // The mode "wbx" creates the file only when it is not there yet. An existing file still counts
  // as made if it can be read.
  if (std::FILE* made = tqv::fs::OpenFile(full, "wbx")) {
    std::fclose(made);
    return 1;
  }
  return GetLastError() == ERROR_FILE_EXISTS && tqv::fs::IsReadableFile(full) ? 1 : 0;
}

int ZXpathRefused(int code, const char* noun, const tqv::fs::ReadRefusal& why) {
  return ZXreasonSet(code, ZXwhy::fileRefused, noun, why.Text().c_str());
}

int ZXpathReadWhole(const ZXpath& path, std::string& out, std::uint64_t bound, const char* noun) {
  tqv::fs::ReadRefusal why;
  // On a refusal, the reason is recorded under the noun and ZX_ERR_NOFILE is returned.
  if (tqv::fs::ReadFileBytes(ZXpathFull(path), out, {bound}, &why)) return ZX_OK;
  return ZXpathRefused(ZX_ERR_NOFILE, noun, why);
}

bool ZXreadFile(std::string_view file, std::string& out, std::uint64_t bound, bool* missing) {
  tqv::fs::ReadRefusal why;
  const bool read = tqv::fs::ReadFileBytes(file, out, {bound}, &why);
  // missing is true only for a file that is not there; any other refusal is logged instead.
  if (missing) *missing = !read && why.kind == tqv::fs::ReadRefusal::Kind::kMissing;
  if (!read && why.kind != tqv::fs::ReadRefusal::Kind::kMissing) ZXlog(std::string(file) + " " + why.Text(), 1);
  return read;
}

std::FILE* ZXpathOpenRead(const ZXpath& path, const char* noun) {
  tqv::fs::ReadRefusal why;
  std::FILE* f = tqv::fs::OpenFile(ZXpathFull(path), "rb", &why);
  if (f == nullptr) ZXpathRefused(ZX_ERR_NOFILE, noun, why);
  return f;
}

int ZXpathLook(const ZXpath& path, const char* noun) {
  tqv::fs::ReadRefusal why;
  // Returns 1 for a readable file and 0 for a missing one. For any other refusal it returns -1,
  // with the reason recorded.
  if (tqv::fs::IsReadableFile(ZXpathFull(path), &why)) return 1;
  if (why.kind == tqv::fs::ReadRefusal::Kind::kMissing) return 0;
  ZXpathRefused(ZX_ERR_NOFILE, noun, why);
  return -1;
}

int ZXpathDelete(const ZXpath& path) {
  const std::string full = ZXpathFull(path);
  // Returns 0 when the path is not a file, which includes a path that is missing.
  if (!tqv::fs::IsFile(full)) return 0;
  return tqv::fs::RemoveTree(full) ? 1 : 0;
}

// The bytes of the source of a copy or append: 1 for an unknown copy type,
// 3 when the source cannot be opened or read, else 0.
static int ReadCopySource(const ZXpath& source, int type, std::string& data) {
  if (type != ZX_COPY_TEXT && type != ZX_COPY_BINARY) return ZX_ERR_VALUE;
  std::FILE* in = ZXpathOpen(source, "rb");
  if (in == nullptr) return 3;
  std::fclose(in);
  return tqv::fs::ReadFileBytes(ZXpathFull(source), data) ? 0 : 3;
}

int ZXpathCopy(const ZXpath& source, const ZXpath& target, int type) {
  std::string data;
  if (int r = ReadCopySource(source, type, data)) return r;
  // The target is written through ZXatomicFile, and the result depends on Commit: 1 when it fails.
  ZXatomicFile out(target, "wb");
  if (!out.ok()) return ZX_ERR_FILE;
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), out.file()) != data.size()) return ZX_ERR_FILE;
  return out.Commit() ? 0 : 1;
}

int ZXpathAppend(const ZXpath& source, const ZXpath& target, int type) {
  std::string data;
  if (int r = ReadCopySource(source, type, data)) return r;
  std::FILE* out = ZXpathOpen(target, "ab");
  if (out == nullptr) return ZX_ERR_FILE;
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
  // Buffered bytes are written at fclose, so a failing close also means the append failed.
  if (std::fclose(out) != 0) ok = false;
  return ok ? 0 : 1;
}

int ZXlineRead(std::string& out, size_t size, std::FILE* stream) {
  out.clear();
  if (size < 2 || stream == nullptr) return 0;
  int ch;
  // A line longer than size - 1 characters is cut, and its rest comes back as the next line. With
  // size 120, a 200-character line is read as 119 characters and then the remaining 81.
  while (out.size() < size - 1 && (ch = std::fgetc(stream)) != EOF) {
    out += static_cast<char>(ch);
    if (ch == '\n') break;
  }
  if (out.empty()) return 0;
  if (out.back() == '\n') {
    out.pop_back();
    // Both "\n" and "\r\n" line ends are removed.
    if (!out.empty() && out.back() == '\r') out.pop_back();
  }
  return 1;
}

int ZXfileCountLines(const ZXpath& path, int& count) {
  count = 0;
  std::FILE* f = ZXpathOpen(path, "rb");
  if (f == nullptr) return ZX_ERR_FILE;
  std::string line;
  while (ZXlineRead(line, 120, f)) ++count;
  std::fclose(f);
  return 0;
}

int ZXfileGetLine(const ZXpath& path, int n, std::string& out, size_t size) {
  return ZXfileFindLine(path, n, out, size, {});  // no marker: every line counts
}

int ZXfileFindLine(const ZXpath& path, int n, std::string& out, size_t size, std::string_view marker) {
  out.clear();
  std::FILE* f = ZXpathOpen(path, "rb");
  if (f == nullptr) return ZX_ERR_FILE;
  std::string line;
  int i = 0;
  int result = 1;
  while (ZXlineRead(line, size, f)) {
    // Lines holding the marker are passed over and not counted. n is 1-based, and the result is 1
    // when the file has fewer than n counted lines.
    if (!marker.empty() && line.find(marker) != std::string::npos) continue;
    if (++i == n) {
      out = line;
      result = 0;
      break;
    }
  }
  std::fclose(f);
  return result;
}

std::string ZXextOf(std::string_view fileName) {
  // The extension is everything after the first dot: "a.b.cfg" gives "b.cfg".
  size_t dot = fileName.find('.');
  if (dot == std::string_view::npos) return {};
  return std::string(fileName.substr(dot + 1));
}

void ZXextSet(std::string& fileName, std::string_view extension) {
  // Only the part after the last dot is replaced: "a.b.cfg" with "dat" gives "a.b.dat".
  size_t dot = fileName.rfind('.');
  if (dot != std::string::npos) fileName.resize(dot);
  fileName += '.';
  fileName += extension;
}

ZXpath ZXpathWithExt(ZXpath path, std::string_view extension) {
  ZXextSet(path.fileName, extension);
  return path;
}

std::string ZXdirCurrent() {
  std::string s(MAX_PATH, '\0');
  DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(s.size()), s.data());
  // When the buffer is too small, GetCurrentDirectoryA returns the size it needs, counting the
  // zero, and the call is retried once at that size. Otherwise it returns the length without the
  // zero.
  if (n >= s.size()) {  // the size needed, with the zero
    s.resize(n);
    n = GetCurrentDirectoryA(n, s.data());
  }
  if (n == 0 || n >= s.size()) return ".\\";
  s.resize(n);
  // A drive path such as "C:\data" gets a backslash; any other path gets a slash.
  if (!EndsInSeparator(s)) s += (s.size() >= 2 && s[1] == ':') ? '\\' : '/';
  return s;
}

void ZXdirStartSave() { ZXstore().startDir = ZXdirCurrent(); }

void ZXdirStartSet(std::string_view folder) {
  std::string& start = ZXstore().startDir;
  start = std::string(folder);
  if (!start.empty() && !EndsInSeparator(start)) start += '/';
}

std::string ZXdirStart() {
  const std::string& start = ZXstore().startDir;
  // Falls back to the current folder when no start folder was set or saved.
  return start.empty() ? ZXdirCurrent() : start;
}

int ZXdirToStart() { return ZXdirChange(ZXdirStart()); }

void ZXdirSave() { ZXstore().savedDir = ZXdirCurrent(); }

int ZXdirRestore() {
  // An empty saved folder means nothing was saved, and 0 is returned without changing folder.
  const std::string saved = ZXstore().savedDir;
  return saved.empty() ? 0 : ZXdirChange(saved);
}

int ZXdirChange(std::string_view folder) {
  std::string text(folder);
  if (text.empty()) return 0;
  if (!EndsInSeparator(text)) text += '\\';
  // A bare drive ("C:\") or folder; the part up to the last separator is the folder.
  return SetCurrentDirectoryA(text.c_str()) ? 0 : -1;
}

ZXatomicFile::ZXatomicFile(const ZXpath& target, const char*, Name name)
    : tqv::fs::AtomicFile(tqv::fs::AtomicFile::Sync::kNone) {
  // kNamed opens through OpenNamed and any other name through OpenOwn; the mode argument is not
  // used.
  if (name == kNamed) OpenNamed({ZXpathFull(target)});
  else OpenOwn(ZXpathFull(target));
  // Where the file system discards the blocks it frees, the last close of
  // the file a save replaces waits for the disk even for a small file: that
  // close is left to the closing thread.
  CloseReplacedInBackgroundFrom(0);
}

std::unique_ptr<ZXatomicFile> ZXatomicCopyOf(const ZXpath& source, const ZXpath& target) {
  // Looked at first: a source that cannot be read leaves the target alone.
  if (!tqv::fs::IsReadableFile(ZXpathFull(source))) return nullptr;
  auto copy = std::make_unique<ZXatomicFile>(target, "wb");
  // Copied without being held in memory.
  if (copy->ok() && !copy->WriteCopyOf(ZXpathFull(source))) return nullptr;
  return copy;
}
