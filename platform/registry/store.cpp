#include "platform/registry/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "platform/base/win_errors.h"
#include "platform/machine/machine.h"
#include "platform/registry/sqlite_calls.h"
#include "platform/text/codepage.h"

namespace tqv::registry::detail {
namespace {

using Clock = std::chrono::steady_clock;

// How long one operation keeps trying while other processes hold the store.
constexpr auto kBusyDeadline = std::chrono::seconds(30);

const char* const kRootNames[3] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_USERS"};

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  last_write INTEGER NOT NULL,"
    "  read_only INTEGER NOT NULL DEFAULT 0,"
    "  seq INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, folded);"
    "CREATE INDEX IF NOT EXISTS keys_in_order ON keys(parent, seq);"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  seq INTEGER NOT NULL,"
    "  PRIMARY KEY(key, folded));"
    "CREATE INDEX IF NOT EXISTS values_in_order ON reg_values(key, seq);";

// True (1) when the five tables and indexes kSchema makes are there.
const char* const kSchemaMade =
    "SELECT COUNT(*) = 5 FROM sqlite_master "
    "WHERE name IN ('keys', 'keys_by_name', 'keys_in_order', 'reg_values', 'values_in_order')";

bool IsBusy(int rc) {
  int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void Pause(int attempt) {
  thread_local std::minstd_rand rng(static_cast<unsigned>(::getpid()) * 7919u +
                                    static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  int top = attempt < 20 ? 50 + attempt * 25 : 1000;
  std::this_thread::sleep_for(std::chrono::microseconds(20 + rng() % top));
}

// Short randomised sleeps rather than SQLite's default back-off, which lets a
// busy writer starve another for many milliseconds.
int BusyHandler(void*, int count) {
  thread_local Clock::time_point start;
  if (count == 0) start = Clock::now();
  if (Clock::now() - start > std::chrono::seconds(5)) return 0;
  Pause(count);
  return 1;
}

// A prepared statement in use; reset when it goes out of scope.
class Stmt {
 public:
  explicit Stmt(sqlite3_stmt* s) : s_(s) {}
  ~Stmt() {
    Sql().reset(s_);
    Sql().clear_bindings(s_);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Int(int i, std::int64_t v) {
    Check(Sql().bind_int64(s_, i, v));
    return *this;
  }
  // Bytes as given (Windows-1252); never NULL, also when empty.
  Stmt& Text(int i, std::string_view v) {
    Check(Sql().bind_text(s_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Stmt& Blob(int i, std::string_view v) {
    Check(Sql().bind_blob(s_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool Step() {
    int rc = Sql().step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqlError{rc};
  }
  std::int64_t ColInt(int i) { return Sql().column_int64(s_, i); }
  std::string ColBytes(int i) {
    const void* p = Sql().column_blob(s_, i);
    int n = Sql().column_bytes(s_, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw SqlError{rc};
  }
  sqlite3_stmt* s_;
};

// The process's connection, keyed on the database path and the process id.
struct Connection {
  std::mutex mutex;
  Db db;
  std::string path;
  pid_t pid = 0;
  std::map<std::string, std::uint64_t> generations;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements;
};

Connection& Conn() {
  static Connection* c = new Connection;  // never destroyed: used until exit
  return *c;
}

void Exec(sqlite3* db, const char* sql) {
  int rc = Sql().exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw SqlError{rc};
}

void CloseLocked(Connection& c) {
  for (auto& [sql, st] : c.statements) Sql().finalize(st);
  c.statements.clear();
  if (c.db.db_) Sql().close_v2(c.db.db_);
  c.db.db_ = nullptr;
  for (auto& r : c.db.roots_) r = 0;
}

// Runs one setup step, trying again while the database is busy.
template <typename Fn>
void WithRetry(Fn fn) {
  auto start = Clock::now();
  for (int attempt = 0;; ++attempt) {
    try {
      fn();
      return;
    } catch (const SqlError& e) {
      if (!IsBusy(e.code) || Clock::now() - start > kBusyDeadline) throw;
    }
    Pause(attempt);
  }
}

// Runs fn in one transaction begun with begin; rolled back when it throws.
template <typename Fn>
void InTransaction(Db& d, const char* begin, Fn fn) {
  Exec(d.db_, begin);
  try {
    fn();
    Exec(d.db_, "COMMIT");
  } catch (...) {
    Sql().exec(d.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    for (auto& r : d.roots_) r = 0;
    throw;
  }
}

// True when the tables, the roots and HKLM\SOFTWARE\Classes are all there.
bool SchemaComplete(Db& d) {
  {
    Stmt s(d.Prepare(kSchemaMade));
    if (!s.Step() || s.ColInt(0) == 0) return false;
  }
  for (const char* root : kRootNames) {
    if (!d.FindChild(0, root)) return false;
  }
  return d.ClassesId(false) != 0;
}

// Creates the tables, the roots and HKLM\SOFTWARE\Classes when missing.
// Nearly every open finds them: it only reads, so that a program's start
// writes nothing. The rest look again under the write lock, as another
// process may have made them in between.
void CreateSchema(Db& d) {
  sqlite3* db = d.db_;
  bool complete = false;
  WithRetry([&] { InTransaction(d, "BEGIN", [&] { complete = SchemaComplete(d); }); });
  if (complete) return;
  WithRetry([&] {
    InTransaction(d, "BEGIN IMMEDIATE", [&] {
      if (SchemaComplete(d)) return;
      Exec(db, kSchema);
      sqlite3_stmt* st = nullptr;
      int rc = Sql().prepare_v2(db,
                                  "INSERT OR IGNORE INTO keys(parent, name, folded, last_write, seq) "
                                  "VALUES(0, ?1, ?1, ?2, (SELECT COALESCE(MAX(seq), 0) + 1 FROM keys WHERE parent = 0))",
                                  -1, &st, nullptr);
      if (rc != SQLITE_OK) throw SqlError{rc};
      std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(st, Sql().finalize);
      for (const char* root : kRootNames) {
        Stmt s(st);
        s.Text(1, root).Int(2, NowFileTime());
        s.Step();
      }
      owner.reset();
      d.ClassesId(true);
    });
  });
}

// The write-ahead log. Committed pages are copied into the database file (a
// checkpoint) once the log holds kLogSizeLimit bytes, and a log that starts
// over is cut back to that size. The last connection to close checkpoints
// the log and removes it; a log left longer than the limit by programs that
// ended without closing (the next opener finds it not checkpointed) is
// checkpointed here, so that this process's first write starts it over. A
// passive checkpoint waits for no reader or writer; one that cannot finish
// leaves the rest to the next.
void SetUpLog(sqlite3* db, const std::string& path) {
  WithRetry([&] {
    // The journal mode is kept in the file; only the first opener changes it.
    Exec(db, "PRAGMA journal_mode=WAL");
  });
  Exec(db, "PRAGMA synchronous=NORMAL");
  // The automatic checkpoint counts pages (4 KiB, SQLite's default size).
  std::string limits = "PRAGMA journal_size_limit=" + std::to_string(kLogSizeLimit) +
                       "; PRAGMA wal_autocheckpoint=" + std::to_string(kLogSizeLimit / 4096);
  Exec(db, limits.c_str());
  struct stat file {};
  if (::stat((path + "-wal").c_str(), &file) == 0 && file.st_size > kLogSizeLimit) {
    Sql().wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
}

// Closes this process's connection when the process ends, unless another
// thread is using it then, so that the last process out checkpoints the log.
void CloseAtExit() {
  Connection& c = Conn();
  std::unique_lock lock(c.mutex, std::try_to_lock);
  if (lock.owns_lock() && c.pid == ::getpid()) CloseLocked(c);
}

// Makes sure the connection is open on the current machine's store.
LONG OpenLocked(Connection& c) {
  std::string path = machine::RegistryFile();
  pid_t pid = ::getpid();
  if (c.db.db_ && c.path == path && c.pid == pid) return ERROR_SUCCESS;
  if (c.db.db_ && c.pid != pid) {
    // Inherited across fork: the parent still uses it, so it is left alone.
    c.statements.clear();
    c.db.db_ = nullptr;
    for (auto& r : c.db.roots_) r = 0;
  }
  CloseLocked(c);
  // Each store keeps its generation for the life of the process, so handles
  // of a machine stay valid when the process comes back to it.
  auto [gen, added] = c.generations.emplace(path, c.generations.size() + 1);
  c.path = path;
  c.pid = pid;
  c.db.generation_ = gen->second;

  if (LoadSqlite() == nullptr) return static_cast<LONG>(ERROR_REGISTRY_IO_FAILED);
  sqlite3* db = nullptr;
  int rc = Sql().open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    if (db) Sql().close_v2(db);
    return static_cast<LONG>(ERROR_REGISTRY_IO_FAILED);
  }
  Sql().busy_handler(db, BusyHandler, nullptr);
  c.db.db_ = db;
  try {
    SetUpLog(db, path);
    CreateSchema(c.db);
  } catch (const SqlError&) {
    CloseLocked(c);
    return static_cast<LONG>(ERROR_REGISTRY_IO_FAILED);
  }
  static const bool closesAtExit = std::atexit(CloseAtExit) == 0;
  (void)closesAtExit;
  return ERROR_SUCCESS;
}

}  // namespace

std::int64_t NowFileTime() {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return ns / 100 + 116444736000000000LL;
}

std::string Fold(std::string_view name) { return text::UpperAnsi(name); }

sqlite3_stmt* Db::Prepare(const char* sql) {
  auto& cache = Conn().statements;
  auto it = cache.find(std::string_view(sql));
  if (it != cache.end()) return it->second;
  sqlite3_stmt* st = nullptr;
  int rc = Sql().prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  if (rc != SQLITE_OK) throw SqlError{rc};
  cache.emplace(sql, st);
  return st;
}

KeyId Db::RootId(Root root) {
  int i = static_cast<int>(root);
  if (roots_[i] == 0) {
    Stmt s(Prepare("SELECT id FROM keys WHERE parent = 0 AND folded = ?1"));
    s.Text(1, kRootNames[i]);
    if (!s.Step()) throw SqlError{SQLITE_CORRUPT};
    roots_[i] = s.ColInt(0);
  }
  return roots_[i];
}

KeyId Db::ClassesId(bool create) {
  KeyId id = RootId(Root::LocalMachine);
  for (const char* part : {"SOFTWARE", "Classes"}) {
    auto child = FindChild(id, part);
    if (!child) {
      if (!create) return 0;
      child = CreateChild(id, part, NowFileTime());
    }
    id = *child;
  }
  return id;
}

std::optional<KeyRow> Db::GetKey(KeyId id) {
  Stmt s(Prepare("SELECT parent, name, last_write, read_only FROM keys WHERE id = ?1"));
  s.Int(1, id);
  if (!s.Step()) return std::nullopt;
  KeyRow row;
  row.id = id;
  row.parent = s.ColInt(0);
  row.name = s.ColBytes(1);
  row.lastWrite = s.ColInt(2);
  row.readOnly = s.ColInt(3) != 0;
  return row;
}

std::optional<KeyId> Db::FindChild(KeyId parent, std::string_view name) {
  Stmt s(Prepare("SELECT id FROM keys WHERE parent = ?1 AND folded = ?2"));
  s.Int(1, parent).Text(2, Fold(name));
  if (!s.Step()) return std::nullopt;
  return s.ColInt(0);
}

KeyId Db::CreateChild(KeyId parent, std::string_view name, std::int64_t now) {
  {
    Stmt s(Prepare("INSERT INTO keys(parent, name, folded, last_write, seq) "
                   "VALUES(?1, ?2, ?3, ?4, (SELECT COALESCE(MAX(seq), 0) + 1 FROM keys WHERE parent = ?1))"));
    s.Int(1, parent).Text(2, name).Text(3, Fold(name)).Int(4, now);
    s.Step();
  }
  KeyId id = Sql().last_insert_rowid(db_);
  Touch(parent, now);
  return id;
}

void Db::Touch(KeyId id, std::int64_t now) {
  Stmt s(Prepare("UPDATE keys SET last_write = ?2 WHERE id = ?1"));
  s.Int(1, id).Int(2, now);
  s.Step();
}

void Db::SetReadOnly(KeyId id, bool readOnly) {
  Stmt s(Prepare("UPDATE keys SET read_only = ?2 WHERE id = ?1"));
  s.Int(1, id).Int(2, readOnly ? 1 : 0);
  s.Step();
}

std::optional<std::string> Db::ChildAt(KeyId parent, DWORD index, std::int64_t* lastWrite) {
  Stmt s(Prepare("SELECT name, last_write FROM keys WHERE parent = ?1 ORDER BY seq LIMIT 1 OFFSET ?2"));
  s.Int(1, parent).Int(2, index);
  if (!s.Step()) return std::nullopt;
  if (lastWrite) *lastWrite = s.ColInt(1);
  return s.ColBytes(0);
}

bool Db::HasChildren(KeyId id) {
  Stmt s(Prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1"));
  s.Int(1, id);
  return s.Step();
}

std::vector<KeyId> Db::Subtree(KeyId id) {
  Stmt s(Prepare("WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
                 "SELECT id FROM t"));
  s.Int(1, id);
  std::vector<KeyId> ids;
  while (s.Step()) ids.push_back(s.ColInt(0));
  return ids;
}

void Db::DeleteKeys(const std::vector<KeyId>& ids) {
  for (KeyId id : ids) {
    {
      Stmt s(Prepare("DELETE FROM reg_values WHERE key = ?1"));
      s.Int(1, id);
      s.Step();
    }
    Stmt s(Prepare("DELETE FROM keys WHERE id = ?1"));
    s.Int(1, id);
    s.Step();
  }
}

KeyInfo Db::Info(KeyId id) {
  KeyInfo info;
  {
    Stmt s(Prepare("SELECT COUNT(*), COALESCE(MAX(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1"));
    s.Int(1, id);
    if (s.Step()) {
      info.subKeys = static_cast<DWORD>(s.ColInt(0));
      info.maxSubKeyLen = static_cast<DWORD>(s.ColInt(1));
    }
  }
  Stmt s(Prepare("SELECT COUNT(*), COALESCE(MAX(length(CAST(name AS BLOB))), 0), COALESCE(MAX(length(data)), 0) "
                 "FROM reg_values WHERE key = ?1"));
  s.Int(1, id);
  if (s.Step()) {
    info.values = static_cast<DWORD>(s.ColInt(0));
    info.maxValueNameLen = static_cast<DWORD>(s.ColInt(1));
    info.maxValueLen = static_cast<DWORD>(s.ColInt(2));
  }
  return info;
}

std::optional<ValueRow> Db::GetValue(KeyId key, std::string_view name) {
  Stmt s(Prepare("SELECT name, type, data FROM reg_values WHERE key = ?1 AND folded = ?2"));
  s.Int(1, key).Text(2, Fold(name));
  if (!s.Step()) return std::nullopt;
  return ValueRow{s.ColBytes(0), static_cast<DWORD>(s.ColInt(1)), s.ColBytes(2)};
}

std::optional<ValueRow> Db::ValueAt(KeyId key, DWORD index) {
  Stmt s(Prepare("SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY seq LIMIT 1 OFFSET ?2"));
  s.Int(1, key).Int(2, index);
  if (!s.Step()) return std::nullopt;
  return ValueRow{s.ColBytes(0), static_cast<DWORD>(s.ColInt(1)), s.ColBytes(2)};
}

void Db::SetValue(KeyId key, std::string_view name, DWORD type, std::string_view data) {
  Stmt s(Prepare("INSERT INTO reg_values(key, name, folded, type, data, seq) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, (SELECT COALESCE(MAX(seq), 0) + 1 FROM reg_values WHERE key = ?1)) "
                 "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data"));
  s.Int(1, key).Text(2, name).Text(3, Fold(name)).Int(4, type).Blob(5, data);
  s.Step();
}

bool Db::DeleteValue(KeyId key, std::string_view name) {
  Stmt s(Prepare("DELETE FROM reg_values WHERE key = ?1 AND folded = ?2"));
  s.Int(1, key).Text(2, Fold(name));
  s.Step();
  return Sql().changes(db_) > 0;
}

bool Db::HasValues(KeyId key) {
  Stmt s(Prepare("SELECT 1 FROM reg_values WHERE key = ?1 LIMIT 1"));
  s.Int(1, key);
  return s.Step();
}

LONG Run(bool write, const std::function<LONG(Db&)>& fn) {
  Connection& c = Conn();
  std::lock_guard lock(c.mutex);
  if (LONG err = OpenLocked(c)) return err;
  sqlite3* db = c.db.db_;
  auto start = Clock::now();
  for (int attempt = 0;; ++attempt) {
    bool begun = false;
    try {
      Exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN");
      begun = true;
      LONG result = fn(c.db);
      if (result != ERROR_SUCCESS && write) {
        Exec(db, "ROLLBACK");
        return result;
      }
      Exec(db, "COMMIT");
      return result;
    } catch (const SqlError& e) {
      if (begun || Sql().get_autocommit(db) == 0) Sql().exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      if (!IsBusy(e.code) || Clock::now() - start > kBusyDeadline) {
        return static_cast<LONG>(ERROR_REGISTRY_IO_FAILED);
      }
    }
    Pause(attempt);
  }
}

LONG Flush() {
  Connection& c = Conn();
  std::lock_guard lock(c.mutex);
  if (LONG err = OpenLocked(c)) return err;
  int rc = Sql().wal_checkpoint_v2(c.db.db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return rc == SQLITE_OK || IsBusy(rc) ? ERROR_SUCCESS : static_cast<LONG>(ERROR_REGISTRY_IO_FAILED);
}

}  // namespace tqv::registry::detail
