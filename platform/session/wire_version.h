#pragma once
// Which wire the broker and the programs of a session speak, and which build
// each of them comes from. A program's hello says both, and so does the
// broker's answer: the wire version alone decides whether the two can work
// together (a frame of another version is not understood), the build names
// each side in the message a person reads when they cannot. A machine's
// broker is replaced by set-up while programs of the earlier build may
// still run, and a program may find a broker of another build still
// serving, so both sides check:
//   - the broker answers a hello of another wire (or of the earlier wire,
//     whose hello has no version) with kOtherBuild, naming its own build,
//     and closes the connection once the answer went;
//   - a program takes an answer of another wire, or one without a version
//     (a broker of the earlier wire), as a refusal: it does not join, and
//     says so on stderr with both builds (OtherBuildMessage).
//
// kWireVersion goes up with every change of a frame's layout or meaning.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/session/wire.h"

namespace tqv::session::wire {

// 1 was the wire before versions (a hello of two words).
// 2: versioned hello; kRejoin; sends carry the time by which they must be
// taken.
// 3: a delivered send carries its sender's request id; resumed sends.
// 4: a person's input (kPersonInput) and the foreground's right handed on
// (kAllowForeground); a foreground request may be refused (kDenied); every
// send to a window of a program still rejoining is held as resumed sends
// are, and answers are kept for every resume of their sender.
// 5: a foreground request says whether it is the person's activation or
// only asks whether the window may come forward (kForegroundPerson,
// kForegroundProbe).
inline constexpr std::uint32_t kWireVersion = 5;

struct Build {
  std::uint32_t wire = 0;  // 0: not said (the earlier wire)
  std::string id;          // the source's commit it was built from, or "unknown"
};
// This program's build.
Build ThisBuild();
// "wire 2, build 1a2b3c4d5e6f" ("wire 1 (no version)" for the earlier wire).
std::string Describe(const Build& build);

// A program's hello: its process id, its flags (HelloFlags) and its build.
void PutHello(Writer& frame, std::uint32_t pid, std::uint32_t flags);
struct Hello {
  std::uint32_t pid = 0;
  std::uint32_t flags = 0;
  Build build;  // wire 0 when the hello has no version
};
// nullopt when the frame is shorter than the earlier wire's hello.
std::optional<Hello> ReadHello(Reader& frame);

// The broker's answer to a hello, after the status: the process id it knows
// the program by, its own build and its own process id.
void PutHelloAnswer(Writer& frame, std::uint32_t pid, const Build& broker, std::uint32_t brokerPid);
struct HelloAnswer {
  std::uint32_t status = kInvalid;
  std::uint32_t pid = 0;
  Build broker;  // wire 0 when the answer has no version (the earlier wire)
  std::uint32_t brokerPid = 0;
};
// nullopt when the body is no answer at all.
std::optional<HelloAnswer> ReadHelloAnswer(Reader& body);
// The program may join: the broker said yes and speaks this wire.
bool Joins(const HelloAnswer& answer);

// What a program of one build is told when the session's broker is of
// another: both builds, the broker's process, and what to do.
std::string OtherBuildMessage(const Build& broker, std::uint32_t brokerPid, const Build& program);

}  // namespace tqv::session::wire
