#pragma once
// What the client and the relay parameter module agree on for exchanging
// data: the data selection types (the format descriptor of every exchange is
// common/ExchangeFormat.h's), the client's own failure codes, and the medium
// that releases itself.
#include "common/ExchangeFormat.h"
#include "platform/com/data_object.h"

namespace qmt {

// The exchange format, as the client names it.
using ::ExchangeFormat;

// Data selection types (a bit set) of the module.
inline constexpr DWORD kSelInstanceInfo = 1;
inline constexpr DWORD kSelElement = 4;
inline constexpr DWORD kSelParameters = 6;
inline constexpr DWORD kSelFlags = 8;
inline constexpr DWORD kSelInstanceCopy = 16;
inline constexpr DWORD kSelTemplateInsert = 96;
inline constexpr DWORD kSelTemplateStore = 160;
inline constexpr DWORD kSelElementLocation = 256;
inline constexpr DWORD kSelFunctionBlocks = 512;
inline constexpr DWORD kSelPrintInfo = 1024;
inline constexpr DWORD kSelOptionFiles = 0x8000;
inline constexpr DWORD kSelCompareResult = 0x10000;

// The amount that selects the whole instance.
inline constexpr long kWholeInstance = 101;
// The amount that selects one element, and the one of an element's write.
inline constexpr long kElementOnly = 100;
inline constexpr long kWriteSelection = 255;

// A system error number N is reported as N - 100000 (a 32-bit value), so
// that every failure code is negative.
constexpr HRESULT SystemCode(long error) { return static_cast<HRESULT>(static_cast<std::uint32_t>(error) - 100000u); }
// The client's own codes in that range.
inline constexpr HRESULT kModuleNotInstalled = -98994;   // 1006
inline constexpr HRESULT kDistributedRefused = -98990;   // 1010
// A call refused because it would remove or replace the instance open in the
// object's window, or open a second window (ERROR_BUSY, 170; for Open the
// interface's QMT_E_INSTANCE_OPEN).
inline constexpr HRESULT kInstanceInUse = SystemCode(170);
// An Open refused because the instance's window could not be held, so a
// second window of it could not be refused (ERROR_LOCK_FAILED, 167; the
// interface's QMT_E_INSTANCE_NOT_HELD).
inline constexpr HRESULT kInstanceNotHeld = SystemCode(167);
// The module's text for an exchange with the terminal that was aborted; the
// client shows it too for a read or write whose module server ended.
inline constexpr char kCommunicationAbortedText[] = "Communication aborted.";
// The answer of the resource text server for a language it does not offer.
inline constexpr HRESULT kLanguageNotOffered = 1012;


// Hands a storage to an IDataObject in the exchange format (medium
// TYMED_ISTORAGE, ownership kept by the caller); SetData's result.
inline HRESULT SetStorageData(IDataObject* data, IStorage* storage) {
  FORMATETC format = ExchangeFormat(TYMED_ISTORAGE);
  STGMEDIUM medium;
  medium.tymed = TYMED_ISTORAGE;
  medium.pstg = storage;
  return data->SetData(&format, &medium, FALSE);
}

// A medium received from GetData, released when it goes.
class ReceivedMedium {
 public:
  ReceivedMedium() = default;
  ~ReceivedMedium() { ReleaseStgMedium(&medium); }
  ReceivedMedium(const ReceivedMedium&) = delete;
  ReceivedMedium& operator=(const ReceivedMedium&) = delete;
  STGMEDIUM medium;
};

}  // namespace qmt
