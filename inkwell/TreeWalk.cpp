/*
 * Walks a parameter storage tree depth first. Each element is opened, its Contains and Info
 * streams are read, its own lines are output, and then each child is walked in Contains order. A
 * child is a sub-element or, under PAR_LEVEL, a parameter stream. Walker holds the reading and
 * recursion. PageWalker and FileWalker supply only the output and two failure rules: a missing
 * Contains stream and the wrong-level text. Level rises by one per element entered, so the top
 * element is level 1, and a group code "A" turns per-group values on for the whole subtree below
 * it.
 */
#include "inkwell/TreeWalk.h"

#include <vector>

#include "inkwell/PersistedString.h"
#include "inkwell/PrintDocument.h"
#include "inkwell/PrintErrors.h"
#include "platform/com/com_ptr.h"
#include "platform/text/codepage.h"

namespace inkwell {
namespace {

// Reading elements and parameters and choosing what comes below; the two
// walks differ only in their output and in two failure rules.
class Walker {
 public:
  explicit Walker(const PrintOptions& options) : o_(options) {}
  virtual ~Walker() = default;

  HRESULT Walk(IStorage* parent, int level, bool perGroup, const std::string& id) {
    ++level;
    tqv::com::ComPtr<IStorage> own;
    IStorage* element = parent;
    // An empty id makes the parent itself the element; that happens only for the top call.
    if (!id.empty()) {
      // own keeps the child storage open while its children are walked and releases it when Walk
      // returns.
      HRESULT hr = parent->OpenStorage(tqv::text::AnsiToWide(id).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                       nullptr, 0, own.Put());
      if (FAILED(hr)) return ReportError(hr, "Failed to open storage.");
      element = own.Get();
    }
    std::string contains;
    bool opened = false;
    // opened tells a missing stream from a failed read. Only a missing Contains goes to
    // MissingContains.
    HRESULT hr = ReadText(element, u"Contains", contains, &opened);
    if (!opened) return MissingContains(hr);
    if (FAILED(hr)) return hr;
    std::string info;
    hr = ReadText(element, u"Info", info, &opened);
    if (!opened) return ReportError(hr, "Failed to open stream.");
    if (FAILED(hr)) return hr;
    if (info.empty()) return ReportError(kTreeDataError, "Empty string.");
    // Empty pieces are kept, so positions hold: "Title\n\nA" gives an empty word and code "A".
    const std::vector<std::string> fields = Lines(info, false);
    const std::string title = fields.size() > 0 ? fields[0] : std::string();
    const std::string word = fields.size() > 1 ? fields[1] : std::string();
    const std::string code = fields.size() > 2 ? fields[2] : std::string();
    // perGroup is passed by value, so once set it holds for this subtree only and siblings keep
    // their own.
    if (!perGroup && code == "A") perGroup = true;

    // The element's own lines come before any child's.
    ElementLines(title, word, level, perGroup);
    // Empty pieces are dropped here, so a trailing or doubled newline adds no child.
    for (const std::string& child : Lines(contains, true)) {
      // TERM_LEVEL children start again at level 1. SUB_LEVEL children get this level plus one.
      // PAR_LEVEL children are parameters at this level. Any other word fails only when the
      // element has children.
      if (word == "TERM_LEVEL") {
        hr = Walk(element, 0, perGroup, child);
      } else if (word == "SUB_LEVEL") {
        hr = Walk(element, level, perGroup, child);
      } else if (word == "PAR_LEVEL") {
        hr = Parameter(element, child, level, perGroup);
      } else {
        hr = ReportError(kTreeDataError, WrongLevelText());
      }
      // The first failure ends the walk, and lines already output stay.
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

 protected:
  // S_OK passes the element over; a failure ends the walk.
  virtual HRESULT MissingContains(HRESULT openResult) = 0;
  virtual const char* WrongLevelText() const = 0;
  virtual void ElementLines(const std::string& title, const std::string& word, int level, bool perGroup) = 0;
  virtual void ParameterLine(const std::string& line, bool label, int level) = 0;

  // Held by reference; PageWalk and FileWalk keep both the options and the walker alive for the
  // whole walk.
  const PrintOptions& o_;

 private:
  // The pieces of text cut at every newline; a last piece without its
  // newline counts. Empty pieces are dropped when asked.
  static std::vector<std::string> Lines(const std::string& text, bool dropEmpty) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!dropEmpty || !piece.empty()) out.push_back(std::move(piece));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    return out;
  }

