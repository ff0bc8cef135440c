// CWin32FileEngine: the walk over a file list with wildcards and sub-folders.
#include <cstring>

#include "movan/transfer/file_engine.h"
#include "movan/transfer/transfer_codes.h"
#include "platform/fs/path.h"

namespace movan {
namespace {

bool IsListSeparator(char c) { return c == ' ' || c == ',' || c == ';' || c == '\t'; }

bool IsAbsolute(const std::string& path) {
  // A leading slash or backslash, or a colon as second character as in "C:x", marks an entry that
  // is not joined to the prefix.
  return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

// Search steps of a level: its files first, then its sub-folders.
enum Step { kFilesNew = 0, kFiles = 1, kFoldersNew = 2, kFolders = 3 };

}  // namespace

int CWin32FileEngine::Init(const char* fileList, const char* folder) {
  m_fileList = fileList ? fileList : "";
  m_prefix = folder ? folder : "";
  m_listPos = 0;
  while (m_level >= 0) CloseLevel(m_levels[m_level--]);
  m_inited = true;
  return 0;
}

void CWin32FileEngine::CloseLevel(Level& level) {
  if (level.find != INVALID_HANDLE_VALUE) FindClose(level.find);
  level.find = INVALID_HANDLE_VALUE;
  level.folders = false;
  level.step = kFilesNew;
}

bool CWin32FileEngine::Accepts(const WIN32_FIND_DATAA& record, int attribute) const {
  if (std::strcmp(record.cFileName, ".") == 0 || std::strcmp(record.cFileName, "..") == 0) return false;
  // Folders pass only when asked for with attribute 16; files pass in either mode, which is why
  // NextFile checks the attribute again.
  return attribute == FILE_ATTRIBUTE_DIRECTORY || !(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

int CWin32FileEngine::FindFirst(const char* pattern, WIN32_FIND_DATAA* record, int attribute) {
  if (m_level < 0) return 0;
  Level& level = m_levels[m_level];
  // A handle still open on this level is closed before the new search replaces it.
  if (level.find != INVALID_HANDLE_VALUE) FindClose(level.find);
  level.folders = attribute == FILE_ATTRIBUTE_DIRECTORY;
  level.find = FindFirstFileA(pattern, &level.record);
  if (level.find == INVALID_HANDLE_VALUE) return 0;
  if (Accepts(level.record, attribute)) {
    *record = level.record;
    return 1;
  }
  // The first record was rejected, so the search goes on through FindNext, which also closes the
  // handle when nothing else fits.
  return FindNext(record);
}

int CWin32FileEngine::FindNext(WIN32_FIND_DATAA* record) {
  if (m_level < 0) return 0;
  Level& level = m_levels[m_level];
  if (level.find == INVALID_HANDLE_VALUE) return 0;
  int attribute = level.folders ? FILE_ATTRIBUTE_DIRECTORY : 0;
  while (FindNextFileA(level.find, &level.record)) {
    if (Accepts(level.record, attribute)) {
      *record = level.record;
      return 1;
    }
  }
  // Once the listing is exhausted the handle is marked invalid, so a later FindNext on this level
  // gives 0 without calling the platform.
  FindClose(level.find);
  level.find = INVALID_HANDLE_VALUE;
  return 0;
}

int CWin32FileEngine::NextSpec() {
  while (m_listPos < m_fileList.size() && IsListSeparator(m_fileList[m_listPos])) ++m_listPos;
  // Leading separators are skipped; an empty or all-separator rest ends the list.
  if (m_listPos >= m_fileList.size()) return 0;
  size_t end = m_listPos;
  while (end < m_fileList.size() && !IsListSeparator(m_fileList[end])) ++end;
  std::string entry = m_fileList.substr(m_listPos, end - m_listPos);
  // The position moves to the separator after the entry, where the next call resumes.
  m_listPos = end;
  if (!m_prefix.empty() && !IsAbsolute(entry)) entry = tqv::fs::Join(m_prefix, entry);
  m_specFolder = tqv::fs::ParentOf(entry);
  m_specName = tqv::fs::FileNameOf(entry);
  // When the parent comes back empty but the entry's only separator is its first character, the
  // folder is that separator, so "/a.txt" is searched in "/".
  if (m_specFolder.empty() && tqv::fs::LastSeparator(entry) == 0) m_specFolder = entry.substr(0, 1);
  return 1;
}

int CWin32FileEngine::NextFile() {
  if (!m_inited) return 0;
  WIN32_FIND_DATAA record;
  for (;;) {
    if (m_level < 0) {
      if (!NextSpec()) return 0;
      m_level = 0;
      m_levels[0].folder = m_specFolder;
      m_levels[0].step = kFilesNew;
      // Only a name with * or ? makes the walk go into sub-folders; a plain name is looked for in
      // its own folder alone.
      m_recursive = m_specName.find_first_of("*?") != std::string::npos;
    }
    Level& level = m_levels[m_level];
    // On a level with an empty folder (an entry with no folder part), names stay bare.
    auto in = [&](const char* name) { return level.folder.empty() ? std::string(name) : tqv::fs::Join(level.folder, name); };
    if (level.step == kFilesNew || level.step == kFiles) {
      level.folders = false;
      bool first = level.step == kFilesNew;
      level.step = kFiles;
      // kFilesNew starts a search with the entry's name and kFiles continues it; a file found is
      // given at once, with its size marked unknown.
      if (first ? FindFirst(in(m_specName.c_str()).c_str(), &record, 0) : FindNext(&record)) {
        m_name = in(record.cFileName);
        m_size = -1;
        return 1;
      }
      // Only levels 0 to 8 open their sub-folders, so files nine levels below the start are still
      // given, but folders under them are not entered.
      if (m_recursive && m_level + 1 < kSearchLevels) {
        level.step = kFoldersNew;
        continue;
      }
    } else {
      level.folders = true;
      bool first = level.step == kFoldersNew;
      level.step = kFolders;
      // The handle of this level stays open while the walk goes down; on return, step kFolders
      // resumes it with FindNext.
      if (first ? FindFirst(in("*.*").c_str(), &record, FILE_ATTRIBUTE_DIRECTORY) : FindNext(&record)) {
        // Accepts lets files through in folder mode, so they are skipped here.
        if (!(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        Level& below = m_levels[++m_level];
        // The level below may still hold a handle from an earlier descent; closing it also resets
        // its step to kFilesNew.
        CloseLevel(below);
        below.folder = in(record.cFileName);
        continue;
      }
    }
    // This level is done: back to the one above.
    CloseLevel(m_levels[m_level--]);
  }
}

}  // namespace movan
