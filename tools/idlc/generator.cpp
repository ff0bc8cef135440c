#include "tools/idlc/generator.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tools/idlc/parser.h"

namespace idlc {

namespace {

enum class Cat { Scalar, Bstr, Variant, Array, Interface, Struct, Guid, RefGuid, Void };

struct TypeInfo {
  std::string cpp;  // the C++ spelling of the base (SAFEARRAY(T) is "SAFEARRAY*")
  std::string vt;   // VARTYPE expression; empty when not an automation type
  Cat cat = Cat::Scalar;
  std::string iface;
};

struct Scalar {
  const char* name;
  const char* cpp;
  const char* vt;
};
const Scalar kScalars[] = {
    {"long", "LONG", "VT_I4"},           {"LONG", "LONG", "VT_I4"},
    {"unsigned long", "ULONG", "VT_UI4"}, {"ULONG", "ULONG", "VT_UI4"},
    {"DWORD", "DWORD", "VT_UI4"},        {"short", "SHORT", "VT_I2"},
    {"SHORT", "SHORT", "VT_I2"},         {"unsigned short", "USHORT", "VT_UI2"},
    {"USHORT", "USHORT", "VT_UI2"},      {"WORD", "WORD", "VT_UI2"},
    {"int", "INT", "VT_INT"},            {"INT", "INT", "VT_INT"},
    {"unsigned int", "UINT", "VT_UINT"}, {"UINT", "UINT", "VT_UINT"},
    {"double", "double", "VT_R8"},       {"DOUBLE", "double", "VT_R8"},
    {"float", "float", "VT_R4"},         {"FLOAT", "float", "VT_R4"},
    {"DATE", "DATE", "VT_DATE"},         {"VARIANT_BOOL", "VARIANT_BOOL", "VT_BOOL"},
    {"BOOL", "BOOL", "VT_I4"},           {"BYTE", "BYTE", "VT_UI1"},
    {"byte", "BYTE", "VT_UI1"},          {"unsigned char", "BYTE", "VT_UI1"},
    {"hyper", "LONGLONG", "VT_I8"},      {"LONGLONG", "LONGLONG", "VT_I8"},
    {"unsigned hyper", "ULONGLONG", "VT_UI8"}, {"ULONGLONG", "ULONGLONG", "VT_UI8"},
    {"HRESULT", "HRESULT", "VT_ERROR"},  {"SCODE", "SCODE", "VT_ERROR"},
    {"CLIPFORMAT", "CLIPFORMAT", "VT_UI2"},
};
const char* kStructs[] = {"FORMATETC", "STGMEDIUM", "CONNECTDATA", "STATDATA", "HGLOBAL", "FILETIME", "STATSTG"};
const char* kBuiltinInterfaces[] = {"IUnknown", "IDispatch", "IStorage", "IStream", "ISequentialStream",
                                    "IEnumSTATSTG", "ILockBytes"};

class Gen {
 public:
  Gen(const File& f, const Symbols& s) : f_(f), s_(s) {}

  Output Run() {
    Output out;
    Header();
    Source();
    out.header = h_.str();
    out.source = c_.str();
    return out;
  }

 private:
  [[noreturn]] void Fail(const Interface& i, const Method* m, const std::string& msg) const {
    throw std::runtime_error(f_.path + ":" + std::to_string(m ? m->line : i.line) + ": " + i.name +
                             (m ? "::" + m->name : std::string()) + ": " + msg);
  }

  bool IsInterfaceName(const std::string& n) const {
    for (auto* b : kBuiltinInterfaces)
      if (n == b) return true;
    return s_.interfaces.count(n) > 0;
  }

  bool DerivesFromDispatch(const std::string& name) const {
    std::string n = name;
    for (int guard = 0; guard < 64; ++guard) {
      if (n == "IDispatch") return true;
      auto it = s_.interfaces.find(n);
      if (it == s_.interfaces.end()) return false;
      if (it->second->dispinterface) return true;
      n = it->second->base;
    }
    return false;
  }

