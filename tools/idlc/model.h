#pragma once
// What the interface compiler reads from an IDL file.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace idlc {

struct Attr {
  std::string name;
  std::string arg;  // raw text between the parentheses, trimmed
  bool hasArg = false;
};

struct Attrs {
  std::vector<Attr> list;
  bool Has(const std::string& name) const;
  std::string Arg(const std::string& name) const;
};

struct TypeRef {
  std::string base;     // "long", "unsigned long", "BSTR", "SAFEARRAY", an interface name ...
  std::string element;  // element type name of SAFEARRAY(...)
  int stars = 0;
  bool isConst = false;
};

enum class Dir { In, Out, InOut, Retval };
enum class Kind { Method, PropGet, PropPut, PropPutRef };

struct Param {
  Attrs attrs;
  TypeRef type;
  std::string name;
  Dir dir = Dir::In;
};

struct Method {
  Attrs attrs;
  TypeRef ret;
  std::string name;
  std::vector<Param> params;
  Kind kind = Kind::Method;
  long id = 0;
  bool hasId = false;
  bool local = false;
  std::string help;
  int line = 0;
};

struct Interface {
  Attrs attrs;
  std::string name;
  std::string base;  // empty for a dispinterface
  bool dispinterface = false;
  bool defined = false;   // not only forward-declared
  bool imported = false;  // declared in an imported file
  std::string header;     // generated header that declares it
  std::string uuid;
  std::vector<Method> methods;  // for a dispinterface: properties (as get/put) and methods
  std::vector<Method> eventMethods;  // dispinterface methods (fire helpers)
  int line = 0;
};

struct CoclassEntry {
  Attrs attrs;
  std::string name;
  bool dispinterface = false;
};

struct Coclass {
  Attrs attrs;
  std::string name;
  std::vector<CoclassEntry> entries;
};

struct EnumDef {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;  // name, raw value text (may be empty)
  bool imported = false;
};

struct Library {
  Attrs attrs;
  std::string name;
  bool present = false;
};

struct File {
  std::string path;                  // as given relative to the include root
  std::vector<std::string> imports;  // generated headers of imported files
  std::vector<Interface*> interfaces;  // declared here (in order)
  std::vector<Coclass> coclasses;
  std::vector<EnumDef*> enums;
  Library library;
};

// Everything known, across imports.
struct Symbols {
  std::map<std::string, std::unique_ptr<Interface>> interfaces;
  std::map<std::string, std::unique_ptr<EnumDef>> enums;
  std::map<std::string, TypeRef> typedefs;
};

}  // namespace idlc
