// Resolving the dialog file's names once the whole file is read.
#include "outside/dialogkit/dialog_link.h"

namespace dmkit {
namespace {

// The linker keeps going after a failure: every unresolved name clears ok_ and is reported through
// Fail, so one pass reports every bad name in the file.
class Linker {
 public:
  explicit Linker(const std::string& fileName) : file_(fileName) {}

  bool ok() const { return ok_; }

  // Names are looked up from the root object 0. The method returns 0, after reporting, both when
  // nothing is found and when the object found is of another class.
  DM_ID Named(const std::string& name, DM_Class cls, int line, const char* what) {
    DM_ID id = LookupPath(0, name);
    Object* o = Find(id);
    if (!o || o->cls != cls) {
      Unknown(line, std::string(what) + " \"" + name + "\"");
      return 0;
    }
    return id;
  }

  void Unknown(int line, const std::string& what) {
    ok_ = false;
    Fail(DM_ERR_UNKNOWN_NAME, file_ + " line " + std::to_string(line) + ": no " + what);
  }

  void Rule(Block& body) {
    for (Stmt& s : body) Statement(s);
  }

 private:
  void Statement(Stmt& s) {
    switch (s.kind) {
      // The parser gives a call statement only an expression, so walking its two empty blocks does
      // nothing.
      case Stmt::Kind::Call:
      case Stmt::Kind::If:
        Expression(s.expr);
        Rule(s.thenBlock);
        Rule(s.elseBlock);
        break;
      case Stmt::Kind::Set:
        Expression(s.target);
        Expression(s.expr);
        break;
      case Stmt::Kind::Reset:
      case Stmt::Kind::Open:
      case Stmt::Kind::Close:
        Expression(s.target);
        break;
      case Stmt::Kind::Run:
        // The rule name is resolved to an id here, while the optional "on" target goes through the
        // normal object lookup.
        s.ruleId = Named(s.rule, DM_CL_RULE, s.line, "rule");
        if (s.hasTarget) Expression(s.target);
        break;
      case Stmt::Kind::Exit:
      case Stmt::Kind::Return: break;
    }
  }

  void Expression(Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Literal: break;
      case Expr::Kind::Object:
      case Expr::Kind::Attribute:
        // Paths below "this" are looked up when the rule runs.
        if (!e.onThis) {
          // Absolute paths are resolved now, and the id is stored in the expression so the path
          // need not be looked up again when the rule runs.
          e.object = LookupPath(0, e.path);
          if (e.object == 0) Unknown(e.line, "object \"" + e.path + "\"");
        }
        if (e.index) Expression(*e.index);
        break;
      case Expr::Kind::Call: {
        // The arguments are linked even when the function is unknown, so their own bad names are
        // still reported. The count check needs the function's declaration, so it runs only when
        // Find returns one.
        e.functionId = Named(e.function, DM_CL_FUNCTION, e.line, "function");
        for (Expr& a : e.args) Expression(a);
        const Object* f = Find(e.functionId);
        if (f && f->params.size() != e.args.size()) {
          ok_ = false;
          Fail(DM_ERR_ARGUMENTS, file_ + " line " + std::to_string(e.line) + ": " + e.function + " takes " +
                                     std::to_string(f->params.size()) + " arguments, not " +
                                     std::to_string(e.args.size()));
        }
        break;
      }
      case Expr::Kind::Not:
      case Expr::Kind::Neg:
      case Expr::Kind::Binary:
        // Not and Neg carry only lhs, so each side is tested before recursing.
        if (e.lhs) Expression(*e.lhs);
        if (e.rhs) Expression(*e.rhs);
        break;
    }
  }

  std::string file_;
  bool ok_ = true;
};

}  // namespace

// Resolution happens in a fixed order: attribute resources, then object functions, then handler
// rules by name, then the body of every rule object.
bool LinkDialog(const PendingNames& pending, const std::string& fileName) {
  Linker link(fileName);
  for (const auto& r : pending.resources) {
    Object* o = Find(r.object);
    // The class follows from the attribute: font needs a font, text needs a text, and fgcolor and
    // bgcolor need a colour. The parser records text, title and content all as DM_Attr::text, so
    // all three land in textRef.
    DM_Class cls = r.attr == DM_Attr::font ? DM_CL_FONT : r.attr == DM_Attr::text ? DM_CL_TEXT : DM_CL_COLOR;
    DM_ID id = link.Named(r.name, cls, r.line, ClassName(cls));
    if (!o || id == 0) continue;
    // ObjectDecl has already copied a into initial before linking runs. The reference is therefore
    // written into both sets, so a later restore from initial keeps it.
    for (Attrs* a : {&o->a, &o->initial}) {
      if (r.attr == DM_Attr::font) a->font = id;
      else if (r.attr == DM_Attr::fgcolor) a->fgcolor = id;
      else if (r.attr == DM_Attr::bgcolor) a->bgcolor = id;
      else a->textRef = id;
    }
  }
  for (const auto& f : pending.functions) {
    Object* o = Find(f.object);
    DM_ID id = link.Named(f.name, DM_CL_FUNCTION, f.line, "function");
    const Object* fn = Find(id);
    if (!o || !fn) continue;
    // A function attached by "func" must take exactly one parameter, and that parameter must be of
    // the event kind.
    if (fn->params.size() != 1 || fn->params[0] != ParamType::Event) {
      link.Unknown(f.line, "function \"" + f.name + "\" taking one event");
      continue;
    }
    o->function = id;
  }
  for (const auto& h : pending.handlerRules) {
    Object* o = Find(h.object);
    DM_ID id = link.Named(h.name, DM_CL_RULE, h.line, "rule");
    // The handler index is range-checked before it is used to assign the rule.
    if (o && h.handler < o->handlers.size()) o->handlers[h.handler].rule = id;
  }
  // This loop also reaches the unnamed rules that the parser creates for inline "on EVENT { ... }"
  // bodies, because those are rule objects too.
  for (auto& o : K().objects) {
    if (o->cls == DM_CL_RULE) link.Rule(o->body);
  }
  return link.ok();
}

}  // namespace dmkit
