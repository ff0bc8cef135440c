// The client of the automation across processes: finding windows through
// the session, sending requests to their threads and reading the answers.
#include "platform/ui/remote_client.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/session/window_request.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/ui/automation.h"
#include "platform/ui/remote_protocol.h"

namespace tqv::ui::remote {
namespace {

using protocol::Reply;
using protocol::Request;
using protocol::Verb;

// The prefixes that Parse recognises and ToString writes, so that a reference's text reads back as
// the same reference.
constexpr const char* kCaptionPrefix = "caption:";
constexpr const char* kClassPrefix = "class:";
// A window that `list` asks for its rectangle gets at most this long.
constexpr DWORD kListAskMs = 2000;
// The pause between Find's attempts.
constexpr int kFindPollMs = 25;
// How long Find waits for a hidden window it found to be shown.
constexpr std::chrono::milliseconds kShownWithinMs{1000};

Outcome Fail(Status status, std::string error) { return Outcome{status, std::move(error)}; }

// Copies only the status and error; the value stays default-constructed.
template <class T>
Result<T> FailWith(const Outcome& o) {
  Result<T> r;
  r.status = o.status;
  r.error = o.error;
  return r;
}

// Decimal, the same form Parse accepts without a prefix.
std::string HandleText(HWND h) { return std::to_string(HwndNumber(h)); }

bool Matches(const tqv::session::WindowInfo& w, const WindowRef& ref) {
  // A caption takes precedence over a class name. Captions must match exactly, including case;
  // class names are compared case-insensitively.
  if (!ref.caption.empty()) return w.title == ref.caption;
  return tqv::text::EqualsNoCase(w.className, ref.className);
}

// The window a reference names now, or why there is none; *visible (when
// asked) whether a window named by caption or class is shown.
Result<HWND> Resolve(const WindowRef& ref, bool* visible = nullptr) {
  Result<HWND> r;
  // Preset so that every successful path not taken through the hidden branch reports "shown".
  if (visible) *visible = true;
  if (ref.hwnd) {
    // A handle is returned without checking that the window still exists; Find does that check
    // itself.
    r.value = ref.hwnd;
    return r;
  }
  if (ref.caption.empty() && ref.className.empty()) return FailWith<HWND>(Fail(Status::kUsage, "no window named"));
  if (!tqv::session::Connect()) return FailWith<HWND>(Fail(Status::kFailed, "the session cannot be reached"));
  // The first visible one front to back, else the first hidden one.
  HWND hidden = nullptr;
  // For example, with a hidden match A listed before a visible match B, B is returned; A is
  // returned only when no match is visible.
  for (const auto& w : tqv::session::ListWindows(true)) {
    if (!Matches(w, ref)) continue;
    if (w.visible) {
      r.value = w.hwnd;
      return r;
    }
    if (!hidden) hidden = w.hwnd;
  }
  if (hidden) {
    r.value = hidden;
    if (visible) *visible = false;
    return r;
  }
  return FailWith<HWND>(Fail(Status::kNoSuch, "no window " + ref.ToString()));
}

// A window of the process that can take its requests: a top-level one if
// it has any (they come first), else any other.
Result<HWND> WindowOfProcess(DWORD pid) {
  if (!tqv::session::Connect()) return FailWith<HWND>(Fail(Status::kFailed, "the session cannot be reached"));
  // The first listed window of the process wins; the pid is compared exactly.
  for (const auto& w : tqv::session::ListWindows(false)) {
    if (w.processId == pid) {
      Result<HWND> r;
      r.value = w.hwnd;
      return r;
    }
  }
  return FailWith<HWND>(
      Fail(Status::kNoSuch, "no process " + std::to_string(pid) + " with windows in this session"));
}

// Sends a request to the window's thread and waits for the answer.
Reply Ask(HWND hwnd, Request q, DWORD timeoutMs) {
  Reply reply;
  if (!tqv::session::Connect()) {
    reply.status = Status::kFailed;
    reply.error = "the session cannot be reached";
    return reply;
  }
  // The deadline travels with the request, so the target can tell when the caller has stopped
  // waiting.
  q.deadlineMs = protocol::NowMs() + timeoutMs;
  tqv::session::BlobParam blob;
  blob.in = protocol::Encode(q);
  DWORD_PTR result = 0;
  // SendMessageTimeout blocks until the window's thread handles the message or the timeout passes.
  // Its failure is split below by GetLastError.
  if (!SendMessageTimeoutA(hwnd, tqv::session::kBlobMessage, tqv::session::kWindowRequest,
                           reinterpret_cast<LPARAM>(&blob), 0, timeoutMs, &result)) {
    if (GetLastError() == ERROR_TIMEOUT) {
      DWORD pid = 0;
      GetWindowThreadProcessId(hwnd, &pid);
      reply.status = Status::kTimeout;
      reply.error = "window " + HandleText(hwnd) + " (process " + std::to_string(pid) + ") did not answer within " +
                    std::to_string(timeoutMs) + " ms";
    } else {
      reply.status = Status::kNoSuch;
      reply.error = "no window " + HandleText(hwnd) + " (it was destroyed or its process has ended)";
    }
    return reply;
  }
  // The window answered but filled in no reply, so nothing in that process handles these requests.
  if (blob.out.empty()) {
    reply.status = Status::kRefused;
    reply.error = "window " + HandleText(hwnd) + " belongs to a process that serves no automation";
    return reply;
  }
  if (!protocol::Decode(blob.out, &reply)) {
    // Cleared so that fields decoded before the failure do not reach the caller.
    reply = Reply{};
    reply.status = Status::kFailed;
    reply.error = "unreadable answer from window " + HandleText(hwnd);
  }
  return reply;
}

Outcome OutcomeOf(const Reply& reply) { return Fail(reply.status, reply.error); }

}  // namespace

std::optional<WindowRef> WindowRef::Parse(const std::string& text) {
  // rfind with position 0 tests only for a prefix.
  auto starts = [&](const char* prefix) { return text.rfind(prefix, 0) == 0; };
  if (starts(kCaptionPrefix)) {
    // Everything after the prefix is taken verbatim, including spaces and colons; an empty
    // remainder is refused.
    std::string c = text.substr(std::string(kCaptionPrefix).size());
    if (c.empty()) return std::nullopt;
    return Caption(c);
  }
  if (starts(kClassPrefix)) {
    std::string c = text.substr(std::string(kClassPrefix).size());
    if (c.empty()) return std::nullopt;
    return Class(c);
  }
  // "0x1f" is read as hexadecimal 31. The size test sends a bare "0x" to the decimal parse. Zero
  // and negative numbers are refused below.
  bool hex = text.size() > 2 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0);
  auto n = hex ? tqv::text::ParseInt(text.substr(2), 16) : tqv::text::ParseInt(text);
  if (!n || *n <= 0) return std::nullopt;
  return Handle(HwndFromNumber(static_cast<std::uint64_t>(*n)));
}

