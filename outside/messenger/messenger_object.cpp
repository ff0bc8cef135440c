/*
 * Implements the Messenger COM object: message boxes and a progress window driven through its two
 * interfaces, with each call appended as a TAB-separated line to the machine's transcript. Record
 * rewrites the transcript for every line. StepProgress calls are held back as a count in
 * pendingSteps_, and each other recording method, as well as FinalRelease, first writes them out
 * as one line through FlushSteps. The first ShowProgress creates the window, label and bar;
 * EndProgress or FinalRelease destroys them, and the bar is touched only while it exists.
 * ShowMessage takes its answer from the answers file when it holds one.
 */
#include "outside/messenger/messenger_object.h"

#include <system_error>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/machine/machine.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

namespace tqv::messenger {

namespace {

constexpr char kProgId[] = "Messenger.Messenger.1";
constexpr char kWindowClass[] = "MessengerProgress";

std::string Ansi(BSTR b) { return com::Bstr::Copy(b).Ansi(); }

// Texts on one transcript line: line ends and TABs written as escapes.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// Indexes 1 to 7 match the Win32 button IDs IDOK to IDNO, so "Yes" lowers to yes and gives 6. Any
// other word goes to text::AtoI, as "2" would.
int ButtonOf(const std::string& word) {
  static const char* names[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
  for (int i = 1; i < 8; ++i) {
    if (text::LowerAnsi(word) == names[i]) return i;
  }
  return text::AtoI(word);
}

// The next scripted answer (0: none), taken out of the answers file.
int NextScriptedAnswer() {
  std::string data;
  if (!fs::ReadFileBytes(AnswersFile(), data)) return 0;
  std::vector<std::string> lines = text::SplitLines(data);
  while (!lines.empty() && lines.front().find_first_not_of(" \t") == std::string::npos) lines.erase(lines.begin());
  if (lines.empty()) return 0;
  int button = ButtonOf(lines.front());
  lines.erase(lines.begin());
  fs::WriteFileAtomic(AnswersFile(), text::JoinLines(lines, "\n"));
  return button;
}

bool RegisterWindowClass() {
  // The static runs the registration at most once per process, and every later call gets the first
  // result.
  static const bool registered = [] {
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kWindowClass;
    return RegisterClassA(&wc) != 0;
  }();
  return registered;
}

}  // namespace

std::string MessengerFolder() { return fs::JoinNative(machine::Root(), "messenger"); }
std::string TranscriptFile() { return fs::JoinNative(MessengerFolder(), "transcript.txt"); }
std::string AnswersFile() { return fs::JoinNative(MessengerFolder(), "answers.txt"); }

// Reads the whole transcript, appends the line and writes it all back atomically; MakeFolders
// comes first so the write has a folder.
void MessengerObject::Record(const std::string& line) {
  fs::MakeFolders(MessengerFolder());
  std::string data;
  fs::ReadFileBytes(TranscriptFile(), data);
  data += line;
  data += '\n';
  fs::WriteFileAtomic(TranscriptFile(), data);
}

// For example, three StepProgress calls followed by EndProgress record "StepProgress<TAB>3" and
// then "EndProgress".
void MessengerObject::FlushSteps() {
  if (pendingSteps_ == 0) return;
  Record("StepProgress\t" + std::to_string(pendingSteps_));
  pendingSteps_ = 0;
}

// The label and bar are children of window_ and are destroyed with it. Nulling all three keeps
// later calls away from destroyed handles.
void MessengerObject::CloseWindow() {
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
  label_ = nullptr;
  bar_ = nullptr;
}

void MessengerObject::FinalRelease() {
  FlushSteps();
  CloseWindow();
}

HRESULT MessengerObject::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == IID_IMessengerBox || iid == IID_IMessengerProgress ? S_OK : S_FALSE;
}

HRESULT MessengerObject::ShowMessage(BSTR text, BSTR caption, LONG type, LONG* button) {
  if (!button) return E_POINTER;
  FlushSteps();
  std::string t = Ansi(text);
  std::string c = Ansi(caption);
  ui::Init();
  // The answer is arranged before MessageBoxA, which blocks until the box closes; the answer
  // recorded is the one the box returned.
  int scripted = NextScriptedAnswer();
  if (scripted) ui::automation::AnswerMessageBox(scripted);
  int answer = MessageBoxA(nullptr, t.c_str(), c.c_str(), static_cast<UINT>(type));
  *button = answer;
  Record("MessageBox\t" + OneLine(c) + "\t" + OneLine(t) + "\t" + std::to_string(type) + "\t" + std::to_string(answer));
  return S_OK;
}

HRESULT MessengerObject::ShowProgress(BSTR text) {
  FlushSteps();
  std::string t = Ansi(text);
  Record("ShowProgress\t" + OneLine(t));
  ui::Init();
  // Only the first call creates the window; later calls just change the label. If creation fails,
  // window_ stays null and the next call tries again.
  if (!window_ && RegisterWindowClass()) {
    window_ = CreateWindowExA(0, kWindowClass, "Messenger", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 360, 110,
                              nullptr, nullptr, nullptr, nullptr);
    if (window_) {
      label_ = CreateWindowExA(0, "STATIC", t.c_str(), WS_CHILD | WS_VISIBLE, 10, 10, 330, 20, window_, nullptr,
                               nullptr, nullptr);
      bar_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 40, 330, 20, window_, nullptr, nullptr,
                             nullptr);
      // A step size of 1 makes each StepProgress move the bar by one.
      if (bar_) SendMessageA(bar_, PBM_SETSTEP, 1, 0);
    }
  } else if (label_) {
    SetWindowTextA(label_, t.c_str());
  }
  return S_OK;
}

HRESULT MessengerObject::SetProgressRange(LONG steps) {
  FlushSteps();
  Record("SetProgressRange\t" + std::to_string(steps));
  if (bar_) {
    // The range becomes 0 to steps and the position goes back to 0. The range is recorded even
    // when there is no bar.
    SendMessageA(bar_, PBM_SETRANGE32, 0, steps);
    SendMessageA(bar_, PBM_SETPOS, 0, 0);
  }
  return S_OK;
}

HRESULT MessengerObject::StepProgress() {
  // Nothing is recorded here; FlushSteps writes the count before the next recorded line.
  ++pendingSteps_;
  if (bar_) SendMessageA(bar_, PBM_STEPIT, 0, 0);
  return S_OK;
}

HRESULT MessengerObject::EndProgress() {
  FlushSteps();
  Record("EndProgress");
  // Closing the window means a later ShowProgress builds a new one.
  CloseWindow();
  return S_OK;
}

IClassFactory* NewMessengerFactory() { return com::MakeClassFactory<MessengerObject>(); }

}  // namespace tqv::messenger
