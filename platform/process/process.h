#pragma once
// Starting, waiting for, listing and ending processes. Programs are always
// started with an argument vector, never through a shell. A program named in
// Windows form ("C:\x\Bundlex.exe") names the program "Bundlex" there.
//
// The show command a program is started with (the ShowWindow SW_ value:
// 0 hidden, 1 normal, 2 minimised ...) is handed to it in the environment
// variable TQV_SHOW_STATE (its decimal value) and kept in the process record;
// the child reads it with ShowCommandOfThisProcess().
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/win_types.h"

inline constexpr DWORD STILL_ACTIVE = 259;

namespace tqv::process {

// SW_SHOWNORMAL, the show command when none is given.
inline constexpr int kShowNormal = 1;

struct StartInfo {
  // The program in either path form. A bare name ("Dorvix.exe") is looked for
  // in the running program's folder, then the current folder, then PATH.
  std::string program;
  // Arguments after the program; argv[0] is argv0 when given, else program.
  std::vector<std::string> args;
  std::string argv0;
  // Current folder of the child in either form; empty: this process's.
  std::string currentDir;
  int showCommand = kShowNormal;
  // Variables added to (or replacing those of) this process's environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // The child is ended (SIGKILL) when the thread that started it ends,
  // however it ends (the process killed included): for a helper whose work
  // is one step with its starter's, which the starter's next run does again.
  bool endsWithStarter = false;
};

// A handle on a process. Closing it (destruction) leaves the process running,
// as closing a process handle does; a child that ends later is still reaped.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts a program. nullopt with GetLastError set (2 program not found,
  // 3 folder not found, 5 not executable, 267 bad current folder).
  static std::optional<Process> Start(const StartInfo& info);
  // Opens a running process by id (any process of this user; another
  // user's gives 5): it can be waited for and terminated; its exit code is
  // known only for own children.
  static std::optional<Process> Open(DWORD pid);

  bool valid() const { return pid_ > 0; }
  DWORD id() const { return static_cast<DWORD>(pid_); }
  // Native path of the program that was started (empty for opened ones).
  const std::string& path() const { return path_; }
  int showCommand() const { return showCommand_; }

  // Waits up to timeoutMs (INFINITE: no limit); true once the process ended.
  bool Wait(DWORD timeoutMs);
  bool Running() { return !Wait(0); }
  // STILL_ACTIVE while it runs; the exit status after (a terminated process
  // gives the code given to Terminate; one killed by signal n gives 128 + n).
  DWORD ExitCode();
  // Ends the process at once; its exit code becomes exitCode.
  bool Terminate(DWORD exitCode);
  // Largest resident memory of a started child once it has ended and been
  // reaped (kibibytes; the processes it waited for count too); 0 before, or
  // for a process this one did not start.
  long PeakResidentKb() const { return peakKb_; }

 private:
  void Close();
  bool Reap(bool block);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool child_ = false;
  bool ended_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  long peakKb_ = 0;
  std::optional<DWORD> terminateCode_;
  std::string path_;
  int showCommand_ = kShowNormal;
};

// The show command this process was started with (TQV_SHOW_STATE), else
// kShowNormal.
int ShowCommandOfThisProcess();

// Splits a command line as Windows programs do: blanks and tabs separate
// arguments; "..." groups; inside quotes "" is a quote; 2n backslashes before
// a quote give n and the quote acts, 2n+1 give n and a literal quote; other
// backslashes are literal. The first argument (the program) ends at the
// closing quote or the first blank, backslashes there are always literal.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

struct ProcessEntry {
  DWORD pid = 0;
  // Native path of the executable.
  std::string nativePath;
  // The path as the process status functions give it: Windows form on a
  // mapped drive, with ".exe" added to a program name without extension.
  std::string path;
};

// The processes of this user, by increasing id (those whose executable
// cannot be read are left out, as processes that cannot be opened are).
std::vector<ProcessEntry> ListProcesses();
// Every running process's id, of all users, by increasing id.
std::vector<DWORD> ProcessIds();
// One process of this user; nullopt when it is not running, belongs to
// another user or its executable cannot be read.
std::optional<ProcessEntry> ProcessById(DWORD pid);
// True when the process runs under this process's user.
bool IsOwnProcess(DWORD pid);
// True when the process's executable can be read (it runs, is no kernel
// thread, and may be looked at).
bool HasExecutable(DWORD pid);
// The id of the process that started it (0 when unknown).
DWORD ParentProcessId(DWORD pid);
// True when the process, of this user, runs the very program file this
// process runs: the same file (device and inode) behind /proc/<pid>/exe as
// behind /proc/self/exe, whatever name either was started by. This process
// itself is one; a process that has ended, or another user's, is not.
bool RunsThisProgram(DWORD pid);

// This computer's name as Windows shows it: TQV_COMPUTERNAME if set, else the
// host name up to its first dot; upper case.
std::string ComputerName();
// True when name (with or without leading "\\") is this computer, or empty.
bool IsThisComputer(std::string_view name);
std::string UserName();

// Adds an offset to GetTickCount (tests of the 32-bit wrap).
void SetTickCountOffsetForTesting(DWORD offset);

}  // namespace tqv::process

DWORD GetCurrentProcessId();
// *size: buffer size in; length without the zero out. Too small: FALSE, 111
// and *size the size needed.
BOOL GetComputerNameA(char* buffer, DWORD* size);
// *size: buffer size in; length with the zero out. Too small: FALSE, 122.
BOOL GetUserNameA(char* buffer, DWORD* size);
// Milliseconds since the system started, wrapping at 2^32 (about 49.7 days).
DWORD GetTickCount();
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
// Starts the command line's program (split by SplitCommandLine, no shell).
// Above 31 on success; 2 or 3 when the program or its folder is missing,
// 11 when it cannot be run.
UINT WinExec(const char* commandLine, UINT showCommand);
