// The wire version and build of the session's programs, and the hello that
// carries them.
#include "platform/session/wire_version.h"

#include "platform/session/build_id.h"

namespace tqv::session::wire {

Build ThisBuild() { return Build{kWireVersion, kBuildId}; }

std::string Describe(const Build& build) {
  if (build.wire == 0) return "wire 1 (no version)";
  return "wire " + std::to_string(build.wire) + ", build " + (build.id.empty() ? "unknown" : build.id);
}

// Writes the pid and flags first, then the wire version and build id, so the hello still begins
// with the two words that an earlier-wire broker reads as its whole hello.
void PutHello(Writer& frame, std::uint32_t pid, std::uint32_t flags) {
  const Build me = ThisBuild();
  frame.U32(pid).U32(flags).U32(me.wire).Str(me.id);
}

// Only the pid and flags are required. If the version or build id falls short, build stays at wire
// 0, and the broker takes that as the earlier wire.
std::optional<Hello> ReadHello(Reader& frame) {
  Hello hello;
  hello.pid = frame.U32();
  hello.flags = frame.U32();
  if (frame.failed()) return std::nullopt;
  // The earlier wire's hello ends here.
  const std::uint32_t version = frame.U32();
  std::string id = frame.Str();
  if (!frame.failed()) hello.build = Build{version, std::move(id)};
  return hello;
}

void PutHelloAnswer(Writer& frame, std::uint32_t pid, const Build& broker, std::uint32_t brokerPid) {
  frame.U32(pid).U32(broker.wire).Str(broker.id).U32(brokerPid);
}

// The status and pid must be there. The version, build id and broker pid are kept together or not
// at all. A short tail leaves the broker at wire 0 and brokerPid 0, so Joins refuses it.
std::optional<HelloAnswer> ReadHelloAnswer(Reader& body) {
  HelloAnswer answer;
  answer.status = body.U32();
  answer.pid = body.U32();
  if (body.failed()) return std::nullopt;
  // A broker of the earlier wire answers with the process id only.
  const std::uint32_t version = body.U32();
  std::string id = body.Str();
  const std::uint32_t brokerPid = body.U32();
  if (!body.failed()) {
    answer.broker = Build{version, std::move(id)};
    answer.brokerPid = brokerPid;
  }
  return answer;
}

// Needs both kOk and an exact wire match. A wire-4 broker answering kOk still gives false.
bool Joins(const HelloAnswer& answer) { return answer.status == kOk && answer.broker.wire == kWireVersion; }

std::string OtherBuildMessage(const Build& broker, std::uint32_t brokerPid, const Build& program) {
  std::string who = "the session broker tqv-sessiond";
  // A brokerPid of 0 comes from an answer without a version, so the process is left out of the
  // message.
  if (brokerPid != 0) who += " (process " + std::to_string(brokerPid) + ")";
  return who + " is of another build (" + Describe(broker) + ") than this program (" + Describe(program) +
         "): the program cannot join the session; end the programs of the running session (its broker ends "
         "after its last program) and start this one again";
}

}  // namespace tqv::session::wire
