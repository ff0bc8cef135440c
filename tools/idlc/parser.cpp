/*
 * Builds the Symbols table and a File record from IDL source by recursive descent over Lexer
 * tokens. Parser::ParseFile locates and reads one file and runs a FileParser over it. Each import
 * statement calls back into ParseFile, so imported files are parsed first, into the same Symbols,
 * flagged as imported. Interfaces and enums are owned by Symbols; the File keeps pointers only to
 * those declared in the file itself, plus its coclasses, library and the headers of its imports.
 */
#include "tools/idlc/parser.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tools/idlc/build_files.h"
#include "tools/idlc/lexer.h"

namespace idlc {

bool Attrs::Has(const std::string& name) const {
  return std::any_of(list.begin(), list.end(), [&](const Attr& a) { return a.name == name; });
}
std::string Attrs::Arg(const std::string& name) const {
  for (const auto& a : list)
    if (a.name == name) return a.arg;
  return {};
}

// "platform/com/idl/x.idl" becomes "platform/com/idl/x.h"; a name without the .idl suffix just
// gets ".h" appended.
std::string HeaderFor(const std::string& idlPath) {
  std::string h = idlPath;
  if (h.size() > 4 && h.compare(h.size() - 4, 4, ".idl") == 0) h.resize(h.size() - 4);
  return h + ".h";
}

namespace {

// Strips one pair of surrounding quotes and leaves other text unchanged, so uuid(...) and
// helpstring("...") both give bare text.
std::string Unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// Parses the items of one file: lx_ supplies tokens, declarations go into sym_ and, unless
// imported_ is set, into file_ too, and import_ is called with each imported path.
class FileParser {
 public:
  FileParser(Lexer& lx, Symbols& sym, File& file, bool imported,
             std::function<void(const std::string&)> importFn)
      : lx_(lx), sym_(sym), file_(file), imported_(imported), import_(std::move(importFn)) {}

  // With untilBrace the loop ends at the closing '}', which it consumes, and end of input is an
  // error; at top level it ends at end of input.
  void Items(bool untilBrace) {
    for (;;) {
      if (lx_.Peek().kind == Tok::End) {
        if (untilBrace) lx_.Fail("missing '}'");
        return;
      }
      if (untilBrace && lx_.IsPunct('}')) {
        lx_.Next();
        return;
      }
      Item();
    }
  }

 private:
  void Expect(char c) {
    if (!lx_.IsPunct(c)) lx_.Fail(std::string("expected '") + c + "', found '" + lx_.Peek().text + "'");
    lx_.Next();
  }
  std::string Ident() {
    if (lx_.Peek().kind != Tok::Ident) lx_.Fail("expected a name, found '" + lx_.Peek().text + "'");
    return lx_.Next().text;
  }
  void SkipOptional(char c) {
    if (lx_.IsPunct(c)) lx_.Next();
  }

  // Returns an empty Attrs when no '[' follows. Arguments are read raw up to their closing
  // parenthesis, so they may hold commas or nested parentheses.
  Attrs AttrList() {
    Attrs attrs;
    if (!lx_.IsPunct('[')) return attrs;
    lx_.Next();
    while (!lx_.IsPunct(']')) {
      Attr a;
      a.name = Ident();
      if (lx_.IsPunct('(')) {
        lx_.Next();
        a.arg = Unquote(lx_.RawUntilClose());
        a.hasArg = true;
      }
      attrs.list.push_back(a);
      if (lx_.IsPunct(',')) lx_.Next();
      else if (!lx_.IsPunct(']')) lx_.Fail("expected ',' or ']' in attributes");
    }
    lx_.Next();
    return attrs;
  }

