// The dialog file's grammar: declarations, objects with their attributes
// and rules, statements and expressions. Names are resolved afterwards
// (dialog_link.cpp), so an object may be used before it is declared.
#include "outside/dialogkit/dialog_parser.h"

#include <map>

#include "outside/dialogkit/dialog_lexer.h"
#include "outside/dialogkit/dialog_link.h"
#include "outside/dialogkit/kit_model.h"

namespace dmkit {
namespace {

// Error throws this type and ParseDialog catches it, so parsing stops at the first syntax error in
// the file.
struct SyntaxError {
  int line;
  std::string what;
};

// This maps each object keyword to its class, for both top-level and nested declarations. A
// separator has no keyword here and is created only through "separator" in Member.
const std::map<std::string, DM_Class>& WidgetKinds() {
  static const std::map<std::string, DM_Class> kinds = {
      {"window", DM_CL_WINDOW},         {"group", DM_CL_GROUP},         {"canvas", DM_CL_CANVAS},
      {"edittext", DM_CL_EDITTEXT},     {"statictext", DM_CL_STATICTEXT}, {"listbox", DM_CL_LISTBOX},
      {"checkbox", DM_CL_CHECKBOX},     {"radiobutton", DM_CL_RADIOBUTTON}, {"pushbutton", DM_CL_PUSHBUTTON},
      {"scrollbar", DM_CL_SCROLLBAR},   {"menu", DM_CL_MENU},           {"item", DM_CL_MENUITEM},
  };
  return kinds;
}

// Which classes a container holds.
bool MayContain(DM_Class parent, DM_Class child) {
  // A dialog holds only windows. A menu may sit in a window but not in a group. A menu holds
  // items, submenus and separators. Every other class holds nothing.
  switch (parent) {
    case DM_CL_DIALOG: return child == DM_CL_WINDOW;
    case DM_CL_WINDOW:
    case DM_CL_GROUP:
      return child == DM_CL_GROUP || child == DM_CL_CANVAS || child == DM_CL_EDITTEXT ||
             child == DM_CL_STATICTEXT || child == DM_CL_LISTBOX || child == DM_CL_CHECKBOX ||
             child == DM_CL_RADIOBUTTON || child == DM_CL_PUSHBUTTON || child == DM_CL_SCROLLBAR ||
             (child == DM_CL_MENU && parent == DM_CL_WINDOW);
    case DM_CL_MENU: return child == DM_CL_MENUITEM || child == DM_CL_MENU || child == DM_CL_SEPARATOR;
    default: return false;
  }
}

// The parser descends recursively over the token vector, with pos_ as the cursor. Objects are
// created as soon as they are read. Names that may refer forward are queued in pending_ for
// LinkDialog.
class Parser {
 public:
  Parser(std::vector<Token> tokens, PendingNames& pending) : t_(std::move(tokens)), pending_(pending) {}

  // A file must begin with "dialog NAME". The dialog's line is taken from the name token just
  // consumed.
  DM_ID File() {
    Expect("dialog");
    Object& dialog = NewObject(DM_CL_DIALOG, NameToken("the dialog's name"), 0);
    dialog.line = t_[pos_ - 1].line;
    while (!AtEnd()) TopLevel(dialog);
    return dialog.id;
  }

