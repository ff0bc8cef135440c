#pragma once
// A small SQL access layer over SQLite in the manner of DAO: a database is
// opened read-only or read-write, queries become recordsets that are walked
// with Eof/MoveNext and read through Fields("name"). Values reach SQL only as
// bound parameters ("?" placeholders); a text is never pasted into SQL, and
// one call runs exactly one statement.
//
// Texts: the suite's 8-bit texts are Windows-1252 bytes; the database keeps
// UTF-8. Parameters given as std::string are taken as Windows-1252, as
// std::u16string as UTF-16; fields give both forms.
//
// Failures throw tqv::sql::SqlError with the SQLite result code and a message.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace tqv::sql {

class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // The SQLite result code (SQLITE_ERROR, SQLITE_BUSY ...), or 0 for a
  // misuse found by this layer (unknown field, no current row ...).
  int code() const { return code_; }

 private:
  int code_;
};

// A bound parameter: null, text (Windows-1252 or UTF-16), integer or real.
using Param = std::variant<std::nullptr_t, std::string, std::u16string, std::int64_t, double>;

// The value of one field of the current row.
class Field {
 public:
  enum class Kind { Null, Integer, Real, Text };

  Field() = default;
  static Field Null() { return {}; }
  static Field Integer(std::int64_t v);
  static Field Real(double v);
  static Field Text(std::string utf8);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  // The value as Windows-1252 text; numbers in locale-free form; null gives "".
  std::string AsText() const;
  std::u16string AsWide() const;
  std::string AsUtf8() const;
  // The value as a number; a text that is not wholly a number, or null, gives nullopt.
  std::optional<double> AsNumber() const;

 private:
  Kind kind_ = Kind::Null;
  std::int64_t int_ = 0;
  double real_ = 0;
  std::string text_;  // UTF-8
};

// The rows of one query, read whole when it is opened. A fresh recordset
// stands on its first row (Eof at once when there is none).
class Recordset {
 public:
  Recordset() = default;

  // DAO's EOF and BOF (EOF itself is a C library macro).
  bool Eof() const { return pos_ >= rows_.size(); }
  bool Bof() const { return rows_.empty() || before_; }
  void MoveNext();
  void MovePrevious();
  void MoveFirst();
  void MoveLast();
  // Number of rows of the result.
  long RecordCount() const { return long(rows_.size()); }

  int FieldCount() const { return int(names_.size()); }
  const std::string& FieldName(int index) const;
  // The field of the current row by name (any letter case) or by index.
  // SqlError when there is no current row or no such field.
  const Field& Fields(std::string_view name) const;
  const Field& Fields(int index) const;
  bool HasField(std::string_view name) const;

  void Close();

 private:
  friend class Database;
  int IndexOf(std::string_view name) const;

  std::vector<std::string> names_;
  std::vector<std::vector<Field>> rows_;
  std::size_t pos_ = 0;
  bool before_ = false;
};

class Database {
 public:
  enum class Access {
    ReadOnly,   // the file must exist; nothing can be changed
    ReadWrite,  // the file must exist
    Create,     // opened read-write, created when missing
  };

  Database() = default;
  ~Database();
  Database(Database&& o) noexcept;
  Database& operator=(Database&& o) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens the database file named by a path of either form (Windows form
  // goes through the machine's drive map). A busy database is waited for at
  // most busyTimeoutMs before the call fails.
  static Database Open(std::string_view path, Access access, int busyTimeoutMs = 5000);
  // Opens a read-only copy in memory of the database file named by a path
  // of either form, read whole through the door of named files
  // (platform/fs/open_for_reading.h): a regular file of at most `bound`
  // bytes. For a file another program names: a pipe or a device named as a
  // database is refused at once, never waited on, and nothing larger than
  // the bound is read. Throws SqlError (SQLITE_CANTOPEN, the message naming
  // the file and why) when it cannot be read or is no database.
  static Database OpenCopy(std::string_view path, std::uint64_t bound);

  bool IsOpen() const { return db_ != nullptr; }
  bool IsReadOnly() const { return readOnly_; }
  void Close();

  // Runs one query with its parameters bound to the "?" placeholders in
  // order; the number of parameters must match the placeholders.
  Recordset OpenRecordset(std::string_view sql, const std::vector<Param>& params = {});
  // Runs one statement that returns no rows; the number of rows changed.
  long Execute(std::string_view sql, const std::vector<Param>& params = {});

  // A transaction: committed by Commit(), rolled back when it ends without.
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    Database* db_;
    bool done_ = false;
  };

 private:
  ::sqlite3* db_ = nullptr;
  bool readOnly_ = false;
};

}  // namespace tqv::sql
