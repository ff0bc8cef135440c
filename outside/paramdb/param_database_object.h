#pragma once
// ParamDatabase: the parameter database object. DbOpen reads a module
// database (".prd") whole; every question is then answered from memory in the
// forms listed in param_database.idl. What each kind answers:
//
// DbGetInfo(kind)
//   1 terminal type            2 current language          3 "1"/"0" option flags in use
//   4 (parameter id, flag id) of every parameter, or VT_NULL
//   5 option flags (flag id, address)                        6 save types (key, address, code)
//   7 version                  8 virtual flag ids (list)    9/10 read lists global/per group
//   11 vector support          12/13 write lists global/per group (rows: parameter id, flag id)
//   14 name of the current language   15 language codes offered   16 VT_NULL (texts reloaded)
//   17 function blocks         18 (ampere parameter, value for 5 A, value for 1 A) or VT_NULL
//   19 the ten handshake codes (name, address)               20 number of setting groups
// DbQuery(kind, 0, id)
//   0 children of an element (VT_NULL leaf, text one, list several)
//   1 option condition of an element ("BASIC", a flag id or a list of flag ids)
//   2/11/12 parameters of a leaf (parameter id, flag id): all / readable / writable; VT_NULL none
//   3 save type list  4 function block  5 display name  6 number of child elements
//   7 (leaf name, leaf's parent id) of a parameter   8 (name, parent id) of an element, VT_NULL for "0"
//   9 condition of a virtual flag (VT_NULL, a flag id or a list)
//   10 the element of an element id, parameter id or function block name, VT_NULL when unknown
// DbSetInfo(kind, text)
//   1 hiding condition of a parameter   2 switch group (value, text) or VT_NULL
//   4 transfer rows (condition, id, access, address, type code)
//   5 definition rows (condition, id, access, name parameter, name, description, unit, type,
//     range, step, switch group, flag selector)
//   6 (name, switch group, group kind) or VT_NULL for an unknown parameter
//   7 group kind ("A" per setting group)   8 sets the language   9 sets the ampere level ("1"/"5")
//   10 flag id of a flag name or id
// DbQueryList(kind, ids, count)
//   18 switch value table (parameter id, value, text) of every switch parameter
//   21 (parameter id, name, switch marker, group kind, leaf's parent id) of the known ids, or VT_NULL
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outside/paramdb/param_database.h"
#include "outside/paramdb/prd_model.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"

namespace tqv::paramdb {

// The indexed model and the answers built from it (no COM state).
class Catalog {
 public:
  explicit Catalog(prd::Model model);

  const prd::Model& model() const { return model_; }
  const std::string& language() const { return language_; }
  // Any code of letters, digits, "-" and "_" up to 16 characters; texts without
  // a translation stay in the database's own language.
  bool SetLanguage(const std::string& code);
  bool SetAmpereLevel(const std::string& level);
  const std::string& ampereLevel() const { return ampere_; }

  HRESULT GetInfo(long kind, VARIANT* out) const;
  HRESULT Query(long kind, const std::string& id, VARIANT* out) const;
  HRESULT SetInfo(long kind, const std::string& value, VARIANT* out);
  HRESULT QueryList(long kind, const std::vector<std::string>& ids, VARIANT* out) const;

 private:
  const prd::Element* FindElement(const std::string& id) const;
  const prd::Parameter* FindParameter(const std::string& id) const;
  std::vector<const prd::Element*> Children(long id) const;
  std::string ElementName(const prd::Element& e) const;
  std::string ParameterText(char kind, long parIdx, const std::string& base) const;
  std::string LeafParentId(const prd::Parameter& p) const;
  HRESULT TransferList(bool perGroup, char access, VARIANT* out) const;
  HRESULT ParameterList(long element, char access, VARIANT* out) const;

  prd::Model model_;
  std::string language_;
  std::string ampere_ = "1";
  std::map<long, const prd::Element*> elements_;
  std::map<long, std::vector<const prd::Element*>> children_;  // -1: below the terminal
  std::map<long, const prd::Parameter*> parameters_;
  std::map<long, std::vector<const prd::Parameter*>> byElement_;
  std::map<std::string, const std::vector<prd::SwitchValue>*> switchGroups_;
  std::map<std::string, std::string> translations_;  // language \x1f kind \x1f id -> text
};

class ParamDatabaseObject : public com::Object<com::DispatchImpl<IParamDatabase>, ISupportErrorInfo> {
 public:
  HRESULT DbOpen(BSTR path, BSTR language, BSTR options) override;
  HRESULT DbGetInfo(LONG kind, VARIANT* data) override;
  HRESULT DbQuery(LONG kind, LONG flags, BSTR id, VARIANT* data) override;
  HRESULT DbSetInfo(LONG kind, BSTR value, VARIANT* data) override;
  HRESULT DbClose() override;
  HRESULT DbQueryList(LONG kind, SAFEARRAY* ids, LONG count, VARIANT* data) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  static inline const char16_t kSource[] = u"ParamDb.ParamDatabase.1";

 private:
  HRESULT Fail(HRESULT hr, const std::string& message);
  std::unique_ptr<Catalog> catalog_;
};

// A factory for ParamDatabase (one reference for the caller).
IClassFactory* NewParamDatabaseFactory();

}  // namespace tqv::paramdb