 private:
  // --- tokens -------------------------------------------------------------
  const Token& Peek(size_t ahead = 0) const {
    // Reads past the end return the End token that Tokenize always appends.
    size_t i = pos_ + ahead;
    return i < t_.size() ? t_[i] : t_.back();
  }
  bool AtEnd() const { return Peek().kind == Token::Kind::End; }
  int Line() const { return Peek().line; }
  // The message uses the line of the current token. This is why several callers step pos_ back
  // first: the line reported is then that of the offending word.
  [[noreturn]] void Error(const std::string& what) const { throw SyntaxError{Line(), what}; }
  bool IsWord(const char* w, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Token::Kind::Name && t.text == w;
  }
  bool IsPunct(const char* p, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Token::Kind::Punct && t.text == p;
  }
  // Both names and punctuation match by text, but a quoted text never does. So "on" in quotes is
  // not the keyword.
  bool Accept(const char* w) {
    if (IsWord(w) || IsPunct(w)) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Expect(const char* w) {
    if (!Accept(w)) Error(std::string("expected \"") + w + "\", found " + Describe(Peek()));
  }
  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Token::Kind::End: return "the end of the file";
      case Token::Kind::Text: return "a text";
      case Token::Kind::Number: return t.text;
      default: return "\"" + t.text + "\"";
    }
  }
  std::string NameToken(const char* what) {
    if (Peek().kind != Token::Kind::Name) Error(std::string("expected ") + what + ", found " + Describe(Peek()));
    return t_[pos_++].text;
  }
  // A minus sign is its own token, so "- 5" and "-5" both give -5.
  long long Number() {
    bool negative = Accept("-");
    if (Peek().kind != Token::Kind::Number) Error("expected a number, found " + Describe(Peek()));
    long long v = t_[pos_++].number;
    return negative ? -v : v;
  }
  int SmallNumber() {
    long long v = Number();
    // The ±1,000,000,000 limit keeps the value within int before the cast.
    if (v < -1000000000LL || v > 1000000000LL) Error("number out of range");
    return static_cast<int>(v);
  }
  std::string TextToken() {
    if (Peek().kind != Token::Kind::Text) Error("expected a quoted text, found " + Describe(Peek()));
    return t_[pos_++].text;
  }
  bool Boolean() {
    if (Accept("true")) return true;
    if (Accept("false")) return false;
    Error("expected true or false, found " + Describe(Peek()));
  }

  // --- declarations -------------------------------------------------------
  void TopLevel(Object& dialog) {
    int line = Line();
    // A raster value is stored in the shared kit state, and a later raster line overwrites it.
    if (Accept("raster")) {
      Kit& k = K();
      k.rasterX = SmallNumber();
      k.rasterY = SmallNumber();
      if (k.rasterX < 1 || k.rasterY < 1) Error("a raster needs positive numbers");
    } else if (Accept("text")) {
      // The form is "text NAME "..." [lang N "..."]...", and each lang clause adds one
      // translation.
      Object& o = Declare(DM_CL_TEXT, dialog, line);
      o.a.text = TextToken();
      while (Accept("lang")) {
        int language = SmallNumber();
        o.translations.emplace_back(language, TextToken());
      }
      o.initial = o.a;
    } else if (Accept("color")) {
      Object& o = Declare(DM_CL_COLOR, dialog, line);
      // Initializers in one declaration run in order, so the three numbers are read as red, green,
      // blue.
      int r = SmallNumber(), g = SmallNumber(), b = SmallNumber();
      if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) Error("colour parts are 0 to 255");
      o.rgb = RGB(r, g, b);
    } else if (Accept("font")) {
      Object& o = Declare(DM_CL_FONT, dialog, line);
      o.face = TextToken();
      o.fontSize = SmallNumber();
      if (o.fontSize < 1 || o.fontSize > 200) Error("font size out of range");
      o.bold = Accept("bold");
    } else if (Accept("function")) {
      Object& o = Declare(DM_CL_FUNCTION, dialog, line);
      Expect("(");
      // Either "()" or a comma-separated list of parameter kinds follows the name.
      if (!Accept(")")) {
        do o.params.push_back(ParamKind());
        while (Accept(","));
        Expect(")");
      }
    } else if (Accept("rule")) {
      Object& o = Declare(DM_CL_RULE, dialog, line);
      o.body = BlockBody();
    } else if (IsWord("on")) {
      Handlers(dialog);
    } else if (Accept("model")) {
      // After "model", any object kind is accepted, including kinds that may not stand at the top
      // of the dialog.
      auto it = WidgetKinds().find(Peek().text);
      if (Peek().kind != Token::Kind::Name || it == WidgetKinds().end()) Error("expected an object kind after model");
      ++pos_;
      ObjectDecl(it->second, dialog, true);
    } else if (Peek().kind == Token::Kind::Name && WidgetKinds().count(Peek().text)) {
      DM_Class cls = WidgetKinds().at(Peek().text);
      if (!MayContain(DM_CL_DIALOG, cls)) Error("only windows and models stand at the top of the dialog");
      ++pos_;
      ObjectDecl(cls, dialog, false);
    } else {
      Error("expected a declaration, found " + Describe(Peek()));
    }
  }

