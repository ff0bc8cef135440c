#pragma once
// Automation across processes, the client side: what a person could do with
// the windows of any process of the session, done from another process (an
// integration test, tqv-session ui). Every process that links the toolkit
// serves these requests (remote_server.cpp): a request goes to the window's
// thread as a message through the session (so only between processes of the
// same user and session), the thread's toolkit runs it as the in-process
// automation (automation.h) does, and the answer comes back within the
// request's time limit.
//
// Actions (click, type, keys, menu, pick, check) post the input a person
// would cause to the window's thread and answer once the thread's own
// message loop has handled it; when the input opens a modal dialog, they
// answer once the dialog's loop runs, so the dialog can be driven next.
// Reads answer at once. A window whose process has ended or whose thread is
// busy fails with kNoSuch or kTimeout within the time limit; nothing else in
// the session waits for it.
//
// Not thread-safe per Client object; any thread may have its own. Requests
// to windows of the calling thread are served on the spot.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/session/messages.h"

namespace tqv::ui::remote {

// The outcome of a request; the numbers are tqv-session ui's exit codes.
enum class Status : int {
  kDone = 0,
  kFailed = 1,   // the session cannot be reached; a file cannot be written
  kUsage = 2,    // a request that cannot be made (bad keys, bad reference)
  kNoSuch = 3,   // no such window, control, item or process
  kTimeout = 4,  // no answer within the time limit
  kRefused = 5,  // refused: the control is disabled or hidden, the item grayed ...
};

struct Outcome {
  Status status = Status::kDone;
  std::string error;  // what went wrong, for people
  bool ok() const { return status == Status::kDone; }
};
template <class T>
struct Result : Outcome {
  T value{};
};

// A window: its handle, or the top-level window with this exact caption or
// class ("caption:TEXT", "class:NAME", or the handle as a number).
struct WindowRef {
  HWND hwnd = nullptr;
  std::string caption;
  std::string className;
  static WindowRef Handle(HWND h) { return WindowRef{h, {}, {}}; }
  static WindowRef Caption(std::string c) { return WindowRef{nullptr, std::move(c), {}}; }
  static WindowRef Class(std::string c) { return WindowRef{nullptr, {}, std::move(c)}; }
  static std::optional<WindowRef> Parse(const std::string& text);
  std::string ToString() const;
};

// A control inside a window, by id or by its text (ampersands ignored); a
// tool bar button is found by its command (id) or tool tip (text) when no
// window has that id or text. Neither: the window itself.
struct ControlRef {
  std::optional<int> id;
  std::optional<std::string> text;
  static ControlRef Id(int i) { return ControlRef{i, std::nullopt}; }
  static ControlRef Text(std::string t) { return ControlRef{std::nullopt, std::move(t)}; }
  bool none() const { return !id && !text; }
};

// A top-level window as `list` gives it.
struct WindowRow {
  HWND hwnd = nullptr;
  DWORD pid = 0;
  std::string className;
  std::string caption;
  RECT rect{};             // screen coordinates
  bool rectKnown = false;  // false when the owner did not answer in time
  bool visible = false;
  bool enabled = false;
};

// A window as its owner describes it (children, and a window itself).
struct ControlRow {
  HWND hwnd = nullptr;
  int id = 0;
  std::string className;
  std::string text;
  DWORD style = 0;
  RECT rect{};  // screen coordinates
  bool visible = false;
  bool enabled = false;
  int checked = -1;  // BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE; -1 when not a check box or radio button
};

// An item of a list box, combo box, tree view (its path "A\B"), list view
// (its columns), tab control or tool bar (command and tool tip).
struct Item {
  bool selected = false;
  std::vector<std::string> columns;
};

// A message box or common dialog a process showed.
struct Shown {
  std::string kind;     // "MessageBox", "OpenFile", "SaveFile", "Print", "PageSetup", "Color", "Dialog", "PopupMenu"
  std::string caption;
  std::string text;
  std::string answer;   // "Yes", "No", "OK", "Cancel", ...; a pop-up menu's command
  bool expected = false;  // answered as queued (false: by the unattended policy)
};

struct ClickOptions {
  std::optional<POINT> at;  // client coordinates of the window or control; default its centre
  bool doubleClick = false;
  bool right = false;
};

// A key with its modifiers, as automation::PressKey takes them.
struct KeyStroke {
  int virtualKey = 0;
  UINT modifiers = 0;  // automation::kShift | kControl | kAlt
};
// "Ctrl+S", "Enter", "Tab", "Alt+F", "F5", "Shift+Tab", several separated by
// blanks ("Tab Tab Enter"). Letters and digits, F1..F12, Enter, Tab, Esc,
// Space, Backspace, Delete, Insert, Home, End, PageUp, PageDown, Up, Down,
// Left, Right; modifiers Ctrl, Shift, Alt. Case does not matter.
bool ParseKeys(const std::string& text, std::vector<KeyStroke>* out, std::string* error);

// IDOK ... IDNO by name ("OK", "Cancel", "Yes", "No", "Retry", "Ignore",
// "Abort"; case does not matter); 0 for none.
int ButtonId(const std::string& name);
std::string ButtonName(int id);

inline constexpr DWORD kDefaultTimeoutMs = 10000;

class Client {
 public:
  explicit Client(DWORD timeoutMs = kDefaultTimeoutMs) : timeoutMs_(timeoutMs) {}
  // The time limit of each request (and of Find's wait when it has none).
  void SetTimeout(DWORD ms) { timeoutMs_ = ms; }
  DWORD timeout() const { return timeoutMs_; }

