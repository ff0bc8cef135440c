#pragma once
// Every question the synchronizer asks the module's parameter database
// ([QRB(T)], [Attribute(T)], [SELECT(T)]). Values from the value file and
// the tree reach SQL only as bound parameters: an index that reads as a
// number binds as that number (so "0012" and " 12" find 12), any other text
// binds as text. Query errors throw tqv::sql::SqlError.
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/database.h"

namespace synchronizer {

// The bound form of a parameter index or section identifier.
tqv::sql::Param IndexParam(const std::string& text);

// [QRB(T)] FlagID of the parameter; nullopt when there is no row or the
// field is empty (Null).
std::optional<std::string> FlagIdOf(tqv::sql::Database& db, const std::string& parIdx);

// [QRB(T)] Dir of the parameter: nullopt when there is no row or it is
// empty (Null).
std::optional<std::string> DirOf(tqv::sql::Database& db, const std::string& parIdx);

// The [Attribute(T)] rows of the parameter, in the table's order.
tqv::sql::Recordset AttributeRows(tqv::sql::Database& db, const std::string& parIdx);

// One row of the changed parameters' sections.
struct ParameterSection {
  std::string parIdx;
  std::optional<std::string> sectionId;  // nullopt: Null
  double sortKey = 0;                    // the section as a number, for the order
};
// The distinct (ParIdx, SectionID) pairs of the parameters, ordered by
// SectionID; long lists are asked in chunks whose rows are merged.
std::vector<ParameterSection> SectionsOf(tqv::sql::Database& db, const std::vector<std::string>& parIdxs);

// A row of [SELECT(T)].
struct SectionRow {
  std::string id;                     // Select_ID
  std::string text;                   // Select
  std::optional<std::string> parent;  // Parent_Select_ID; nullopt: Null
};
std::optional<SectionRow> SectionRowOf(tqv::sql::Database& db, const std::string& selectId);

// The parameters of a section with their names: one per ParIdx (a parameter
// with several [Attribute(T)] rows is named by its first), by ParIdx.
struct SectionParameter {
  std::string parIdx;
  std::string name;
};
std::vector<SectionParameter> ParametersOfSection(tqv::sql::Database& db, const std::string& sectionId);

}  // namespace synchronizer