  // The base type with typedefs resolved; extra stars from typedefs go to *stars.
  TypeInfo Resolve(const std::string& name, const std::string& element, int* stars) const {
    TypeInfo t;
    if (auto it = s_.typedefs.find(name); it != s_.typedefs.end()) {
      *stars += it->second.stars;
      return Resolve(it->second.base, it->second.element, stars);
    }
    if (s_.enums.count(name)) return {"LONG", "VT_I4", Cat::Scalar, {}};
    for (const auto& sc : kScalars)
      if (name == sc.name) return {sc.cpp, sc.vt, Cat::Scalar, {}};
    if (name == "BSTR") return {"BSTR", "VT_BSTR", Cat::Bstr, {}};
    if (name == "VARIANT") return {"VARIANT", "VT_VARIANT", Cat::Variant, {}};
    if (name == "void") return {"void", "", Cat::Void, {}};
    if (name == "GUID" || name == "IID" || name == "CLSID") return {"GUID", "", Cat::Guid, {}};
    if (name == "REFIID" || name == "REFCLSID" || name == "REFGUID") return {name, "", Cat::RefGuid, {}};
    if (name == "SAFEARRAY") {
      int es = 0;
      TypeInfo e = Resolve(element, "", &es);
      if (e.vt.empty() || es != 0 || e.cat == Cat::Array)
        throw std::runtime_error(f_.path + ": SAFEARRAY of " + element + " is not supported");
      return {"SAFEARRAY*", "VARTYPE(VT_ARRAY | " + e.vt + ")", Cat::Array, {}};
    }
    for (auto* st : kStructs)
      if (name == st) return {name, "", Cat::Struct, {}};
    if (IsInterfaceName(name)) return {name, DerivesFromDispatch(name) ? "VT_DISPATCH" : "VT_UNKNOWN", Cat::Interface, name};
    throw std::runtime_error(f_.path + ": unknown type " + name);
  }

  struct P {
    const Param* p;
    TypeInfo t;
    std::string decl;   // C++ parameter type
    std::string value;  // C++ value type that travels (after removing the out level)
    std::string vt;     // VARTYPE of the value; empty when not automation
    bool inByPointer = false;  // [in] T* of a struct or scalar: the value travels
  };

  std::vector<P> Params(const Interface& i, const Method& m) const {
    std::vector<P> out;
    for (const auto& p : m.params) {
      P q;
      q.p = &p;
      int stars = p.type.stars;
      q.t = Resolve(p.type.base, p.type.element, &stars);
      q.decl = (p.type.isConst ? "const " : "") + q.t.cpp + std::string(stars, '*');
      int valueStars = stars;
      if (p.dir != Dir::In) {
        if (stars < 1) Fail(i, &m, "[out] parameter " + p.name + " must be a pointer");
        valueStars = stars - 1;
      }
      if (q.t.cat == Cat::Interface) {
        if (valueStars != 1) Fail(i, &m, "interface parameter " + p.name + " has the wrong pointer level");
        q.value = q.t.cpp + "*";
      } else if (p.dir == Dir::In && valueStars == 1 &&
                 (q.t.cat == Cat::Struct || q.t.cat == Cat::Scalar || q.t.cat == Cat::Guid || q.t.cat == Cat::Variant)) {
        q.inByPointer = true;
        q.value = q.t.cpp;
      } else {
        if (valueStars != 0) Fail(i, &m, "parameter " + p.name + " has an unsupported pointer level");
        if (q.t.cat == Cat::Void) Fail(i, &m, "void parameter");
        q.value = q.t.cat == Cat::RefGuid ? "GUID" : q.t.cpp;
      }
      // An [in] VARIANT* is a VARIANT for late-bound callers.
      if (!q.inByPointer || q.t.cat == Cat::Variant) q.vt = q.t.vt;
      out.push_back(q);
    }
    return out;
  }

  static std::string CppName(const Method& m) {
    switch (m.kind) {
      case Kind::PropGet: return "get_" + m.name;
      case Kind::PropPut: return "put_" + m.name;
      case Kind::PropPutRef: return "putref_" + m.name;
      default: return m.name;
    }
  }