  // Normalizes spellings: "unsigned" alone becomes "unsigned int", "signed long" becomes "long",
  // "long long" becomes "hyper", and enum or struct keywords are dropped so only the tag name
  // remains.
  TypeRef Type() {
    TypeRef t;
    if (lx_.IsIdent("const")) {
      lx_.Next();
      t.isConst = true;
    }
    std::string word = Ident();
    if (word == "unsigned" || word == "signed") {
      std::string next = "int";
      if (lx_.Peek().kind == Tok::Ident &&
          (lx_.IsIdent("long") || lx_.IsIdent("short") || lx_.IsIdent("int") || lx_.IsIdent("char") ||
           lx_.IsIdent("hyper")))
        next = lx_.Next().text;
      t.base = word == "unsigned" ? "unsigned " + next : next;
    } else if (word == "SAFEARRAY") {
      Expect('(');
      // Only the element's base name is kept; its stars and const are not.
      TypeRef e = Type();
      Expect(')');
      t.base = "SAFEARRAY";
      t.element = e.base;
    } else if (word == "enum" || word == "struct") {
      t.base = Ident();
    } else {
      t.base = word;
    }
    if (t.base == "long" && lx_.IsIdent("long")) {
      lx_.Next();
      t.base = "hyper";
    }
    while (lx_.IsPunct('*')) {
      lx_.Next();
      ++t.stars;
    }
    return t;
  }

  void ParamList(Method& m) {
    Expect('(');
    // "(void)" is accepted as an empty parameter list.
    if (lx_.IsIdent("void")) {
      lx_.Next();
      if (lx_.IsPunct('*')) lx_.Fail("void* parameters are not supported");
    }
    while (!lx_.IsPunct(')')) {
      Param p;
      p.attrs = AttrList();
      p.type = Type();
      p.name = Ident();
      if (lx_.IsPunct('[')) lx_.Fail("array parameters are not supported; mark the method [local]");
      // out with retval gives Retval, in with out gives InOut, out alone gives Out, and anything
      // else, including no attributes, is In.
      bool in = p.attrs.Has("in"), out = p.attrs.Has("out");
      if (out && p.attrs.Has("retval")) p.dir = Dir::Retval;
      else if (in && out) p.dir = Dir::InOut;
      else if (out) p.dir = Dir::Out;
      else p.dir = Dir::In;
      m.params.push_back(p);
      if (lx_.IsPunct(',')) lx_.Next();
      else if (!lx_.IsPunct(')')) lx_.Fail("expected ',' or ')' in parameters");
    }
    lx_.Next();
  }

  void FillMethodAttrs(Method& m) {
    if (m.attrs.Has("propget")) m.kind = Kind::PropGet;
    else if (m.attrs.Has("propput")) m.kind = Kind::PropPut;
    else if (m.attrs.Has("propputref")) m.kind = Kind::PropPutRef;
    if (m.attrs.Has("id")) {
      m.hasId = true;
      // Base 0 lets the id be decimal, hex ("0x10") or octal; a non-number makes std::stol throw,
      // which ends the run in main's handler.
      m.id = std::stol(m.attrs.Arg("id"), nullptr, 0);
    }
    m.local = m.attrs.Has("local");
    m.help = m.attrs.Arg("helpstring");
  }

  Method MethodDecl(Attrs attrs) {
    Method m;
    m.attrs = std::move(attrs);
    m.line = lx_.Peek().line;
    m.ret = Type();
    m.name = Ident();
    ParamList(m);
    Expect(';');
    FillMethodAttrs(m);
    return m;
  }

  // Creates the Interface on first mention, so a forward declaration and the later definition
  // share one object whose dispinterface flag and line come from the first mention. The unique_ptr
  // in sym_ owns it, so pointers to it stay valid as the map grows.
  Interface& Declare(const std::string& name, bool disp, int line) {
    auto& slot = sym_.interfaces[name];
    if (!slot) {
      slot = std::make_unique<Interface>();
      slot->name = name;
      slot->dispinterface = disp;
      slot->line = line;
    }
    return *slot;
  }

