/*
 * Wraps SQLite behind DAO-style objects, turning every failure into SqlError. Open and OpenCopy
 * produce a Database that owns one sqlite3 handle. OpenRecordset and Execute both go through
 * Prepare, which compiles exactly one statement and binds the parameters with texts converted to
 * UTF-8. OpenRecordset steps through the whole result into rows of Field, so a Recordset holds no
 * live statement and outlives nothing. Transaction begins on construction and rolls back on
 * destruction unless Commit ran.
 */
#include "platform/sql/database.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <utility>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace tqv::sql {
namespace {

// Appends SQLite's last message for this handle when there is one. It never returns.
[[noreturn]] void Fail(sqlite3* db, int code, const std::string& what) {
  std::string msg = what;
  if (db) {
    msg += ": ";
    msg += sqlite3_errmsg(db);
  }
  throw SqlError(code, msg);
}

// Removes a statement when it goes out of scope.
struct Statement {
  sqlite3_stmt* s = nullptr;
  // Finalizes on every path, including a throw from Prepare or stepping. Finalizing a null
  // statement is a no-op in SQLite.
  ~Statement() { sqlite3_finalize(s); }
};

// True for null or empty text. For example, the tail ";  ;" after "SELECT 1" passes.
bool OnlyBlanksAndSemicolons(const char* p) {
  for (; p && *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c != ';' && !std::isspace(c)) return false;
  }
  return true;
}

void Prepare(sqlite3* db, std::string_view sql, const std::vector<Param>& params, Statement& st) {
  if (!db) throw SqlError(SQLITE_MISUSE, "database is not open");
  const char* tail = nullptr;
  // Compiles only the first statement. tail points just past it and is checked next.
  int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &st.s, &tail);
  if (rc != SQLITE_OK) Fail(db, rc, "cannot prepare SQL");
  // A null statement with SQLITE_OK means the text held only blanks or comments.
  if (!st.s) throw SqlError(SQLITE_MISUSE, "SQL text holds no statement");
  // One call runs one statement: anything after it is refused, not run.
  if (tail && tail < sql.data() + sql.size() &&
      !OnlyBlanksAndSemicolons(std::string(tail, sql.data() + sql.size() - tail).c_str()))
    throw SqlError(SQLITE_MISUSE, "SQL text holds more than one statement");
  // The counts must match exactly. "a=? AND b=?" with three parameters throws SQLITE_RANGE.
  int expected = sqlite3_bind_parameter_count(st.s);
  if (expected != int(params.size()))
    throw SqlError(SQLITE_RANGE, text::Format("SQL has %d parameters, %zu given", expected, params.size()));
  for (int i = 0; i < expected; ++i) {
    const Param& p = params[i];
    // SQLite parameter indices start at 1.
    int idx = i + 1;
    if (std::holds_alternative<std::nullptr_t>(p)) {
      rc = sqlite3_bind_null(st.s, idx);
    } else if (auto* a = std::get_if<std::string>(&p)) {
      // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u dies at the end of
      // this branch.
      std::string u = text::AnsiToUtf8(*a);
      rc = sqlite3_bind_text(st.s, idx, u.data(), int(u.size()), SQLITE_TRANSIENT);
    } else if (auto* w = std::get_if<std::u16string>(&p)) {
      std::string u = text::WideToUtf8(*w);
      rc = sqlite3_bind_text(st.s, idx, u.data(), int(u.size()), SQLITE_TRANSIENT);
    } else if (auto* n = std::get_if<std::int64_t>(&p)) {
      rc = sqlite3_bind_int64(st.s, idx, *n);
    } else {
      // The only alternative left is double.
      rc = sqlite3_bind_double(st.s, idx, std::get<double>(p));
    }
    if (rc != SQLITE_OK) Fail(db, rc, "cannot bind parameter");
  }
}

}  // namespace

// ---- Field ----

Field Field::Integer(std::int64_t v) {
  Field f;
  f.kind_ = Kind::Integer;
  f.int_ = v;
  return f;
}

Field Field::Real(double v) {
  Field f;
  f.kind_ = Kind::Real;
  f.real_ = v;
  return f;
}

Field Field::Text(std::string utf8) {
  Field f;
  f.kind_ = Kind::Text;
  f.text_ = std::move(utf8);
  return f;
}