  std::string Signature(const Interface& i, const Method& m) const {
    std::string s = "(";
    auto ps = Params(i, m);
    for (std::size_t k = 0; k < ps.size(); ++k) {
      if (k) s += ", ";
      s += ps[k].decl + " " + ps[k].p->name;
    }
    return s + ")";
  }

  static std::string GuidInit(const std::string& text, const std::string& where) {
    unsigned a, b, c, d[8];
    if (std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &a, &b, &c, &d[0], &d[1], &d[2], &d[3],
                    &d[4], &d[5], &d[6], &d[7]) != 11 || text.size() != 36)
      throw std::runtime_error(where + ": bad uuid '" + text + "'");
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "{0x%08X, 0x%04X, 0x%04X, {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}}", a, b,
                  c, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    return buf;
  }

  static std::string IidName(const Interface& i) { return (i.dispinterface ? "DIID_" : "IID_") + i.name; }

  // The methods of i and of its IDL-declared bases, base first, with their vtable slots.
  std::vector<std::pair<const Method*, int>> Chain(const Interface& i) const {
    std::vector<const Interface*> chain;
    const Interface* cur = &i;
    int baseSlots = 0;
    while (cur) {
      chain.insert(chain.begin(), cur);
      if (cur->dispinterface) {
        baseSlots = 7;
        break;
      }
      if (cur->base == "IUnknown") {
        baseSlots = 3;
        break;
      }
      if (cur->base == "IDispatch") {
        baseSlots = 7;
        break;
      }
      auto it = s_.interfaces.find(cur->base);
      if (it == s_.interfaces.end() || !it->second->defined) Fail(*cur, nullptr, "unknown base " + cur->base);
      cur = it->second.get();
    }
    std::vector<std::pair<const Method*, int>> out;
    int slot = baseSlots;
    for (auto* c : chain)
      for (const auto& m : c->methods) out.emplace_back(&m, slot++);
    return out;
  }

  std::string Id() const {
    std::string id;
    for (char ch : f_.path) id += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return id;
  }

  void Header() {
    h_ << "#pragma once\n// Generated by idlc from " << f_.path << "; do not edit.\n";
    h_ << "#include \"platform/com/idl_support.h\"\n";
    for (const auto& imp : f_.imports) h_ << "#include \"" << imp << "\"\n";
    h_ << "\n";
    for (const auto& [name, iface] : s_.interfaces)
      if (!iface->imported && (iface->defined ? true : true)) {
        bool builtin = false;
        for (auto* b : kBuiltinInterfaces) builtin |= name == b;
        if (!builtin && (!iface->defined || !iface->imported)) h_ << "struct " << name << ";\n";
      }
    h_ << "\n";
    for (const EnumDef* e : f_.enums) {
      h_ << "enum " << e->name << " : LONG {\n";
      for (const auto& [n, v] : e->values) h_ << "  " << n << (v.empty() ? "" : " = " + v) << ",\n";
      h_ << "};\n\n";
    }
    for (const Interface* i : f_.interfaces) InterfaceHeader(*i);
    for (const auto& c : f_.coclasses) {
      h_ << "// coclass " << c.name << (c.attrs.Has("helpstring") ? ": " + c.attrs.Arg("helpstring") : "") << "\n";
      h_ << "inline constexpr CLSID CLSID_" << c.name << " = " << GuidInit(c.attrs.Arg("uuid"), c.name) << ";\n";
    }
    if (f_.library.present) {
      h_ << "// library " << f_.library.name
         << (f_.library.attrs.Has("helpstring") ? ": " + f_.library.attrs.Arg("helpstring") : "")
         << (f_.library.attrs.Has("version") ? ", version " + f_.library.attrs.Arg("version") : "") << "\n";
      h_ << "inline constexpr GUID LIBID_" << f_.library.name << " = "
         << GuidInit(f_.library.attrs.Arg("uuid"), f_.library.name) << ";\n";
    }
    h_ << "\n// Registers the proxies and stubs of this file's interfaces (runs in every\n"
          "// program that includes this header).\n";
    h_ << "bool tqv_idl_register_" << Id() << "();\n";
    h_ << "inline const bool tqv_idl_registered_" << Id() << " = tqv_idl_register_" << Id() << "();\n";
  }

