#pragma once
// The structured storage interfaces: streams, storages, their enumeration and
// the byte arrays (lock bytes) that compound files live on. Method order and
// meaning are those of COM structured storage. Offsets and sizes are plain
// 64-bit integers.
#include <cstdint>

#include "platform/base/win_errors.h"
#include "platform/com/unknown.h"
#include "platform/memory/hglobal.h"

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using SNB = OLECHAR**;  // null-terminated array of excluded element names

// grfMode flags.
inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_PRIORITY = 0x00040000;
inline constexpr DWORD STGM_CREATE = 0x00001000;
inline constexpr DWORD STGM_CONVERT = 0x00020000;
inline constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
inline constexpr DWORD STGM_DIRECT = 0x00000000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
inline constexpr DWORD STGM_NOSCRATCH = 0x00100000;
inline constexpr DWORD STGM_NOSNAPSHOT = 0x00200000;
inline constexpr DWORD STGM_SIMPLE = 0x08000000;
inline constexpr DWORD STGM_DIRECT_SWMR = 0x00400000;
inline constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;

// STATSTG types and flags.
inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STGTY_LOCKBYTES = 3;
inline constexpr DWORD STGTY_PROPERTY = 4;
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr DWORD STGC_DEFAULT = 0;
inline constexpr DWORD STGC_OVERWRITE = 1;
inline constexpr DWORD STGC_ONLYIFCURRENT = 2;
inline constexpr DWORD STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;

inline constexpr DWORD STGMOVE_MOVE = 0;
inline constexpr DWORD STGMOVE_COPY = 1;

struct STATSTG {
  LPOLESTR pwcsName = nullptr;  // allocated with CoTaskMemAlloc; the caller frees it
  DWORD type = 0;
  std::uint64_t cbSize = 0;
  FILETIME mtime{};
  FILETIME ctime{};
  FILETIME atime{};
  DWORD grfMode = 0;
  DWORD grfLocksSupported = 0;
  CLSID clsid{};
  DWORD grfStateBits = 0;
  DWORD reserved = 0;
};

// {0C733A30-2A1C-11CE-ADE5-00AA0044773D}
inline constexpr IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
// {0000000C-0000-0000-C000-000000000046}
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000000B-0000-0000-C000-000000000046}
inline constexpr IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000000D-0000-0000-C000-000000000046}
inline constexpr IID IID_IEnumSTATSTG = {0x0000000D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000000A-0000-0000-C000-000000000046}
inline constexpr IID IID_ILockBytes = {0x0000000A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct ISequentialStream : IUnknown {
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream {
  virtual HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) = 0;
  virtual HRESULT SetSize(std::uint64_t newSize) = 0;
  virtual HRESULT CopyTo(IStream* target, std::uint64_t cb, std::uint64_t* pcbRead, std::uint64_t* pcbWritten) = 0;
  virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(std::uint64_t offset, std::uint64_t cb, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t cb, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* statstg, DWORD grfStatFlag) = 0;
  virtual HRESULT Clone(IStream** ppstm) = 0;
};

struct IEnumSTATSTG : IUnknown {
  virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumSTATSTG** ppenum) = 0;
};

struct IStorage : IUnknown {
  virtual HRESULT CreateStream(LPCOLESTR name, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStream** ppstm) = 0;
  virtual HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD grfMode, DWORD reserved2, IStream** ppstm) = 0;
  virtual HRESULT CreateStorage(LPCOLESTR name, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStorage** ppstg) = 0;
  virtual HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD grfMode, SNB snbExclude, DWORD reserved,
                              IStorage** ppstg) = 0;
  virtual HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) = 0;
  virtual HRESULT MoveElementTo(LPCOLESTR name, IStorage* pstgDest, LPCOLESTR newName, DWORD grfFlags) = 0;
  virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) = 0;
  virtual HRESULT DestroyElement(LPCOLESTR name) = 0;
  virtual HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) = 0;
  virtual HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* pctime, const FILETIME* patime,
                                  const FILETIME* pmtime) = 0;
  virtual HRESULT SetClass(REFCLSID clsid) = 0;
  virtual HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
  virtual HRESULT Stat(STATSTG* statstg, DWORD grfStatFlag) = 0;
};

struct ILockBytes : IUnknown {
  virtual HRESULT ReadAt(std::uint64_t offset, void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT WriteAt(std::uint64_t offset, const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT SetSize(std::uint64_t cb) = 0;
  virtual HRESULT LockRegion(std::uint64_t offset, std::uint64_t cb, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t cb, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* statstg, DWORD grfStatFlag) = 0;
};

// Success code of a create with STGM_CONVERT that kept existing data in a
// stream named "CONTENTS".
inline constexpr HRESULT STG_S_CONVERTED = MakeHr(0x00030200u);

// Compound files (structured storage files).
//
// Names are paths of either form (Windows or native), translated through the
// machine's drive map. A null name makes a temporary compound file in the
// machine's temporary folder, deleted when the root storage is released.
// A compound file is held in memory while it is open and written out whole
// (a temporary file beside it, then renamed) on Commit and when the last
// object of it is released; a file is locked while open (share modes).
HRESULT StgCreateDocfile(LPCOLESTR name, DWORD grfMode, DWORD reserved, IStorage** ppstg);
HRESULT StgOpenStorage(LPCOLESTR name, IStorage* priority, DWORD grfMode, SNB snbExclude, DWORD reserved,
                       IStorage** ppstg);
// S_OK for a compound file, S_FALSE for another file, STG_E_FILENOTFOUND.
HRESULT StgIsStorageFile(LPCOLESTR name);
HRESULT StgCreateDocfileOnILockBytes(ILockBytes* lockBytes, DWORD grfMode, DWORD reserved, IStorage** ppstg);
HRESULT StgOpenStorageOnILockBytes(ILockBytes* lockBytes, IStorage* priority, DWORD grfMode, SNB snbExclude,
                                   DWORD reserved, IStorage** ppstg);
HRESULT StgIsStorageILockBytes(ILockBytes* lockBytes);

// Byte arrays and streams on global memory. A null handle makes a new movable
// block; with deleteOnRelease the block is freed when the last object on it
// goes. GetHGlobalFrom... answer only for objects made here (E_INVALIDARG
// otherwise); a compound file open on the byte array is written out into the
// block first, so the block always holds the current file.
HRESULT CreateILockBytesOnHGlobal(HGLOBAL hglobal, BOOL deleteOnRelease, ILockBytes** pplkbyt);
HRESULT GetHGlobalFromILockBytes(ILockBytes* lockBytes, HGLOBAL* phglobal);
HRESULT CreateStreamOnHGlobal(HGLOBAL hglobal, BOOL deleteOnRelease, IStream** ppstm);
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* phglobal);