// Null gives "", the same as an empty text. Use IsNull to tell them apart.
std::string Field::AsUtf8() const {
  switch (kind_) {
    case Kind::Null: return {};
    case Kind::Integer: return std::to_string(int_);
    case Kind::Real: return text::FormatDouble(real_);
    case Kind::Text: return text_;
  }
  return {};
}

// Only Text needs conversion, since numbers are ASCII in either encoding.
std::string Field::AsText() const { return kind_ == Kind::Text ? text::Utf8ToAnsi(text_) : AsUtf8(); }

std::u16string Field::AsWide() const { return text::Utf8ToWide(AsUtf8()); }

std::optional<double> Field::AsNumber() const {
  switch (kind_) {
    case Kind::Null: return std::nullopt;
    case Kind::Integer: return double(int_);
    case Kind::Real: return real_;
    case Kind::Text: return text::ParseDouble(text_);
  }
  return std::nullopt;
}

// ---- Recordset ----

void Recordset::MoveNext() {
  // From the before-first state, this returns to row 0 rather than row 1. Otherwise it advances as
  // far as rows_.size(), which is Eof, and stays there.
  if (before_) {
    before_ = false;
    return;
  }
  if (pos_ < rows_.size()) ++pos_;
}

// At the first row, or with no rows, this enters before-first (Bof). From row 2 the steps go 1, 0,
// then before-first.
void Recordset::MovePrevious() {
  if (pos_ == 0 || rows_.empty()) {
    before_ = true;
    pos_ = 0;
    return;
  }
  --pos_;
}

void Recordset::MoveFirst() {
  pos_ = 0;
  before_ = false;
}

// With no rows, pos 0 is already Eof.
void Recordset::MoveLast() {
  pos_ = rows_.empty() ? 0 : rows_.size() - 1;
  before_ = false;
}

const std::string& Recordset::FieldName(int index) const {
  if (index < 0 || index >= int(names_.size())) throw SqlError(0, "field index out of range");
  return names_[index];
}

// Linear and case-insensitive. With duplicate column names, the first one wins.
int Recordset::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (text::EqualsNoCase(names_[i], name)) return int(i);
  return -1;
}

bool Recordset::HasField(std::string_view name) const { return IndexOf(name) >= 0; }

const Field& Recordset::Fields(int index) const {
  // A current row means neither before-first nor Eof.
  if (before_ || pos_ >= rows_.size()) throw SqlError(0, "no current record");
  if (index < 0 || index >= int(names_.size())) throw SqlError(0, "field index out of range");
  return rows_[pos_][index];
}

const Field& Recordset::Fields(std::string_view name) const {
  int i = IndexOf(name);
  if (i < 0) throw SqlError(0, "item not found in this collection: " + std::string(name));
  return Fields(i);
}

void Recordset::Close() {
  names_.clear();
  rows_.clear();
  pos_ = 0;
  before_ = false;
}

// ---- Database ----

Database::~Database() { Close(); }

// The source is left without a handle, so its destructor does not close this one.
Database::Database(Database&& o) noexcept : db_(std::exchange(o.db_, nullptr)), readOnly_(o.readOnly_) {}

Database& Database::operator=(Database&& o) noexcept {
  if (this != &o) {
    // Closes its own handle before taking the other's, so that handle is not lost.
    Close();
    db_ = std::exchange(o.db_, nullptr);
    readOnly_ = o.readOnly_;
  }
  return *this;
}