// The inverse of Parse: a handle wins, then a caption, else the class.
std::string WindowRef::ToString() const {
  if (hwnd) return HandleText(hwnd);
  if (!caption.empty()) return kCaptionPrefix + caption;
  return kClassPrefix + className;
}

// Space-separated tokens, one stroke each; within a token, '+' joins modifiers to a final key. For
// example, "Ctrl+Shift+F5 enter" gives F5 with control and shift, then Return. *out is written
// only when every token parses.
bool ParseKeys(const std::string& text, std::vector<KeyStroke>* out, std::string* error) {
  struct Named {
    const char* name;
    int vk;
  };
  static const Named kNames[] = {
      {"enter", VK_RETURN}, {"return", VK_RETURN}, {"tab", VK_TAB},         {"esc", VK_ESCAPE},
      {"escape", VK_ESCAPE}, {"space", VK_SPACE},  {"backspace", VK_BACK},  {"delete", VK_DELETE},
      {"del", VK_DELETE},    {"insert", VK_INSERT}, {"home", VK_HOME},      {"end", VK_END},
      {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT}, {"up", VK_UP},          {"down", VK_DOWN},
      {"left", VK_LEFT},     {"right", VK_RIGHT},
  };
  std::vector<KeyStroke> strokes;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ') {
      ++pos;
      continue;
    }
    size_t end = text.find(' ', pos);
    std::string token = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end;
    KeyStroke k;
    size_t start = 0;
    for (;;) {
      size_t plus = token.find('+', start);
      // Lower-casing makes key and modifier names case-insensitive.
      std::string part = tqv::text::LowerAnsi(token.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
      if (plus != std::string::npos) {
        // Only parts followed by '+' are modifiers; repeating one just sets the same bit again.
        if (part == "ctrl" || part == "control") k.modifiers |= automation::kControl;
        else if (part == "shift") k.modifiers |= automation::kShift;
        else if (part == "alt") k.modifiers |= automation::kAlt;
        else {
          *error = "unknown modifier \"" + part + "\" in \"" + token + "\"";
          return false;
        }
        start = plus + 1;
        continue;
      }
      if (part.size() == 1 && ((part[0] >= 'a' && part[0] <= 'z') || (part[0] >= '0' && part[0] <= '9'))) {
        // For letters and digits the virtual-key code is the upper-case ASCII character.
        k.virtualKey = tqv::text::ToUpperAnsi(part[0]);
      } else if (part.size() >= 2 && part[0] == 'f' && tqv::text::ParseInt(part.substr(1))) {
        std::int64_t n = *tqv::text::ParseInt(part.substr(1));
        // "f13" or "f0" leaves the key at 0 and is rejected as unknown below, as is the empty part
        // after a trailing '+'.
        if (n >= 1 && n <= 12) k.virtualKey = VK_F1 + static_cast<int>(n) - 1;
      } else {
        for (const Named& named : kNames)
          if (part == named.name) k.virtualKey = named.vk;
      }
      if (k.virtualKey == 0) {
        *error = "unknown key \"" + part + "\" in \"" + token + "\"";
        return false;
      }
      break;
    }
    strokes.push_back(k);
  }
  // This happens for empty text or text made only of spaces.
  if (strokes.empty()) {
    *error = "no keys given";
    return false;
  }
  *out = std::move(strokes);
  return true;
}

