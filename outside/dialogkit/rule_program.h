#pragma once
// The dialog's rules as the parser leaves them: statements and expressions
// with the names they use, resolved to object ids when the file is linked.
// Internal to the kit.
#include <memory>
#include <string>
#include <vector>

#include "outside/dialogkit/dm.h"

namespace dmkit {

// Events an object's rules ("on ...") are bound to.
enum class EventKind { Select, DblSelect, Commit, Scroll, Close, Resize, Start, ExtEvent };

struct Expr {
  enum class Kind { Literal, Object, Attribute, Call, Not, Neg, Binary };
  Kind kind = Kind::Literal;
  int line = 0;
  DM_Value literal;
  // Object and Attribute: the path as written ("this" for the rule's object).
  std::string path;
  DM_ID object = 0;
  bool onThis = false;
  DM_Attr attr = DM_Attr::text;
  std::unique_ptr<Expr> index;  // Attribute: [index], may be null
  // Call.
  std::string function;
  DM_ID functionId = 0;
  std::vector<Expr> args;
  // Not, Neg, Binary.
  std::string op;  // "and" "or" "=" "<>" "<" ">" "<=" ">=" "+" "-" "*" "/"
  std::unique_ptr<Expr> lhs, rhs;
};

struct Stmt {
  enum class Kind { Call, If, Set, Reset, Run, Open, Close, Exit, Return };
  Kind kind = Kind::Call;
  int line = 0;
  Expr expr;    // Call: the call; If: the condition; Set: the value
  Expr target;  // Set, Reset: an Attribute; Open, Close: an Object; Run: the "on" object
  bool hasTarget = false;
  std::string rule;  // Run
  DM_ID ruleId = 0;
  std::vector<Stmt> thenBlock, elseBlock;  // If ("elseif" nests in elseBlock)
};

using Block = std::vector<Stmt>;

}  // namespace dmkit
