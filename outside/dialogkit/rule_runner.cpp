// Running the dialog's rules: statements, expressions, callback calls, the
// handlers bound to events, and the queue of external events that runs only
// when no callback or rule is running.
#include <exception>

#include "outside/dialogkit/kit_model.h"
#include "outside/dialogkit/widgets.h"

namespace dmkit {
namespace {

// Counts the callbacks and rules running. When the outermost one ends, it releases the device
// contexts lent meanwhile and wakes the loop. DrainQueue refuses to run while the depth is above
// zero, so this wake-up is what serves work queued during nested calls.
struct Depth {
  Depth() { ++K().depth; }
  ~Depth() {
    Kit& k = K();
    if (--k.depth == 0) {
      // Contexts lent to callbacks outside painting end with the callback.
      for (auto& [hwnd, hdc] : k.lentDcs) ReleaseDC(hwnd, hdc);
      k.lentDcs.clear();
      // What was queued meanwhile runs once the event loop is back.
      if (!k.extQueue.empty() || k.startPending) Wake();
    }
  }
};

// Evaluates one rule's statements, with self_ as the object that "this" refers to.
class Runner {
 public:
  explicit Runner(DM_ID self) : self_(self) {}

  // Stops at the first statement that returns or exits, passing that result up so that Exited
  // unwinds every enclosing block and rule.
  RunResult Block(const dmkit::Block& body) {
    for (const Stmt& s : body) {
      RunResult r = Statement(s);
      if (r != RunResult::Done) return r;
    }
    return RunResult::Done;
  }

 private:
  RunResult Statement(const Stmt& s) {
    switch (s.kind) {
      case Stmt::Kind::Call: Eval(s.expr); return RunResult::Done;
      case Stmt::Kind::If: return Block(Eval(s.expr).AsBool() ? s.thenBlock : s.elseBlock);
      case Stmt::Kind::Set: {
        Object* o = Resolve(s.target);
        if (!o) return RunResult::Done;
        // The index is evaluated before the value, and a missing index means 0.
        int index = s.target.index ? static_cast<int>(Eval(*s.target.index).AsInt()) : 0;
        SetAttr(*o, s.target.attr, index, Eval(s.expr));
        return RunResult::Done;
      }
      case Stmt::Kind::Reset:
        if (Object* o = Resolve(s.target)) ResetAttr(*o, s.target.attr);
        return RunResult::Done;
      case Stmt::Kind::Run: {
        // By default the called rule sees the caller's "this"; an "on" target replaces it.
        DM_ID self = self_;
        if (s.hasTarget) {
          Object* o = Resolve(s.target);
          if (!o) return RunResult::Done;
          self = o->id;
        }
        // Returned ends only the called rule; only Exited travels further up.
        return RunRule(s.ruleId, self) == RunResult::Exited ? RunResult::Exited : RunResult::Done;
      }
      case Stmt::Kind::Open:
      case Stmt::Kind::Close: {
        Object* o = Resolve(s.target);
        if (!o) return RunResult::Done;
        // Open and close are applied as the visible attribute, so a window opened by a rule comes
        // to the front only once SetAttr has given it a toolkit window.
        if (o->cls != DM_CL_WINDOW) {
          Fail(DM_ERR_VALUE, "line " + std::to_string(s.line) + ": only windows open and close");
          return RunResult::Done;
        }
        bool open = s.kind == Stmt::Kind::Open;
        SetAttr(*o, DM_Attr::visible, 0, DM_Value::Bool(open));
        if (open && o->hwnd) SetForegroundWindow(o->hwnd);
        return RunResult::Done;
      }
      // Ends the dialog and returns Exited, so no later statement of this rule or its callers
      // runs.
      case Stmt::Kind::Exit: DM_StopDialog(); return RunResult::Exited;
      case Stmt::Kind::Return: return RunResult::Returned;
    }
    return RunResult::Done;
  }