namespace {
struct ButtonNameEntry {
  const char* name;
  int id;
};
constexpr ButtonNameEntry kButtons[] = {{"OK", IDOK},         {"Cancel", IDCANCEL}, {"Abort", IDABORT},
                                        {"Retry", IDRETRY},   {"Ignore", IDIGNORE}, {"Yes", IDYES},
                                        {"No", IDNO}};
}  // namespace

// Case-insensitive; 0 means no such name.
int ButtonId(const std::string& name) {
  for (const auto& b : kButtons)
    if (tqv::text::EqualsNoCase(name, b.name)) return b.id;
  return 0;
}

std::string ButtonName(int id) {
  for (const auto& b : kButtons)
    if (b.id == id) return b.name;
  // Unknown ids come back as their decimal text, which AnswerWith uses to spot a button outside
  // the table.
  return std::to_string(id);
}

Result<std::vector<WindowRow>> Client::List(DWORD pid) {
  if (!tqv::session::Connect()) return FailWith<std::vector<WindowRow>>(Fail(Status::kFailed, "the session cannot be reached"));
  Result<std::vector<WindowRow>> out;
  for (const auto& w : tqv::session::ListWindows(true)) {
    // A pid of 0 lists every window in the session.
    if (pid != 0 && w.processId != pid) continue;
    WindowRow row;
    row.hwnd = w.hwnd;
    row.pid = w.processId;
    row.className = w.className;
    row.caption = w.title;
    row.visible = w.visible;
    // This is a first guess from the style bits; the window's own answer below replaces it.
    row.enabled = (w.style & WS_DISABLED) == 0;
    // The rectangle is the owner's to tell; a busy owner leaves it unknown.
    Request q;
    q.verb = Verb::kDescribe;
    Reply reply = Ask(w.hwnd, q, std::min(timeoutMs_, kListAskMs));
    std::vector<ControlRow> rows;
    // Only an answer of exactly one row counts. A busy window, or one that serves no automation,
    // keeps rectKnown false and the style-based enabled flag.
    if (reply.status == Status::kDone && protocol::DecodeRows(reply.payload, &rows) && rows.size() == 1) {
      row.rect = rows[0].rect;
      row.rectKnown = true;
      row.enabled = rows[0].enabled;
    }
    out.value.push_back(std::move(row));
  }
  return out;
}