  void InterfaceHeader(const Interface& i) {
    std::string base = i.dispinterface ? "IDispatch" : i.base;
    h_ << "// " << i.name;
    if (i.attrs.Has("helpstring")) h_ << ": " << i.attrs.Arg("helpstring");
    h_ << "\ninline constexpr IID " << IidName(i) << " = " << GuidInit(i.uuid, i.name) << ";\n";
    h_ << "struct " << i.name << " : " << base << " {\n";
    for (const auto& m : i.methods) {
      if (!i.dispinterface && m.ret.base != "HRESULT") Fail(i, &m, "methods must return HRESULT");
      h_ << "  virtual HRESULT " << CppName(m) << Signature(i, m) << " = 0;\n";
    }
    h_ << "};\n";
    h_ << "TQV_INTERFACE_TRAITS(" << i.name << ", " << base << ", " << IidName(i) << ");\n";
    if (Dispatchable(i))
      h_ << "template <>\nstruct tqv::com::DispatchTraits<" << i.name
         << "> {\n  static const tqv::com::DispatchTable& Table();\n};\n";
    if (i.dispinterface && !i.eventMethods.empty()) {
      h_ << "// Fires the events of " << i.name << " at one sink.\nstruct " << i.name << "_Fire {\n";
      for (const auto& m : i.eventMethods) {
        std::string sig = Signature(i, m);
        h_ << "  static HRESULT " << m.name << "(IDispatch* sink" << (sig == "()" ? ")" : ", " + sig.substr(1)) << ";\n";
      }
      h_ << "};\n";
    }
    h_ << "\n";
  }

  bool Dispatchable(const Interface& i) const { return DerivesFromDispatch(i.name) && !i.attrs.Has("local"); }

  void Source() {
    c_ << "// Generated by idlc from " << f_.path << "; do not edit.\n";
    c_ << "#include \"" << HeaderFor(f_.path) << "\"\n\n";
    c_ << "namespace {\n\nusing namespace tqv::com::dispatch;\nusing tqv::com::rpc::Local;\n\n";
    for (const Interface* i : f_.interfaces) {
      if (Dispatchable(*i)) DispatchSource(*i);
      if (!i->dispinterface && !i->attrs.Has("local")) {
        ProxySource(*i);
        StubSource(*i);
      }
    }
    c_ << "}  // namespace\n\n";
    for (const Interface* i : f_.interfaces) {
      if (Dispatchable(*i))
        c_ << "const tqv::com::DispatchTable& tqv::com::DispatchTraits<" << i->name << ">::Table() { return kTable_"
           << i->name << "; }\n\n";
      if (i->dispinterface) FireSource(*i);
    }
    c_ << "bool tqv_idl_register_" << Id() << "() {\n";
    for (const Interface* i : f_.interfaces) {
      if (i->attrs.Has("local")) continue;
      if (i->dispinterface)
        c_ << "  tqv::com::rpc::RegisterInterface(" << IidName(*i) << ", \"" << i->name
           << "\", &tqv::com::rpc::CreateDispatchProxy, &tqv::com::rpc::DispatchStubFunction);\n";
      else
        c_ << "  tqv::com::rpc::RegisterInterface(" << IidName(*i) << ", \"" << i->name
           << "\", &tqv::com::rpc::MakeProxy<Proxy_" << i->name << ">, &Stub_" << i->name << ");\n";
    }
    c_ << "  return true;\n}\n";
  }

  static const char* KindName(Kind k) {
    switch (k) {
      case Kind::PropGet: return "PropertyGet";
      case Kind::PropPut: return "PropertyPut";
      case Kind::PropPutRef: return "PropertyPutRef";
      default: return "Method";
    }
  }
  static const char* DirName(Dir d) {
    switch (d) {
      case Dir::Out: return "Out";
      case Dir::InOut: return "InOut";
      case Dir::Retval: return "Retval";
      default: return "In";
    }
  }
  static std::string Quote(const std::string& s) {
    std::string q = "\"";
    for (char ch : s) {
      if (ch == '"') q += "\\\"";
      else q += ch;
    }
    return q + "\"";
  }

