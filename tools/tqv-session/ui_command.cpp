// tqv-session ui: the verbs of the automation across processes.
#include "tools/tqv-session/ui_command.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/text/numbers.h"
#include "platform/ui/remote_client.h"

namespace tqv::session_tool {
namespace {

using namespace tqv::ui::remote;

constexpr const char* kHelp =
    "usage: tqv-session [--machine DIR] ui VERB ... [--timeout MS]\n"
    "Drives the windows of any process of the session as a person would.\n"
    "\n"
    "  list [--pid P]                        top-level windows: handle, pid, class, caption,\n"
    "                                        rectangle, visible, enabled\n"
    "  find WINDOW                           waits until the window exists and is shown (a\n"
    "                                        hidden one: up to a second), prints its handle\n"
    "  children WINDOW                       every window inside it: handle, id, class, text,\n"
    "                                        style, rectangle, visible, enabled, checked\n"
    "  text WINDOW [CONTROL]                 the text of the window or control (a list\n"
    "                                        view: its column titles)\n"
    "  items WINDOW CONTROL                  its items: index, * when selected, texts\n"
    "                                        (list, combo, tree path, list-view columns,\n"
    "                                        status-bar pane and its width)\n"
    "  click WINDOW [CONTROL] [--at X,Y] [--double] [--right]\n"
    "                                        a mouse click (X,Y in the client area)\n"
    "  type WINDOW CONTROL TEXT              types TEXT into the control\n"
    "  keys WINDOW [CONTROL] KEYS            keys such as Ctrl+S, Enter, Tab, Alt+F, F5\n"
    "                                        (several separated by blanks)\n"
    "  menu WINDOW \"File|Save\"               a menu pick by captions (ampersands ignored)\n"
    "  menu WINDOW --command N               a menu pick by command id\n"
    "  pick WINDOW CONTROL (--text T | --index I)\n"
    "                                        selects a tree, list, combo, list-view or tab item\n"
    "  check WINDOW CONTROL on|off           ticks or clears a check box or radio button\n"
    "  answer PID --caption TEXT (--button OK|Cancel|Yes|No|Retry|Ignore|Abort | --file NAME)\n"
    "                                        answers the process's next box or common dialog\n"
    "                                        with that caption\n"
    "  transcript PID                        the process's boxes and dialogs so far: kind,\n"
    "                                        caption, text, answer, expected|unexpected\n"
    "  snapshot WINDOW FILE.png              a PNG drawn by the window's owner\n"
    "\n"
    "WINDOW: a handle as tqv-session prints it, caption:TEXT or class:NAME (a top-level\n"
    "window; the first visible one). CONTROL: --id N or --text TEXT (its text without\n"
    "ampersands; a tool bar button by its command or tool tip).\n"
    "--timeout MS: the time limit of the request (for find: how long to wait); 10000.\n"
    "Output lines are tab-separated; tab, line feed and backslash in texts are written\n"
    "\\t, \\n and \\\\.\n"
    "Exit codes: 0 done, 1 failed otherwise (no session, file not written), 2 usage,\n"
    "3 no such window, control, item or process, 4 time-out, 5 refused (for example a\n"
    "disabled control).\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "tqv-session ui: %s\n(tqv-session ui --help for the verbs)\n", why.c_str());
  return static_cast<int>(Status::kUsage);
}

int Report(const Outcome& o) {
  if (!o.ok()) std::fprintf(stderr, "tqv-session ui: %s\n", o.error.c_str());
  return static_cast<int>(o.status);
}

// A text as one field of a tab-separated line.
std::string Field(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

std::string Rect(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

void Line(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
  std::printf("%s\n", line.c_str());
}

std::string Handle(HWND h) { return std::to_string(HwndNumber(h)); }

// The arguments of a verb, read front to back.
class Args {
 public:
  explicit Args(std::vector<std::string> a) : a_(std::move(a)) {}
  bool more() const { return i_ < a_.size(); }
  bool Is(const char* option) const { return more() && a_[i_] == option; }
  std::string Next() { return more() ? a_[i_++] : std::string(); }
  // The next argument when it is a whole number from low to high (a wider
  // one wrapped into the type it goes to: a process id of 2^32 + 1 as 1).
  std::optional<long long> Number(long long low, long long high) {
    if (!more()) return std::nullopt;
    auto n = tqv::text::ParseInt(Next());
    return n && *n >= low && *n <= high ? std::optional<long long>(*n) : std::nullopt;
  }

 private:
  std::vector<std::string> a_;
  size_t i_ = 0;
};

std::optional<WindowRef> TakeWindow(Args& a) {
  if (!a.more()) return std::nullopt;
  return WindowRef::Parse(a.Next());
}

// --id N or --text TEXT, when next; false on a bad one.
bool TakeControl(Args& a, ControlRef* out) {
  if (a.Is("--id")) {
    a.Next();
    auto n = a.Number(INT32_MIN, INT32_MAX);
    if (!n) return false;
    *out = ControlRef::Id(static_cast<int>(*n));
  } else if (a.Is("--text")) {
    a.Next();
    if (!a.more()) return false;
    *out = ControlRef::Text(a.Next());
  }
  return true;
}

std::optional<DWORD> TakePid(Args& a) {
  auto n = a.Number(1, UINT32_MAX);
  if (!n) return std::nullopt;
  return static_cast<DWORD>(*n);
}

int List(Client& c, Args& a) {
  DWORD pid = 0;
  if (a.Is("--pid")) {
    a.Next();
    auto p = TakePid(a);
    if (!p) return Usage("list --pid needs a process id");
    pid = *p;
  }
  if (a.more()) return Usage("list takes only --pid");
  auto r = c.List(pid);
  if (!r.ok()) return Report(r);
  for (const WindowRow& w : r.value) {
    Line({Handle(w.hwnd), std::to_string(w.pid), Field(w.className), Field(w.caption), w.rectKnown ? Rect(w.rect) : "?",
          w.visible ? "visible" : "hidden", w.enabled ? "enabled" : "disabled"});
  }
  return 0;
}

const char* CheckedWord(int checked) {
  switch (checked) {
    case 0: return "unchecked";
    case 1: return "checked";
    case 2: return "indeterminate";
    default: return "-";
  }
}

int Run(Client& c, const std::string& verb, Args& a, DWORD timeoutMs) {
  if (verb == "list") return List(c, a);
  if (verb == "answer" || verb == "transcript") {
    auto pid = TakePid(a);
    if (!pid) return Usage(verb + " needs a process id");
    if (verb == "transcript") {
      if (a.more()) return Usage("transcript takes only a process id");
      auto r = c.Transcript(*pid);
      if (!r.ok()) return Report(r);
      for (const Shown& s : r.value) {
        Line({Field(s.kind), Field(s.caption), Field(s.text), Field(s.answer), s.expected ? "expected" : "unexpected"});
      }
      return 0;
    }
    std::optional<std::string> caption, button, file;
    while (a.more()) {
      std::string o = a.Next();
      if (!a.more()) return Usage("answer: " + o + " needs a value");
      if (o == "--caption") caption = a.Next();
      else if (o == "--button") button = a.Next();
      else if (o == "--file") file = a.Next();
      else return Usage("answer: unknown " + o);
    }
    if (!caption || caption->empty() || button.has_value() == file.has_value()) {
      return Usage("answer needs --caption and one of --button and --file");
    }
    if (button && ButtonId(*button) == 0) return Usage("answer: no button " + *button);
    return Report(button ? c.AnswerButton(*pid, *caption, ButtonId(*button)) : c.AnswerFile(*pid, *caption, *file));
  }
  auto window = TakeWindow(a);
  if (!window) return Usage(verb + " needs a window: a handle, caption:TEXT or class:NAME");
  if (verb == "find") {
    if (a.more()) return Usage("find takes only a window");
    auto r = c.Find(*window, timeoutMs);
    if (!r.ok()) return Report(r);
    std::printf("%s\n", Handle(r.value).c_str());
    return 0;
  }
  if (verb == "children") {
    if (a.more()) return Usage("children takes only a window");
    auto r = c.Children(*window);
    if (!r.ok()) return Report(r);
    for (const ControlRow& w : r.value) {
      char style[16];
      std::snprintf(style, sizeof style, "0x%08X", static_cast<unsigned>(w.style));
      Line({Handle(w.hwnd), std::to_string(w.id), Field(w.className), Field(w.text), style, Rect(w.rect),
            w.visible ? "visible" : "hidden", w.enabled ? "enabled" : "disabled", CheckedWord(w.checked)});
    }
    return 0;
  }
  if (verb == "snapshot") {
    if (!a.more()) return Usage("snapshot needs a file");
    std::string file = a.Next();
    if (a.more()) return Usage("snapshot takes a window and a file");
    return Report(c.Snapshot(*window, file));
  }
  if (verb == "menu") {
    if (a.Is("--command")) {
      a.Next();
      auto n = a.Number(1, UINT32_MAX);
      if (!n || a.more()) return Usage("menu --command needs a command id");
      return Report(c.MenuCommand(*window, static_cast<UINT>(*n)));
    }
    if (!a.more()) return Usage("menu needs a path such as \"File|Save\" or --command N");
    std::string path = a.Next();
    if (a.more()) return Usage("menu takes one path");
    return Report(c.Menu(*window, path));
  }
  ControlRef control;
  if (!TakeControl(a, &control)) return Usage("--id needs a number, --text a text");
  if (verb == "text") {
    if (a.more()) return Usage("text takes a window and a control");
    auto r = c.Text(*window, control);
    if (!r.ok()) return Report(r);
    std::printf("%s\n", r.value.c_str());
    return 0;
  }
  if (verb == "items") {
    if (control.none() || a.more()) return Usage("items takes a window and a control");
    auto r = c.Items(*window, control);
    if (!r.ok()) return Report(r);
    for (size_t i = 0; i < r.value.size(); ++i) {
      std::vector<std::string> fields{std::to_string(i), r.value[i].selected ? "*" : "-"};
      for (const auto& col : r.value[i].columns) fields.push_back(Field(col));
      Line(fields);
    }
    return 0;
  }
  if (verb == "click") {
    ClickOptions o;
    while (a.more()) {
      std::string opt = a.Next();
      if (opt == "--double") o.doubleClick = true;
      else if (opt == "--right") o.right = true;
      else if (opt == "--at" && a.more()) {
        std::string xy = a.Next();
        size_t comma = xy.find(',');
        auto x = tqv::text::ParseInt(xy.substr(0, comma));
        auto y = comma == std::string::npos ? std::nullopt : tqv::text::ParseInt(xy.substr(comma + 1));
        if (!x || !y) return Usage("--at needs X,Y");
        o.at = POINT{static_cast<LONG>(*x), static_cast<LONG>(*y)};
      } else {
        return Usage("click: unknown " + opt);
      }
    }
    if (o.doubleClick && o.right) return Usage("click: --double or --right, not both");
    return Report(c.Click(*window, control, o));
  }
  if (verb == "type") {
    if (control.none() || !a.more()) return Usage("type takes a window, a control and a text");
    std::string text = a.Next();
    if (a.more()) return Usage("type takes one text (quote it)");
    return Report(c.Type(*window, control, text));
  }
  if (verb == "keys") {
    if (!a.more()) return Usage("keys needs keys such as Ctrl+S");
    std::string keys = a.Next();
    if (a.more()) return Usage("keys takes one argument (quote several keys)");
    std::vector<KeyStroke> strokes;
    std::string error;
    if (!ParseKeys(keys, &strokes, &error)) return Usage(error);
    return Report(c.Keys(*window, keys, control));
  }
  if (verb == "pick") {
    if (control.none()) return Usage("pick takes a window, a control and --text or --index");
    if (a.Is("--text")) {
      a.Next();
      if (!a.more()) return Usage("pick --text needs a text");
      std::string item = a.Next();
      if (a.more()) return Usage("pick takes one item");
      return Report(c.Pick(*window, control, item));
    }
    if (a.Is("--index")) {
      a.Next();
      auto n = a.Number(0, INT32_MAX);
      if (!n || a.more()) return Usage("pick --index needs a number");
      return Report(c.Pick(*window, control, static_cast<int>(*n)));
    }
    return Usage("pick needs --text or --index");
  }
  if (verb == "check") {
    std::string state = a.Next();
    if (control.none() || (state != "on" && state != "off") || a.more()) {
      return Usage("check takes a window, a control and on or off");
    }
    return Report(c.Check(*window, control, state == "on"));
  }
  return Usage("unknown verb " + verb);
}

}  // namespace

int RunUiCommand(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("no verb");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // --timeout MS may stand anywhere after the verb.
  DWORD timeoutMs = kDefaultTimeoutMs;
  std::vector<std::string> rest;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--timeout") {
      auto n = i + 1 < args.size() ? tqv::text::ParseInt(args[i + 1]) : std::nullopt;
      if (!n || *n <= 0 || *n > UINT32_MAX) return Usage("--timeout needs milliseconds");
      timeoutMs = static_cast<DWORD>(*n);
      ++i;
    } else {
      rest.push_back(args[i]);
    }
  }
  Client client(timeoutMs);
  Args a(std::move(rest));
  return Run(client, args[0], a, timeoutMs);
}

}  // namespace tqv::session_tool