  // Named resources must be unique across everything already in byPath. A clash stops the parse.
  Object& Declare(DM_Class cls, Object& parent, int line) {
    std::string name = NameToken("a name");
    if (K().byPath.count(name)) Error("\"" + name + "\" is declared twice");
    Object& o = NewObject(cls, name, parent.id);
    o.line = line;
    IndexPath(o);
    return o;
  }

  ParamType ParamKind() {
    static const std::map<std::string, ParamType> kinds = {{"integer", ParamType::Integer},
                                                          {"boolean", ParamType::Boolean},
                                                          {"string", ParamType::String},
                                                          {"object", ParamType::Object},
                                                          {"event", ParamType::Event}};
    std::string w = NameToken("a parameter kind");
    auto it = kinds.find(w);
    if (it == kinds.end()) {
      // Stepping back makes the error report the line of the unknown word.
      --pos_;
      Error("unknown parameter kind \"" + w + "\"");
    }
    return it->second;
  }

  // --- objects ------------------------------------------------------------
  void ObjectDecl(DM_Class cls, Object& parent, bool model) {
    // The line is that of the kind keyword consumed just before this call.
    int line = t_[pos_ - 1].line;
    std::string name = NameToken("the object's name");
    Object& o = NewObject(cls, name, parent.id);
    o.line = line;
    o.isModel = model;
    // Models start visible and windows start hidden until a rule opens them. Every other class
    // keeps its default.
    if (model) o.a.visible = true;
    else if (cls == DM_CL_WINDOW) o.a.visible = false;  // windows open by rule
    // A child of the dialog is indexed by its bare name, and a deeper child by the dotted path of
    // its parents. For example, window W containing group G containing button B gives "W.G.B".
    std::string full = parent.cls == DM_CL_DIALOG ? name : parent.path + "." + name;
    if (!parent.path.empty() || parent.cls == DM_CL_DIALOG) {
      if (K().byPath.count(full)) Error("\"" + full + "\" is declared twice");
    }
    IndexPath(o);
    // An optional quoted caption may follow the name, but classes that show no caption reject it.
    if (Peek().kind == Token::Kind::Text) {
      std::string text = TextToken();
      if (cls == DM_CL_LISTBOX || cls == DM_CL_GROUP || cls == DM_CL_CANVAS || cls == DM_CL_SCROLLBAR)
        Error(std::string("a ") + ClassName(cls) + " has no text");
      o.a.text = std::move(text);
    }
    // The braces are optional. Inside them, members repeat until "}" is found, and the end of the
    // file is an error.
    if (Accept("{")) {
      while (!Accept("}")) {
        if (AtEnd()) Error("missing \"}\" of " + name);
        Member(o);
      }
    }
    // The starting state is captured after all members are read. LinkDialog later adds resource
    // ids to both copies.
    o.initial = o.a;
  }