  void DispatchSource(const Interface& i) {
    auto chain = Chain(i);
    std::vector<std::string> members;
    long autoId = 0x60020000;
    std::size_t n = 0;
    for (auto [mp, slot] : chain) {
      const Method& m = *mp;
      auto ps = Params(i, m);
      std::string fn = "Invoke_" + i.name + "_" + std::to_string(n);
      c_ << "HRESULT " << fn << "(void* s, VARIANT** a, VARIANT* r, UINT* bad) {\n";
      c_ << "  auto* self = static_cast<" << i.name << "*>(s);\n";
      if (m.params.empty()) c_ << "  (void)a;\n";
      std::string args, commits;
      bool hasRet = false;
      std::size_t argCount = 0;
      for (std::size_t k = 0; k < ps.size(); ++k) {
        const P& q = ps[k];
        if (q.vt.empty()) Fail(i, &m, "parameter " + q.p->name + " is not an automation type");
        std::string var = "p" + std::to_string(k);
        if (!args.empty()) args += ", ";
        switch (q.p->dir) {
          case Dir::In:
            c_ << "  In<" << q.value << ", " << q.vt << "> " << var << "(a[" << k << "]);\n";
            c_ << "  if (FAILED(" << var << ".hr)) { *bad = " << k << "; return " << var << ".hr; }\n";
            args += (q.inByPointer ? "&" : "") + var + ".value";
            ++argCount;
            break;
          case Dir::Out:
          case Dir::InOut:
            c_ << "  Out<" << q.value << ", " << q.vt << "> " << var << "(a[" << k << "], "
               << (q.p->dir == Dir::InOut ? "true" : "false") << ");\n";
            c_ << "  if (FAILED(" << var << ".hr)) { *bad = " << k << "; return " << var << ".hr; }\n";
            args += var + ".ptr";
            commits += "    " + var + ".Commit();\n";
            ++argCount;
            break;
          case Dir::Retval:
            if (k + 1 != ps.size()) Fail(i, &m, "retval must be the last parameter");
            c_ << "  Ret<" << q.value << ", " << q.vt << "> ret(r);\n";
            args += "&ret.value";
            commits += "    ret.Commit();\n";
            hasRet = true;
            break;
        }
      }
      if (!hasRet) c_ << "  (void)r;\n";
      c_ << "  HRESULT hr = self->" << CppName(m) << "(" << args << ");\n";
      if (!commits.empty()) c_ << "  if (SUCCEEDED(hr)) {\n" << commits << "  }\n";
      c_ << "  (void)bad;\n  return hr;\n}\n";
      std::string paramsName = "nullptr";
      if (!ps.empty()) {
        paramsName = "kParams_" + i.name + "_" + std::to_string(n);
        c_ << "const tqv::com::DispatchParam " << paramsName << "[] = {\n";
        for (const P& q : ps)
          c_ << "    {" << Quote(q.p->name) << ", " << q.vt << ", tqv::com::ParamDir::" << DirName(q.p->dir)
             << "},\n";
        c_ << "};\n";
      }
      long id = m.hasId ? m.id : autoId + long(n);
      members.push_back("    {" + Quote(m.name) + ", " + std::to_string(id) + ", tqv::com::InvokeKind::" +
                        KindName(m.kind) + ", " + paramsName + ", " + std::to_string(argCount) + ", " +
                        (hasRet ? "true" : "false") + ", " + Quote(m.help) + ", &" + fn + "},\n");
      ++n;
    }
    if (members.empty()) {
      c_ << "const tqv::com::DispatchMember* const kMembers_" << i.name << " = nullptr;\n";
    } else {
      c_ << "const tqv::com::DispatchMember kMembers_" << i.name << "[] = {\n";
      for (auto& s : members) c_ << s;
      c_ << "};\n";
    }
    c_ << "const tqv::com::DispatchTable kTable_" << i.name << " = {" << Quote(i.name) << ", &" << IidName(i)
       << ", kMembers_" << i.name << ", " << members.size() << "};\n\n";
  }

