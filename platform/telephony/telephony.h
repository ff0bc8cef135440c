#pragma once
// Telephony: line devices and the data calls placed on them, for programs
// that dial a number and then talk over the connection.
//
// The line devices are the modems configured in the machine (ModemsKey():
// one subkey per modem, in their order, with "FriendlyName", "AttachedTo" =
// the serial port "COMn" the modem is on, and "MaxRate" = its highest data
// rate in bit/s, default 115200). A call dials with AT commands on the
// modem's port (at_dialogue.h): "ATZ", "ATE0", "ATD" + number. Once
// connected, lineGetID lends the port to the caller as the call's
// data-modem handle ("comm/datamodem"); the caller closes the handle before
// the call is dropped. A drop leaves the call with "+++" and "ATH0" (only
// "ATH0" when the far end has gone already) and closes the port.
//
// lineMakeCall and lineDrop are asynchronous: they return a request
// identifier (> 0) or a negative error at once. The request's LINE_REPLY and
// the call's LINE_CALLSTATE messages reach the callback given to
// lineInitialize through the message loop of the thread that called
// lineInitialize (a message-only window of that thread); the callback never
// runs on another thread. A modem that loses the carrier says "NO CARRIER";
// a pseudo-terminal has no carrier line, so the holder of a data-modem
// handle hands what it reads to DataModem::Received, which notices that
// line and reports the call disconnected.
//
// Records with a variable part (LINEDEVCAPS) carry their total size; a
// call with a record too small for the variable part fills the fixed part,
// sets dwNeededSize and leaves the variable part out.
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/session/handles.h"

namespace tqv::serial {
class Port;
}