// A handle is polled until the window exists. A name is re-resolved every kFindPollMs until a
// shown window matches, or until waitMs runs out. With a waitMs of 0 there is a single attempt.
Result<HWND> Client::Find(const WindowRef& window, DWORD waitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::optional<std::chrono::steady_clock::time_point> hiddenSince;
  for (;;) {
    Result<HWND> r;
    if (window.hwnd) {
      if (!tqv::session::Connect()) return FailWith<HWND>(Fail(Status::kFailed, "the session cannot be reached"));
      if (tqv::session::QueryWindow(window.hwnd, nullptr)) {
        r.value = window.hwnd;
        return r;
      }
      r.status = Status::kNoSuch;
    } else {
      bool visible = true;
      r = Resolve(window, &visible);
      // Usage and session errors end the search at once; only "no such window" is retried.
      if (r.status != Status::kNoSuch && (!r.ok() || visible)) return r;
      if (r.ok()) {
        // A window is made first and shown a moment later: found as a
        // person finds it, shown, unless it stays hidden a while.
        const auto now = std::chrono::steady_clock::now();
        if (!hiddenSince) hiddenSince = now;
        // For example, with waitMs 5000 and a match that stays hidden, the hidden window is
        // returned about 1000 ms after it was first seen. It is also returned when the overall
        // wait ends first.
        if (now - *hiddenSince >= kShownWithinMs || now >= until) return r;
      }
    }
    if (std::chrono::steady_clock::now() >= until) {
      return FailWith<HWND>(
          Fail(Status::kTimeout, "no window " + window.ToString() + " within " + std::to_string(waitMs) + " ms"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kFindPollMs));
  }
}

namespace {

// Resolves the window, asks, and decodes the payload with decode.
template <class T, class Decoder>
Result<T> AskFor(const WindowRef& window, const Request& q, DWORD timeoutMs, Decoder decode) {
  // The name is resolved again on every call, so a reference follows whichever window matches at
  // that moment.
  Result<HWND> h = Resolve(window);
  if (!h.ok()) return FailWith<T>(h);
  Reply reply = Ask(h.value, q, timeoutMs);
  // The reply's own status and error are passed through unchanged.
  if (reply.status != Status::kDone) return FailWith<T>(OutcomeOf(reply));
  Result<T> out;
  if (!decode(reply.payload, &out.value)) return FailWith<T>(Fail(Status::kFailed, "unreadable answer"));
  return out;
}

Outcome Act(const WindowRef& window, const Request& q, DWORD timeoutMs) {
  Result<HWND> h = Resolve(window);
  if (!h.ok()) return h;
  return OutcomeOf(Ask(h.value, q, timeoutMs));
}

// Hands back the payload untouched, for text answers and PNG bytes.
bool Raw(std::string_view bytes, std::string* out) {
  out->assign(bytes);
  return true;
}

Request Make(Verb verb, const ControlRef& control = {}) {
  Request q;
  q.verb = verb;
  q.control = control;
  return q;
}

}  // namespace

Result<std::vector<ControlRow>> Client::Children(const WindowRef& window) {
  return AskFor<std::vector<ControlRow>>(window, Make(Verb::kChildren), timeoutMs_, protocol::DecodeRows);
}

Result<ControlRow> Client::Describe(const WindowRef& window, const ControlRef& control) {
  return AskFor<ControlRow>(window, Make(Verb::kDescribe, control), timeoutMs_,
                            [](std::string_view bytes, ControlRow* out) {
                              std::vector<ControlRow> rows;
                              // Describe names a single control, so any count other than one is
                              // treated as an unreadable answer.
                              if (!protocol::DecodeRows(bytes, &rows) || rows.size() != 1) return false;
                              *out = rows[0];
                              return true;
                            });
}

Result<std::string> Client::Text(const WindowRef& window, const ControlRef& control) {
  return AskFor<std::string>(window, Make(Verb::kText, control), timeoutMs_, Raw);
}

Result<std::vector<Item>> Client::Items(const WindowRef& window, const ControlRef& control) {
  return AskFor<std::vector<Item>>(window, Make(Verb::kItems, control), timeoutMs_, protocol::DecodeItems);
}

Outcome Client::Click(const WindowRef& window, const ControlRef& control, const ClickOptions& options) {
  Request q = Make(Verb::kClick, control);
  q.at = options.at;
  q.doubleClick = options.doubleClick;
  q.right = options.right;
  return Act(window, q, timeoutMs_);
}

Outcome Client::Type(const WindowRef& window, const ControlRef& control, const std::string& text) {
  Request q = Make(Verb::kType, control);
  q.text = text;
  return Act(window, q, timeoutMs_);
}

Outcome Client::Keys(const WindowRef& window, const std::string& keys, const ControlRef& control) {
  Request q = Make(Verb::kKeys, control);
  std::string error;
  // The keys are parsed before any window is looked up, so bad key text fails with kUsage without
  // contacting the target.
  if (!ParseKeys(keys, &q.keys, &error)) return Fail(Status::kUsage, error);
  return Act(window, q, timeoutMs_);
}

Outcome Client::Menu(const WindowRef& window, const std::string& path) {
  Request q = Make(Verb::kMenuPath);
  q.text = path;
  return Act(window, q, timeoutMs_);
}

Outcome Client::MenuCommand(const WindowRef& window, UINT command) {
  Request q = Make(Verb::kMenuCommand);
  q.number = command;
  return Act(window, q, timeoutMs_);
}

Outcome Client::Pick(const WindowRef& window, const ControlRef& control, const std::string& itemText) {
  Request q = Make(Verb::kPickText, control);
  q.text = itemText;
  return Act(window, q, timeoutMs_);
}

Outcome Client::Pick(const WindowRef& window, const ControlRef& control, int index) {
  Request q = Make(Verb::kPickIndex, control);
  q.number = index;
  return Act(window, q, timeoutMs_);
}

Outcome Client::Check(const WindowRef& window, const ControlRef& control, bool on) {
  Request q = Make(Verb::kCheck, control);
  q.number = on ? 1 : 0;
  return Act(window, q, timeoutMs_);
}

namespace {

Outcome AnswerWith(DWORD pid, const std::string& named, bool byText, int button, DWORD timeoutMs) {
  // The button must be one of kButtons; ButtonName returns the plain number for any other id.
  if (named.empty() || ButtonName(button) == std::to_string(button)) {
    return Fail(Status::kUsage, "an answer needs a caption or text and a button");
  }
  // The request goes to any window of the process. byText tells it whether `named` is a caption or
  // text shown inside the dialog.
  Result<HWND> h = WindowOfProcess(pid);
  if (!h.ok()) return h;
  Request q = Make(Verb::kAnswer);
  q.text = named;
  q.byText = byText;
  q.number = button;
  return OutcomeOf(Ask(h.value, q, timeoutMs));
}

}  // namespace

Outcome Client::AnswerButton(DWORD pid, const std::string& caption, int button) {
  return AnswerWith(pid, caption, false, button, timeoutMs_);
}

Outcome Client::AnswerButtonByText(DWORD pid, const std::string& text, int button) {
  return AnswerWith(pid, text, true, button, timeoutMs_);
}

Outcome Client::AnswerFile(DWORD pid, const std::string& caption, const std::string& file) {
  // A file answer carries no button; the file name travels in its own field.
  if (caption.empty() || file.empty()) return Fail(Status::kUsage, "an answer needs a caption and a file name");
  Result<HWND> h = WindowOfProcess(pid);
  if (!h.ok()) return h;
  Request q = Make(Verb::kAnswer);
  q.text = caption;
  q.file = file;
  return OutcomeOf(Ask(h.value, q, timeoutMs_));
}

Result<std::vector<Shown>> Client::Transcript(DWORD pid) {
  Result<HWND> h = WindowOfProcess(pid);
  if (!h.ok()) return FailWith<std::vector<Shown>>(h);
  // Asking by handle keeps AskFor from resolving the window a second time.
  return AskFor<std::vector<Shown>>(WindowRef::Handle(h.value), Make(Verb::kTranscript), timeoutMs_,
                                    protocol::DecodeShown);
}

Result<std::string> Client::SnapshotPng(const WindowRef& window) {
  return AskFor<std::string>(window, Make(Verb::kSnapshot), timeoutMs_, Raw);
}

Outcome Client::Snapshot(const WindowRef& window, const std::string& path) {
  Result<std::string> png = SnapshotPng(window);
  if (!png.ok()) return png;
  // WriteFileAtomic is given the whole PNG at once. A failed capture returns before anything is
  // written, so no file is created for it.
  if (!tqv::fs::WriteFileAtomic(path, png.value)) return Fail(Status::kFailed, "cannot write " + path);
  return {};
}

}  // namespace tqv::ui::remote
