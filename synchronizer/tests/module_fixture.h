/*
 * Builds small module models from short literals and writes them as module.prd on the fresh
 * machine's C drive, opened read-only into db_. MakeParameter turns each Row into one definition
 * row, with direction "RW" and flag "1" unless given. Tests call Write, or WriteCheckModule for
 * the check parameters, before using db_.
 */
#pragma once
// A small module database made by the test: a section tree and parameters
// of every type the value check knows, written as a ".prd" file on a fresh
// machine and opened read-only as the run opens it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/paramdb/prd_file.h"
#include "platform/sql/database.h"
#include "platform/testing/fresh_machine.h"

namespace synchronizer_test {

// Fields run type, range, default, name, so {"INT", "1 - 3", "2"} fills three and keeps the name
// "Parameter".
struct Row {
  std::string type;
  std::string range;
  std::string defaultValue;  // empty: Null
  std::string name = "Parameter";
};

inline tqv::prd::Parameter MakeParameter(long parIdx, long section, std::vector<Row> rows, std::string dir = "RW",
                                         std::string flag = "1") {
  tqv::prd::Parameter p;
  p.parIdx = parIdx;
  p.element = section;
  p.dir = std::move(dir);
  p.flagId = std::move(flag);
  for (const Row& r : rows) {
    tqv::prd::DefinitionRow d;
    d.type = r.type;
    d.range = r.range;
    d.defaultValue = r.defaultValue;
    d.name = r.name;
    p.rows.push_back(d);
  }
  return p;
}

// The fixtures give top sections the parent -1.
inline tqv::prd::Element MakeSection(long id, long parent, std::string name) {
  tqv::prd::Element e;
  e.id = id;
  e.parent = parent;
  e.name = std::move(name);
  return e;
}

// The parameters of the value check's tables.
inline std::vector<tqv::prd::Parameter> CheckParameters() {
  // These cover INT, RE, STR and LBL, single-bound and empty ranges, a Null default, a lowercase
  // type, two-row parameters and the directions R, w and W.
  return {
      MakeParameter(1, 11, {{"INT", "1 - 3", "2", "Int one to three"}}),
      MakeParameter(2, 11, {{"INT", "-10 - -1", "-5"}}),
      MakeParameter(3, 11, {{"RE", "0.05 - 60.00", "1.00"}}),
      MakeParameter(4, 12, {{"STR", "0 - 20", "name"}}),
      MakeParameter(5, 12, {{"INT", "5", "5"}}),
      MakeParameter(6, 12, {{"RE", "5", "5"}}),
      MakeParameter(7, 12, {{"LBL", "-", "-"}}),
      MakeParameter(8, 12, {{"INT", "1 - 3", ""}}),
      MakeParameter(9, 12, {{"INT", "0 - 10", "3", "First row"}, {"INT", "5 - 20", "7", "Second row"}}),
      MakeParameter(10, 12, {{"INT", "1 - 3", "2"}}, "R"),
      MakeParameter(11, 12, {{"INT", "1 - 3", "2"}}, "w"),
      MakeParameter(12, 12, {{"INT", "1 - 3", "2"}}, "W"),
      MakeParameter(13, 12, {{"RE", "0 - 10", "1"}}),
      MakeParameter(14, 12, {{"RE", "1 - 10", "1"}}),
      MakeParameter(15, 12, {{"int", "1 - 3", "2"}}),
      MakeParameter(16, 12, {{"INT", "", "2"}}),
      MakeParameter(17, 12, {{"STR", "2 - 4", "abc"}}),
      MakeParameter(18, 12, {{"STR", "20", "name"}}),
      MakeParameter(19, 12, {{"STR", "8", "name"}, {"STR", "3 - 6", "abc"}}),
  };
}

class ModuleTest : public ::testing::Test {
 protected:
  // Writes the module (sections and parameters) and opens it.
  void Write(const std::vector<tqv::prd::Element>& sections, const std::vector<tqv::prd::Parameter>& parameters) {
    tqv::prd::Model m;
    m.elements = sections;
    m.parameters = parameters;
    const std::string path = (machine_.driveC() / "module.prd").string();
    tqv::prd::WritePrd(m, path);
    db_ = tqv::sql::Database::Open(path, tqv::sql::Database::Access::ReadOnly);
  }
  void WriteCheckModule() {
    Write({MakeSection(10, -1, "Top"), MakeSection(11, 10, "First"), MakeSection(12, 10, "Second")},
          CheckParameters());
  }

  tqv::testing::FreshMachine machine_;
  tqv::sql::Database db_;
};

}  // namespace synchronizer_test
