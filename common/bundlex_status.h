#pragma once
// Bundlex's status texts: every procedure of Bundlex answers "OK", one of
// the message texts below (often joined with the object concerned), or
// "Function " with the procedure's number, ": " and the description of a
// run-time failure; Bundlex logs every status other than "OK". The one home
// of these texts, for Bundlex, which writes them, and Movan, which reads
// its log for whether a failed job failed on the archive's own data.
// Header only, so that callers need not link Bundlex's library.

namespace bundlex {

inline constexpr char kOk[] = "OK";
inline constexpr char kOperationFailed[] = "Operation failed";
inline constexpr char kIdentifierNotFound[] = "Identifier not found";
inline constexpr char kItemNotFound[] = "Item not found";
inline constexpr char kPathNotFound[] = "Path/File not found";
inline constexpr char kInvalidName[] = "Invalid Name";
inline constexpr char kComtradeReadError[] = "Error when reading Comtrade file";
inline constexpr char kInvalidFileType[] = "Invalid File Type";
inline constexpr char kRegistryKeyError[] = "Error Getting Register Key";
inline constexpr char kAccessDenied[] = "Access denied. Check user permissions.";
inline constexpr char kLineBreak[] = "\r\n";
// A file read whole that holds more bytes than such a file can (a
// configuration file, a relay's header): followed by ": ", the file and
// its size against the most it can hold (FileTooLarge, bundlex/status.h).
inline constexpr char kFileTooLarge[] = "File too large";
// A job that failed could not put everything it unpacked into the extract
// folder without replacing files there: followed by the folder that holds it.
inline constexpr char kFilesKept[] = "Unpacked files kept in";

// Descriptions of run-time failures.
inline constexpr char kTypeMismatch[] = "Type mismatch";
inline constexpr char kDivisionByZero[] = "Division by zero";
inline constexpr char kFileNotFound[] = "File not found";
inline constexpr char kPermissionDenied[] = "Permission denied";
inline constexpr char kDeviceIOError[] = "Device I/O error";
inline constexpr char kInputPastEnd[] = "Input past end of file";
inline constexpr char kOutOfMemory[] = "Out of memory";

// Procedure numbers.
enum Procedure : int {
  kProcStart = 1,
  kProcCfgCheck = 26,
  kProcCfgRewrite = 211,
  kProcWriteLog = 212,
  kProcReadValue = 215,
  kProcReplace = 220,
  kProcRegistry = 223,
  kProcSplitText = 248,
  kProcWriteText = 368,
  kProcDateSplit = 393,
  kProcBinConvert = 422,
  kProcBitsToNumber = 423,
  kProcChannelCount = 424,
  kProcSignedBits = 425,
  kProcRename = 427,
  kProcHeader = 439,
  kProcDecimalSeparator = 469,
  kProcFormatNumber = 470,
  kProcFileTime = 471,
};

// What a status of a run-time failure begins with: "Function " and the
// procedure's number.
inline constexpr char kFunction[] = "Function ";

}  // namespace bundlex