Database Database::Open(std::string_view path, Access access, int busyTimeoutMs) {
  auto native = fs::ToNative(path);
  if (!native) throw SqlError(SQLITE_CANTOPEN, "cannot find the path of " + std::string(path));
  // NOMUTEX: the connection must not be used by two threads at once.
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (access) {
    case Access::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Access::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Access::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
  }
  Database d;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(native->c_str(), &db, flags, nullptr);
  // SQLite may hand back a handle even when opening fails. Its message is read first, and then it
  // is closed.
  if (rc != SQLITE_OK) {
    std::string msg = "cannot open database " + *native;
    if (db) msg += std::string(": ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    throw SqlError(rc, msg);
  }
  d.db_ = db;
  d.readOnly_ = access == Access::ReadOnly;
  sqlite3_busy_timeout(db, busyTimeoutMs);
  // With extended codes off, code() gives primary codes such as SQLITE_BUSY.
  sqlite3_extended_result_codes(db, 0);
  // A file that is not a database is found now rather than at the first query.
  rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  // d already owns db, so throwing here closes it through d's destructor.
  if (rc != SQLITE_OK) Fail(db, rc, "cannot read database " + *native);
  return d;
}

Database Database::OpenCopy(std::string_view path, std::uint64_t bound) {
  std::string bytes;
  fs::ReadRefusal why;
  if (!fs::ReadFileBytes(path, bytes, {bound}, &why)) throw SqlError(SQLITE_CANTOPEN, std::string(path) + " " + why.Text());
  Database d;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    throw SqlError(rc, "cannot open a database in memory");
  }
  d.db_ = db;
  d.readOnly_ = true;
  sqlite3_extended_result_codes(db, 0);
  // SQLite owns the copy from here (freed when the database closes).
  auto* image = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size() > 0 ? bytes.size() : 1));
  if (image == nullptr) throw SqlError(SQLITE_NOMEM, "no memory for the database " + std::string(path));
  std::memcpy(image, bytes.data(), bytes.size());
  // Both sizes are the file size, so the image has no room to grow; it is read-only as well.
  rc = sqlite3_deserialize(db, "main", image, static_cast<sqlite3_int64>(bytes.size()),
                           static_cast<sqlite3_int64>(bytes.size()),
                           SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
  if (rc != SQLITE_OK) Fail(db, rc, "cannot read database " + std::string(path));
  rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(db, rc, "cannot read database " + std::string(path));
  return d;
}

// Safe to call twice, because db_ is cleared.
void Database::Close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Recordset Database::OpenRecordset(std::string_view sql, const std::vector<Param>& params) {
  Statement st;
  Prepare(db_, sql, params, st);
  Recordset rs;
  int n = sqlite3_column_count(st.s);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(st.s, i);
    // Column names are given as Windows-1252, like the text fields.
    rs.names_.push_back(text::Utf8ToAnsi(name ? name : ""));
  }
  for (;;) {
    int rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail(db_, rc, "query failed");
    std::vector<Field> row;
    row.reserve(n);
    for (int i = 0; i < n; ++i) {
      // The default case takes TEXT and BLOB as text bytes. Its length comes from
      // sqlite3_column_bytes, so embedded NUL bytes are kept.
      switch (sqlite3_column_type(st.s, i)) {
        case SQLITE_INTEGER: row.push_back(Field::Integer(sqlite3_column_int64(st.s, i))); break;
        case SQLITE_FLOAT: row.push_back(Field::Real(sqlite3_column_double(st.s, i))); break;
        case SQLITE_NULL: row.push_back(Field::Null()); break;
        default: {
          const unsigned char* t = sqlite3_column_text(st.s, i);
          int len = sqlite3_column_bytes(st.s, i);
          row.push_back(Field::Text(std::string(reinterpret_cast<const char*>(t ? t : reinterpret_cast<const unsigned char*>("")), std::size_t(len))));
        }
      }
    }
    rs.rows_.push_back(std::move(row));
  }
  return rs;
}

long Database::Execute(std::string_view sql, const std::vector<Param>& params) {
  Statement st;
  Prepare(db_, sql, params, st);
  int rc;
  // Any rows are stepped through and dropped.
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Fail(db_, rc, "statement failed");
  // sqlite3_changes counts only the latest completed INSERT, UPDATE or DELETE. For any other
  // statement it reports that earlier count.
  return long(sqlite3_changes(db_));
}

// IMMEDIATE takes the write lock at once, so a busy database fails here after the busy timeout.
Database::Transaction::Transaction(Database& db) : db_(&db) { db.Execute("BEGIN IMMEDIATE"); }

// Rolls back when Commit never succeeded and the database is still open. Errors are swallowed
// because a destructor must not throw.
Database::Transaction::~Transaction() {
  if (!done_ && db_->IsOpen()) {
    try {
      db_->Execute("ROLLBACK");
    } catch (const SqlError&) {
    }
  }
}

// done_ is set only after COMMIT succeeds. If COMMIT throws, the destructor still tries ROLLBACK.
void Database::Transaction::Commit() {
  db_->Execute("COMMIT");
  done_ = true;
}

}  // namespace tqv::sql