  void Member(Object& o) {
    int line = Line();
    if (IsWord("on")) {
      Handlers(o);
      return;
    }
    if (Accept("separator")) {
      if (o.cls != DM_CL_MENU) Error("a separator stands in a menu");
      // A separator is an unnamed child object and takes no attributes.
      Object& s = NewObject(DM_CL_SEPARATOR, "", o.id);
      s.line = line;
      return;
    }
    // Inside a radio button, "group" names its radio group. It is checked before the object
    // keywords, so it is never read as a nested group.
    if (o.cls == DM_CL_RADIOBUTTON && Accept("group")) {
      o.radioGroup = NameToken("a group name");
      return;
    }
    // Two tokens of lookahead decide the meaning: a kind keyword followed by a name is a nested
    // declaration. Anything else is read as an attribute.
    if (Peek().kind == Token::Kind::Name && WidgetKinds().count(Peek().text) &&
        Peek(1).kind == Token::Kind::Name) {
      DM_Class cls = WidgetKinds().at(Peek().text);
      if (!MayContain(o.cls, cls)) Error(std::string("a ") + ClassName(o.cls) + " cannot hold a " + ClassName(cls));
      ++pos_;
      // The containment check runs first, so its message wins over this one.
      if (o.isModel) Error("a model holds no objects");
      ObjectDecl(cls, o, false);
      return;
    }
    std::string w = NameToken("an attribute");
    if (w == "raster") {
      if (o.cls != DM_CL_WINDOW) Error("only a window has its own raster");
      o.rasterX = SmallNumber();
      o.rasterY = SmallNumber();
      if (o.rasterX < 1 || o.rasterY < 1) Error("a raster needs positive numbers");
    } else if (w == "multiline" || w == "readonly") {
      if (o.cls != DM_CL_EDITTEXT) Error(w + " belongs to an edit text");
      (w == "multiline" ? o.multiline : o.readonly) = Boolean();
    } else if (w == "vertical") {
      if (o.cls != DM_CL_SCROLLBAR) Error("vertical belongs to a scroll bar");
      o.vertical = Boolean();
    } else if (w == "border") {
      o.border = Boolean();
    } else if (w == "stretch") {
      if (o.cls == DM_CL_WINDOW || o.cls == DM_CL_MENU || o.cls == DM_CL_MENUITEM) Error("stretch belongs to a window's part");
      o.stretch = Boolean();
    } else if (w == "sharedlines") {
      if (o.cls != DM_CL_CANVAS) Error("sharedlines belongs to a canvas");
      o.sharedLines = Boolean();
    } else if (w == "func") {
      if (o.cls != DM_CL_CANVAS && o.cls != DM_CL_EDITTEXT) Error("func belongs to a canvas or an edit text");
      pending_.functions.push_back({o.id, NameToken("a function"), line});
    } else if (w == "items") {
      if (o.cls != DM_CL_LISTBOX) Error("items belong to a list box");
      Expect("{");
      while (!Accept("}")) o.a.items.push_back(TextToken());
    } else {
      DM_Attr attr;
      // An unknown word steps back so the error names its line.
      if (!AttrByName(w, attr)) {
        --pos_;
        Error("unknown attribute \"" + w + "\"");
      }
      AttrValue(o, attr);
    }
  }

  void AttrValue(Object& o, DM_Attr attr) {
    Attrs& a = o.a;
    switch (attr) {
      // A bare name here is a text resource resolved later, while a quoted text is stored
      // directly. All three attributes share a.text or textRef.
      case DM_Attr::text:
      case DM_Attr::title:
      case DM_Attr::content:
        if (Peek().kind == Token::Kind::Name) {
          int line = Line();
          pending_.resources.push_back({o.id, DM_Attr::text, NameToken("a text"), line});
        } else {
          a.text = TextToken();
        }
        return;
      case DM_Attr::font:
      case DM_Attr::fgcolor:
      case DM_Attr::bgcolor: {
        int line = Line();
        // Fonts and colours can only be given by name, so they always wait for linking.
        pending_.resources.push_back({o.id, attr, NameToken("a resource"), line});
        return;
      }
      case DM_Attr::visible: a.visible = Boolean(); return;
      case DM_Attr::sensitive: a.sensitive = Boolean(); return;
      case DM_Attr::active: a.active = Boolean(); return;
      case DM_Attr::iconic: a.iconic = Boolean(); return;
      case DM_Attr::userdata: a.userdata = Number(); return;
      case DM_Attr::activeitem: a.activeitem = SmallNumber(); return;
      // Only xleft and ytop mark the place as given; width and height do not.
      case DM_Attr::xleft:
        a.xleft = SmallNumber();
        o.placeGiven = true;
        return;
      case DM_Attr::ytop:
        a.ytop = SmallNumber();
        o.placeGiven = true;
        return;
      case DM_Attr::width: a.width = SmallNumber(); return;
      case DM_Attr::height: a.height = SmallNumber(); return;
      case DM_Attr::xorigin: a.xorigin = SmallNumber(); return;
      case DM_Attr::yorigin: a.yorigin = SmallNumber(); return;
      case DM_Attr::vheight: a.vheight = SmallNumber(); return;
      case DM_Attr::maxchars: a.maxchars = SmallNumber(); return;
      case DM_Attr::minvalue: a.minvalue = SmallNumber(); return;
      case DM_Attr::maxvalue: a.maxvalue = SmallNumber(); return;
      case DM_Attr::curvalue: a.curvalue = SmallNumber(); return;
      case DM_Attr::pagemotion: a.pagemotion = SmallNumber(); return;
      case DM_Attr::linemotion: a.linemotion = SmallNumber(); return;
      // These attributes are known by name but cannot be set from the file. Stepping back points
      // the error at the attribute word.
      default: --pos_; Error(std::string("\"") + AttrName(attr) + "\" is not set in the dialog file");
    }
  }

