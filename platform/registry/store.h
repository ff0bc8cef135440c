#pragma once
// The registry's SQLite store: one database file per machine
// (tqv::machine::RegistryFile()). Tables:
//   keys(id, parent, name, folded, last_write, read_only, seq)
//   reg_values(key, name, folded, type, data, seq)
// Roots are keys with parent 0 named HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER
// and HKEY_USERS. Names are kept as given and found through their folded
// (upper-cased Windows-1252) form; "seq" keeps the order of creation.
//
// Every operation runs in one transaction under the process-wide store lock
// (Run); a change is committed whole or not at all. Writers take the
// database's write lock at the start (BEGIN IMMEDIATE), and an operation that
// meets a busy database is rolled back and run again, so that many processes
// can write at once without losing anything. The database is in WAL mode;
// the log is held to kLogSizeLimit (store.cpp, SetUpLog) and checkpointed
// by the last process to close the store.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tqv::registry::detail {

using KeyId = std::int64_t;

inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;

// What the store's write-ahead log ("registry.db-wal") is held to, in bytes.
inline constexpr std::int64_t kLogSizeLimit = 1 << 20;

enum class Root { LocalMachine, CurrentUser, Users };

struct KeyRow {
  KeyId id = 0;
  KeyId parent = 0;
  std::string name;
  std::int64_t lastWrite = 0;
  bool readOnly = false;
};

struct ValueRow {
  std::string name;
  DWORD type = 0;
  std::string data;
};

struct KeyInfo {
  DWORD subKeys = 0;
  DWORD maxSubKeyLen = 0;
  DWORD values = 0;
  DWORD maxValueNameLen = 0;
  DWORD maxValueLen = 0;
};

// Thrown by the store's statements; Run turns it into a retry or an error.
struct SqlError {
  int code;
};

// The open store; valid only inside Run's function.
class Db {
 public:
  // Connection generation: changes whenever the store is opened anew (another
  // machine or another process), so that handles of the old one go stale.
  std::uint64_t generation() const { return generation_; }

  KeyId RootId(Root root);
  // HKLM\SOFTWARE\Classes, created when missing and create is set (0 if not).
  KeyId ClassesId(bool create);

  std::optional<KeyRow> GetKey(KeyId id);
  std::optional<KeyId> FindChild(KeyId parent, std::string_view name);
  KeyId CreateChild(KeyId parent, std::string_view name, std::int64_t now);
  void Touch(KeyId id, std::int64_t now);
  void SetReadOnly(KeyId id, bool readOnly);
  std::optional<std::string> ChildAt(KeyId parent, DWORD index, std::int64_t* lastWrite);
  bool HasChildren(KeyId id);
  // The key and all keys below it, the key first.
  std::vector<KeyId> Subtree(KeyId id);
  // Removes the keys (and their values) given.
  void DeleteKeys(const std::vector<KeyId>& ids);
  KeyInfo Info(KeyId id);

  std::optional<ValueRow> GetValue(KeyId key, std::string_view name);
  std::optional<ValueRow> ValueAt(KeyId key, DWORD index);
  void SetValue(KeyId key, std::string_view name, DWORD type, std::string_view data);
  bool DeleteValue(KeyId key, std::string_view name);
  bool HasValues(KeyId key);

 public:  // the store's own plumbing (store.cpp)
  sqlite3_stmt* Prepare(const char* sql);

  sqlite3* db_ = nullptr;
  std::uint64_t generation_ = 0;
  KeyId roots_[3] = {0, 0, 0};
};

// Runs fn in one transaction on the current machine's store and returns its
// result. write: take the write lock first; a non-zero result rolls back.
// Store failures give ERROR_REGISTRY_IO_FAILED.
LONG Run(bool write, const std::function<LONG(Db&)>& fn);

// Copies committed changes into the main database file (a checkpoint).
LONG Flush();

// The current time as a FILETIME count.
std::int64_t NowFileTime();

std::string Fold(std::string_view name);

}  // namespace tqv::registry::detail