  // Top-level windows of the session (of one process when pid is not 0).
  Result<std::vector<WindowRow>> List(DWORD pid = 0);
  // Waits up to waitMs until the window exists; one named by caption or
  // class is waited for until it is shown (a hidden one is the answer once
  // it has stayed hidden for a second, or at the end of the wait).
  Result<HWND> Find(const WindowRef& window, DWORD waitMs);
  // Every window inside the window, depth first.
  Result<std::vector<ControlRow>> Children(const WindowRef& window);
  Result<ControlRow> Describe(const WindowRef& window, const ControlRef& control = {});
  Result<std::string> Text(const WindowRef& window, const ControlRef& control = {});
  Result<std::vector<Item>> Items(const WindowRef& window, const ControlRef& control);

  Outcome Click(const WindowRef& window, const ControlRef& control = {}, const ClickOptions& options = {});
  Outcome Type(const WindowRef& window, const ControlRef& control, const std::string& text);
  // To the window's focus (when it lies in the window), else the window;
  // a control given is focused first.
  Outcome Keys(const WindowRef& window, const std::string& keys, const ControlRef& control = {});
  Outcome Menu(const WindowRef& window, const std::string& path);  // "File|Save"
  Outcome MenuCommand(const WindowRef& window, UINT command);
  Outcome Pick(const WindowRef& window, const ControlRef& control, const std::string& itemText);
  Outcome Pick(const WindowRef& window, const ControlRef& control, int index);
  Outcome Check(const WindowRef& window, const ControlRef& control, bool on);

  // For the process's next message box or common dialog with this caption
  // (automation::AnswerByCaption), or its next message box with this text.
  Outcome AnswerButton(DWORD pid, const std::string& caption, int button);
  Outcome AnswerFile(DWORD pid, const std::string& caption, const std::string& file);
  Outcome AnswerButtonByText(DWORD pid, const std::string& text, int button);
  Result<std::vector<Shown>> Transcript(DWORD pid);

  // The PNG file's bytes as the window's owner draws them, or written to a
  // file (either path form; whole or not at all).
  Result<std::string> SnapshotPng(const WindowRef& window);
  Outcome Snapshot(const WindowRef& window, const std::string& path);

 private:
  DWORD timeoutMs_;
};

}  // namespace tqv::ui::remote