  // A BOOL parameter named fRelease next to an [in] STGMEDIUM*: the callee
  // takes the medium over on success.
  static int ReleaseFlag(const std::vector<P>& ps) {
    for (std::size_t k = 0; k < ps.size(); ++k)
      if (ps[k].p->name == "fRelease" && ps[k].t.cpp == "BOOL") return int(k);
    return -1;
  }
  static int InMedium(const std::vector<P>& ps) {
    for (std::size_t k = 0; k < ps.size(); ++k)
      if (ps[k].inByPointer && ps[k].t.cpp == "STGMEDIUM") return int(k);
    return -1;
  }

  void ProxySource(const Interface& i) {
    std::string base = Dispatchable(i) ? "tqv::com::DispatchImpl<" + i.name + ">" : i.name;
    c_ << "class Proxy_" << i.name << " final : public tqv::com::rpc::Proxy<" << base << "> {\n public:\n";
    c_ << "  using Proxy::Proxy;\n";
    for (auto [mp, slot] : Chain(i)) {
      const Method& m = *mp;
      auto ps = Params(i, m);
      c_ << "  HRESULT " << CppName(m) << Signature(i, m) << " override {\n";
      if (m.local) {
        for (const P& q : ps) c_ << "    (void)" << q.p->name << ";\n";
        c_ << "    return E_NOTIMPL;\n  }\n";
        continue;
      }
      c_ << "    tqv::com::rpc::Call call(*this, " << IidName(i) << ", " << slot << ");\n";
      for (const P& q : ps) {
        const std::string& nm = q.p->name;
        if (q.p->dir == Dir::In) {
          if (q.inByPointer)
            c_ << "    call.In(tqv::com::rpc::ValueOr(" << nm << "));\n";
          else if (q.t.cat == Cat::RefGuid)
            c_ << "    call.In(GUID(" << nm << "));\n";
          else
            c_ << "    call.In(" << nm << ");\n";
        } else if (q.p->dir == Dir::InOut) {
          c_ << "    call.In(tqv::com::rpc::ValueOr(" << nm << "));\n";
        }
      }
      c_ << "    HRESULT hr = call.Send();\n    if (call.Succeeded()) {\n";
      for (const P& q : ps) {
        if (q.p->dir == Dir::Out || q.p->dir == Dir::Retval) c_ << "      call.Out(" << q.p->name << ");\n";
        if (q.p->dir == Dir::InOut) c_ << "      call.InOut(" << q.p->name << ");\n";
      }
      int rel = ReleaseFlag(ps), med = InMedium(ps);
      if (rel >= 0 && med >= 0)
        c_ << "      if (" << ps[rel].p->name << " && " << ps[med].p->name << ") ReleaseStgMedium("
           << ps[med].p->name << ");\n";
      c_ << "      if (!call.Reply().Ok()) hr = RPC_E_INVALID_DATA;\n";
      c_ << "    } else {\n";
      for (const P& q : ps)
        if (q.p->dir == Dir::Out || q.p->dir == Dir::Retval)
          c_ << "      if (" << q.p->name << ") *" << q.p->name << " = {};\n";
      c_ << "    }\n    return hr;\n  }\n";
    }
    c_ << "};\n\n";
  }