namespace tqv::telephony {

using HLINEAPP = DWORD;
using HLINE = DWORD;
using HCALL = DWORD;
using LINECALLBACK = void (*)(DWORD hDevice, DWORD msg, DWORD_PTR callbackInstance, DWORD_PTR param1,
                              DWORD_PTR param2, DWORD_PTR param3);

// Messages to the callback. LINE_REPLY: hDevice 0, param1 the request
// identifier, param2 0 or a negative error. LINE_CALLSTATE: hDevice the
// call, param1 the new call state.
inline constexpr DWORD LINE_CALLSTATE = 2;
inline constexpr DWORD LINE_REPLY = 12;

// Call states.
inline constexpr DWORD LINECALLSTATE_IDLE = 0x00000001;
inline constexpr DWORD LINECALLSTATE_OFFERING = 0x00000002;
inline constexpr DWORD LINECALLSTATE_DIALTONE = 0x00000008;
inline constexpr DWORD LINECALLSTATE_DIALING = 0x00000010;
inline constexpr DWORD LINECALLSTATE_BUSY = 0x00000040;
inline constexpr DWORD LINECALLSTATE_CONNECTED = 0x00000100;
inline constexpr DWORD LINECALLSTATE_DISCONNECTED = 0x00004000;

inline constexpr DWORD LINEMEDIAMODE_DATAMODEM = 0x00000010;
inline constexpr DWORD LINEBEARERMODE_VOICE = 0x00000001;
inline constexpr DWORD LINEBEARERMODE_DATA = 0x00000010;
inline constexpr DWORD LINECALLPRIVILEGE_OWNER = 0x00000004;
inline constexpr DWORD LINEADDRESSMODE_ADDRESSID = 0x00000001;
inline constexpr DWORD LINECALLPARAMFLAGS_IDLE = 0x00000010;
inline constexpr DWORD LINEDEVSTATE_ALL = 0x01FFFFFF;
inline constexpr DWORD LINESTRINGFORMAT_ASCII = 0x00000001;
inline constexpr DWORD LINECALLSELECT_CALL = 0x00000004;

// Errors (negative as LONG).
inline constexpr LONG kLineErr = static_cast<LONG>(0x80000000u);
inline constexpr LONG LINEERR_BADDEVICEID = kLineErr | 0x02;
inline constexpr LONG LINEERR_CALLUNAVAIL = kLineErr | 0x07;
inline constexpr LONG LINEERR_INCOMPATIBLEAPIVERSION = kLineErr | 0x0C;
inline constexpr LONG LINEERR_INVALAPPHANDLE = kLineErr | 0x15;
inline constexpr LONG LINEERR_INVALCALLHANDLE = kLineErr | 0x18;
inline constexpr LONG LINEERR_INVALCALLSTATE = kLineErr | 0x1C;
inline constexpr LONG LINEERR_INVALDEVICECLASS = kLineErr | 0x22;
inline constexpr LONG LINEERR_INVALLINEHANDLE = kLineErr | 0x2B;
inline constexpr LONG LINEERR_INVALMEDIAMODE = kLineErr | 0x2F;
inline constexpr LONG LINEERR_INVALPOINTER = kLineErr | 0x35;
inline constexpr LONG LINEERR_NODEVICE = kLineErr | 0x3F;
inline constexpr LONG LINEERR_OPERATIONFAILED = kLineErr | 0x48;
inline constexpr LONG LINEERR_OPERATIONUNAVAIL = kLineErr | 0x49;
inline constexpr LONG LINEERR_RESOURCEUNAVAIL = kLineErr | 0x4B;
inline constexpr LONG LINEERR_STRUCTURETOOSMALL = kLineErr | 0x4D;

// The API versions this layer speaks.
inline constexpr DWORD kLowestVersion = 0x00010004;
inline constexpr DWORD kHighestVersion = 0x00020000;

struct LINEDEVCAPS {
  DWORD dwTotalSize = 0;
  DWORD dwNeededSize = 0;
  DWORD dwUsedSize = 0;
  DWORD dwStringFormat = LINESTRINGFORMAT_ASCII;
  DWORD dwLineNameSize = 0;    // with its terminating zero
  DWORD dwLineNameOffset = 0;  // from the start of the record
  DWORD dwPermanentLineID = 0;
  DWORD dwNumAddresses = 1;
  DWORD dwBearerModes = 0;
  DWORD dwMaxRate = 0;
  DWORD dwMediaModes = 0;
};

struct LINECALLPARAMS {
  DWORD dwTotalSize = sizeof(LINECALLPARAMS);
  DWORD dwBearerMode = LINEBEARERMODE_VOICE;
  DWORD dwMinRate = 0;
  DWORD dwMaxRate = 0;
  DWORD dwMediaMode = LINEMEDIAMODE_DATAMODEM;
  DWORD dwCallParamFlags = 0;
  DWORD dwAddressMode = LINEADDRESSMODE_ADDRESSID;
  DWORD dwAddressID = 0;
};

struct LINECALLSTATUS {
  DWORD dwTotalSize = sizeof(LINECALLSTATUS);
  DWORD dwNeededSize = 0;
  DWORD dwUsedSize = 0;
  DWORD dwCallState = 0;
  DWORD dwCallStateMode = 0;
};

// A connected call's port, lent to the caller by lineGetID.
class DataModem {
 public:
  virtual ~DataModem() = default;
  virtual serial::Port& port() = 0;
  // What the holder read from the port (see above).
  virtual void Received(std::string_view bytes) = 0;
  // Gives the port back; the holder uses it no more.
  virtual void Close() = 0;
};

// The key of the configured modems under HKEY_LOCAL_MACHINE.
const char* ModemsKey();

LONG lineInitialize(HLINEAPP* lineApp, LINECALLBACK callback, const char* appName, DWORD* numDevs);
LONG lineShutdown(HLINEAPP lineApp);
LONG lineNegotiateAPIVersion(HLINEAPP lineApp, DWORD deviceId, DWORD lowVersion, DWORD highVersion,
                             DWORD* apiVersion);
LONG lineGetDevCaps(HLINEAPP lineApp, DWORD deviceId, DWORD apiVersion, LINEDEVCAPS* caps);
LONG lineOpen(HLINEAPP lineApp, DWORD deviceId, HLINE* line, DWORD apiVersion, DWORD_PTR callbackInstance,
              DWORD privileges, DWORD mediaModes);
LONG lineSetStatusMessages(HLINE line, DWORD lineStates, DWORD addressStates);
// Places a call to the number; a request identifier, or a negative error
// (LINEERR_RESOURCEUNAVAIL when the modem's port cannot be opened).
LONG lineMakeCall(HLINE line, HCALL* call, const char* destAddress, DWORD countryCode, const LINECALLPARAMS* params);
// deviceClass "comm/datamodem" with LINECALLSELECT_CALL: the connected
// call's data-modem handle.
LONG lineGetID(HLINE line, DWORD addressId, HCALL call, DWORD select, DataModem** handle, const char* deviceClass);
LONG lineGetCallStatus(HCALL call, LINECALLSTATUS* status);
LONG lineDrop(HCALL call, const char* userUserInfo, DWORD size);
// Closes the line; a call still up is dropped and forgotten.
LONG lineClose(HLINE line);

// Serves this thread's telephony messages for at most ms (returns once one
// was served, or the time is up); for a program waiting for a reply
// outside its message loop, such as at its end.
void ServeLineMessages(DWORD ms);

}  // namespace tqv::telephony
