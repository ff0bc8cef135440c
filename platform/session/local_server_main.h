#pragma once
// The main function of a local COM server program:
//   <program> -RegServer | /regserver   write the class entries and exit (0, or 1 on failure)
//   <program> -UnregServer              remove them and exit
//   <program> [-Embedding]              register the class object for multiple use, serve
//                                       until idle (the loop ends idleMs, 100 ms unless the
//                                       server says otherwise, after the last object or lock
//                                       is gone and revokes the class object at once, the
//                                       process ends pauseMs, 1 s, later); one server per
//                                       class: while another process serves the class, it
//                                       ends at once (exit code 0) and the activation that
//                                       started it is served by the other
//   <program> --help | -h | /?          print the usage and exit 0
#include <string>

#include "platform/com/class_factory.h"
#include "platform/com/registration.h"
#include "platform/session/messages.h"

namespace tqv::session::com {

struct LocalServerClass {
  // The class's registry entries for a server program at serverPath.
  tqv::com::ClassRegistration (*registration)(const std::string& serverPath);
  // A new class factory (one reference, adopted by the caller).
  IClassFactory* (*newFactory)();
  // The server's own reading of its command line (null: FindServerSwitch).
  tqv::com::ServerSwitch (*findSwitch)(int argc, char** argv) = nullptr;
  // Offered every message of the server's loop before it is dispatched (a
  // program's accelerators); TRUE: used, not dispatched. Null: none.
  BOOL (*preTranslate)(MSG* msg) = nullptr;
  // The idle end: no object or lock for idleMs, then a pause of pauseMs.
  unsigned idleMs = 100;
  unsigned pauseMs = 1000;
};

// Returns the process's exit code: 3 when COM or the class object cannot be set up.
int LocalServerMain(int argc, char** argv, const LocalServerClass& server);

}  // namespace tqv::session::com
