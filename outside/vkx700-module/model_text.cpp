/*
 * Turns a text model description into a prd::Model. Run drops blank and '#' lines but keeps their
 * source numbers. Expand then unrolls for/end loops and substitutes {var}, {var2} and comma lists.
 * Statement turns each resulting line into model entries, and Param fills in parameter defaults.
 * Errors are collected with line numbers rather than stopping, and prd::Validate's findings are
 * added at the end. The parser keeps the model and the index of the last element. Order therefore
 * matters: params attach to the latest element and see only option flags declared before them.
 */
#include "outside/vkx700-module/model_text.h"

#include <map>

#include "outside/paramdb/prd_file.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace tqv::module {
namespace {

// A source line and its 1-based number in the description, kept through loop expansion so errors
// point at the written line.
struct Line {
  int number;
  std::string text;
};

// Strips spaces and tabs at both ends, and also carriage returns at the end.
std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// Always returns at least one trimmed item: "" gives one empty item, "a|b|" gives a, b and an
// empty item.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t p = s.find(sep, start);
    out.push_back(Trim(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start)));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

// One active loop: its variable, its first value and the value of the current pass.
struct Loop {
  std::string var;
  long first = 0;
  long value = 0;
};

class Parser {
 public:
  ParseResult Run(std::string_view text) {
    std::vector<Line> lines;
    int n = 0;
    for (auto& l : text::SplitLines(text)) {
      // Blank and comment lines are counted too, so n matches the text as written.
      ++n;
      std::string t = Trim(l);
      if (t.empty() || t[0] == '#') continue;
      lines.push_back({n, t});
    }
    std::vector<Line> flat;
    std::size_t pos = 0;
    Expand(lines, pos, {}, flat, false);
    for (const auto& l : flat) Statement(l);
    // Validation findings follow the statement errors; the result is returned even when errors
    // were found.
    for (auto& f : prd::Validate(r_.model)) r_.errors.push_back(f);
    // r_ is moved out, so each Parser serves one Run.
    return std::move(r_);
  }

 private:
  void Error(int line, const std::string& what) { r_.errors.push_back(text::Format("line %d: %s", line, what.c_str())); }

