#pragma once
// Win32 error numbers and HRESULT values with their real numbers: the suite
// shows them to users and peers (for example as N - 100000), so they must match.
#include "platform/base/win_types.h"

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD NO_ERROR = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_INVALID_DRIVE = 15;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_BAD_LENGTH = 24;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_BAD_NETPATH = 53;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_PARTIAL_COPY = 299;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_BADDB = 1009;
inline constexpr DWORD ERROR_BADKEY = 1010;
inline constexpr DWORD ERROR_CANTOPEN = 1011;
inline constexpr DWORD ERROR_CANTREAD = 1012;
inline constexpr DWORD ERROR_CANTWRITE = 1013;
inline constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;
inline constexpr DWORD ERROR_CHILD_MUST_BE_VOLATILE = 1021;
inline constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;
inline constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
inline constexpr DWORD ERROR_CANCELLED = 1223;

// HRESULT helpers and values.
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }
inline constexpr HRESULT MakeHr(std::uint32_t v) { return static_cast<HRESULT>(v); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHr(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHr(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHr(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHr(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHr(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHr(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = MakeHr(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeHr(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHr(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHr(0x80070057u);
inline constexpr HRESULT E_PENDING = MakeHr(0x8000000Au);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHr(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHr(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHr(0x80040154u);
inline constexpr HRESULT REGDB_E_READREGDB = MakeHr(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeHr(0x80040151u);
inline constexpr HRESULT REGDB_E_IIDNOTREG = MakeHr(0x80040155u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHr(0x800401F0u);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHr(0x800401F3u);
inline constexpr HRESULT CO_E_APPNOTFOUND = MakeHr(0x800401F5u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHr(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHr(0x800401F9u);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeHr(0x80080005u);
inline constexpr HRESULT CO_E_SERVER_STOPPING = MakeHr(0x80080008u);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = MakeHr(0x800401FDu);
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHr(0x80010108u);
inline constexpr HRESULT RPC_E_SERVERFAULT = MakeHr(0x80010105u);
inline constexpr HRESULT RPC_E_TIMEOUT = MakeHr(0x8001011Fu);
inline constexpr HRESULT RPC_E_CALL_REJECTED = MakeHr(0x80010001u);
inline constexpr HRESULT RPC_E_WRONG_THREAD = MakeHr(0x8001010Eu);
inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeHr(0x80010106u);
inline constexpr HRESULT RPC_E_INVALID_DATA = MakeHr(0x8001010Fu);
inline constexpr HRESULT RPC_E_INVALIDMETHOD = MakeHr(0x80010104u);
inline constexpr HRESULT RPC_E_UNEXPECTED = MakeHr(0x8001FFFFu);
inline constexpr HRESULT CO_S_NOTALLINTERFACES = MakeHr(0x00080012u);
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeHr(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHr(0x80040201u);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHr(0x80040200u);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHr(0x80040201u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHr(0x80040202u);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHr(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHr(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHr(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHr(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHr(0x80020006u);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHr(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHr(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHr(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHr(0x8002000Bu);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHr(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHr(0x8002000Fu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHr(0x8002000Du);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHr(0x80020007u);
inline constexpr HRESULT DISP_E_BADCALLEE = MakeHr(0x80020010u);
inline constexpr HRESULT DISP_E_NOTACOLLECTION = MakeHr(0x80020011u);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHr(0x8002802Bu);

inline constexpr HRESULT DV_E_FORMATETC = MakeHr(0x80040064u);
inline constexpr HRESULT DV_E_DVTARGETDEVICE = MakeHr(0x80040065u);
inline constexpr HRESULT DV_E_STGMEDIUM = MakeHr(0x80040066u);
inline constexpr HRESULT DV_E_STATDATA = MakeHr(0x80040067u);
inline constexpr HRESULT DV_E_LINDEX = MakeHr(0x80040068u);
inline constexpr HRESULT DV_E_TYMED = MakeHr(0x80040069u);
inline constexpr HRESULT DV_E_CLIPFORMAT = MakeHr(0x8004006Au);
inline constexpr HRESULT DV_E_DVASPECT = MakeHr(0x8004006Bu);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = MakeHr(0x80040003u);
inline constexpr HRESULT DATA_S_SAMEFORMATETC = MakeHr(0x00040130u);

inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHr(0x80030001u);
inline constexpr HRESULT STG_E_FILENOTFOUND = MakeHr(0x80030002u);
inline constexpr HRESULT STG_E_PATHNOTFOUND = MakeHr(0x80030003u);
inline constexpr HRESULT STG_E_TOOMANYOPENFILES = MakeHr(0x80030004u);
inline constexpr HRESULT STG_E_ACCESSDENIED = MakeHr(0x80030005u);
inline constexpr HRESULT STG_E_INVALIDHANDLE = MakeHr(0x80030006u);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = MakeHr(0x80030008u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeHr(0x80030009u);
inline constexpr HRESULT STG_E_NOMOREFILES = MakeHr(0x80030012u);
inline constexpr HRESULT STG_E_DISKISWRITEPROTECTED = MakeHr(0x80030013u);
inline constexpr HRESULT STG_E_SEEKERROR = MakeHr(0x80030019u);
inline constexpr HRESULT STG_E_WRITEFAULT = MakeHr(0x8003001Du);
inline constexpr HRESULT STG_E_READFAULT = MakeHr(0x8003001Eu);
inline constexpr HRESULT STG_E_SHAREVIOLATION = MakeHr(0x80030020u);
inline constexpr HRESULT STG_E_LOCKVIOLATION = MakeHr(0x80030021u);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = MakeHr(0x80030050u);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = MakeHr(0x80030057u);
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeHr(0x80030070u);
inline constexpr HRESULT STG_E_ABNORMALAPIEXIT = MakeHr(0x800300FAu);
inline constexpr HRESULT STG_E_INVALIDHEADER = MakeHr(0x800300FBu);
inline constexpr HRESULT STG_E_INVALIDNAME = MakeHr(0x800300FCu);
inline constexpr HRESULT STG_E_UNKNOWN = MakeHr(0x800300FDu);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = MakeHr(0x800300FEu);
inline constexpr HRESULT STG_E_INVALIDFLAG = MakeHr(0x800300FFu);
inline constexpr HRESULT STG_E_INUSE = MakeHr(0x80030100u);
inline constexpr HRESULT STG_E_NOTCURRENT = MakeHr(0x80030101u);
inline constexpr HRESULT STG_E_REVERTED = MakeHr(0x80030102u);
inline constexpr HRESULT STG_E_CANTSAVE = MakeHr(0x80030103u);
inline constexpr HRESULT STG_E_OLDFORMAT = MakeHr(0x80030104u);
inline constexpr HRESULT STG_E_OLDDLL = MakeHr(0x80030105u);
inline constexpr HRESULT STG_E_SHAREREQUIRED = MakeHr(0x80030106u);
inline constexpr HRESULT STG_E_NOTFILEBASEDSTORAGE = MakeHr(0x80030107u);
inline constexpr HRESULT STG_E_EXTANTMARSHALLINGS = MakeHr(0x80030108u);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = MakeHr(0x80030109u);
inline constexpr HRESULT STG_E_INCOMPLETE = MakeHr(0x80030201u);
inline constexpr HRESULT STG_E_TERMINATED = MakeHr(0x80030202u);

// HRESULT_FROM_WIN32: facility 7 with the error number; 0 stays S_OK.
inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD err) {
  return err == 0 ? S_OK
                  : static_cast<HRESULT>((err & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

// The calling thread's last error, as GetLastError/SetLastError keep it.
DWORD GetLastError();
void SetLastError(DWORD err);
