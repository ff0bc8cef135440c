/*
 * Tests Database and Recordset against a small table that SetUp writes to C:\Temp\test.db: reading
 * rows by name and index, text in 8-bit and UTF-16 forms, bound parameters, refused statements,
 * read-only access, rollback and failed opens. Each test opens its own Database on the fixture's
 * file.
 */
#include "platform/sql/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "platform/machine/machine.h"
#include "platform/testing/fresh_machine.h"

namespace tqv::sql {
namespace {

class SqlTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    machine::EnsureLayout();
    path_ = "C:\\Temp\\test.db";
    Database db = Database::Open(path_, Database::Access::Create);
    // Three rows follow: 1001 and 1002 in section 3, 1002 with a NULL Dir, and 1003 in section 4
    // with a non-ASCII FlagID given as UTF-16.
    db.Execute("CREATE TABLE [QRB(T)] (ParIdx INTEGER, FlagID TEXT, Dir TEXT, SectionID INTEGER)");
    // The table is created outside the transaction; only the inserts are committed together.
    Database::Transaction t(db);
    db.Execute("INSERT INTO [QRB(T)] VALUES (?, ?, ?, ?)", {std::int64_t(1001), std::string("10"), std::string("RW"), std::int64_t(3)});
    db.Execute("INSERT INTO [QRB(T)] VALUES (?, ?, ?, ?)", {std::int64_t(1002), std::string("11"), nullptr, std::int64_t(3)});
    db.Execute("INSERT INTO [QRB(T)] VALUES (?, ?, ?, ?)", {std::int64_t(1003), std::u16string(u"Sch\u00e4lter"), std::string("R"), std::int64_t(4)});
    t.Commit();
  }
  std::string path_;
};

TEST_F(SqlTest, RecordsetWalksRowsAndReadsFieldsByName) {
  Database db = Database::Open(path_, Database::Access::ReadOnly);
  // The text "3" is bound against an INTEGER column and still matches both section-3 rows, ordered
  // 1001 then 1002.
  Recordset rs = db.OpenRecordset("SELECT * FROM [QRB(T)] WHERE SectionID = ? ORDER BY ParIdx", {std::string("3")});
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Fields("paridx").AsText(), "1001");  // any letter case
  EXPECT_EQ(rs.Fields("Dir").AsText(), "RW");
  rs.MoveNext();
  EXPECT_TRUE(rs.Fields("Dir").IsNull());
  // A NULL field reads as empty text.
  EXPECT_EQ(rs.Fields("Dir").AsText(), "");
  EXPECT_EQ(rs.Fields("ParIdx").AsNumber(), 1002.0);
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());
  // Past the last row, fields cannot be read.
  EXPECT_THROW(rs.Fields("Dir"), SqlError);
  rs.MoveLast();
  // MoveLast lands on 1002, the last of the two rows, and field 0 is ParIdx, the first column.
  EXPECT_EQ(rs.Fields(0).AsText(), "1002");
  rs.MoveFirst();
  EXPECT_THROW(rs.Fields("NoSuchField"), SqlError);
}

TEST_F(SqlTest, TextsComeBackInBothForms) {
  Database db = Database::Open(path_, Database::Access::ReadOnly);
  Recordset rs = db.OpenRecordset("SELECT FlagID FROM [QRB(T)] WHERE ParIdx = ?", {std::int64_t(1003)});
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.Fields("FlagID").AsWide(), u"Sch\u00e4lter");
  // The same value read as 8-bit text comes back as Windows-1252, with ä as the single byte 0xE4.
  EXPECT_EQ(rs.Fields("FlagID").AsText(), "Sch\xe4lter");  // Windows-1252
  // Text that is not a number gives an empty optional.
  EXPECT_FALSE(rs.Fields("FlagID").AsNumber().has_value());
}

