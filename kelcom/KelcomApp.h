#pragma once
// CKelcomApp: the program object. InitInstance keeps a second Kelcom from
// running beside one that runs (monitor runs excepted: several may run side
// by side), creates the hidden frame and lets it read the command line; Run
// is the thread's message loop, which the frame's end leaves.
#include <memory>

#include "kelcom/CommandBase.h"
#include "kelcom/KelcomFrame.h"

namespace kelcom {

class CKelcomApp {
 public:
  explicit CKelcomApp(Arguments args);

  // False when the program is to end at once (another Kelcom runs and
  // nobody waits for an answer).
  bool InitInstance();
  // The message loop; the exit code.
  int Run();

 private:
  Arguments m_args;
  std::unique_ptr<CKelcomFrame> m_frame;
};

}  // namespace kelcom