  void StubSource(const Interface& i) {
    c_ << "HRESULT Stub_" << i.name
       << "(IUnknown* target, ULONG method, tqv::com::rpc::Message& in, tqv::com::rpc::Message& out, HRESULT* "
          "result) {\n";
    c_ << "  tqv::com::ComPtr<" << i.name << "> self;\n";
    c_ << "  HRESULT q = target->QueryInterface(" << IidName(i) << ", self.PutVoid());\n";
    c_ << "  if (FAILED(q)) return q;\n  (void)in;\n  (void)out;\n  switch (method) {\n";
    for (auto [mp, slot] : Chain(i)) {
      const Method& m = *mp;
      auto ps = Params(i, m);
      c_ << "    case " << slot << ": {  // " << CppName(m) << "\n";
      if (m.local) {
        c_ << "      *result = E_NOTIMPL;\n      return S_OK;\n    }\n";
        continue;
      }
      std::string args;
      int rel = ReleaseFlag(ps), med = InMedium(ps);
      for (std::size_t k = 0; k < ps.size(); ++k) {
        const P& q = ps[k];
        std::string var = "p" + std::to_string(k);
        c_ << "      Local<" << q.value << "> " << var << ";\n";
        if (q.p->dir == Dir::In || q.p->dir == Dir::InOut) c_ << "      Read(in, " << var << ".v);\n";
        if (!args.empty()) args += ", ";
        if (int(k) == rel && med >= 0)
          args += "TRUE";
        else if (q.p->dir == Dir::In && !q.inByPointer)
          args += var + ".v";
        else
          args += "&" + var + ".v";
      }
      c_ << "      if (!in.Ok()) return in.Failure();\n";
      c_ << "      *result = self->" << CppName(m) << "(" << args << ");\n";
      if (rel >= 0 && med >= 0) c_ << "      if (SUCCEEDED(*result)) p" << med << ".keep = true;\n";
      c_ << "      if (SUCCEEDED(*result)) {\n";
      for (std::size_t k = 0; k < ps.size(); ++k)
        if (ps[k].p->dir != Dir::In) c_ << "        Write(out, p" << k << ".v);\n";
      c_ << "      }\n      return S_OK;\n    }\n";
    }
    c_ << "    default:\n      return RPC_E_INVALIDMETHOD;\n  }\n}\n\n";
  }

  void FireSource(const Interface& i) {
    long autoId = 0x60020000;
    std::size_t idx = 0;
    for (const auto& m : i.methods) {
      ++idx;
      if (m.kind != Kind::Method) continue;
      (void)autoId;
      auto ps = Params(i, m);
      std::string sig = Signature(i, m);
      c_ << "HRESULT " << i.name << "_Fire::" << m.name << "(IDispatch* sink"
         << (sig == "()" ? ")" : ", " + sig.substr(1)) << " {\n";
      c_ << "  if (!sink) return E_POINTER;\n";
      std::size_t nargs = 0;
      for (const P& q : ps)
        if (q.p->dir != Dir::Retval) ++nargs;
      if (nargs) c_ << "  VARIANT args[" << nargs << "];\n";
      std::size_t pos = 0;
      std::string retVar;
      for (const P& q : ps) {
        if (q.vt.empty()) Fail(i, &m, "parameter " + q.p->name + " is not an automation type");
        if (q.p->dir == Dir::Retval) {
          retVar = q.p->name;
          continue;
        }
        std::size_t slot = nargs - 1 - pos++;
        if (q.p->dir == Dir::In)
          c_ << "  tqv::com::dispatch::Borrow<" << q.value << ", " << q.vt << ">("
             << (q.inByPointer ? "tqv::com::rpc::ValueOr(" + q.p->name + ")" : q.p->name) << ", args[" << slot
             << "]);\n";
        else
          c_ << "  tqv::com::dispatch::ByRef<" << q.value << ", " << q.vt << ">(" << q.p->name << ", args[" << slot
             << "]);\n";
      }
      c_ << "  DISPPARAMS params{" << (nargs ? "args" : "nullptr") << ", nullptr, " << nargs << ", 0};\n";
      long id = m.hasId ? m.id : 0x60020000 + long(idx - 1);
      if (!retVar.empty()) {
        const P& q = ps.back();
        c_ << "  tqv::com::Variant res;\n";
        c_ << "  HRESULT hr = sink->Invoke(" << id
           << ", GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &res, nullptr, nullptr);\n";
        c_ << "  if (SUCCEEDED(hr) && " << retVar << ") hr = tqv::com::dispatch::Value<" << q.value << ", " << q.vt
           << ">::Read(res, *" << retVar << ");\n  return hr;\n}\n\n";
      } else {
        c_ << "  return sink->Invoke(" << id
           << ", GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);\n}\n\n";
      }
    }
  }

  const File& f_;
  const Symbols& s_;
  std::ostringstream h_;
  std::ostringstream c_;
};

}  // namespace

Output Generate(const File& file, const Symbols& symbols) { return Gen(file, symbols).Run(); }

}  // namespace idlc