  // Replaces each {...}: a loop variable by its value, innermost loop first; var2 by the value in
  // two digits; a comma list by the item at the innermost loop's pass index. With for i = 3..5 on
  // its second pass, {i} gives 4, {i2} gives 04 and {a, b, c} gives b.
  std::string Substitute(const Line& l, const std::vector<Loop>& loops) {
    std::string out;
    const std::string& s = l.text;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '{') {
        out += s[i];
        continue;
      }
      std::size_t close = s.find('}', i);
      // Without a closing brace, the rest of the line is dropped after the error.
      if (close == std::string::npos) {
        Error(l.number, "'{' without '}'");
        return out;
      }
      std::string inner = s.substr(i + 1, close - i - 1);
      i = close;
      const Loop* loop = loops.empty() ? nullptr : &loops.back();
      bool done = false;
      for (auto it = loops.rbegin(); it != loops.rend() && !done; ++it) {
        if (inner == it->var) {
          out += std::to_string(it->value);
          done = true;
        } else if (inner == it->var + "2") {
          out += text::Format("%02ld", it->value);
          done = true;
        }
      }
      if (done) continue;
      // Lists always follow the innermost loop; with no loop active a list counts as an unknown
      // substitution.
      if (inner.find(',') != std::string::npos && loop) {
        auto items = Split(inner, ',');
        std::size_t k = std::size_t(loop->value - loop->first);
        if (k < items.size()) {
          out += items[k];
          continue;
        }
        // A short list adds nothing to the line, but substitution goes on.
        Error(l.number, "the list {" + inner + "} has too few items");
        continue;
      }
      Error(l.number, "unknown substitution {" + inner + "}");
    }
    return out;
  }

  // Copies lines up to the matching "end" (or the end of the text), repeating loops.
  // True when the lines ended with "end".
  bool Expand(const std::vector<Line>& lines, std::size_t& pos, std::vector<Loop> loops, std::vector<Line>& out,
              bool inLoop) {
    while (pos < lines.size()) {
      const Line& l = lines[pos];
      // An end outside any loop is reported and skipped; inside a loop it closes the current pass.
      if (l.text == "end") {
        if (!inLoop) Error(l.number, "'end' without 'for'");
        ++pos;
        if (inLoop) return true;
        continue;
      }
      if (l.text.rfind("for ", 0) == 0) {
        // for <var> = <first>..<last>
        std::string spec = Substitute(l, loops).substr(4);
        auto eq = spec.find('=');
        auto dots = spec.find("..");
        long first = 0, last = -1;
        std::string var;
        if (eq != std::string::npos && dots != std::string::npos && dots > eq) {
          var = Trim(spec.substr(0, eq));
          first = text::AtoI(Trim(spec.substr(eq + 1, dots - eq - 1)));
          last = text::AtoI(Trim(spec.substr(dots + 2)));
        }
        // A missing var, '=' or '..' leaves first 0 and last -1, so malformed headers and reversed
        // ranges such as 5..3 both report this error.
        if (var.empty() || last < first) Error(l.number, "expected 'for <var> = <first>..<last>'");
        std::size_t body = ++pos;
        bool closed = true;
        // The body is still walked into a discarded list to find its end, so reading resumes after
        // it.
        if (last < first) {  // skip the body
          std::vector<Line> ignored;
          closed = Expand(lines, pos, loops, ignored, true);
        }
        // Each pass restarts at the body with its value added to the loops; the last pass leaves
        // pos after the matching end. Without an end, only the first pass runs.
        for (long v = first; v <= last && closed; ++v) {
          pos = body;
          auto inner = loops;
          inner.push_back({var, first, v});
          closed = Expand(lines, pos, inner, out, true);
        }
        if (!closed) Error(l.number, "'for' without 'end'");
        continue;
      }
      // Lines outside any loop are copied unchanged, so braces there stay literal.
      out.push_back({l.number, loops.empty() ? l.text : Substitute(l, loops)});
      ++pos;
    }
    return false;
  }

  // Checks the minimum field count; extra fields are allowed.
  bool Need(const Line& l, const std::vector<std::string>& f, std::size_t n) {
    if (f.size() >= n) return true;
    Error(l.number, text::Format("expected %zu fields", n));
    return false;
  }

  void Statement(const Line& l) {
    // The word is the text before the first space; the rest is split on '|' into trimmed fields.
    auto sp = l.text.find(' ');
    std::string word = l.text.substr(0, sp);
    std::string rest = sp == std::string::npos ? std::string() : Trim(l.text.substr(sp + 1));
    auto f = Split(rest, '|');
    prd::Model& m = r_.model;
    if (word == "terminal") {
      auto eq = rest.find('=');
      // terminal takes key = value rather than fields; a repeated key keeps the last value.
      if (eq == std::string::npos) return Error(l.number, "expected 'terminal <key> = <value>'");
      m.terminal[Trim(rest.substr(0, eq))] = Trim(rest.substr(eq + 1));
    } else if (word == "language") {
      if (Need(l, f, 2)) m.languages.emplace_back(f[0], f[1]);
    } else if (word == "flag") {
      if (Need(l, f, 5)) m.optionFlags.push_back({text::AtoI(f[0]), f[1], f[2] == "-" ? std::string() : f[2], f[3], f[4]});
    } else if (word == "virtual") {
      if (Need(l, f, 3)) m.virtualFlags.push_back({text::AtoI(f[0]), f[1], f[2]});
    } else if (word == "switch") {
      if (!Need(l, f, 2)) return;
      std::vector<prd::SwitchValue> values;
      // Empty items between semicolons are skipped; an item without '=' reports an error and drops
      // the whole switch group.
      for (auto& item : Split(f[1], ';')) {
        if (item.empty()) continue;
        auto eq = item.find('=');
        if (eq == std::string::npos) return Error(l.number, "expected <value>=<text>");
        values.push_back({Trim(item.substr(0, eq)), Trim(item.substr(eq + 1))});
      }
      m.switchGroups.emplace_back(f[0], std::move(values));
    } else if (word == "savetype") {
      if (Need(l, f, 3)) m.saveTypes.push_back({f[0], f[1], f[2]});
    } else if (word == "code") {
      if (Need(l, f, 2)) m.codes.push_back({f[0], f[1]});
    } else if (word == "element") {
      if (!Need(l, f, 6)) return;
      prd::Element e;
      e.id = text::AtoI(f[0]);
      // A parent of "-" becomes -1; sortOrder is the element's position in the order written.
      e.parent = f[1] == "-" ? -1 : text::AtoI(f[1]);
      e.name = f[2];
      e.saveTypes = f[3];
      e.functionBlock = f[4];
      e.condition = f[5];
      e.sortOrder = long(m.elements.size());
      // Fields after the sixth that start with de= add German element texts keyed by the id as
      // written; other extra fields are ignored.
      for (std::size_t i = 6; i < f.size(); ++i)
        if (f[i].rfind("de=", 0) == 0) m.translations.push_back({"de", 'E', f[0], f[i].substr(3)});
      m.elements.push_back(e);
      // Later param lines attach to this element until the next element line.
      current_ = long(m.elements.size()) - 1;
    } else if (word == "param") {
      Param(l, f);
    } else if (word == "row") {
      if (!Need(l, f, 4)) return;
      if (m.parameters.empty()) return Error(l.number, "'row' before any 'param'");
      // A row copies the parameter's first row, which Param always creates, and replaces
      // condition, range, step and default; only the condition maps "-" to empty here.
      prd::DefinitionRow r = m.parameters.back().rows.front();
      r.condition = f[0] == "-" ? std::string() : f[0];
      r.range = f[1];
      r.step = f[2];
      r.defaultValue = f[3];
      m.parameters.back().rows.push_back(r);
    } else {
      Error(l.number, "unknown statement '" + word + "'");
    }
  }

  // The option flag that shows an element, inherited from its ancestors.
  std::string InheritedFlag(long elementIndex) const {
    const prd::Model& m = r_.model;
    long id = m.elements[elementIndex].id;
    // Follows parent ids for at most 64 steps. It returns the first condition that is a single
    // number naming a declared option flag. With element 20 (no condition) under element 10
    // (condition "3") and flag 3 declared, it gives "3".
    for (int guard = 0; guard < 64 && id != -1; ++guard) {
      const prd::Element* e = nullptr;
      // With duplicate ids, the last element found wins.
      for (const auto& x : m.elements)
        if (x.id == id) e = &x;
      if (!e) break;
      if (!e->condition.empty() && e->condition.find(',') == std::string::npos) {
        long flag = text::AtoI(e->condition);
        for (const auto& o : m.optionFlags)
          if (o.id == flag) return e->condition;
      }
      id = e->parent;
    }
    return prd::kBasicFlag;
  }

  void Param(const Line& l, const std::vector<std::string>& f) {
    // Nine fixed fields: index, type, direction, unit, range, step, default, name and description;
    // "-" empties direction, unit, range, step and default.
    if (!Need(l, f, 9)) return;
    // A param needs an earlier element line to belong to.
    if (current_ < 0) return Error(l.number, "'param' before any 'element'");
    prd::Model& m = r_.model;
    const prd::Element& e = m.elements[current_];
    prd::Parameter p;
    p.parIdx = text::AtoI(f[0]);
    p.element = e.id;
    p.dir = f[2] == "-" ? std::string() : f[2];
    p.sortOrder = long(m.parameters.size());
    prd::DefinitionRow r;
    r.type = f[1];
    r.unit = f[3] == "-" ? std::string() : f[3];
    r.range = f[4] == "-" ? std::string() : f[4];
    r.step = f[5] == "-" ? std::string() : f[5];
    r.defaultValue = f[6] == "-" ? std::string() : f[6];
    r.name = f[7];
    r.description = f[8];
    // Parameters of an element whose save types contain A form group A unless a group attribute
    // says otherwise.
    p.groupKind = e.saveTypes.find('A') != std::string::npos ? "A" : "";
    p.flagId = InheritedFlag(current_);
    std::string code, address;
    bool haveAddress = false;
    for (std::size_t i = 9; i < f.size(); ++i) {
      auto eq = f[i].find('=');
      if (eq == std::string::npos) {
        Error(l.number, "expected attribute=value, not '" + f[i] + "'");
        continue;
      }
      std::string k = f[i].substr(0, eq), v = f[i].substr(eq + 1);
      // Attributes after the ninth field override the defaults; only sets both the row condition
      // and the hide condition, and de adds a German parameter text.
      if (k == "sw") r.switchGroup = v;
      else if (k == "flag") p.flagId = v;
      else if (k == "cond") r.condition = v;
      else if (k == "only") r.condition = p.hideCondition = v;
      else if (k == "namepar") r.nameParIdx = v;
      else if (k == "sel") r.flagSelector = v;
      else if (k == "group") p.groupKind = v == "A" ? "A" : "";
      else if (k == "addr") address = v, haveAddress = true;
      else if (k == "code") code = v;
      else if (k == "de") m.translations.push_back({"de", 'P', f[0], v});
      else Error(l.number, "unknown attribute '" + k + "'");
    }
    bool label = text::EqualsNoCase(r.type, "LBL");
    // Without addr, the address is M for direction R, C for W, S otherwise, followed by the index
    // as written: index "12" with R gives M12.
    if (!haveAddress && !label) address = (p.dir == "R" ? "M" : p.dir == "W" ? "C" : "S") + f[0];
    if (code.empty() && !label) {
      // The default code is 4 for a switch parameter, else 1 for INT, 2 for RE and 3 otherwise;
      // these type names match exact-case, LBL in any case, and labels get neither default.
      code = !r.switchGroup.empty() ? "4" : r.type == "INT" ? "1" : r.type == "RE" ? "2" : "3";
    }
    p.address = address;
    p.typeCode = code;
    p.rows.push_back(std::move(r));
    m.parameters.push_back(std::move(p));
  }

  // The model and errors built by all statements, and the index of the last element line, -1
  // before the first.
  ParseResult r_;
  long current_ = -1;
};

}  // namespace

// A fresh Parser per call, since Run moves its result out.
ParseResult ParseModelText(std::string_view text) { return Parser().Run(text); }

}  // namespace tqv::module
