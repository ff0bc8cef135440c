#pragma once
// Messenger: shows a message box (MessageBoxA of the toolkit: answered by a
// test's script or by the unattended policy) and a progress window, and
// records both in the transcript "messenger/transcript.txt" of the machine
// folder, one line each, fields separated by TAB (line ends in texts written
// as "\n"):
//   MessageBox  caption  text  type  answer
//   ShowProgress  text
//   SetProgressRange  steps
//   StepProgress  count      (consecutive steps as one line)
//   EndProgress
// Tests choose the answers of the coming boxes with "messenger/answers.txt":
// one button a line (a number such as 1 or 2, or ok, cancel, yes, no, abort,
// retry, ignore), each used once, in order.
#include <string>

#include "outside/messenger/messenger.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/session/messages.h"

namespace tqv::messenger {

// Native paths in the machine folder.
std::string MessengerFolder();
std::string TranscriptFile();
std::string AnswersFile();

class MessengerObject
    : public com::Object<com::DispatchImpl<IMessengerBox>, com::DispatchImpl<IMessengerProgress>, ISupportErrorInfo> {
 public:
  void FinalRelease() override;

  HRESULT ShowMessage(BSTR text, BSTR caption, LONG type, LONG* button) override;
  HRESULT ShowProgress(BSTR text) override;
  HRESULT EndProgress() override;
  HRESULT StepProgress() override;
  HRESULT SetProgressRange(LONG steps) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

 private:
  void Record(const std::string& line);
  void FlushSteps();
  void CloseWindow();

  HWND window_ = nullptr;
  HWND label_ = nullptr;
  HWND bar_ = nullptr;
  long pendingSteps_ = 0;
};

IClassFactory* NewMessengerFactory();

}  // namespace tqv::messenger
