#pragma once
// The file engine of the transfers: one open file, its size and date, date
// conversions, and a search over a list of file names and wildcards.
//
// CFileEngine is abstract: its file operations (slots 1 to 14) end the
// program with the "Library Error" box (comlink/library_error.h); the date
// conversions are its own. CWin32FileEngine works on the platform's files,
// paths of either form.
//
// Dates: the year .. second fields hold the time in UTC. SetUnixTime and
// GetUnixTime convert seconds since 1970 (UTC) exactly, in every time zone;
// SetTime and ReadTime set and read a file's modification time to the
// second. Julian day numbers follow Fliegel and Van Flandern.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/win_types.h"
#include "platform/fs/file_api.h"

namespace movan {

class CFileEngine {
 public:
  CFileEngine();
  virtual ~CFileEngine();  // slot 0

  virtual int Init(const char* fileList, const char* folder);        // 1
  virtual int OpenFile(const char* name, const char* mode);          // 2
  virtual int CloseFile();                                           // 3
  virtual int Seek(long offset, int origin);                         // 4
  virtual long Tell();                                               // 5
  virtual int SetTime();                                             // 6
  virtual int ReadTime();                                            // 7
  virtual long GetSize();                                            // 8
  virtual int NextFile();                                            // 9
  virtual long Write(const void* data, long length);                 // 10
  virtual long Read(void* data, long length);                        // 11
  virtual int WriteByte(int byte);                                   // 12
  virtual int ReadByte();                                            // 13
  virtual int Flush();                                               // 14
  virtual void ForgetSize();                                         // 15
  virtual const char* CurrentName();                                 // 16
  virtual void SetUnixTime(long seconds);                            // 17
  virtual void SetJulianDay(long day);                               // 18
  virtual long GetUnixTime();                                        // 19
  virtual long GetJulianDay();                                       // 20
  virtual void SetDateTime(int year, int month, int day, int hour, int minute, int second);        // 21
  virtual void GetDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second);  // 22

  bool IsOpen() const { return m_file != nullptr; }

 protected:
  std::FILE* m_file = nullptr;  // none: no file open
  long m_size = -1;             // -1: unknown
  int m_year = 1970, m_month = 1, m_day = 1, m_hour = 0, m_minute = 0, m_second = 0;
  std::string m_name;  // the file opened or found last
  std::string m_fileList;
  std::string m_prefix;
};

// Depth of the search: the start folder and up to 9 levels below it.
inline constexpr int kSearchLevels = 10;

class CWin32FileEngine : public CFileEngine {
 public:
  CWin32FileEngine();
  ~CWin32FileEngine() override;

  // Stores the list (entries separated by blanks, commas or semicolons)
  // and the folder that relative entries are taken from.
  int Init(const char* fileList, const char* folder) override;
  // Modes: containing "a", or "w" and "r": read and write, opened or
  // created; "w" only: written, created anew; otherwise read (with "r",
  // else written), opened or created. "ab" starts at the end. -950 when a
  // file is open, -951 when it cannot be opened. A file opened to be
  // written is a regular file of its folder: a link, folder or pipe under
  // its name gives -951 and is never written through (the platform's
  // OpenRegularFile).
  int OpenFile(const char* name, const char* mode) override;
  int CloseFile() override;
  int Seek(long offset, int origin) override;
  long Tell() override;
  // Flushes, then gives the file the stored date and time.
  int SetTime() override;
  // The file's modification time into the date and time fields.
  int ReadTime() override;
  // The file's size by its name (kept until ForgetSize).
  long GetSize() override;
  // The next file of the list: for each entry, the files of its folder that
  // match its name; an entry with a wildcard also searches the sub-folders
  // (every name), up to 9 levels below. 1 with CurrentName set, 0 when the
  // list is done.
  int NextFile() override;
  long Write(const void* data, long length) override;
  long Read(void* data, long length) override;
  int WriteByte(int byte) override;
  int ReadByte() override;
  int Flush() override;

  // Slot 23: the first entry of the current level matching pattern that is
  // not "." or ".." and, unless attribute is 16, not a folder; 1 found.
  virtual int FindFirst(const char* pattern, WIN32_FIND_DATAA* record, int attribute);
  // Slot 24: the next one; the search is closed when there is none (0).
  virtual int FindNext(WIN32_FIND_DATAA* record);
  // Slot 25: the next entry of the list into the search's folder and name;
  // 0 when the list is done.
  virtual int NextSpec();

 private:
  struct Level {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA record;
    std::string folder;
    bool folders = false;  // searching the sub-folders (else the files)
    int step = 0;            // where the level's search stands (file_search.cpp)
  };
  void CloseLevel(Level& level);
  bool Accepts(const WIN32_FIND_DATAA& record, int attribute) const;

  bool m_inited = false;
  size_t m_listPos = 0;
  std::string m_specFolder;
  std::string m_specName;
  bool m_recursive = false;
  int m_level = -1;  // -1: no search under way
  Level m_levels[kSearchLevels];
  // The open file's stream buffer (the stream is closed before it goes).
  std::unique_ptr<char[]> m_buffer;
};

}  // namespace movan
