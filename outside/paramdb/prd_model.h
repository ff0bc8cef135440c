#pragma once
// The content of a module database (".prd"): a relay model as the parameter
// database object answers it, and the tables other programs read with SQL.
//
// The file is an SQLite database with these tables (prd_file.cpp):
//   Terminal       (Key, Value)                      terminal facts (kPrdKey...)
//   Languages      (Code, Name)                      languages with texts
//   [SELECT(T)]    (Select_ID, Select, Parent_Select_ID, SortOrder, SaveTypes,
//                   FunctionBlock, Condition)        element tree; -1 = below the terminal
//   [QRB(T)]       (ParIdx, FlagID, Dir, SectionID, Address, TypeCode,
//                   GroupKind, HideCondition, SortOrder)   one row per parameter
//   [Attribute(T)] (ParIdx, RowNo, Condition, NameParIdx, ParameterName,
//                   Description, Unit, Type, Range, Step, SwitchGroup,
//                   FlagSelector, Default)           definition rows of a parameter
//   SwitchGroups   (GroupID, Value, Text, SortOrder)
//   OptionFlags    (FlagID, Name, Address, GroupName, Value)
//   VirtualFlags   (FlagID, Name, Condition, SortOrder)
//   SaveTypes      (SaveKey, Address, Code)
//   Codes          (SortOrder, Name, Address)        the ten handshake codes
//   Translations   (Language, Kind, Id, Text)        Kind E element, P name, D description
#include <map>
#include <string>
#include <vector>

namespace tqv::prd {

// Keys of the Terminal table.
inline constexpr const char* kPrdTerminalType = "TerminalType";
inline constexpr const char* kPrdVersion = "Version";
inline constexpr const char* kPrdVectorSupport = "VectorSupport";
inline constexpr const char* kPrdSettingGroups = "SettingGroups";
inline constexpr const char* kPrdOptionsUsed = "OptionsUsed";
inline constexpr const char* kPrdLanguage = "Language";
inline constexpr const char* kPrdAmpereParameter = "AmpereParameter";
inline constexpr const char* kPrdAmpereValue5 = "AmpereValue5";
inline constexpr const char* kPrdAmpereValue1 = "AmpereValue1";

// The flag that every terminal has set (group "BASIC" in the option file).
inline constexpr const char* kBasicFlag = "1";

// All texts are UTF-8.
struct Element {
  long id = 0;              // Select_ID; the terminal itself is "0" and not stored
  std::string name;
  long parent = -1;         // -1: directly below the terminal
  long sortOrder = 0;
  std::string saveTypes;    // save type list, "A" marks one value per setting group
  std::string functionBlock;
  std::string condition;    // option flag ids that show the element (any of them), "," separated; empty: always
};

struct DefinitionRow {
  std::string condition;    // "<ParIdx> = <number>" or empty
  std::string nameParIdx;   // parameter whose value is the name, or empty
  std::string name;
  std::string description;
  std::string unit;
  std::string type;         // INT, RE, STR, LBL
  std::string range;        // "lower - upper" or one number
  std::string step;
  std::string switchGroup;  // switch group id or empty
  std::string flagSelector; // "<flag name>=<value>" or empty
  std::string defaultValue;
};

struct Parameter {
  long parIdx = 0;
  long element = 0;         // the leaf element that holds it
  std::string flagId = kBasicFlag;
  std::string dir = "RW";   // R read, W write
  std::string address;      // where the terminal keeps it
  std::string typeCode;     // transfer type code
  std::string groupKind;    // "A": one value per setting group
  std::string hideCondition;
  long sortOrder = 0;
  std::vector<DefinitionRow> rows;
};

struct SwitchValue {
  std::string value;
  std::string text;
};

struct OptionFlag {
  long id = 0;
  std::string name;
  std::string address;
  std::string group;        // "BASIC" for flags that are always set
  std::string value;        // value of a new instance
};

struct VirtualFlag {
  long id = 0;
  std::string name;
  std::string condition;    // flag ids, "," separated (any of them); empty: never set
};

struct SaveType {
  std::string key;
  std::string address;
  std::string code;
};

struct Code {
  std::string name;
  std::string address;
};

struct Translation {
  std::string language;
  char kind = 'E';          // 'E' element name, 'P' parameter name, 'D' description
  std::string id;
  std::string text;
};

struct Model {
  std::map<std::string, std::string> terminal;
  std::vector<std::pair<std::string, std::string>> languages;  // code, name
  std::vector<Element> elements;
  std::vector<Parameter> parameters;
  std::vector<std::pair<std::string, std::vector<SwitchValue>>> switchGroups;
  std::vector<OptionFlag> optionFlags;
  std::vector<VirtualFlag> virtualFlags;
  std::vector<SaveType> saveTypes;
  std::vector<Code> codes;  // exactly ten, in handshake order
  std::vector<Translation> translations;

  std::string Terminal(const std::string& key) const {
    auto it = terminal.find(key);
    return it == terminal.end() ? std::string() : it->second;
  }
};

}  // namespace tqv::prd
