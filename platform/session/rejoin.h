#pragma once
// A program whose broker has ended joins the next broker with what it had in
// the session (internal). The reader of the connection sees the end; unless
// the program closed the connection itself, the connection is made again at
// once (a new broker started when none is there) and, before anything else
// goes on it, one kRejoin request carries what the program holds:
//   - its windows, with their handles, thread, class, text, styles,
//     parent, owner, visibility and show state (window.cpp): a handle of an
//     earlier broker is free in the next one, which numbers on beyond it
//     (handle_numbers.h), so it names the same window again; DDE service
//     names (a DDE server's windows answer initiates) come with them;
//   - its class objects announced for activation, with their cookies
//     (com_local.cpp);
//   - its watches of windows (window_watch.cpp); one of a window that has
//     not come back waits for it while the broker is young (window_watches.h).
// The broker takes each window whose handle it has not given out and nobody
// holds, and answers with what it refused. A refused window, or no broker to
// join, leaves the program unreachable: it ends (SessionLost) instead of
// running on where no other program can reach it. What does not come along:
// atoms (a number held from before names nothing or another name), the
// clipboard's contents, the foreground, the windows' order, and messages
// that were on their way through the broker that ended.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/session/window_record.h"
#include "platform/session/wire.h"

namespace tqv::session::detail {

struct RejoinClassObject {
  std::string clsid;
  std::string endpoint;
  bool singleUse = false;
  std::uint64_t cookie = 0;  // the session's cookie, kept
};
struct RejoinWatch {
  std::uint64_t watched = 0;
  std::uint64_t notify = 0;
  std::uint32_t message = 0;
};
struct RejoinState {
  std::vector<WindowRecord> windows;
  std::vector<RejoinClassObject> classObjects;
  std::vector<RejoinWatch> watches;
  bool empty() const { return windows.empty() && classObjects.empty() && watches.empty(); }
};
// What the broker refused.
struct RejoinRefused {
  std::vector<std::uint64_t> windows;
  std::vector<std::uint64_t> classObjects;  // cookies
};

// The kRejoin request's fields and its answer's (after the status), one
// home for both sides.
void PutRejoin(wire::Writer& frame, const RejoinState& state);
bool ReadRejoin(wire::Reader& frame, RejoinState* state);
void PutRejoinAnswer(wire::Writer& frame, const RejoinRefused& refused);
bool ReadRejoinAnswer(wire::Reader& body, RejoinRefused* refused);

// What the window core holds (window.cpp) and the watches this program asked
// for (window_watch.cpp); called without any lock of the layer held.
void CollectWindows(RejoinState& state);
void CollectWatches(RejoinState& state);

// A part above the layer that holds something of the session (the local COM
// servers): `collect` adds it (called without any lock of the layer held),
// `joined` hears what the broker refused and the new connection's number
// once the broker took the rest. One part of a name: a library that carries
// its own copy of the code adds the same part again, and is passed over.
struct RejoinPart {
  std::function<void(RejoinState&)> collect;
  std::function<void(const RejoinRefused&, std::uint64_t generation)> joined;
};
void AddRejoinPart(const std::string& name, RejoinPart part);
// What every part holds now.
RejoinState CollectRejoinState();
// Tells every part that the broker took the state.
void TellRejoined(const RejoinRefused& refused, std::uint64_t generation);

// The program cannot join a session: the handler of SetSessionLostHandler
// runs, a line goes to stderr, and the process ends (never returns).
[[noreturn]] void SessionLost(const std::string& why);

}  // namespace tqv::session::detail
