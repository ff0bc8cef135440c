/*
 * Tests the Win32-style file functions on a machine whose drive C is a host folder reached through
 * machine_.driveC(). Each test builds files directly with std::filesystem, calls the Windows-named
 * functions on drive-letter paths spelled in any case or on host paths, then checks the result on
 * disk. Every failure check reads GetLastError right after the failing call, so no other call may
 * run between the two. Tests that change process-wide state, such as the current directory or the
 * umask, put it back before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/testing/fresh_machine.h"

namespace fs = std::filesystem;

namespace {

class FileApiTest : public tqv::testing::MachineTest {
 protected:
  // Creates the parent folders first, so a test can write deep into an empty drive in one step.
  // Binary mode keeps the bytes unchanged.
  void Put(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
  }
  // Reads the whole file as bytes; a missing file gives an empty string.
  std::string Get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Lists every name the spec matches, in the order the find calls return them; a spec with no
  // match gives an empty list without checking the error.
  std::vector<std::string> Find(const std::string& spec) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(spec.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    // A walk that stops on any error other than running out of names fails the test here.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
  }
};

// Matching ignores case. "*.*" and "NAME.*" also match names with no dot, "*." matches only names
// with no dot, and "?" needs exactly one character, so "ac.zth" misses "a?c.zth".
TEST(Wildcard, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "anything.txt", true},
      {"*", "noext", true},
      {"*.*", "noext", true},
      {"*.*", "a.b.c", true},
      {"*.txt", "A.TXT", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", "txt", false},
      {"a?c.zth", "ABC.zth", true},
      {"a?c.zth", "ac.zth", false},
      {"MVN-FTP.*", "mvn-ftp.001", true},
      {"MVN-FTP.*", "MVN-FTP", true},
      {"*.", "README", true},
      {"*.", "read.me", false},
      {"x*y*z", "xaaybbz", true},
      {"x*y*z", "xaaybb", false},
      {"file name?.dat", "File Name1.DAT", true},
      {"\xC4*", "\xE4rger", true},  // Windows-1252 letters fold too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tqv::fs::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
}

TEST_F(FileApiTest, FindMatchesWithoutRegardToCaseInBothPathForms) {
  fs::path data = machine_.driveC() / "DATA";
  Put(data / "A.ZTH", "h");
  Put(data / "a.ztx", "x");
  Put(data / "readme", "r");
  Put(data / "Sub Folder" / "inner.txt", "i");
  // A lower-case spec finds the upper-case file, and the name comes back as it is stored.
  EXPECT_EQ(Find("C:\\data\\*.zth"), (std::vector<std::string>{"A.ZTH"}));
  EXPECT_EQ(Find("C:\\DATA\\a.zth"), (std::vector<std::string>{"A.ZTH"}));
  // A host-path spec works too.
  EXPECT_EQ(Find((data / "*.z*").string()), (std::vector<std::string>{"A.ZTH", "a.ztx"}));
  auto all = Find("C:\\DATA\\*.*");
  // "." and ".." come first, then names in order without regard to case; plain byte order would
  // put "Sub Folder" before "a.ztx".
  EXPECT_EQ(all, (std::vector<std::string>{".", "..", "A.ZTH", "a.ztx", "readme", "Sub Folder"}));
  EXPECT_EQ(Find("C:\\DATA\\sub folder\\*"), (std::vector<std::string>{".", "..", "inner.txt"}));

  WIN32_FIND_DATAA fd;
  // A spec with no wildcard names the folder itself rather than its contents.
  ASSERT_NE(FindFirstFileA("c:\\data\\sub folder", &fd), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // No alternate short name is reported, even for a name containing a space.
  EXPECT_EQ(fd.cAlternateFileName[0], 0);

  // A symbolic link keeps its target's kind and is marked as a link.
  fs::create_directory_symlink(data / "Sub Folder", data / "link");
  ASSERT_NE(FindFirstFileA("C:\\DATA\\link", &fd), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  ASSERT_NE(FindFirstFileA("C:\\DATA\\sub folder", &fd), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);

  // An existing folder with no match gives FILE_NOT_FOUND; a missing folder gives PATH_NOT_FOUND.
  EXPECT_EQ(FindFirstFileA("C:\\DATA\\*.cfg", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA("C:\\NOWHERE\\*.*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileApiTest, FindReportsSizeAndTimes) {
  Put(machine_.driveC() / "f.dat", std::string(1234, 'x'));
  FILETIME t;
  // Fields are year, month, day of week, day, hour, minute, second and milliseconds, so this is
  // 2001-02-03 04:05:06.000; the day of week is left at 0.
  SYSTEMTIME st{2001, 2, 0, 3, 4, 5, 6, 0};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &t));
  // Only the access and write times are set, and the path is given in a different case from the
  // file on disk.
  ASSERT_TRUE(tqv::fs::SetFileTime("C:\\F.DAT", nullptr, &t, &t));
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA("C:\\*.dat", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // fd was already filled by FindFirstFileA, so the handle can be closed before the checks.
  FindClose(h);
  EXPECT_EQ(fd.nFileSizeLow, 1234u);
  EXPECT_EQ(fd.nFileSizeHigh, 0u);
  EXPECT_EQ(tqv::fs::FileTimeToUInt64(fd.ftLastWriteTime), tqv::fs::FileTimeToUInt64(t));
  // A plain file reports exactly ARCHIVE and no other bit.
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(FileApiTest, CopyWithAndWithoutOverwrite) {
  Put(machine_.driveC() / "src file.txt", "new");
  Put(machine_.driveC() / "dst.txt", "old");
  // The third argument TRUE refuses to overwrite, so dst.txt keeps "old".
  EXPECT_FALSE(CopyFileA("C:\\src file.txt", "C:\\DST.TXT", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Get(machine_.driveC() / "dst.txt"), "old");
  EXPECT_TRUE(CopyFileA("C:\\SRC FILE.TXT", "C:\\dst.txt", FALSE));
  EXPECT_EQ(Get(machine_.driveC() / "dst.txt"), "new");
  EXPECT_TRUE(CopyFileA("C:\\src file.txt", "C:\\Copy Here.txt", TRUE));
  EXPECT_EQ(Get(machine_.driveC() / "Copy Here.txt"), "new");
  // A read-only target is not replaced.
  ::chmod((machine_.driveC() / "dst.txt").c_str(), 0444);
  EXPECT_FALSE(CopyFileA("C:\\src file.txt", "C:\\dst.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ::chmod((machine_.driveC() / "dst.txt").c_str(), 0644);
  EXPECT_FALSE(CopyFileA("C:\\missing.txt", "C:\\x.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing target folder gives a different error from a missing source file.
  EXPECT_FALSE(CopyFileA("C:\\src file.txt", "C:\\no such dir\\x.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // No temporary files are left beside the targets.
  int files = 0;
  // Three regular files are expected: "src file.txt", "dst.txt" and "Copy Here.txt". The failed
  // copies must leave nothing behind, not even x.txt.
  for (auto& e : fs::directory_iterator(machine_.driveC())) files += e.is_regular_file();
  EXPECT_EQ(files, 3);
}

TEST_F(FileApiTest, MoveFailsOnExistingTargetUnlessReplacing) {
  Put(machine_.driveC() / "a.txt", "a");
  Put(machine_.driveC() / "b.txt", "b");
  // Without the replace flag a move reports ALREADY_EXISTS, where a copy reported FILE_EXISTS.
  EXPECT_FALSE(MoveFileA("C:\\a.txt", "C:\\B.TXT"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(MoveFileExA("C:\\a.txt", "C:\\b.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Get(machine_.driveC() / "b.txt"), "b");
  EXPECT_TRUE(MoveFileExA("C:\\a.txt", "C:\\b.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Get(machine_.driveC() / "b.txt"), "a");
  EXPECT_FALSE(fs::exists(machine_.driveC() / "a.txt"));
  EXPECT_TRUE(MoveFileA("C:\\b.txt", "C:\\New Name.txt"));
  EXPECT_EQ(Get(machine_.driveC() / "New Name.txt"), "a");
  // b.txt no longer exists once it has been renamed to "New Name.txt".
  EXPECT_FALSE(MoveFileA("C:\\b.txt", "C:\\c.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileApiTest, FoldersAndAttributes) {
  EXPECT_TRUE(CreateDirectoryA("C:\\New Dir", nullptr));
  // The same name in another case counts as the same folder.
  EXPECT_FALSE(CreateDirectoryA("C:\\new dir", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Missing intermediate folders are not created.
  EXPECT_FALSE(CreateDirectoryA("C:\\a\\b\\c", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA("C:\\NEW DIR"), FILE_ATTRIBUTE_DIRECTORY);
  Put(machine_.driveC() / "New Dir" / "f.txt", "1");
  EXPECT_FALSE(RemoveDirectoryA("C:\\New Dir"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  // Deleting a folder as a file gives ACCESS_DENIED, and removing a file as a folder gives
  // ERROR_DIRECTORY.
  EXPECT_FALSE(DeleteFileA("C:\\New Dir"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(RemoveDirectoryA("C:\\New Dir\\f.txt"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  ::chmod((machine_.driveC() / "New Dir" / "f.txt").c_str(), 0444);
  // A file reports ARCHIVE, and the host mode 0444 adds READONLY.
  EXPECT_EQ(GetFileAttributesA("C:\\New Dir\\F.TXT"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileA("C:\\New Dir\\f.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ::chmod((machine_.driveC() / "New Dir" / "f.txt").c_str(), 0644);
  EXPECT_TRUE(DeleteFileA("C:\\New Dir\\f.txt"));
  EXPECT_TRUE(RemoveDirectoryA("C:\\New Dir"));
  EXPECT_EQ(GetFileAttributesA("C:\\New Dir"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA("C:\\gone\\x"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileApiTest, TempNamesAreUniqueUnderConcurrency) {
  char temp[MAX_PATH];
  // The return value is the length without the terminating zero: 8 for "C:\Temp\".
  DWORD n = GetTempPathA(sizeof temp, temp);
  ASSERT_EQ(std::string(temp, n), "C:\\Temp\\");
  struct stat st;
  ASSERT_EQ(::stat((machine_.driveC() / "Temp").c_str(), &st), 0);
  // The temp folder is for its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // 3 bytes is too small, so the call returns the size needed: 8 characters plus the zero is 9.
  EXPECT_EQ(GetTempPathA(3, temp), 9u);  // too small: the size needed

  constexpr int kEach = 300;
  std::vector<std::string> names[2];
  // With unique value 0, each call chooses a name and creates the file. Failed calls are skipped,
  // so the count checks below catch them.
  auto make = [&](int t) {
    for (int i = 0; i < kEach; ++i) {
      char name[MAX_PATH];
      UINT u = GetTempFileNameA("C:\\Temp\\", "qmtx", 0, name);
      if (u != 0) names[t].push_back(name);
    }
  };
  std::thread a(make, 0), b(make, 1);
  a.join();
  b.join();
  std::set<std::string> all(names[0].begin(), names[0].end());
  all.insert(names[1].begin(), names[1].end());
  // Two threads each made 300 names, and all 600 must differ.
  EXPECT_EQ(all.size(), 2u * kEach);
  for (const auto& name : all) {
    // Only the first three characters of the prefix are used, so "qmtx" gives "qmt".
    EXPECT_EQ(name.rfind("C:\\Temp\\qmt", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
  }
  int files = 0;
  for (auto& e : fs::directory_iterator(machine_.driveC() / "Temp")) {
    ++files;
    // Each created file is readable and writable by its owner only.
    EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(files, 2 * kEach);

  char given[MAX_PATH];
  // A nonzero unique value is written in upper-case hex into the name, no file is created, and the
  // missing trailing backslash is added.
  EXPECT_EQ(GetTempFileNameA("C:\\Temp", "ab", 0x1a2b, given), 0x1a2bu);
  EXPECT_STREQ(given, "C:\\Temp\\ab1A2B.TMP");
  EXPECT_FALSE(fs::exists(machine_.driveC() / "Temp" / "ab1A2B.TMP"));
}

TEST_F(FileApiTest, FileTimesRoundTrip) {
  Put(machine_.driveC() / "t.txt", "t");
  SYSTEMTIME st{2026, 12, 0, 31, 23, 59, 58, 123};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  // Only the last write time is set.
  ASSERT_TRUE(tqv::fs::SetFileTime("C:\\T.TXT", nullptr, nullptr, &ft));
  FILETIME back, access;
  // The times are given in the order creation, access, write; creation is not asked for.
  ASSERT_TRUE(tqv::fs::GetFileTime("C:\\t.txt", nullptr, &access, &back));
  EXPECT_EQ(tqv::fs::FileTimeToUInt64(back), tqv::fs::FileTimeToUInt64(ft));
  SYSTEMTIME st2;
  ASSERT_TRUE(FileTimeToSystemTime(&back, &st2));
  EXPECT_EQ(st2.wYear, 2026);
  EXPECT_EQ(st2.wMonth, 12);
  EXPECT_EQ(st2.wDay, 31);
  EXPECT_EQ(st2.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(st2.wHour, 23);
  EXPECT_EQ(st2.wMinute, 59);
  EXPECT_EQ(st2.wSecond, 58);
  EXPECT_EQ(st2.wMilliseconds, 123);

  WIN32_FILE_ATTRIBUTE_DATA info;
  // The attribute query sees the same write time and the one-byte size of "t".
  ASSERT_TRUE(GetFileAttributesExA("C:\\t.txt", GetFileExInfoStandard, &info));
  EXPECT_EQ(tqv::fs::FileTimeToUInt64(info.ftLastWriteTime), tqv::fs::FileTimeToUInt64(ft));
  EXPECT_EQ(info.nFileSizeLow, 1u);

  FILETIME local, utc;
  // Converting to local time and back must return the same UTC value.
  ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  EXPECT_EQ(tqv::fs::FileTimeToUInt64(utc), tqv::fs::FileTimeToUInt64(ft));
}

TEST(FileTimes, KnownValuesAndBadInput) {
  // 1601-01-01 is zero; the Unix epoch is 116444736000000000.
  SYSTEMTIME epoch{1970, 1, 0, 1, 0, 0, 0, 0};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
  EXPECT_EQ(tqv::fs::FileTimeToUInt64(ft), 116444736000000000ULL);
  // 2000 is divisible by 400, so it is a leap year and February 29 is valid.
  SYSTEMTIME leap{2000, 2, 0, 29, 12, 0, 0, 0};
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
  // 2001 is not a leap year, so February 29 is rejected.
  SYSTEMTIME bad{2001, 2, 0, 29, 12, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  FILETIME zero{};
  SYSTEMTIME st;
  ASSERT_TRUE(FileTimeToSystemTime(&zero, &st));
  EXPECT_EQ(st.wYear, 1601);
  EXPECT_EQ(st.wDayOfWeek, 1);  // a Monday
  // The fields are the low word, then the high word; 0x80000000 in the high word sets the top bit
  // of the 64-bit count, which is rejected.
  FILETIME huge{0, 0x80000000u};
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
}

TEST_F(FileApiTest, CurrentFolderAndFullPaths) {
  // SetCurrentDirectoryA changes the host working directory for the whole process, so it is saved
  // here and restored once the path checks are done.
  fs::path saved = fs::current_path();
  fs::create_directories(machine_.driveC() / "Work Dir");
  ASSERT_TRUE(SetCurrentDirectoryA("c:\\work dir"));
  char buf[MAX_PATH];
  // The folder comes back as stored on disk, not as it was typed.
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  EXPECT_EQ(std::string(buf, n), "C:\\Work Dir");
  char* part = nullptr;
  // Resolved from C:\Work Dir: ".." gives C:\, then x, "." is dropped, then y.txt. part points
  // into buf at the last component.
  n = GetFullPathNameA("..\\x\\.\\y.txt", sizeof buf, buf, &part);
  EXPECT_EQ(std::string(buf, n), "C:\\x\\y.txt");
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "y.txt");
  // A drive that need not exist is still resolved, and a trailing backslash leaves no file part,
  // so part becomes null.
  n = GetFullPathNameA("D:\\a\\..\\b\\", sizeof buf, buf, &part);
  EXPECT_EQ(std::string(buf, n), "D:\\b\\");
  EXPECT_EQ(part, nullptr);
  // A host path stays in host form.
  n = GetFullPathNameA("/tmp/a/../b", sizeof buf, buf, nullptr);
  EXPECT_EQ(std::string(buf, n), "/tmp/b");
  // "C:\abc" needs 6 characters plus the zero, so a 3-byte buffer gets 7 back.
  EXPECT_EQ(GetFullPathNameA("C:\\abc", 3, buf, nullptr), 7u);
  // A missing folder here gives FILE_NOT_FOUND, not PATH_NOT_FOUND.
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\missing dir"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  fs::current_path(saved);

  n = GetWindowsDirectoryA(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "C:\\WINDOWS");
  n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  // With no module given, the result is the host path of the running program.
  EXPECT_EQ(fs::path(std::string(buf, n)), fs::read_symlink("/proc/self/exe"));
  // With a 4-byte buffer, the call returns 4 and sets INSUFFICIENT_BUFFER. The buffer holds the
  // first 3 characters and a zero.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 4), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(buf), std::string(fs::read_symlink("/proc/self/exe").string(), 0, 3));
}

TEST_F(FileApiTest, OpenFileTranslatesAndNeverMakesWorldWritable) {
  fs::create_directories(machine_.driveC() / "DATA");
  ::umask(0);
  FILE* f = tqv::fs::OpenFile("C:\\data\\Out File.txt", "wb");
  ::umask(022);
  ASSERT_NE(f, nullptr);
  std::fputs("hello", f);
  std::fclose(f);
  fs::path p = machine_.driveC() / "DATA" / "Out File.txt";
  EXPECT_EQ(Get(p), "hello");
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::others_write, fs::perms::none);
  // The file is reopened under a differently cased name.
  f = tqv::fs::OpenFile("c:\\DATA\\OUT FILE.TXT", "rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
  std::fclose(f);
  EXPECT_EQ(tqv::fs::OpenFile("C:\\data\\missing.txt", "r"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // "wx" creates only a new file, so an existing one fails.
  EXPECT_EQ(tqv::fs::OpenFile("C:\\data\\Out File.txt", "wx"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

// Room reserved for a file keeps its size; ending it where it was written
// to gives back the room beyond.
TEST_F(FileApiTest, ReservedRoomKeepsTheSizeAndGoesAtTheEnd) {
  fs::create_directories(machine_.driveC() / "DATA");
  const fs::path p = machine_.driveC() / "DATA" / "grow.txt";
  FILE* f = tqv::fs::OpenFile("C:\\data\\grow.txt", "wb");
  ASSERT_NE(f, nullptr);
  // 8u << 20 is 8 MiB. Whether room could be reserved depends on the host file system, so the
  // result is kept rather than asserted.
  const bool reserved = tqv::fs::ReserveFileSpace(f, 8u << 20);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  // Reserving room leaves the visible size at 0.
  EXPECT_EQ(st.st_size, 0);
  // st_blocks counts 512-byte units, and it is checked only when the reservation succeeded.
  if (reserved) { EXPECT_GE(st.st_blocks * 512, 8 << 20); }
  std::fputs("hello", f);
  // Ending the file at the position after "hello" gives a size of 5 and returns most of the
  // reserved room.
  ASSERT_TRUE(tqv::fs::EndFileHere(f));
  std::fclose(f);
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_LT(st.st_blocks * 512, 1 << 20);
  EXPECT_EQ(Get(p), "hello");
  EXPECT_FALSE(tqv::fs::ReserveFileSpace(nullptr, 10));
}

// Two pieces written at an offset land one after the other, whichever is
// empty; the stdio position stays; a full disk fails with its error.
TEST_F(FileApiTest, TwoPiecesWrittenAtAnOffset) {
  const fs::path p = machine_.driveC() / "pieces.txt";
  FILE* f = tqv::fs::OpenFile("C:\\pieces.txt", "wb");
  ASSERT_NE(f, nullptr);
  const std::string big(300000, 'x');
  // Both pieces together give "abcd" at offset 0; an empty first piece writes "ef" right at offset
  // 4.
  ASSERT_TRUE(tqv::fs::WriteFileAt(f, 0, "ab", "cd"));
  ASSERT_TRUE(tqv::fs::WriteFileAt(f, 4, "", "ef"));
  ASSERT_TRUE(tqv::fs::WriteFileAt(f, 6, "gh", ""));
  // Two empty pieces write nothing and still succeed.
  ASSERT_TRUE(tqv::fs::WriteFileAt(f, 8, "", ""));
  // 300000 'x' bytes and "!" start at offset 8, so the file ends up 300009 bytes long.
  ASSERT_TRUE(tqv::fs::WriteFileAt(f, 8, big, "!"));
  // Positioned writes leave the stdio position where it was.
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
  EXPECT_EQ(Get(p), "abcdefgh" + big + "!");
  EXPECT_FALSE(tqv::fs::WriteFileAt(nullptr, 0, "a", "b"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Writes to /dev/full fail with the host's out-of-space error, which maps to DISK_FULL. The
  // check is skipped if the device cannot be opened.
  if (FILE* full = std::fopen("/dev/full", "wb")) {
    EXPECT_FALSE(tqv::fs::WriteFileAt(full, 0, "a", "b"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    std::fclose(full);
  }
}

TEST_F(FileApiTest, ShortPathsAreTheOneCanonicalSpellingOfAnExistingFile) {
  Put(machine_.driveC() / "Qmt Tools" / "QmtClient", "program");
  Put(machine_.driveC() / "Real" / "Krt" / "Kelcom", "program");
  fs::create_directory_symlink(machine_.driveC() / "Real" / "Krt", machine_.driveC() / "KrtLink");
  struct Case {
    const char* path;
    const char* shortPath;  // null: fails
    DWORD error;
  };
  // The host-path spelling of the same file.
  const std::string native = (machine_.driveC() / "Qmt Tools" / "QmtClient").string();
  const Case cases[] = {
      {"C:\\Qmt Tools\\QmtClient", "C:\\Qmt Tools\\QmtClient", 0},
      {"c:\\QMT TOOLS\\qmtclient", "C:\\Qmt Tools\\QmtClient", 0},
      {"C:\\Qmt Tools\\..\\Qmt Tools\\QmtClient", "C:\\Qmt Tools\\QmtClient", 0},
      // A program named with ".exe" keeps it, as the process functions show programs.
      {"C:\\qmt tools\\QmtClient.EXE", "C:\\Qmt Tools\\QmtClient.EXE", 0},
      {"C:\\KrtLink\\kelcom.exe", "C:\\Real\\Krt\\Kelcom.exe", 0},
      {native.c_str(), "C:\\Qmt Tools\\QmtClient", 0},
      {"C:\\Qmt Tools", "C:\\Qmt Tools", 0},
      {"C:\\Qmt Tools\\Missing.exe", nullptr, ERROR_FILE_NOT_FOUND},
      {"C:\\No Folder\\QmtClient.exe", nullptr, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    char out[MAX_PATH] = {};
    // Cleared first so that the error read below comes from this call.
    SetLastError(0);
    DWORD n = GetShortPathNameA(c.path, out, MAX_PATH);
    if (!c.shortPath) {
      EXPECT_EQ(n, 0u) << c.path;
      EXPECT_EQ(GetLastError(), c.error) << c.path;
      continue;
    }
    EXPECT_EQ(std::string(out), c.shortPath) << c.path;
    EXPECT_EQ(n, std::strlen(c.shortPath)) << c.path;
  }
  // Too small a buffer: the size needed, with the zero, and the buffer untouched.
  char small[4] = {'x', 'x', 'x', 'x'};
  // "C:\Qmt Tools" is 12 characters, so 13 comes back, and a buffer this small is left unwritten.
  EXPECT_EQ(GetShortPathNameA("C:\\Qmt Tools", small, sizeof small), std::strlen("C:\\Qmt Tools") + 1);
  EXPECT_EQ(small[0], 'x');
  // An empty path gives 0.
  EXPECT_EQ(GetShortPathNameA("", small, sizeof small), 0u);
}

}  // namespace

TEST_F(FileApiTest, MakeLinkNamesTheTargetInEitherPathFormAndLeavesExistingFiles) {
  const auto target = machine_.driveC() / "bin" / "Program";
  std::filesystem::create_directories(target.parent_path());
  std::ofstream(target) << "program";
  // The target is a host path and the link name is in drive form.
  ASSERT_TRUE(tqv::fs::MakeLink(target, "C:\\Tools\\Program"));
  std::string bytes;
  // Reading the link name with ".exe" added reaches the target's bytes.
  ASSERT_TRUE(tqv::fs::ReadFileBytes("C:\\Tools\\Program.exe", bytes));
  EXPECT_EQ(bytes, "program");
  // A second link under an existing name fails and leaves the first in place.
  EXPECT_FALSE(tqv::fs::MakeLink(target, "C:\\Tools\\Program"));
  EXPECT_EQ(GetLastError(), 183u);
}

