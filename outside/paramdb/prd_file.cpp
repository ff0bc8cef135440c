/*
 * Turns a module model into a SQL database file and back, and checks that a model holds together.
 * WritePrd creates the fixed schema, then inserts each part of the model, numbering row and sort
 * positions from the model's vector order. ReadPrd queries each table in a defined order and
 * rebuilds the model, attaching definition rows to their parameters through an index map. Validate
 * gathers every consistency fault as text without stopping, and an empty result means the model is
 * consistent.
 */
#include "outside/paramdb/prd_file.h"

#include <set>
#include <stdexcept>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/sql/database.h"
#include "platform/sql/database_file.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace tqv::prd {
namespace {

using sql::Database;
using sql::Param;
using sql::Recordset;

// U passes UTF-8 text as a wide parameter, and N widens a number to a 64-bit integer parameter.
Param U(const std::string& utf8) { return text::Utf8ToWide(utf8); }
Param N(long v) { return std::int64_t(v); }

const char* const kSchema[] = {
    "CREATE TABLE Terminal (Key TEXT PRIMARY KEY, Value TEXT)",
    "CREATE TABLE Languages (Code TEXT PRIMARY KEY, Name TEXT)",
    "CREATE TABLE [SELECT(T)] (Select_ID INTEGER PRIMARY KEY, [Select] TEXT, Parent_Select_ID INTEGER,"
    " SortOrder INTEGER, SaveTypes TEXT, FunctionBlock TEXT, Condition TEXT)",
    "CREATE TABLE [QRB(T)] (ParIdx INTEGER PRIMARY KEY, FlagID TEXT, Dir TEXT, SectionID INTEGER, Address TEXT,"
    " TypeCode TEXT, GroupKind TEXT, HideCondition TEXT, SortOrder INTEGER)",
    "CREATE TABLE [Attribute(T)] (ParIdx INTEGER, RowNo INTEGER, Condition TEXT, NameParIdx TEXT, ParameterName TEXT,"
    " Description TEXT, Unit TEXT, Type TEXT, Range TEXT, Step TEXT, SwitchGroup TEXT, FlagSelector TEXT,"
    " [Default] TEXT, PRIMARY KEY (ParIdx, RowNo))",
    "CREATE TABLE SwitchGroups (GroupID TEXT, Value TEXT, Text TEXT, SortOrder INTEGER)",
    "CREATE TABLE OptionFlags (FlagID INTEGER PRIMARY KEY, Name TEXT, Address TEXT, GroupName TEXT, Value TEXT)",
    "CREATE TABLE VirtualFlags (FlagID INTEGER PRIMARY KEY, Name TEXT, Condition TEXT, SortOrder INTEGER)",
    "CREATE TABLE SaveTypes (SaveKey TEXT PRIMARY KEY, Address TEXT, Code TEXT)",
    "CREATE TABLE Codes (SortOrder INTEGER PRIMARY KEY, Name TEXT, Address TEXT)",
    "CREATE TABLE Translations (Language TEXT, Kind TEXT, Id TEXT, Text TEXT, PRIMARY KEY (Language, Kind, Id))",
    "CREATE INDEX QrbSection ON [QRB(T)] (SectionID)",
    "CREATE INDEX SwitchGroupId ON SwitchGroups (GroupID)",
};

// Parameter index named by a row condition "<ParIdx> = <number>".
std::string ConditionParameter(const std::string& condition) {
  // For example, "12 = 3" gives "12". Trailing spaces before '=' are trimmed, and text without '='
  // gives an empty result.
  auto eq = condition.find('=');
  if (eq == std::string::npos) return {};
  std::string id = condition.substr(0, eq);
  while (!id.empty() && id.back() == ' ') id.pop_back();
  return id;
}

// Spaces are dropped anywhere and empty pieces are skipped, so " 3, ,12" gives {"3","12"}.
std::vector<std::string> SplitComma(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else if (c != ' ') {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

std::vector<std::string> Validate(const Model& m) {
  std::vector<std::string> faults;
  auto fault = [&](const std::string& s) { faults.push_back(s); };
  std::set<long> elementIds, parents, flagIds, parIdx;
  std::set<std::string> groups, flagNames;
  for (const auto& e : m.elements) {
    if (e.id <= 0) fault(text::Format("element %ld: ids start at 1", e.id));
    if (!elementIds.insert(e.id).second) fault(text::Format("element %ld defined twice", e.id));
    // parents collects every element that has children, so parameters can be checked to sit on
    // leaves.
    if (e.parent != -1) parents.insert(e.parent);
  }
  for (const auto& e : m.elements)
    if (e.parent != -1 && !elementIds.count(e.parent))
      fault(text::Format("element %ld: parent %ld does not exist", e.id, e.parent));
  for (const auto& g : m.switchGroups)
    if (!groups.insert(g.first).second) fault("switch group " + g.first + " defined twice");
  for (const auto& f : m.optionFlags) {
    // Option flags and virtual flags share one id space, so an id used by both counts as a
    // duplicate.
    if (!flagIds.insert(f.id).second) fault(text::Format("flag %ld defined twice", f.id));
    flagNames.insert(f.name);
  }
  for (const auto& f : m.virtualFlags) {
    if (!flagIds.insert(f.id).second) fault(text::Format("flag %ld defined twice", f.id));
    flagNames.insert(f.name);
  }
  if (!flagIds.count(std::atol(kBasicFlag))) fault("the basic flag 1 is missing");
  for (const auto& e : m.elements)
    for (const auto& f : SplitComma(e.condition))
      if (!flagIds.count(std::atol(f.c_str()))) fault(text::Format("element %ld: unknown flag %s", e.id, f.c_str()));
  // Conditions may only name flags with smaller ids. Virtual flag 20 with the condition "3,25" is
  // faulted for 25.
  for (const auto& f : m.virtualFlags)
    for (const auto& c : SplitComma(f.condition))
      if (!flagIds.count(std::atol(c.c_str())) || std::atol(c.c_str()) >= f.id)
        fault(text::Format("virtual flag %ld: condition flag %s must be defined before it", f.id, c.c_str()));
  // All parameter indexes are collected first, so conditions and name parameters may refer to
  // parameters listed later.
  for (const auto& p : m.parameters)
    if (!parIdx.insert(p.parIdx).second) fault(text::Format("parameter %ld defined twice", p.parIdx));
  for (const auto& p : m.parameters) {
    if (!elementIds.count(p.element)) fault(text::Format("parameter %ld: element %ld does not exist", p.parIdx, p.element));
    else if (parents.count(p.element)) fault(text::Format("parameter %ld: element %ld is not a leaf", p.parIdx, p.element));
    if (!flagIds.count(std::atol(p.flagId.c_str()))) fault(text::Format("parameter %ld: unknown flag %s", p.parIdx, p.flagId.c_str()));
    if (p.rows.empty()) fault(text::Format("parameter %ld has no definition row", p.parIdx));
    for (const auto& r : p.rows) {
      std::string c = ConditionParameter(r.condition);
      // A non-empty condition must name an existing parameter before its '='.
      if (!r.condition.empty() && (c.empty() || !parIdx.count(std::atol(c.c_str()))))
        fault(text::Format("parameter %ld: condition '%s' names no parameter", p.parIdx, r.condition.c_str()));
      if (!r.nameParIdx.empty() && !parIdx.count(std::atol(r.nameParIdx.c_str())))
        fault(text::Format("parameter %ld: name parameter %s does not exist", p.parIdx, r.nameParIdx.c_str()));
      if (!r.switchGroup.empty() && !groups.count(r.switchGroup))
        fault(text::Format("parameter %ld: unknown switch group %s", p.parIdx, r.switchGroup.c_str()));
      if (!r.flagSelector.empty()) {
        auto eq = r.flagSelector.find('=');
        // The text before '=' must be a known flag name. A parameter with a selector also needs at
        // least two rows.
        if (eq == std::string::npos || !flagNames.count(r.flagSelector.substr(0, eq)))
          fault(text::Format("parameter %ld: flag selector '%s' names no flag", p.parIdx, r.flagSelector.c_str()));
        if (p.rows.size() < 2) fault(text::Format("parameter %ld: a flag selector needs two rows", p.parIdx));
      }
    }
  }
  if (m.codes.size() != 10) fault(text::Format("%zu handshake codes instead of 10", m.codes.size()));
  for (const char* key : {kPrdTerminalType, kPrdVersion, kPrdSettingGroups, kPrdLanguage})
    if (m.Terminal(key).empty()) fault(std::string("terminal fact ") + key + " is missing");
  // A non-numeric value reads as 0 and is faulted.
  long groupsCount = std::atol(m.Terminal(kPrdSettingGroups).c_str());
  if (groupsCount < 1 || groupsCount > 4) fault("the number of setting groups must be 1 to 4");
  return faults;
}

// The schema is created first, then every part of the model is inserted.
void WritePrd(const Model& m, const std::string& path) {
  sql::WriteDatabaseFile(path, [&](Database& db) {
    for (const char* s : kSchema) db.Execute(s);
    for (const auto& [k, v] : m.terminal) db.Execute("INSERT INTO Terminal VALUES (?, ?)", {U(k), U(v)});
    for (const auto& [c, n] : m.languages) db.Execute("INSERT INTO Languages VALUES (?, ?)", {U(c), U(n)});
    for (const auto& e : m.elements)
      db.Execute("INSERT INTO [SELECT(T)] VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {N(e.id), U(e.name), N(e.parent), N(e.sortOrder), U(e.saveTypes), U(e.functionBlock), U(e.condition)});
    for (const auto& p : m.parameters) {
      db.Execute("INSERT INTO [QRB(T)] VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {N(p.parIdx), U(p.flagId), U(p.dir), N(p.element), U(p.address), U(p.typeCode), U(p.groupKind),
                  U(p.hideCondition), N(p.sortOrder)});
      // Row numbers restart at 0 for each parameter and keep the order of its rows.
      long rowNo = 0;
      for (const auto& r : p.rows) {
        // An empty default is stored as Null, as the readers of the table expect.
        Param def = r.defaultValue.empty() ? Param(nullptr) : U(r.defaultValue);
        db.Execute("INSERT INTO [Attribute(T)] VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {N(p.parIdx), N(rowNo++), U(r.condition), U(r.nameParIdx), U(r.name), U(r.description), U(r.unit),
                    U(r.type), U(r.range), U(r.step), U(r.switchGroup), U(r.flagSelector), def});
      }
    }
    for (const auto& [g, values] : m.switchGroups) {
      // SortOrder restarts for each group, so it is the value's position within its group.
      long order = 0;
      for (const auto& v : values)
        db.Execute("INSERT INTO SwitchGroups VALUES (?, ?, ?, ?)", {U(g), U(v.value), U(v.text), N(order++)});
    }
    for (const auto& f : m.optionFlags)
      db.Execute("INSERT INTO OptionFlags VALUES (?, ?, ?, ?, ?)", {N(f.id), U(f.name), U(f.address), U(f.group), U(f.value)});
    // Virtual flags get their position as SortOrder, so ReadPrd returns them in the model's order.
    long order = 0;
    for (const auto& f : m.virtualFlags)
      db.Execute("INSERT INTO VirtualFlags VALUES (?, ?, ?, ?)", {N(f.id), U(f.name), U(f.condition), N(order++)});
    for (const auto& s : m.saveTypes) db.Execute("INSERT INTO SaveTypes VALUES (?, ?, ?)", {U(s.key), U(s.address), U(s.code)});
    order = 0;
    for (const auto& c : m.codes) db.Execute("INSERT INTO Codes VALUES (?, ?, ?)", {N(order++), U(c.name), U(c.address)});
    for (const auto& t : m.translations)
      db.Execute("INSERT INTO Translations VALUES (?, ?, ?, ?)", {U(t.language), U(std::string(1, t.kind)), U(t.id), U(t.text)});
  });
}

// Null or non-numeric number fields read as 0 through value_or(0).
Model ReadPrd(const std::string& path) {
  Database db = Database::Open(path, Database::Access::ReadOnly);
  Model m;
  auto s = [](const Recordset& rs, const char* f) { return rs.Fields(f).AsUtf8(); };
  auto n = [](const Recordset& rs, const char* f) { return long(rs.Fields(f).AsNumber().value_or(0)); };
  for (auto rs = db.OpenRecordset("SELECT Key, Value FROM Terminal"); !rs.Eof(); rs.MoveNext())
    m.terminal[s(rs, "Key")] = s(rs, "Value");
  // Ordering by rowid gives back insertion order.
  for (auto rs = db.OpenRecordset("SELECT Code, Name FROM Languages ORDER BY rowid"); !rs.Eof(); rs.MoveNext())
    m.languages.emplace_back(s(rs, "Code"), s(rs, "Name"));
  for (auto rs = db.OpenRecordset("SELECT * FROM [SELECT(T)] ORDER BY SortOrder, Select_ID"); !rs.Eof(); rs.MoveNext()) {
    Element e;
    e.id = n(rs, "Select_ID");
    e.name = s(rs, "Select");
    e.parent = n(rs, "Parent_Select_ID");
    e.sortOrder = n(rs, "SortOrder");
    e.saveTypes = s(rs, "SaveTypes");
    e.functionBlock = s(rs, "FunctionBlock");
    e.condition = s(rs, "Condition");
    m.elements.push_back(std::move(e));
  }
  // Maps each parameter index to its position in m.parameters, so attribute rows can be attached.
  // Rows of unknown parameters are dropped.
  std::map<long, std::size_t> byIdx;
  for (auto rs = db.OpenRecordset("SELECT * FROM [QRB(T)] ORDER BY SortOrder, ParIdx"); !rs.Eof(); rs.MoveNext()) {
    Parameter p;
    p.parIdx = n(rs, "ParIdx");
    p.flagId = s(rs, "FlagID");
    p.dir = s(rs, "Dir");
    p.element = n(rs, "SectionID");
    p.address = s(rs, "Address");
    p.typeCode = s(rs, "TypeCode");
    p.groupKind = s(rs, "GroupKind");
    p.hideCondition = s(rs, "HideCondition");
    p.sortOrder = n(rs, "SortOrder");
    byIdx[p.parIdx] = m.parameters.size();
    m.parameters.push_back(std::move(p));
  }
  for (auto rs = db.OpenRecordset("SELECT * FROM [Attribute(T)] ORDER BY ParIdx, RowNo"); !rs.Eof(); rs.MoveNext()) {
    auto it = byIdx.find(n(rs, "ParIdx"));
    if (it == byIdx.end()) continue;
    DefinitionRow r;
    r.condition = s(rs, "Condition");
    r.nameParIdx = s(rs, "NameParIdx");
    r.name = s(rs, "ParameterName");
    r.description = s(rs, "Description");
    r.unit = s(rs, "Unit");
    r.type = s(rs, "Type");
    r.range = s(rs, "Range");
    r.step = s(rs, "Step");
    r.switchGroup = s(rs, "SwitchGroup");
    r.flagSelector = s(rs, "FlagSelector");
    r.defaultValue = s(rs, "Default");
    m.parameters[it->second].rows.push_back(std::move(r));
  }
  // Sorting by GroupID keeps each group's values together, and a new group starts whenever the id
  // changes. Groups therefore come back in GroupID order.
  for (auto rs = db.OpenRecordset("SELECT * FROM SwitchGroups ORDER BY GroupID, SortOrder"); !rs.Eof(); rs.MoveNext()) {
    std::string g = s(rs, "GroupID");
    if (m.switchGroups.empty() || m.switchGroups.back().first != g) m.switchGroups.emplace_back(g, std::vector<SwitchValue>{});
    m.switchGroups.back().second.push_back({s(rs, "Value"), s(rs, "Text")});
  }
  for (auto rs = db.OpenRecordset("SELECT * FROM OptionFlags ORDER BY FlagID"); !rs.Eof(); rs.MoveNext())
    m.optionFlags.push_back({n(rs, "FlagID"), s(rs, "Name"), s(rs, "Address"), s(rs, "GroupName"), s(rs, "Value")});
  for (auto rs = db.OpenRecordset("SELECT * FROM VirtualFlags ORDER BY SortOrder"); !rs.Eof(); rs.MoveNext())
    m.virtualFlags.push_back({n(rs, "FlagID"), s(rs, "Name"), s(rs, "Condition")});
  for (auto rs = db.OpenRecordset("SELECT * FROM SaveTypes ORDER BY rowid"); !rs.Eof(); rs.MoveNext())
    m.saveTypes.push_back({s(rs, "SaveKey"), s(rs, "Address"), s(rs, "Code")});
  for (auto rs = db.OpenRecordset("SELECT * FROM Codes ORDER BY SortOrder"); !rs.Eof(); rs.MoveNext())
    m.codes.push_back({s(rs, "Name"), s(rs, "Address")});
  for (auto rs = db.OpenRecordset("SELECT * FROM Translations"); !rs.Eof(); rs.MoveNext()) {
    std::string kind = s(rs, "Kind");
    // An empty Kind is read as 'E'.
    m.translations.push_back({s(rs, "Language"), kind.empty() ? 'E' : kind[0], s(rs, "Id"), s(rs, "Text")});
  }
  return m;
}

}  // namespace tqv::prd
