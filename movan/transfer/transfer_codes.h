#pragma once
// Result codes of the transfers (-901 to -935) and of the file engine
// (-950 to -956); 0 is success. Port codes are in comlink/comlink_codes.h.
namespace movan {

inline constexpr int kXferAborted = -901;         // CheckAbort asked for it
inline constexpr int kXferOpenFailed = -902;      // file could not be opened (or its name was refused)
inline constexpr int kXferReadFailed = -903;      // nothing could be read from the file
inline constexpr int kXferShortWrite = -904;      // fewer bytes written than received
inline constexpr int kXferSendErrors = -907;      // error limit reached while sending
inline constexpr int kXferReceiveErrors = -908;   // error limit reached while receiving
inline constexpr int kXferRemoteCancel = -914;    // the remote side sent five CAN
inline constexpr int kXferNoMemory = -920;
inline constexpr int kXferCharTimeout = -924;     // a character could not be sent within 30 s
inline constexpr int kXferBufferTimeout = -925;   // a buffer could not be sent within 60 s
inline constexpr int kXferNoEngine = -927;
inline constexpr int kXferCarrierLost = -929;
inline constexpr int kXferNothingSent = -932;
inline constexpr int kXferSkipped = -933;
inline constexpr int kXferPastSize = -934;        // the sender sent more data than it offered
inline constexpr int kXferShortOfSize = -935;     // the sender ended a file short of the size it offered

inline constexpr int kFileAlreadyOpen = -950;
inline constexpr int kFileOpenFailed = -951;
inline constexpr int kFileCloseFailed = -952;
inline constexpr int kFileNotOpen = -953;
inline constexpr int kFileSeekFailed = -954;
inline constexpr int kFileTellFailed = -955;
inline constexpr int kFileNoMemory = -956;

}  // namespace movan
