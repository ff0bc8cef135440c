#pragma once
// The process status and tool help functions over the running processes of
// the machine: process ids, the executable of an opened process (the first
// and here only module), and process snapshots. Paths are in Windows form
// on a mapped drive, with ".exe" added to a program name without extension
// (tqv::process::ProcessEntry). Only processes of this user can be opened
// (OpenProcess, platform/session/sync.h) or appear in a snapshot; the id
// list holds every process, as on Windows.
#include "platform/session/handles.h"
#include "platform/session/sync.h"

inline constexpr DWORD PROCESS_VM_READ = 0x0010;

// Fills ids with up to size / 4 process ids; *bytesReturned: the bytes
// filled (equal to size when the list may have been cut).
BOOL EnumProcesses(DWORD* ids, DWORD size, DWORD* bytesReturned);
// The modules of an opened process: one, the executable. *needed: the bytes
// the whole list takes. FALSE with 6 for no process handle, 299 when the
// process has ended or its executable cannot be read.
BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD size, DWORD* needed);
// The file of a module of the process (null: the executable). Copies at
// most size - 1 characters and a zero; the length copied, 0 on failure.
DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, char* fileName, DWORD size);

inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

// A process of a snapshot, 296 bytes as on the 32-bit systems (the heap id
// is reserved and 0). szExeFile holds the executable's full path.
#pragma pack(push, 4)
struct PROCESSENTRY32 {
  DWORD dwSize = sizeof(PROCESSENTRY32);
  DWORD cntUsage = 0;
  DWORD th32ProcessID = 0;
  DWORD th32DefaultHeapID = 0;
  DWORD th32ModuleID = 0;
  DWORD cntThreads = 0;
  DWORD th32ParentProcessID = 0;
  LONG pcPriClassBase = 0;
  DWORD dwFlags = 0;
  char szExeFile[260] = {};
};
#pragma pack(pop)
static_assert(sizeof(PROCESSENTRY32) == 296, "the tool help entry of the 32-bit systems");

// A snapshot of this user's processes (flags must hold TH32CS_SNAPPROCESS;
// processId is not used); INVALID_HANDLE_VALUE with 87 otherwise. Close it
// with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// The first or next process; entry->dwSize must be 296 (else 24). FALSE with
// 18 after the last one.
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);