  // "on EVENT { ... }" or "on EVENT run RULE".
  void Handlers(Object& o) {
    Expect("on");
    int line = Line();
    static const std::map<std::string, EventKind> events = {
        {"select", EventKind::Select}, {"dblselect", EventKind::DblSelect}, {"commit", EventKind::Commit},
        {"scroll", EventKind::Scroll}, {"close", EventKind::Close},         {"start", EventKind::Start},
        {"resize", EventKind::Resize},
        {"extevent", EventKind::ExtEvent}};
    std::string w = NameToken("an event");
    auto it = events.find(w);
    if (it == events.end()) {
      --pos_;
      Error("unknown event \"" + w + "\"");
    }
    Handler h;
    h.kind = it->second;
    // An extevent carries a number, as in "on extevent 5 { ... }".
    if (h.kind == EventKind::ExtEvent) h.number = SmallNumber();
    if (!EventFits(o.cls, h.kind)) {
      // Stepping back over the event word, plus the number for extevent, makes the error report
      // the event's line.
      pos_ -= h.kind == EventKind::ExtEvent ? 2 : 1;
      Error("a " + std::string(ClassName(o.cls)) + " has no event \"" + w + "\"");
    }
    // The handler is pushed before its index is recorded, so size()-1 is that handler. Its rule is
    // filled in by LinkDialog.
    if (Accept("run")) {
      o.handlers.push_back(h);
      pending_.handlerRules.push_back({o.id, o.handlers.size() - 1, NameToken("a rule"), line});
      return;
    }
    // An inline body becomes an unnamed rule object under the root, not under o. The handler holds
    // its id.
    Object& rule = NewObject(DM_CL_RULE, "", 0);
    rule.line = line;
    rule.body = BlockBody();
    h.rule = rule.id;
    o.handlers.push_back(h);
  }

  // Start fits only the dialog, and ExtEvent fits any class. Each remaining event fits only the
  // classes listed for it.
  static bool EventFits(DM_Class cls, EventKind kind) {
    switch (kind) {
      case EventKind::Start: return cls == DM_CL_DIALOG;
      case EventKind::ExtEvent: return true;
      case EventKind::Select:
        return cls == DM_CL_PUSHBUTTON || cls == DM_CL_MENUITEM || cls == DM_CL_CHECKBOX ||
               cls == DM_CL_RADIOBUTTON || cls == DM_CL_LISTBOX;
      case EventKind::DblSelect: return cls == DM_CL_LISTBOX;
      case EventKind::Commit: return cls == DM_CL_EDITTEXT;
      case EventKind::Scroll: return cls == DM_CL_SCROLLBAR;
      case EventKind::Close:
      case EventKind::Resize: return cls == DM_CL_WINDOW;
    }
    return false;
  }

  // --- rules --------------------------------------------------------------
  Block BlockBody() {
    Expect("{");
    Block b;
    while (!Accept("}")) {
      if (AtEnd()) Error("missing \"}\" of a rule");
      b.push_back(Statement());
    }
    return b;
  }

