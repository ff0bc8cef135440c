/*
 * Runs each query on the module database with bound parameters built by IndexParam. The lookups
 * FlagIdOf, DirOf and SectionRowOf read the first row of their query. SectionsOf splits long index
 * lists into chunked OR queries, removes repeated pairs across the chunks and sorts the merged
 * rows by section. ParametersOfSection joins [QRB(T)] with [Attribute(T)] and keeps one name per
 * parameter.
 */
#include "synchronizer/ModuleQueries.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "synchronizer/ValueCheck.h"

namespace synchronizer {

using tqv::sql::Database;
using tqv::sql::Param;
using tqv::sql::Recordset;

namespace {

// Parameters per query of SectionsOf (well below SQLite's limit of bound values).
constexpr size_t kChunk = 500;

}  // namespace

Param IndexParam(const std::string& text) {
  if (std::optional<double> v = DecimalNumber(text)) {
    // A whole number below 9e15 (exact in a double) binds as a 64-bit integer, any other number as
    // a double. "0012" binds 12, "1.5" binds 1.5, and "abc" binds as text.
    if (std::floor(*v) == *v && std::fabs(*v) < 9.0e15) return static_cast<std::int64_t>(*v);
    return *v;
  }
  return text;
}

std::optional<std::string> FlagIdOf(Database& db, const std::string& parIdx) {
  Recordset rs = db.OpenRecordset("SELECT * FROM [QRB(T)] WHERE ParIdx = ?", {IndexParam(parIdx)});
  // Takes the first matching row; no row or a Null FlagID both give nullopt.
  if (rs.Eof() || rs.Fields("FlagID").IsNull()) return std::nullopt;
  return rs.Fields("FlagID").AsText();
}

std::optional<std::string> DirOf(Database& db, const std::string& parIdx) {
  Recordset rs = db.OpenRecordset("SELECT Dir FROM [QRB(T)] WHERE ParIdx = ?", {IndexParam(parIdx)});
  if (rs.Eof()) return std::nullopt;
  std::string dir = rs.Fields("Dir").AsText();  // Null gives ""
  if (dir.empty()) return std::nullopt;
  return dir;
}

Recordset AttributeRows(Database& db, const std::string& parIdx) {
  return db.OpenRecordset("SELECT * FROM [Attribute(T)] WHERE ParIdx = ?", {IndexParam(parIdx)});
}

std::vector<ParameterSection> SectionsOf(Database& db, const std::vector<std::string>& parIdxs) {
  std::vector<ParameterSection> rows;
  std::set<std::pair<std::string, std::string>> seen;
  // 1200 indexes make three queries of 500, 500 and 200 bound values.
  for (size_t start = 0; start < parIdxs.size(); start += kChunk) {
    const size_t end = std::min(parIdxs.size(), start + kChunk);
    std::string sql = "SELECT DISTINCT ParIdx, SectionID From [QRB(T)] WHERE ";
    std::vector<Param> params;
    for (size_t i = start; i < end; ++i) {
      sql += i == start ? "ParIdx=?" : " OR ParIdx=?";
      params.push_back(IndexParam(parIdxs[i]));
    }
    sql += " ORDER BY SectionID;";
    for (Recordset rs = db.OpenRecordset(sql, params); !rs.Eof(); rs.MoveNext()) {
      ParameterSection row;
      row.parIdx = rs.Fields("ParIdx").AsText();
      const auto& section = rs.Fields("SectionID");
      if (!section.IsNull()) row.sectionId = section.AsText();
      // A section that gives no number, Null included, sorts before every numeric one.
      row.sortKey = section.AsNumber().value_or(-1e300);
      // DISTINCT works inside one query only, so seen drops pairs already taken from an earlier
      // chunk. Null has its own key, so it stays apart from real identifiers.
      if (seen.insert({row.parIdx, row.sectionId.value_or("\x01Null")}).second) rows.push_back(row);
    }
  }
  // Chunks are each in order; merged, equal sections keep their chunk order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ParameterSection& a, const ParameterSection& b) { return a.sortKey < b.sortKey; });
  return rows;
}

std::optional<SectionRow> SectionRowOf(Database& db, const std::string& selectId) {
  Recordset rs = db.OpenRecordset("SELECT * FROM [SELECT(T)] WHERE Select_ID = ?", {IndexParam(selectId)});
  if (rs.Eof()) return std::nullopt;
  SectionRow row;
  row.id = rs.Fields("Select_ID").AsText();
  row.text = rs.Fields("Select").AsText();
  // A Null parent stays nullopt, which ends AddSelectPath's walk.
  if (!rs.Fields("Parent_Select_ID").IsNull()) row.parent = rs.Fields("Parent_Select_ID").AsText();
  return row;
}

std::vector<SectionParameter> ParametersOfSection(Database& db, const std::string& sectionId) {
  Recordset rs = db.OpenRecordset(
      "SELECT [QRB(T)].SectionID, [Attribute(T)].ParameterName, [Attribute(T)].Description, [Attribute(T)].ParIdx "
      "FROM [QRB(T)] INNER JOIN [Attribute(T)] ON [QRB(T)].ParIdx = [Attribute(T)].ParIdx "
      "WHERE ((([QRB(T)].SectionID)=?)) ORDER BY [Attribute(T)].ParIdx, [Attribute(T)].RowNo;",
      {IndexParam(sectionId)});
  std::vector<SectionParameter> out;
  std::set<std::string> seen;
  // Rows come by ParIdx and then RowNo, so the first row kept for each ParIdx carries the name of
  // its lowest RowNo.
  for (; !rs.Eof(); rs.MoveNext()) {
    SectionParameter p{rs.Fields("ParIdx").AsText(), rs.Fields("ParameterName").AsText()};
    if (seen.insert(p.parIdx).second) out.push_back(p);
  }
  return out;
}

}  // namespace synchronizer
