#pragma once
// Result codes of the serial port class library: 0 for success, negative
// codes for failures. Ports use -801 to -842; the transfers and the file
// engine use -901 to -956 (transfer/transfer_codes.h).
namespace movan {

inline constexpr int kComOk = 0;
inline constexpr int kComFailure = -801;          // also every system error without a mapping
inline constexpr int kComTimeout = -802;          // no character within the time allowed
inline constexpr int kComNotSupported = -803;
inline constexpr int kComShortWrite = -805;       // fewer bytes accepted than asked for
inline constexpr int kComBreakFailed = -827;
inline constexpr int kComDeviceError = -828;      // legacy device error
inline constexpr int kComCloseFailed = -829;
inline constexpr int kComBadInputFlow = -830;
inline constexpr int kComBadOutputFlow = -832;
inline constexpr int kComNoMemory = -836;
inline constexpr int kComAlreadyOpen = -838;      // the port is open in this process
inline constexpr int kComBadBaudRate = -839;      // legacy device error
inline constexpr int kComBadParity = -840;
inline constexpr int kComBadStopBits = -841;
inline constexpr int kComBadDataBits = -842;      // also a legacy device error

}  // namespace movan