  void InterfaceDecl(Attrs attrs, bool disp) {
    int line = lx_.Peek().line;
    std::string name = Ident();
    if (lx_.IsPunct(';')) {
      lx_.Next();
      Interface& i = Declare(name, disp, line);
      (void)i;
      return;
    }
    Interface& i = Declare(name, disp, line);
    // Symbols are shared across imports, so a second definition in another file is caught too.
    if (i.defined) lx_.Fail("interface " + name + " defined twice");
    i.defined = true;
    i.imported = imported_;
    i.header = HeaderFor(file_.path);
    i.attrs = std::move(attrs);
    i.uuid = i.attrs.Arg("uuid");
    if (i.uuid.empty()) lx_.Fail("interface " + name + " has no uuid");
    if (!disp) {
      Expect(':');
      i.base = Ident();
      Expect('{');
      while (!lx_.IsPunct('}')) i.methods.push_back(MethodDecl(AttrList()));
      lx_.Next();
    } else {
      Expect('{');
      bool inMethods = false;
      while (!lx_.IsPunct('}')) {
        if (lx_.IsIdent("properties") || lx_.IsIdent("methods")) {
          inMethods = lx_.Next().text == "methods";
          Expect(':');
          continue;
        }
        Attrs a = AttrList();
        if (inMethods) {
          Method m = MethodDecl(std::move(a));
          // A methods-section entry is stored in both lists, next to the property accessors and
          // among the fire helpers.
          i.eventMethods.push_back(m);
          i.methods.push_back(m);
        } else {
          // "[id(1)] long Count;" gives a getter HRESULT Count(long* pVal) with pVal as Retval
          // and, unless readonly, a setter HRESULT Count(long newVal), both with id 1.
          Method get;
          get.attrs = a;
          get.line = lx_.Peek().line;
          TypeRef t = Type();
          get.name = Ident();
          Expect(';');
          FillMethodAttrs(get);
          get.kind = Kind::PropGet;
          get.ret.base = "HRESULT";
          Param p;
          p.type = t;
          p.type.stars++;
          p.name = "pVal";
          p.dir = Dir::Retval;
          get.params.push_back(p);
          // The setter is copied from the getter so it keeps the same attributes, id, help and
          // line.
          Method put = get;
          put.kind = Kind::PropPut;
          put.params[0].type = t;
          put.params[0].name = "newVal";
          put.params[0].dir = Dir::In;
          i.methods.push_back(get);
          if (!a.Has("readonly")) i.methods.push_back(put);
        }
      }
      lx_.Next();
    }
    SkipOptional(';');
    // Imported interfaces stay only in sym_, so file_ lists just this file's own.
    if (!imported_) file_.interfaces.push_back(&i);
  }

  void EnumBody(EnumDef& e) {
    Expect('{');
    while (!lx_.IsPunct('}')) {
      std::string n = Ident();
      std::string value;
      if (lx_.IsPunct('=')) {
        lx_.Next();
        // The value is the token texts joined without spaces, so "1 << 2" is stored as "1<<2"; a
        // trailing comma before '}' is allowed.
        while (!lx_.IsPunct(',') && !lx_.IsPunct('}')) {
          if (lx_.Peek().kind == Tok::End) lx_.Fail("unterminated enum");
          value += lx_.Next().text;
        }
      }
      e.values.emplace_back(n, value);
      if (lx_.IsPunct(',')) lx_.Next();
    }
    lx_.Next();
  }

  void AddEnum(std::unique_ptr<EnumDef> e) {
    e->imported = imported_;
    EnumDef* raw = e.get();
    sym_.enums[e->name] = std::move(e);
    // sym_ owns the enum; file_ keeps a raw pointer only for one declared in this file.
    if (!imported_) file_.enums.push_back(raw);
  }

  void Typedef() {
    // Attributes before a typedef are read and discarded.
    AttrList();
    if (lx_.IsIdent("enum")) {
      lx_.Next();
      auto e = std::make_unique<EnumDef>();
      // typedef enum Tag { ... } Name; is registered under Name; the tag is read and ignored.
      if (lx_.Peek().kind == Tok::Ident) Ident();  // tag
      EnumBody(*e);
      e->name = Ident();
      Expect(';');
      AddEnum(std::move(e));
      return;
    }
    TypeRef t = Type();
    std::string name = Ident();
    Expect(';');
    // Other typedefs are only recorded as aliases; no type object is created.
    sym_.typedefs[name] = t;
  }

