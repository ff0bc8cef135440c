// The automation across processes, the serving side: every process with the
// toolkit answers the window requests of remote_client.h on the window's
// thread. Reads answer at once. Actions post a person's input (the input
// half of the automation) and then a marker to the thread's own hidden
// automation window; the answer goes out when the thread's message loop
// reaches the marker, that is once the input before it has been handled, or
// once a modal loop the input opened runs. A loop of the handler's own (a
// wait that serves the thread's messages) is not the window's loop: a marker
// it reaches is looked at again until the handler has returned.
#include <map>
#include <mutex>

#include "platform/session/queue.h"
#include "platform/session/window_request.h"
#include "platform/text/codepage.h"
#include "platform/ui/automation.h"
#include "platform/ui/automation_input.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/remote_protocol.h"
#include "platform/ui/snapshot.h"

namespace tqv::ui::detail {
namespace {

namespace protocol = tqv::ui::remote::protocol;
using protocol::Reply;
using protocol::Request;
using protocol::Verb;
using tqv::ui::remote::ControlRow;
using tqv::ui::remote::Status;

constexpr const char* kAutomationClass = "TqvAutomationWindow";
// Private messages of the automation window: the key state a person holds
// (wParam modifiers, lParam down), and the end of an action's input (wParam
// its number).
constexpr UINT kMsgKeyState = WM_USER + 1;
constexpr UINT kMsgActionDone = WM_USER + 2;
// An action to take now that the loop got to it (wParam its number).
constexpr UINT kMsgActionStart = WM_USER + 3;
// An action whose marker never came is dropped this long after its sender
// gave up.
constexpr std::uint64_t kStaleMs = 5000;
// How often an answer held while the input's handler still runs is looked
// at again (a timer of the automation window, its number the action's).
constexpr UINT kRecheckMs = 20;

Reply Done(std::string payload = {}) {
  Reply r;
  r.payload = std::move(payload);
  return r;
}
Reply Failed(Status status, std::string error) {
  Reply r;
  r.status = status;
  r.error = std::move(error);
  return r;
}

// ---- actions waiting for their marker ----

struct Pending {
  std::unique_ptr<tqv::session::DeferredReply> reply;
  std::function<Reply()> finish;  // the answer, once the input was handled
  std::uint64_t deadlineMs = 0;
  // An action not yet taken: its window and request (finish is empty).
  HWND window = nullptr;
  Request request;
  // An action taken: how deep in dispatching the loop that took it served
  // its marker, and the window it went to.
  int depth = 0;
  HWND target = nullptr;
};

struct PendingActions {
  std::mutex mu;
  std::uint64_t next = 1;
  std::map<std::uint64_t, Pending> byId;
  // A program that ends before its loop reaches a marker has handled the
  // input as far as it ever will: the senders hear that it is done.
  ~PendingActions() {
    std::lock_guard<std::mutex> lock(mu);
    for (auto& [id, p] : byId) p.reply->Complete(0, protocol::Encode(Done()));
    byId.clear();
  }
};
PendingActions& Actions() {
  static PendingActions actions;
  return actions;
}

void DropStale() {
  std::map<std::uint64_t, Pending> stale;
  {
    std::lock_guard<std::mutex> lock(Actions().mu);
    std::uint64_t now = protocol::NowMs();
    for (auto it = Actions().byId.begin(); it != Actions().byId.end();) {
      if (it->second.deadlineMs != 0 && now > it->second.deadlineMs + kStaleMs) {
        stale.insert(Actions().byId.extract(it++));
      } else {
        ++it;
      }
    }
  }
  // Dropping a reply fails its send; the sender has long given up.
}

void SetModifiers(UINT mods, bool down) {
  if (mods & automation::kShift) SetKeyDown(VK_SHIFT, down);
  if (mods & automation::kControl) SetKeyDown(VK_CONTROL, down);
  if (mods & automation::kAlt) SetKeyDown(VK_MENU, down);
}

void TakePendingAction(std::uint64_t id, int depth);

// Whether the input of an action has been handled, judged where its marker
// is served (depth): by the loop that took the action or one outside it, or
// inside the handler by a modal loop (its dialog disables the window, or
// the window is gone). A loop of the handler's own that serves the thread's
// messages while it waits is neither: the handler has not returned.
bool InputHandled(const Pending& p, int depth) {
  if (depth <= p.depth) return true;
  return !p.target || !IsWindow(p.target) || !IsWindowEnabled(p.target);
}

// The marker of an action's end, or the timer that looks at it again.
void AnswerWhenHandled(HWND hwnd, std::uint64_t id, int depth) {
  Pending p;
  {
    std::lock_guard<std::mutex> lock(Actions().mu);
    auto it = Actions().byId.find(id);
    if (it == Actions().byId.end()) {
      KillTimer(hwnd, static_cast<UINT_PTR>(id));
      return;
    }
    if (!InputHandled(it->second, depth)) {
      SetTimer(hwnd, static_cast<UINT_PTR>(id), kRecheckMs, nullptr);
      return;
    }
    p = std::move(it->second);
    Actions().byId.erase(it);
  }
  KillTimer(hwnd, static_cast<UINT_PTR>(id));
  p.reply->Complete(0, protocol::Encode(p.finish()));
}

LRESULT AutomationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A loop nested in a handler dispatches one level deeper.
  const int depth = tqv::session::DispatchDepth();
  if (msg == kMsgActionStart) {
    TakePendingAction(static_cast<std::uint64_t>(wParam), depth);
    return 0;
  }
  if (msg == kMsgKeyState) {
    SetModifiers(static_cast<UINT>(wParam), lParam != 0);
    return 0;
  }
  if (msg == kMsgActionDone || msg == WM_TIMER) {
    AnswerWhenHandled(hwnd, static_cast<std::uint64_t>(wParam), depth);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The calling thread's hidden automation window (made on first use, and
// again after the window core was reset).
HWND AutomationWindow() {
  thread_local HWND window = nullptr;
  if (window && IsWindow(window)) return window;
  WNDCLASSA wc;
  wc.lpfnWndProc = AutomationProc;
  wc.lpszClassName = kAutomationClass;
  tqv::session::EnsureClassRegistered(wc);
  window = CreateWindowExA(0, kAutomationClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return window;
}

// Posts a key stroke with the modifiers held while it is served.
void PostKeyStroke(HWND to, const tqv::ui::remote::KeyStroke& k) {
  HWND aw = AutomationWindow();
  if (k.modifiers) PostMessageA(aw, kMsgKeyState, k.modifiers, 1);
  PostKeyMessages(to, k.virtualKey, k.modifiers);
  if (k.modifiers) PostMessageA(aw, kMsgKeyState, k.modifiers, 0);
}

// Answers an action once the input it posted has been handled: later, by
// the marker, for a request from elsewhere; at once (served here, as the
// in-process automation does) for a call on this very thread.
void Finish(std::unique_ptr<tqv::session::DeferredReply> reply, tqv::session::BlobParam* blob,
            std::uint64_t deadlineMs, std::function<Reply()> finish, int depth = 0, HWND target = nullptr) {
  HWND aw = reply ? AutomationWindow() : nullptr;
  if (!aw) {
    // On this thread (or without a window for the marker): served here.
    automation::Pump();
    std::string answer = protocol::Encode(finish());
    if (reply) reply->Complete(0, std::move(answer));
    else blob->out = std::move(answer);
    return;
  }
  std::uint64_t id;
  {
    std::lock_guard<std::mutex> lock(Actions().mu);
    id = Actions().next++;
    Actions().byId[id] = Pending{std::move(reply), std::move(finish), deadlineMs, nullptr, Request{}, depth, target};
  }
  PostMessageA(aw, kMsgActionDone, static_cast<WPARAM>(id), 0);
}

// ---- what a request names ----

void Descendants(HWND root, std::vector<HWND>* out) {
  for (HWND c : ChildWindows(root)) {
    out->push_back(c);
    Descendants(c, out);
  }
}

// A control of a window, or a tool bar button in it.
struct Target {
  HWND hwnd = nullptr;
  HWND toolbar = nullptr;  // set for a tool bar button
  int command = 0;
};

std::string Named(const tqv::ui::remote::ControlRef& c) {
  return c.id ? "id " + std::to_string(*c.id) : "text \"" + c.text.value_or("") + "\"";
}

bool FindTarget(HWND window, const tqv::ui::remote::ControlRef& ref, Target* out, std::string* error) {
  if (ref.none()) {
    out->hwnd = window;
    return true;
  }
  std::vector<HWND> all;
  Descendants(window, &all);
  for (HWND h : all) {
    bool hit = ref.id ? GetDlgCtrlID(h) == *ref.id : WithoutMnemonic(TextOf(h)) == WithoutMnemonic(*ref.text);
    if (hit) {
      out->hwnd = h;
      return true;
    }
  }
  // A tool bar button by its command or tool tip.
  for (HWND h : all) {
    if (!ClassIs(h, TOOLBARCLASSNAMEA)) continue;
    for (const auto& item : automation::Items(h)) {
      bool hit = ref.id ? item.columns[0] == std::to_string(*ref.id) : item.columns[1] == *ref.text;
      if (hit) {
        out->hwnd = h;
        out->toolbar = h;
        out->command = std::stoi(item.columns[0]);
        return true;
      }
    }
  }
  *error = "no control with " + Named(ref) + " in window " + std::to_string(HwndNumber(window));
  return false;
}

ControlRow RowOf(HWND h) {
  ControlRow row;
  row.hwnd = h;
  row.style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  row.id = (row.style & WS_CHILD) ? GetDlgCtrlID(h) : 0;
  char cls[128] = {};
  GetClassNameA(h, cls, sizeof(cls));
  row.className = cls;
  row.text = TextOf(h);
  GetWindowRect(h, &row.rect);
  row.visible = IsWindowVisible(h) != FALSE;
  row.enabled = IsWindowEnabled(h) != FALSE;
  std::string ignored;
  if (ClassIs(h, WC_BUTTONA) && ClicksToCheck(h, true, &ignored) >= 0) {
    row.checked = static_cast<int>(SendMessageA(h, BM_GETCHECK, 0, 0));
  }
  return row;
}

std::string ShownAnswer(const automation::Shown& s) {
  if (s.kind == "PopupMenu") return s.answer ? std::to_string(s.answer) : "";
  if (s.kind == "Dialog") return "";
  if (s.kind == "Help") return s.answer ? "viewer" : "none";
  return s.answer ? tqv::ui::remote::ButtonName(s.answer) : "Cancel";
}

// ---- item picks ----

HTREEITEM TreeItemAt(HWND tree, int index) {
  auto next = [&](UINT how, HTREEITEM from) { return NextTreeItem(tree, how, from); };
  // Depth first, as Items lists them.
  std::vector<HTREEITEM> stack;
  for (HTREEITEM item = next(TVGN_ROOT, nullptr); item;) {
    if (index-- == 0) return item;
    if (HTREEITEM child = next(TVGN_CHILD, item)) {
      stack.push_back(item);
      item = child;
      continue;
    }
    item = next(TVGN_NEXT, item);
    while (!item && !stack.empty()) {
      item = next(TVGN_NEXT, stack.back());
      stack.pop_back();
    }
  }
  return nullptr;
}

// The index of the item whose (first) text is text, or -1.
int IndexOfText(HWND control, const std::string& text) {
  auto items = automation::Items(control);
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].columns.empty() && items[i].columns[0] == text) return static_cast<int>(i);
  }
  return -1;
}

// Posts the pick; false with a reply when it cannot be made.
bool PostPick(HWND control, const Request& q, Reply* refusal) {
  bool byText = q.verb == Verb::kPickText;
  int index = byText ? IndexOfText(control, q.text) : static_cast<int>(q.number);
  std::string what = byText ? "\"" + q.text + "\"" : std::to_string(q.number);
  bool posted = false;
  if (ClassIs(control, WC_LISTBOXA)) {
    posted = PostListBoxPick(control, index);
  } else if (ClassIs(control, WC_COMBOBOXA)) {
    posted = PostComboPick(control, index);
  } else if (ClassIs(control, WC_LISTVIEWA)) {
    posted = PostListViewPick(control, index);
  } else if (ClassIs(control, WC_TABCONTROLA)) {
    posted = PostTabPick(control, index);
  } else if (ClassIs(control, WC_TREEVIEWA)) {
    posted = PostTreePick(control, byText ? FindTreePath(control, q.text) : TreeItemAt(control, index));
  } else {
    *refusal = Failed(Status::kRefused, "not a list, combo box, tree, list view or tab control");
    return false;
  }
  if (!posted) *refusal = Failed(Status::kNoSuch, "no item " + what);
  return posted;
}

// ---- the requests ----

Reply Read(const Request& q, const Target& t) {
  switch (q.verb) {
    case Verb::kDescribe: return Done(protocol::EncodeRows({RowOf(t.hwnd)}));
    case Verb::kChildren: {
      std::vector<HWND> all;
      Descendants(t.hwnd, &all);
      std::vector<ControlRow> rows;
      for (HWND h : all) rows.push_back(RowOf(h));
      return Done(protocol::EncodeRows(rows));
    }
    case Verb::kText:
      return Done(t.toolbar ? automation::ToolTipText(t.toolbar, t.command) : automation::ReadText(t.hwnd));
    case Verb::kItems: {
      if (t.toolbar == nullptr && !ClassIs(t.hwnd, WC_LISTBOXA) && !ClassIs(t.hwnd, WC_COMBOBOXA) &&
          !ClassIs(t.hwnd, WC_LISTVIEWA) && !ClassIs(t.hwnd, WC_TREEVIEWA) && !ClassIs(t.hwnd, WC_TABCONTROLA) &&
          !ClassIs(t.hwnd, TOOLBARCLASSNAMEA) && !ClassIs(t.hwnd, STATUSCLASSNAMEA)) {
        return Failed(Status::kRefused, "not a list, combo box, tree, list view, tab control, tool bar or status bar");
      }
      std::vector<tqv::ui::remote::Item> items;
      for (auto& i : automation::Items(t.hwnd)) items.push_back({i.selected, std::move(i.columns)});
      return Done(protocol::EncodeItems(items));
    }
    case Verb::kSnapshot: {
      auto png = WindowPng(t.hwnd);
      return png ? Done(std::move(*png)) : Failed(Status::kFailed, "the window cannot be drawn");
    }
    default: return Failed(Status::kFailed, "not a read");
  }
}

// Posts the input of an action; the reply when it is refused, else nullopt
// and the check to make once the input was handled.
std::optional<Reply> PostAction(HWND window, const Request& q, const Target& t, std::function<Reply()>* finish) {
  std::string why = WhyNotUsable(t.hwnd);
  if (!why.empty()) return Failed(Status::kRefused, "window " + std::to_string(HwndNumber(t.hwnd)) + " is " + why);
  switch (q.verb) {
    case Verb::kClick: {
      if (t.toolbar && !q.at) {
        if (PostToolbarClick(t.toolbar, t.command) == Posted::kDisabled) {
          return Failed(Status::kRefused, "tool bar button " + std::to_string(t.command) + " is disabled");
        }
        return std::nullopt;
      }
      POINT p = q.at ? *q.at : CenterOf(t.hwnd);
      HWND to = q.at ? WindowAtPoint(t.hwnd, &p) : t.hwnd;
      if (q.right) PostRightClick(to, p);
      else if (q.doubleClick) PostDoubleClick(to, p);
      else PostClick(to, p);
      return std::nullopt;
    }
    case Verb::kType: PostTyping(t.hwnd, q.text); return std::nullopt;
    case Verb::kKeys: {
      if (t.hwnd != window) SetFocus(t.hwnd);
      HWND to = GetFocus();
      if (!to || (to != window && !IsChild(window, to))) to = window;
      for (const auto& k : q.keys) PostKeyStroke(to, k);
      return std::nullopt;
    }
    case Verb::kMenuPath:
    case Verb::kMenuCommand: {
      Posted r = q.verb == Verb::kMenuPath ? PostMenuPath(window, q.text)
                                          : PostMenuCommand(window, static_cast<UINT>(q.number));
      std::string item = q.verb == Verb::kMenuPath ? "\"" + q.text + "\"" : "command " + std::to_string(q.number);
      if (r == Posted::kNotFound) return Failed(Status::kNoSuch, "no menu item " + item);
      if (r == Posted::kDisabled) return Failed(Status::kRefused, "menu item " + item + " is grayed");
      return std::nullopt;
    }
    case Verb::kPickText:
    case Verb::kPickIndex: {
      Reply refusal;
      if (!PostPick(t.hwnd, q, &refusal)) return refusal;
      return std::nullopt;
    }
    case Verb::kCheck: {
      std::string refusal;
      bool on = q.number != 0;
      int clicks = ClicksToCheck(t.hwnd, on, &refusal);
      if (clicks < 0) return Failed(Status::kRefused, refusal);
      for (int i = 0; i < clicks; ++i) PostClick(t.hwnd, CenterOf(t.hwnd));
      HWND button = t.hwnd;
      *finish = [button, on] {
        if (IsWindow(button) && (SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED) != on) {
          return Failed(Status::kRefused, "the button did not take the state (the program keeps it)");
        }
        return Done();
      };
      return std::nullopt;
    }
    default: return Failed(Status::kFailed, "not an action");
  }
}

// Takes an action: finds its target, posts its input and answers once the
// input was handled; the reply when it cannot be taken.
std::optional<Reply> TakeAction(HWND window, const Request& q, std::function<Reply()>* finish) {
  Target t;
  std::string error;
  if (!FindTarget(window, q.control, &t, &error)) return Failed(Status::kNoSuch, error);
  *finish = [] { return Done(); };
  return PostAction(window, q, t, finish);
}

// An action from elsewhere is taken when the window's message loop gets to
// it, as a person's input would be: a request served while the thread is
// still making the window (a sent message served in a nested wait) finds the
// window whole and shown. A call on this very thread acts at once.
void StartAction(HWND window, const Request& q, tqv::session::BlobParam& blob) {
  std::unique_ptr<tqv::session::DeferredReply> reply = tqv::session::DeferReply();
  HWND aw = reply ? AutomationWindow() : nullptr;
  if (aw) {
    std::uint64_t id;
    {
      std::lock_guard<std::mutex> lock(Actions().mu);
      id = Actions().next++;
      Actions().byId[id] = Pending{std::move(reply), nullptr, q.deadlineMs, window, q, 0, nullptr};
    }
    PostMessageA(aw, kMsgActionStart, static_cast<WPARAM>(id), 0);
    return;
  }
  std::function<Reply()> finish;
  if (auto refused = TakeAction(window, q, &finish)) {
    std::string answer = protocol::Encode(*refused);
    if (reply) reply->Complete(0, std::move(answer));
    else blob.out = std::move(answer);
    return;
  }
  Finish(std::move(reply), &blob, q.deadlineMs, std::move(finish));
}

// The loop got to an action StartAction put off.
void TakePendingAction(std::uint64_t id, int depth) {
  Pending p;
  {
    std::lock_guard<std::mutex> lock(Actions().mu);
    auto it = Actions().byId.find(id);
    if (it == Actions().byId.end()) return;
    p = std::move(it->second);
    Actions().byId.erase(it);
  }
  if (p.deadlineMs != 0 && protocol::NowMs() > p.deadlineMs) {
    p.reply->Complete(0, protocol::Encode(Failed(Status::kTimeout, "the window was busy past the time limit; nothing done")));
    return;
  }
  std::function<Reply()> finish;
  if (auto refused = TakeAction(p.window, p.request, &finish)) {
    p.reply->Complete(0, protocol::Encode(*refused));
    return;
  }
  Finish(std::move(p.reply), nullptr, p.deadlineMs, std::move(finish), depth, p.window);
}

// Serves a request: reads at once, actions once their input was handled.
void Serve(HWND window, const Request& q, tqv::session::BlobParam& blob) {
  switch (q.verb) {
    case Verb::kAnswer:
      if (q.byText) automation::AnswerByText(q.text, static_cast<int>(q.number));
      else if (q.file.empty()) automation::AnswerByCaption(q.text, static_cast<int>(q.number));
      else automation::AnswerFileByCaption(q.text, q.file);
      blob.out = protocol::Encode(Done());
      return;
    case Verb::kTranscript: {
      std::vector<tqv::ui::remote::Shown> shown;
      for (const auto& s : automation::Transcript()) {
        shown.push_back({s.kind, s.caption, s.text, ShownAnswer(s), s.expected});
      }
      blob.out = protocol::Encode(Done(protocol::EncodeShown(shown)));
      return;
    }
    default: break;
  }
  switch (q.verb) {
    case Verb::kDescribe:
    case Verb::kChildren:
    case Verb::kText:
    case Verb::kItems:
    case Verb::kSnapshot: {
      Target t;
      std::string error;
      blob.out = protocol::Encode(FindTarget(window, q.control, &t, &error) ? Read(q, t)
                                                                            : Failed(Status::kNoSuch, error));
      return;
    }
    default: break;
  }
  StartAction(window, q, blob);
}

// Every request served counts as attention: a dialog being looked at from
// outside is not unattended.
void ServeRequest(HWND window, tqv::session::BlobParam& blob) {
  DropStale();
  Request q;
  if (!protocol::Decode(blob.in, &q)) {
    blob.out = protocol::Encode(Failed(Status::kFailed, "unreadable request"));
    return;
  }
  if (q.deadlineMs != 0 && protocol::NowMs() > q.deadlineMs) {
    blob.out = protocol::Encode(Failed(Status::kTimeout, "the request came after its time limit; nothing done"));
    return;
  }
  Serve(window, q, blob);
  tqv::ui::detail::NoteAttention();
}

const bool g_installed = [] {
  tqv::session::SetWindowRequestHandler([](HWND hwnd, tqv::session::BlobParam& blob) -> LRESULT {
    ServeRequest(hwnd, blob);
    return 0;
  });
  return true;
}();

}  // namespace
}  // namespace tqv::ui::detail