  static HRESULT ReadText(IStorage* storage, std::u16string_view name, std::string& text, bool* opened) {
    std::u16string wide;
    HRESULT hr = ReadPersistedStream(storage, name, wide, opened);
    // A stream that is not there returns its result without error information, so the caller
    // chooses the message.
    if (!*opened) return hr;
    if (FAILED(hr)) return ReportError(hr, "Failed to read stream.");
    text = tqv::text::WideToAnsi(wide);
    return S_OK;
  }

  HRESULT Parameter(IStorage* element, const std::string& id, int level, bool perGroup) {
    std::string info;
    bool opened = false;
    // The parameter is a stream of the element, named by the child id.
    HRESULT hr = ReadText(element, tqv::text::AnsiToWide(id), info, &opened);
    if (!opened) return ReportError(hr, "Failed to open stream.");
    if (FAILED(hr)) return hr;
    // Label-ness is judged on the raw stream text, before BuildParameterLine shapes the line.
    const bool label = IsLabelParameter(info);
    std::string line;
    if (!BuildParameterLine(o_, perGroup, info, line)) return ReportError(kTreeDataError, "Empty string");
    ParameterLine(line, label, level);
    return S_OK;
  }
};

class PageWalker : public Walker {
 public:
  PageWalker(const PrintOptions& options, CPrintDocument& document) : Walker(options), document_(document) {}

 private:
  // An element without Contains prints nothing, not even its title, and the walk goes on with its
  // siblings.
  HRESULT MissingContains(HRESULT) override { return S_OK; }
  const char* WrongLevelText() const override { return "Wrong level type."; }
  void ElementLines(const std::string& title, const std::string& word, int level, bool perGroup) override {
    // A PAR_LEVEL element prints its title and then the column header between two spacer lines. A
    // SUB_LEVEL element prints only its title. TERM_LEVEL elements print nothing of their own.
    if (word == "PAR_LEVEL") {
      document_.AddLine(title, level, 1, 0);
      const std::string spacer = BuildSpacerLine(o_);
      document_.AddLine(spacer, 0, 0, 0);
      document_.AddLine(BuildColumnHeader(o_, perGroup), 0, 0, 0);
      document_.AddLine(spacer, 0, 0, 0);
    } else if (word == "SUB_LEVEL") {
      document_.AddLine(title, level, 1, 0);
    }
  }
  void ParameterLine(const std::string& line, bool label, int) override {
    document_.AddLine(line, 0, 0, label ? 1 : 0);
  }

  CPrintDocument& document_;
};

class FileWalker : public Walker {
 public:
  FileWalker(const PrintOptions& options, std::string& text) : Walker(options), text_(text) {}

 private:
  HRESULT MissingContains(HRESULT openResult) override { return ReportError(openResult, "Failed to open stream."); }
  const char* WrongLevelText() const override { return "Wrong level type"; }
  void ElementLines(const std::string& title, const std::string& word, int level, bool perGroup) override {
    if (word != "PAR_LEVEL" && word != "SUB_LEVEL") return;
    // A blank line, then the title indented by one TAB per level; the column header goes one TAB
    // deeper.
    text_ += "\n" + Indent(level) + title + "\n";
    if (word == "PAR_LEVEL") text_ += Indent(level + 1) + BuildColumnHeader(o_, perGroup) + "\n";
  }
  void ParameterLine(const std::string& line, bool label, int level) override {
    const std::string indent = Indent(level + 1);
    if (!label) {
      // Each plain parameter line starts on a new line, one TAB deeper than its element.
      text_ += "\n" + indent + line;
      return;
    }
    // A label: its description (the field between the last two TABs) after
    // a line holding only the indent.
    std::string description;
    const size_t last = line.rfind('\t');
    if (last != std::string::npos && last > 0) {
      const size_t before = line.rfind('\t', last - 1);
      // For example, "v\tName\t" gives "Name". With a single TAB, as in "Name\t", everything
      // before it is taken.
      description = before == std::string::npos ? line.substr(0, last) : line.substr(before + 1, last - before - 1);
    }
    if (description == "-") description.clear();
    text_ += "\n" + indent + "\n" + indent + description;
  }
  // A level below 0 gets no indent.
  static std::string Indent(int level) { return std::string(level > 0 ? level : 0, '\t'); }

  std::string& text_;
};

}  // namespace

HRESULT PageWalk(IStorage* parent, CPrintDocument& document, const PrintOptions& options, int level, bool perGroup,
                 const std::string& id) {
  PageWalker walker(options, document);
  return walker.Walk(parent, level, perGroup, id);
}

HRESULT FileWalk(IStorage* parent, std::string& text, const PrintOptions& options, int level, bool perGroup,
                 const std::string& id) {
  FileWalker walker(options, text);
  return walker.Walk(parent, level, perGroup, id);
}

}  // namespace inkwell
