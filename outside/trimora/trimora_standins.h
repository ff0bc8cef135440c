#pragma once
// Stand-ins for the SCADA system's objects that the SCADA starter calls, as
// local servers under their classes: UpdateQMTInstance (Run) and Trimora
// Release (ReleaseBlock). Both keep their state in the machine folder:
//   trimora/transcript.txt  one line per call, TAB-separated: the object and
//                           method, the arguments, then what was answered
//                           ("UpdateQMTInstance.Run <id> <result>",
//                           "TrimoraRelease.ReleaseBlock <first> <second>
//                           <code> <failed>")
//   trimora/control.txt     "Key=value" lines a test writes:
//     Run=n                 the result of Run; missing: 0 when the instance
//                           is registered (Qmt\Instances\<id>), else 1
//     RunHresult=n          Run fails with this HRESULT (decimal)
//     Code=n, Failed=n      what ReleaseBlock answers (default 0, 0)
//     ReleaseHresult=n      ReleaseBlock fails with this HRESULT
#include <optional>
#include <string>

#include "outside/trimora/trimora.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"

namespace tqv::trimora {

inline constexpr const char* kUpdateProgramName = "UpdateQMTInstance";
inline constexpr const char* kReleaseProgramName = "TrimoraRelease";

// Native paths in the machine folder.
std::string TrimoraFolder();
std::string TranscriptFile();
std::string ControlFile();

// The number a control line gives, when there is one.
std::optional<long> ControlNumber(const std::string& key);

class UpdateInstanceObject : public com::Object<com::DispatchImpl<IUpdateQMTInstance>> {
 public:
  HRESULT Run(BSTR* objectId, LONG* result) override;
};

class ReleaseObject : public com::Object<com::DispatchImpl<ITrimoraRelease>> {
 public:
  HRESULT ReleaseBlock(LONG* first, LONG* second, LONG* code, LONG* failed) override;
};

IClassFactory* NewUpdateInstanceFactory();
IClassFactory* NewReleaseFactory();
com::ClassRegistration UpdateInstanceRegistration(const std::string& serverPath);
com::ClassRegistration ReleaseRegistration(const std::string& serverPath);

}  // namespace tqv::trimora
