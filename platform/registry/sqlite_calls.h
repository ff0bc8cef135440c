// The registry's calls into SQLite. The library is loaded the first time a
// store is opened, not with every program that links the registry: most
// runs of most programs never read the registry, and loading SQLite (its
// mapping and its thousands of relocations) is a large part of a short
// program's start.
#pragma once

#include <sqlite3.h>

namespace tqv::registry::detail {

#define TQV_SQLITE_CALLS(X)                                                                                      \
  X(open_v2) X(close_v2) X(busy_handler) X(exec) X(prepare_v2) X(prepare_v3) X(finalize) X(reset)                \
  X(clear_bindings) X(bind_int64) X(bind_text) X(bind_blob) X(step) X(column_int64) X(column_blob)               \
  X(column_bytes) X(last_insert_rowid) X(changes) X(get_autocommit) X(wal_checkpoint_v2)

struct SqliteCalls {
#define TQV_SQLITE_FIELD(name) decltype(&::sqlite3_##name) name = nullptr;
  TQV_SQLITE_CALLS(TQV_SQLITE_FIELD)
#undef TQV_SQLITE_FIELD
};

// The calls, loaded on first use (thread-safe); nullptr when the library or
// one of its functions cannot be found.
const SqliteCalls* LoadSqlite();

// The calls once a store is open (LoadSqlite succeeded before).
inline const SqliteCalls& Sql() { return *LoadSqlite(); }

}  // namespace tqv::registry::detail