  void Item() {
    // Several quoted names may be listed with commas; each is handed to import_ as soon as it is
    // read, so that file is parsed before the rest of this one.
    if (lx_.IsIdent("import")) {
      lx_.Next();
      for (;;) {
        Token s = lx_.Next();
        if (s.kind != Tok::String) lx_.Fail("import expects a file name");
        import_(s.text);
        if (lx_.IsPunct(',')) {
          lx_.Next();
          continue;
        }
        break;
      }
      Expect(';');
      return;
    }
    // Their parenthesized text is read and discarded.
    if (lx_.IsIdent("importlib") || lx_.IsIdent("cpp_quote")) {
      lx_.Next();
      Expect('(');
      lx_.RawUntilClose();
      SkipOptional(';');
      return;
    }
    if (lx_.IsIdent("typedef")) {
      lx_.Next();
      Typedef();
      return;
    }
    if (lx_.IsIdent("enum")) {
      lx_.Next();
      auto e = std::make_unique<EnumDef>();
      e->name = Ident();
      EnumBody(*e);
      Expect(';');
      AddEnum(std::move(e));
      return;
    }
    Attrs attrs = AttrList();
    std::string word = Ident();
    if (word == "interface") return InterfaceDecl(std::move(attrs), false);
    if (word == "dispinterface") return InterfaceDecl(std::move(attrs), true);
    if (word == "library") {
      // The library body is parsed as ordinary items, so interfaces and coclasses inside it are
      // recorded like top-level ones; present is set only for a library in this file.
      file_.library.present = !imported_;
      file_.library.attrs = std::move(attrs);
      file_.library.name = Ident();
      Expect('{');
      Items(true);
      SkipOptional(';');
      return;
    }
    if (word == "coclass") {
      Coclass c;
      c.attrs = std::move(attrs);
      c.name = Ident();
      Expect('{');
      while (!lx_.IsPunct('}')) {
        CoclassEntry e;
        e.attrs = AttrList();
        std::string kind = Ident();
        if (kind != "interface" && kind != "dispinterface") lx_.Fail("coclass entries are interfaces");
        e.dispinterface = kind == "dispinterface";
        e.name = Ident();
        Expect(';');
        c.entries.push_back(e);
      }
      lx_.Next();
      SkipOptional(';');
      if (!imported_) file_.coclasses.push_back(c);
      return;
    }
    lx_.Fail("unexpected '" + word + "'");
  }

  Lexer& lx_;
  Symbols& sym_;
  File& file_;
  bool imported_;
  std::function<void(const std::string&)> import_;
};

}  // namespace

Parser::Parser(Symbols& symbols, std::vector<std::string> includeDirs)
    : sym_(symbols), includeDirs_(std::move(includeDirs)) {}

std::string Parser::Locate(const std::string& relPath) const {
  // Search order: an existing absolute path, then each include folder in order, then the path as
  // given.
  if (!relPath.empty() && relPath.front() == '/' && PathExists(relPath)) return relPath;
  for (const auto& d : includeDirs_) {
    const std::string p = JoinPath(d, relPath);
    if (PathExists(p)) return p;
  }
  if (PathExists(relPath)) return relPath;
  throw std::runtime_error("cannot find " + relPath);
}

File Parser::ParseFile(const std::string& relPath, bool imported) {
  File file;
  file.path = relPath;
  std::string full = Locate(relPath);
  // parsing_ holds the files being parsed, outermost first; meeting relPath there again means an
  // import cycle.
  if (std::find(parsing_.begin(), parsing_.end(), relPath) != parsing_.end())
    throw std::runtime_error("import cycle through " + relPath);
  // read_ collects the absolute path of each file read, imports included.
  read_.push_back(AbsolutePath(full));
  std::ifstream in(full, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + full);
  std::stringstream ss;
  ss << in.rdbuf();
  Lexer lx(ss.str(), full);
  parsing_.push_back(relPath);
  // The import's header is recorded even when that file was parsed already; done_ keeps each
  // imported path from being parsed twice, and the File returned for it is dropped because its
  // declarations are already in sym_.
  FileParser fp(lx, sym_, file, imported, [&](const std::string& path) {
    file.imports.push_back(HeaderFor(path));
    if (std::find(done_.begin(), done_.end(), path) == done_.end()) {
      ParseFile(path, true);
      done_.push_back(path);
    }
  });
  fp.Items(false);
  parsing_.pop_back();
  return file;
}

}  // namespace idlc
