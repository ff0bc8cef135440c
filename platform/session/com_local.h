#pragma once
// Local COM servers over the desktop session. Linking tqv_com brings this
// in (whole archive) and installs it into the object model at start-up:
// - CoRegisterClassObject with CLSCTX_LOCAL_SERVER announces the class
//   object to the session (REGCLS_SINGLEUSE: for one activation); a class
//   object for multiple use that another process has announced already is
//   not announced (AnnouncedClassObject): one server per class and machine;
// - activating a class with CLSCTX_LOCAL_SERVER finds its class object in
//   the session, or starts the program of HKCR\CLSID\{clsid}\LocalServer32
//   with "-Embedding" (detached from the client: StartDetached) and waits
//   for it, or a server started at the same time, to register
//   (CO_E_SERVER_EXEC_FAILURE when it does not register in time, or when
//   servers it started end without one registering three times running);
//   a server that revoked its class object or ended between being found
//   and being asked is passed over for a new one;
// - CoCreateInstance asks the server for the new object in one request (the
//   object holds the server before the client hears of it: no idle end can
//   fall between the class object and the creation); CoGetClassObject
//   gives the class object itself;
// - calls travel as sent messages to a hidden window of the object's
//   single-threaded apartment, so they are served by whatever message loop
//   the thread runs (modal loops and waits that pump included), and a thread
//   waiting for its own outgoing call serves incoming calls meanwhile;
// - interface pointers cross as object references (the exporting apartment's
//   window and a number); references and LockServer locks held by a process
//   that has ended are released by the server (checked every 500 ms).
#include <cstddef>

#include "platform/base/win_types.h"
#include "platform/session/messages.h"

// The server's module lock (objects alive plus explicit locks).
ULONG CoAddRefServerProcess();
ULONG CoReleaseServerProcess();

namespace tqv::session::com {

// Installs the activator, the class-object hook and the apartment hooks
// (done at start-up; repeating it does no harm).
void InstallLocalServers();

// The idle rules of a local server process: a monitor thread waits for the
// module lock count to fall to zero; once no object or lock has existed for
// idleMs, it posts WM_QUIT to the thread that started it. A server that has
// no object yet ends the same way after max(idleMs, 5 s).
void StartIdleMonitor(unsigned idleMs = 100);
// The server's main loop: gets and dispatches messages until WM_QUIT, then
// revokes every class object the process registered for local servers (so a
// new client starts a new server at once) and pauses pauseMs, still serving
// calls that were already on their way; objects created meanwhile are served
// until released. The process ends after it. Returns the quit code.
// preTranslate (optional) sees every message of the main loop first; TRUE:
// it used the message, which is then not dispatched.
int RunServerLoop(unsigned pauseMs = 1000, BOOL (*preTranslate)(MSG* msg) = nullptr);

// Whether the session took the class object of a CoRegisterClassObject
// cookie for local servers: false when another process of the session
// serves that class for multiple use (or there is no session).
bool AnnouncedClassObject(DWORD cookie);

// Objects of this process referenced from other processes (tests).
std::size_t ExportedObjectCount();
// How long an activation waits for a started server to register its class
// object (default 20 s; env TQV_COM_START_TIMEOUT_MS).
unsigned ActivationTimeoutMs();

}  // namespace tqv::session::com