  // Plain paths were resolved to e.object when the file was linked; "this" paths are looked up
  // now, below self_, and an empty one means self_ itself. A miss is reported with the rule's line
  // and yields null.
  Object* Resolve(const Expr& e) {
    DM_ID id = e.object;
    if (e.onThis) id = e.path.empty() ? self_ : LookupPath(self_, e.path);
    Object* o = Find(id);
    if (!o) Fail(DM_ERR_NO_OBJECT, "line " + std::to_string(e.line) + ": no object " + (e.onThis ? "this." : "") + e.path);
    return o;
  }

  // A failed attribute read returns a default DM_Value. A call to an unknown function id gives Int
  // 0 without evaluating its arguments; otherwise the arguments are evaluated left to right and
  // the callback's long becomes an Int.
  DM_Value Eval(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Literal: return e.literal;
      case Expr::Kind::Object: {
        Object* o = Resolve(e);
        return DM_Value::Obj(o ? o->id : 0);
      }
      case Expr::Kind::Attribute: {
        Object* o = Resolve(e);
        DM_Value v;
        if (o) GetAttr(*o, e.attr, e.index ? static_cast<int>(Eval(*e.index).AsInt()) : 0, v);
        return v;
      }
      case Expr::Kind::Call: {
        Object* f = Find(e.functionId);
        if (!f) return DM_Value::Int(0);
        std::vector<DM_Value> args;
        args.reserve(e.args.size());
        for (const Expr& a : e.args) args.push_back(Eval(a));
        return DM_Value::Int(CallFunction(*f, std::move(args)));
      }
      case Expr::Kind::Not: return DM_Value::Bool(!Eval(*e.lhs).AsBool());
      case Expr::Kind::Neg: return DM_Value::Int(-Eval(*e.lhs).AsInt());
      case Expr::Kind::Binary: return Binary(e);
    }
    return {};
  }

  // "and" and "or" short-circuit through the C++ operators, so the right side, and any call in it,
  // may not run.
  DM_Value Binary(const Expr& e) {
    if (e.op == "and") return DM_Value::Bool(Eval(*e.lhs).AsBool() && Eval(*e.rhs).AsBool());
    if (e.op == "or") return DM_Value::Bool(Eval(*e.lhs).AsBool() || Eval(*e.rhs).AsBool());
    // Both sides are evaluated once, left before right, for every other operator.
    DM_Value l = Eval(*e.lhs), r = Eval(*e.rhs);
    bool texts = l.type() == DM_Value::Type::String && r.type() == DM_Value::Type::String;
    if (e.op == "+") {
      if (l.type() == DM_Value::Type::String || r.type() == DM_Value::Type::String)
        return DM_Value::Str(l.AsString() + r.AsString());
      return DM_Value::Int(l.AsInt() + r.AsInt());
    }
    if (e.op == "-") return DM_Value::Int(l.AsInt() - r.AsInt());
    if (e.op == "*") return DM_Value::Int(l.AsInt() * r.AsInt());
    // Integer division; a division by zero gives 0.
    if (e.op == "/") return DM_Value::Int(r.AsInt() == 0 ? 0 : l.AsInt() / r.AsInt());
    // Text comparison applies only when both sides are strings; otherwise both are compared as
    // integers.
    int cmp = 0;
    if (texts) {
      cmp = l.AsString().compare(r.AsString());
    } else {
      long long a = l.AsInt(), b = r.AsInt();
      cmp = a < b ? -1 : a > b ? 1 : 0;
    }
    if (e.op == "=") return DM_Value::Bool(cmp == 0);
    if (e.op == "<>") return DM_Value::Bool(cmp != 0);
    if (e.op == "<") return DM_Value::Bool(cmp < 0);
    if (e.op == ">") return DM_Value::Bool(cmp > 0);
    if (e.op == "<=") return DM_Value::Bool(cmp <= 0);
    // This last return serves ">=".
    return DM_Value::Bool(cmp >= 0);
  }