TEST_F(SqlTest, ParameterTextIsAValueNeverSql) {
  Database db = Database::Open(path_, Database::Access::ReadWrite);
  // Each text is bound as a parameter, so it is compared with ParIdx as a value and matches no
  // row; the count after the loop shows that nothing in it ran.
  for (const char* hostile : {"1001 OR 1=1", "1001; DROP TABLE [QRB(T)]", "' OR ''='", "1001--"}) {
    Recordset rs = db.OpenRecordset("SELECT * FROM [QRB(T)] WHERE ParIdx = ?", {std::string(hostile)});
    EXPECT_TRUE(rs.Eof()) << hostile;
  }
  EXPECT_EQ(db.OpenRecordset("SELECT * FROM [QRB(T)]").RecordCount(), 3);
  // A numeric text still finds its row in an integer column.
  EXPECT_EQ(db.OpenRecordset("SELECT * FROM [QRB(T)] WHERE ParIdx = ?", {std::string("1001")}).RecordCount(), 1);
}

TEST_F(SqlTest, MisuseIsRefused) {
  Database db = Database::Open(path_, Database::Access::ReadWrite);
  // Two statements in one call are refused before either runs.
  EXPECT_THROW(db.Execute("DELETE FROM [QRB(T)]; DROP TABLE [QRB(T)]"), SqlError);
  EXPECT_EQ(db.OpenRecordset("SELECT * FROM [QRB(T)]").RecordCount(), 3);  // nothing ran
  // A placeholder without a value, and a value without a placeholder, are both refused.
  EXPECT_THROW(db.OpenRecordset("SELECT * FROM [QRB(T)] WHERE ParIdx = ?"), SqlError);
  EXPECT_THROW(db.OpenRecordset("SELECT * FROM [QRB(T)]", {std::string("x")}), SqlError);
  EXPECT_THROW(db.OpenRecordset("SELECT * FROM NoTable"), SqlError);
  // A single trailing semicolon with spaces is still one statement.
  EXPECT_NO_THROW(db.OpenRecordset("SELECT * FROM [QRB(T)];  "));
}

TEST_F(SqlTest, ReadOnlyRefusesChangesAndRollbackKeepsData) {
  {
    Database db = Database::Open(path_, Database::Access::ReadOnly);
    EXPECT_TRUE(db.IsReadOnly());
    try {
      db.Execute("DELETE FROM [QRB(T)]");
      FAIL() << "a read-only database was changed";
    } catch (const SqlError& e) {
      // The error carries SQLite's own result code.
      EXPECT_EQ(e.code(), SQLITE_READONLY);
    }
  }
  Database db = Database::Open(path_, Database::Access::ReadWrite);
  {
    Database::Transaction t(db);
    db.Execute("DELETE FROM [QRB(T)]");
  }  // no commit: rolled back
  // The DELETE was rolled back when the Transaction left scope uncommitted, so all three rows
  // remain.
  EXPECT_EQ(db.OpenRecordset("SELECT count(*) AS n FROM [QRB(T)]").Fields("n").AsText(), "3");
}

TEST_F(SqlTest, OpeningMissingOrForeignFilesFails) {
  // Neither ReadOnly nor ReadWrite creates a missing file; the check below looks for it under
  // machine_.driveC().
  EXPECT_THROW(Database::Open("C:\\Temp\\missing.db", Database::Access::ReadOnly), SqlError);
  EXPECT_THROW(Database::Open("C:\\Temp\\missing.db", Database::Access::ReadWrite), SqlError);
  EXPECT_FALSE(std::filesystem::exists(machine_.driveC() / "Temp" / "missing.db"));
  std::filesystem::path junk = machine_.driveC() / "Temp" / "junk.db";
  {
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("this is not a database file, just some text that is long enough to matter......", f);
    std::fclose(f);
  }
  // A file holding plain text is refused when opened.
  EXPECT_THROW(Database::Open(junk.string(), Database::Access::ReadOnly), SqlError);
}

}  // namespace
}  // namespace tqv::sql
