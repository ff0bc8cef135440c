// The process status and tool help functions, the version of the system,
// and processes of another user, which cannot be opened.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/process/os_version.h"
#include "platform/process/process.h"
#include "platform/session/process_status.h"
#include "platform/session/tests/session_fixture.h"

namespace {

namespace fs = std::filesystem;
using tqv::session::testing::SessionTest;

// Adds helpers to the session fixture: a child started under a C: path, and the two process
// listings read out in full.
class ProcessStatusTest : public SessionTest {
 protected:
  // /bin/sleep copied to C:\Tools\Sleeper and started from there.
  std::optional<tqv::process::Process> StartSleeper() {
    // The copy lives under the fixture machine's C: drive, and the tests expect the child to
    // report C:\Tools\Sleeper.exe as its executable; overwrite_existing lets every test copy it
    // again.
    fs::create_directories(machine_.driveC() / "Tools");
    fs::copy_file("/bin/sleep", machine_.driveC() / "Tools" / "Sleeper", fs::copy_options::overwrite_existing);
    tqv::process::StartInfo info;
    info.program = "C:\\Tools\\Sleeper.exe";
    info.args = {"30"};
    return tqv::process::Process::Start(info);
  }
  static std::vector<DWORD> AllIds() {
    std::vector<DWORD> ids(4);
    DWORD bytes = 0;
    // Grows the room while the list comes back full, as callers do.
    for (;;) {
      // The buffer starts with room for 4 ids. A result that fills it exactly may have been cut,
      // so the room doubles (4, 8, 16 and on) until bytes comes back smaller than the room. bytes
      // / 4 then turns the byte count into ids.
      EXPECT_TRUE(EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * 4), &bytes));
      if (bytes < ids.size() * 4) break;
      ids.resize(ids.size() * 2);
    }
    ids.resize(bytes / 4);
    return ids;
  }
  static std::vector<PROCESSENTRY32> Snapshot() {
    std::vector<PROCESSENTRY32> out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    EXPECT_NE(snap, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 e;
    // The walk ends when Process32Next fails, and the error left behind must be
    // ERROR_NO_MORE_FILES rather than some other failure.
    for (BOOL more = Process32First(snap, &e); more; more = Process32Next(snap, &e)) out.push_back(e);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(CloseHandle(snap));
    return out;
  }
};

TEST_F(ProcessStatusTest, AnOpenedProcessNamesItsExecutableAsItsFirstModule) {
  auto child = StartSleeper();
  ASSERT_TRUE(child);
  const DWORD pid = child->id();
  std::vector<DWORD> ids = AllIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), pid), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), GetCurrentProcessId()), ids.end());
  // The ids must also come back in ascending order.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  DWORD four[4];
  DWORD bytes = 0;
  // With room for exactly four ids the call still succeeds and reports all 16 bytes, which a
  // caller must read as a possibly cut list.
  ASSERT_TRUE(EnumProcesses(four, sizeof four, &bytes));
  EXPECT_EQ(bytes, sizeof four);  // cut: the caller asks again with more room

  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetProcessId(h), pid);
  HMODULE modules[256] = {};
  DWORD needed = 0;
  ASSERT_TRUE(EnumProcessModules(h, modules, 256 * sizeof(HMODULE), &needed));
  // Only one module is listed, the executable itself, so needed is the size of one HMODULE.
  EXPECT_EQ(needed, sizeof(HMODULE));
  char name[MAX_PATH] = {};
  EXPECT_EQ(GetModuleFileNameExA(h, modules[0], name, MAX_PATH), std::strlen("C:\\Tools\\Sleeper.exe"));
  EXPECT_STREQ(name, "C:\\Tools\\Sleeper.exe");
  char cut[8] = {};
  // A null module means the executable. An 8-byte buffer takes 7 characters plus the terminator,
  // and the return value is the 7 that were copied.
  EXPECT_EQ(GetModuleFileNameExA(h, nullptr, cut, sizeof cut), 7u);
  EXPECT_STREQ(cut, "C:\\Tool");

  EXPECT_TRUE(TerminateProcess(h, 0));
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(child->Wait(10000));
  // Once the child has ended, the handle is still open but gives no modules (ERROR_PARTIAL_COPY)
  // and an empty name. After CloseHandle the same call fails with ERROR_INVALID_HANDLE instead, so
  // the two errors tell an ended process from a closed handle.
  EXPECT_FALSE(EnumProcessModules(h, modules, sizeof modules, &needed));
  EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
  EXPECT_EQ(GetModuleFileNameExA(h, nullptr, name, MAX_PATH), 0u);
  CloseHandle(h);
  EXPECT_FALSE(EnumProcessModules(h, modules, sizeof modules, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ProcessStatusTest, ASnapshotListsThisUsersProcessesWithTheirPaths) {
  auto child = StartSleeper();
  ASSERT_TRUE(child);
  auto entries = Snapshot();
  // The child must be listed with its C: path, with this process as its parent, and with dwSize
  // set to 296 by the snapshot.
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.th32ProcessID == child->id(); });
  ASSERT_NE(it, entries.end());
  EXPECT_STREQ(it->szExeFile, "C:\\Tools\\Sleeper.exe");
  EXPECT_EQ(it->th32ParentProcessID, GetCurrentProcessId());
  EXPECT_EQ(it->dwSize, 296u);
  child->Terminate(0);
  child->Wait(10000);

  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 e;
  // A dwSize other than the one the snapshot expects is refused with ERROR_BAD_LENGTH. Flags of 0
  // ask for nothing and give INVALID_HANDLE_VALUE, and a null snapshot handle fails.
  e.dwSize = 304;
  EXPECT_FALSE(Process32First(snap, &e));
  EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
  CloseHandle(snap);
  EXPECT_EQ(CreateToolhelp32Snapshot(0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(Process32First(nullptr, &e));
}

TEST(OsVersion, TheSystemIsOfTheNtFamily) {
  OSVERSIONINFOA info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  // The service-pack string is expected to be empty, and a size field of 0 is refused with
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(info.szCSDVersion[0], 0);
  info.dwOSVersionInfoSize = 0;
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// Only a privileged test can start a process under another user.
TEST_F(ProcessStatusTest, AnotherUsersProcessIsListedButNeverOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the right to start a process as another user";
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // The group is dropped before the user, since after setresuid the child could no longer change
    // its group. Any failure exits with 1 before exec.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(1);
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(1);
  }
  // The uid changes only some time after fork returns, so the poll below waits up to 500 × 10 ms,
  // that is 5 s, for it.
  const DWORD pid = static_cast<DWORD>(other);
  // Wait until the child runs as the other user.
  for (int i = 0; i < 500 && tqv::process::IsOwnProcess(pid); ++i) ::usleep(10000);
  EXPECT_FALSE(tqv::process::IsOwnProcess(pid));
  // The other user's process shows in EnumProcesses, yet every way of opening it fails, and
  // neither ListProcesses nor the snapshot includes it.
  std::vector<DWORD> ids = AllIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), pid), ids.end());
  EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(tqv::process::Process::Open(pid));
  EXPECT_FALSE(tqv::process::ProcessById(pid));
  auto list = tqv::process::ListProcesses();
  EXPECT_EQ(std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.pid == pid; }), list.end());
  auto entries = Snapshot();
  EXPECT_EQ(std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.th32ProcessID == pid; }),
            entries.end());
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

}  // namespace