  Stmt Statement() {
    Stmt s;
    s.line = Line();
    if (Accept("call")) {
      s.kind = Stmt::Kind::Call;
      s.expr = CallRest();
    } else if (Accept("if")) {
      IfRest(s);
    } else if (Accept("set")) {
      s.kind = Stmt::Kind::Set;
      s.target = AttributeTarget();
      Expect("=");
      s.expr = Expression();
    } else if (Accept("reset")) {
      s.kind = Stmt::Kind::Reset;
      s.target = AttributeTarget();
    } else if (Accept("run")) {
      s.kind = Stmt::Kind::Run;
      s.rule = NameToken("a rule");
      if (Accept("on")) {
        s.target = ObjectTarget();
        s.hasTarget = true;
      }
    } else if (Accept("open") || Accept("close")) {
      // Both keywords lead here, so the token just accepted decides between open and close.
      s.kind = t_[pos_ - 1].text == "open" ? Stmt::Kind::Open : Stmt::Kind::Close;
      s.target = ObjectTarget();
    } else if (Accept("exit")) {
      s.kind = Stmt::Kind::Exit;
    } else if (Accept("return")) {
      s.kind = Stmt::Kind::Return;
    } else {
      Error("expected a statement, found " + Describe(Peek()));
    }
    return s;
  }

  // An elseif chain nests: "if a {} elseif b {} else {}" becomes If(a) whose else block holds one
  // If(b) carrying the final else.
  void IfRest(Stmt& s) {
    s.kind = Stmt::Kind::If;
    s.expr = Expression();
    s.thenBlock = BlockBody();
    if (IsWord("elseif")) {
      Stmt inner;
      inner.line = Line();
      // The line is recorded before skipping "elseif", so the nested statement reports the
      // elseif's line.
      ++pos_;
      IfRest(inner);
      s.elseBlock.push_back(std::move(inner));
    } else if (Accept("else")) {
      s.elseBlock = BlockBody();
    }
  }

  Expr CallRest() {
    Expr e;
    e.kind = Expr::Kind::Call;
    e.line = Line();
    e.function = NameToken("a function");
    Expect("(");
    if (!Accept(")")) {
      do e.args.push_back(Expression());
      while (Accept(","));
      Expect(")");
    }
    return e;
  }

  // A path "A.B.C" or "this[.B]"; with wantAttribute its last part is an
  // attribute, with an optional [index].
  Expr PathExpr(bool wantAttribute) {
    // Dotted names are collected while a "." is followed by a name. The last part counts as an
    // attribute only if there are at least two parts and AttrByName knows it. For example,
    // "W.B.visible" gives attribute visible on path "W.B".
    Expr e;
    e.line = Line();
    std::vector<std::string> parts;
    parts.push_back(NameToken("an object"));
    while (IsPunct(".") && Peek(1).kind == Token::Kind::Name) {
      ++pos_;
      parts.push_back(t_[pos_++].text);
    }
    DM_Attr attr;
    bool lastIsAttr = parts.size() > 1 && AttrByName(parts.back(), attr);
    if (lastIsAttr) {
      e.kind = Expr::Kind::Attribute;
      e.attr = attr;
      parts.pop_back();
      if (Accept("[")) {
        e.index = std::make_unique<Expr>(Expression());
        Expect("]");
      }
    } else {
      e.kind = Expr::Kind::Object;
      if (wantAttribute) Error("expected an attribute after the object");
    }
    // A leading "this" is removed and flagged. The rest, possibly empty, is a path relative to the
    // object the rule runs on.
    e.onThis = parts.front() == "this";
    if (e.onThis) parts.erase(parts.begin());
    for (const auto& p : parts) e.path += (e.path.empty() ? "" : ".") + p;
    return e;
  }
  Expr AttributeTarget() { return PathExpr(true); }
  Expr ObjectTarget() {
    Expr e = PathExpr(false);
    if (e.kind != Expr::Kind::Object) Error("expected an object, found an attribute");
    return e;
  }