  DM_ID self_;
};

// Converts the argument in place to the declared kind. An Object parameter accepts a path string,
// looked up from the dialog root, so it yields 0 when the path is unknown or ambiguous. An Event
// parameter is only checked, never converted.
bool Convert(ParamType type, DM_Value& v) {
  switch (type) {
    case ParamType::Integer: v = DM_Value::Int(v.AsInt()); return true;
    case ParamType::Boolean: v = DM_Value::Bool(v.AsBool()); return true;
    case ParamType::String: v = DM_Value::Str(v.AsString()); return true;
    case ParamType::Object:
      v = DM_Value::Obj(v.type() == DM_Value::Type::String ? LookupPath(0, v.AsString()) : v.AsObject());
      return true;
    case ParamType::Event: return v.type() == DM_Value::Type::Event;
  }
  return false;
}

}  // namespace

// A missing or non-rule id is reported and counts as Done, so the caller continues. The Depth
// guard keeps queued events waiting until the rule ends.
RunResult RunRule(DM_ID rule, DM_ID thisObject) {
  Object* r = Find(rule);
  if (!r || r->cls != DM_CL_RULE) {
    Fail(DM_ERR_NO_OBJECT, "no rule #" + std::to_string(rule));
    return RunResult::Done;
  }
  Depth depth;
  return Runner(thisObject).Block(r->body);
}

// Saves the current event window and restores it in the destructor, so nested scopes give back the
// outer window. An object outside any window leaves the current one unchanged.
EventFor::EventFor(const Object& o) : saved_(K().eventWindow) {
  if (const Object* w = WindowOf(o)) K().eventWindow = w->id;
}

EventFor::~EventFor() { K().eventWindow = saved_; }

// Runs in declaration order every handler that matches the kind (and, for ExtEvent, the number),
// skipping handlers without a rule.
void RunHandlers(Object& o, EventKind kind, int number) {
  // Objects stay where they are (the table holds pointers) and their
  // handlers never change after loading, so the rules may run off them.
  EventFor scope(o);
  DM_ID self = o.id;
  for (const Handler& h : o.handlers) {
    if (h.kind != kind || (kind == EventKind::ExtEvent && h.number != number) || h.rule == 0) continue;
    // After a rule ends the dialog, the remaining handlers are not run.
    if (RunRule(h.rule, self) == RunResult::Exited) return;
  }
}

// Each failure returns 0. An unbound function is reported once per function and fails silently
// afterwards. A count mismatch or a non-event argument for an event parameter is reported each
// time. Exceptions thrown by the callback are caught and reported as DM_ERR_STATE, so they never
// reach the rule or the event loop.
long CallFunction(Object& f, std::vector<DM_Value> args) {
  if (!f.bound) {
    if (!f.unboundReported) {
      f.unboundReported = true;
      Fail(DM_ERR_UNBOUND, "function " + f.name + " is not bound");
    }
    return 0;
  }
  if (args.size() != f.params.size()) {
    Fail(DM_ERR_ARGUMENTS, f.name + " takes " + std::to_string(f.params.size()) + " arguments");
    return 0;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (!Convert(f.params[i], args[i])) {
      Fail(DM_ERR_ARGUMENTS, f.name + ": argument " + std::to_string(i + 1) + " is not an event");
      return 0;
    }
  }
  Depth depth;
  try {
    return f.bound(DM_Args(std::move(args)));
  } catch (const std::exception& e) {
    Fail(DM_ERR_STATE, f.name + " failed: " + e.what());
  } catch (...) {
    Fail(DM_ERR_STATE, f.name + " failed");
  }
  return 0;
}

// Runs only at depth 0, after the dialog started and before it ended. The start rules run first
// and only once. External events then run first in, first out, and the loop re-checks ended
// because a handler may end the dialog.
void DrainQueue() {
  Kit& k = K();
  if (k.depth != 0 || !k.started || k.ended) return;
  if (k.startPending) {
    k.startPending = false;
    if (Object* d = Find(k.dialog)) RunHandlers(*d, EventKind::Start);
  }
  while (!k.extQueue.empty() && k.started && !k.ended) {
    auto [target, number] = k.extQueue.front();
    k.extQueue.pop_front();
    if (Object* o = Find(target)) RunHandlers(*o, EventKind::ExtEvent, number);
  }
}

}  // namespace dmkit
