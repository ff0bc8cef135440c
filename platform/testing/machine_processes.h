#pragma once
// The running processes of a test's machine: those started from one of the
// built programs or from its copy installed in the machine (their
// TQV_MACHINE names the machine's folder), for tests and benchmarks that
// wait for a server to end, or all of them, for tests that leave none
// behind. Header only: the caller links tqv_process.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "platform/testing/machine_folder.h"

namespace tqv::testing {

// True when the process's environment names the machine's folder.
inline bool RunsOnMachine(DWORD pid, const std::filesystem::path& machineRoot) {
  std::ifstream env("/proc/" + std::to_string(pid) + "/environ");
  std::stringstream all;
  all << env.rdbuf();
  return all.str().find("TQV_MACHINE=" + machineRoot.string() + '\0') != std::string::npos;
}

// The processes of one program: the built one or a copy installed in the
// machine (where COM activation starts the servers tqv-setup registered).
// A process leaves the list as soon as its first thread has let go of its
// memory (its program and environment can no longer be read), which can be
// a while before its other threads have ended and its descriptors closed:
// a test that looks at what the end takes with it (a window, a connection)
// waits for the processes with WaitForEnd.
inline std::vector<DWORD> MachineProcesses(const std::filesystem::path& machineRoot, const char* programName) {
  const auto program = std::filesystem::weakly_canonical(BuildBin() / programName);
  const auto root = std::filesystem::weakly_canonical(machineRoot).string() + "/";
  std::vector<DWORD> out;
  for (const auto& p : tqv::process::ListProcesses()) {
    const std::filesystem::path exe(p.nativePath);
    const bool ours = exe == program || (exe.filename() == programName && p.nativePath.rfind(root, 0) == 0);
    if (ours && RunsOnMachine(p.pid, machineRoot)) out.push_back(p.pid);
  }
  return out;
}

// The process of the program that runs on the machine, once it is the only
// one (a second broker, started at the same moment by another program,
// ends within seconds); 0 when there is not one alone within ms.
inline DWORD TheOneRunning(const std::filesystem::path& machineRoot, const char* programName, int ms = 20000) {
  std::vector<DWORD> pids;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while ((pids = MachineProcesses(machineRoot, programName)).size() != 1 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return pids.size() == 1 ? pids.front() : 0;
}

// Waits until each of the processes has ended as a whole: every thread of
// it, so its descriptors are closed (the session has let its windows go).
// False when one still runs after ms.
inline bool WaitForEnd(const std::vector<DWORD>& pids, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (DWORD pid : pids) {
    auto process = tqv::process::Process::Open(pid);
    if (!process) continue;  // gone already
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (!process->Wait(static_cast<DWORD>(std::max<long long>(0, left.count())))) return false;
  }
  return true;
}

// Every running process of the machine, whatever its program (this one aside).
inline std::vector<tqv::process::ProcessEntry> AllMachineProcesses(const std::filesystem::path& machineRoot) {
  std::vector<tqv::process::ProcessEntry> out;
  for (const auto& p : tqv::process::ListProcesses())
    if (p.pid != GetCurrentProcessId() && RunsOnMachine(p.pid, machineRoot)) out.push_back(p);
  return out;
}

}  // namespace tqv::testing