  // Precedence runs from loosest to tightest: or, and, not, comparison, + and -, * and /, unary
  // minus, then primary.
  Expr Expression() { return OrExpr(); }
  Expr Binary(std::string op, Expr lhs, Expr rhs) {
    Expr e;
    e.kind = Expr::Kind::Binary;
    e.line = lhs.line;
    e.op = std::move(op);
    e.lhs = std::make_unique<Expr>(std::move(lhs));
    e.rhs = std::make_unique<Expr>(std::move(rhs));
    return e;
  }
  Expr OrExpr() {
    Expr e = AndExpr();
    while (Accept("or")) e = Binary("or", std::move(e), AndExpr());
    return e;
  }
  Expr AndExpr() {
    Expr e = NotExpr();
    while (Accept("and")) e = Binary("and", std::move(e), NotExpr());
    return e;
  }
  Expr NotExpr() {
    if (Accept("not")) {
      Expr e;
      e.kind = Expr::Kind::Not;
      e.line = Line();
      e.lhs = std::make_unique<Expr>(NotExpr());
      return e;
    }
    return Comparison();
  }
  // At most one comparison is consumed, so in "a = b = c" the second "=" is left for the caller.
  Expr Comparison() {
    Expr e = Additive();
    static const char* const ops[] = {"=", "<>", "<=", ">=", "<", ">"};
    for (const char* op : ops) {
      if (IsPunct(op)) {
        ++pos_;
        return Binary(op, std::move(e), Additive());
      }
    }
    return e;
  }
  Expr Additive() {
    Expr e = Multiplicative();
    // The loop folds to the left, so "1 - 2 - 3" is (1 - 2) - 3.
    while (IsPunct("+") || IsPunct("-")) {
      std::string op = t_[pos_++].text;
      e = Binary(op, std::move(e), Multiplicative());
    }
    return e;
  }
  Expr Multiplicative() {
    Expr e = Unary();
    while (IsPunct("*") || IsPunct("/")) {
      std::string op = t_[pos_++].text;
      e = Binary(op, std::move(e), Unary());
    }
    return e;
  }
  Expr Unary() {
    if (Accept("-")) {
      Expr e;
      e.kind = Expr::Kind::Neg;
      e.line = Line();
      e.lhs = std::make_unique<Expr>(Unary());
      return e;
    }
    return Primary();
  }
  Expr Primary() {
    Expr e;
    e.line = Line();
    const Token& t = Peek();
    if (t.kind == Token::Kind::Number) {
      e.literal = DM_Value::Int(t.number);
      ++pos_;
    } else if (t.kind == Token::Kind::Text) {
      e.literal = DM_Value::Str(t.text);
      ++pos_;
    } else if (Accept("true") || Accept("false")) {
      // The literal is set from the accepted token, because Accept has already moved past it.
      e.literal = DM_Value::Bool(t_[pos_ - 1].text == "true");
    } else if (Accept("call")) {
      e = CallRest();
    } else if (Accept("(")) {
      e = Expression();
      Expect(")");
    } else if (t.kind == Token::Kind::Name) {
      // A bare path may name an attribute here, since ObjectTarget's restriction does not apply.
      e = PathExpr(false);
    } else {
      Error("expected a value, found " + Describe(t));
    }
    return e;
  }

  std::vector<Token> t_;
  size_t pos_ = 0;
  PendingNames& pending_;
};

}  // namespace

// Text is split into tokens first, then parsed, then linked. A failure at any of the three steps
// is reported through Fail and returns 0.
DM_ID ParseDialog(std::string_view source, const std::string& fileName) {
  std::vector<Token> tokens;
  std::string error;
  if (!Tokenize(source, tokens, error)) {
    Fail(DM_ERR_SYNTAX, fileName + " " + error);
    return 0;
  }
  PendingNames pending;
  DM_ID dialog = 0;
  try {
    dialog = Parser(std::move(tokens), pending).File();
  } catch (const SyntaxError& e) {
    Fail(DM_ERR_SYNTAX, fileName + " line " + std::to_string(e.line) + ": " + e.what);
    return 0;
  }
  K().dialog = dialog;
  if (!LinkDialog(pending, fileName)) return 0;
  return dialog;
}

}  // namespace dmkit
