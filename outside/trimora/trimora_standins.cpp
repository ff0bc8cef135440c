/*
 * Implements two COM objects whose answers come from a control file and, for Run, from the
 * registry, and which append one transcript line per call. Both files sit in the trimora folder
 * under the machine root. Each method first looks for a scripted HRESULT and fails with it, and
 * otherwise fills its outputs from control numbers or defaults. The registration helpers describe
 * both classes for the local server entry points.
 */
#include "outside/trimora/trimora_standins.h"

#include <vector>

#include "common/InstanceId.h"
#include "platform/com/bstr.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/log/log_file.h"
#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "platform/text/textfile.h"

namespace tqv::trimora {

namespace {

// Both classes live in one type library.
constexpr const char* kTypeLibHelp = "Trimora stand-ins 1.0 Type Library";

// Joins the fields with tabs and appends one line to the transcript, opening the file per call; if
// it cannot be opened the call goes unrecorded.
void Record(const std::vector<std::string>& fields) {
  std::string line;
  for (const auto& f : fields) line += (line.empty() ? "" : "\t") + f;
  log::LogFile file;
  if (file.Open(TranscriptFile(), log::LogFile::Mode::Append)) file.Write(line + "\n");
}

// An empty id never counts as registered; otherwise the instance is registered when its key under
// kQmtInstancesKey opens for reading.
bool InstanceRegistered(const std::string& id) {
  if (id.empty()) return false;
  HKEY key = nullptr;
  const std::string path = std::string(kQmtInstancesKey) + "\\" + id;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace

std::string TrimoraFolder() { return fs::JoinNative(machine::Root(), "trimora"); }
std::string TranscriptFile() { return fs::JoinNative(TrimoraFolder(), "transcript.txt"); }
std::string ControlFile() { return fs::JoinNative(TrimoraFolder(), "control.txt"); }

// The file is reread on every lookup, so a test can change answers between calls. A line matches
// only when '=' directly follows the key: for "Run", "RunHresult=5" is skipped. The first matching
// line decides, and a value stol cannot read gives no number.
std::optional<long> ControlNumber(const std::string& key) {
  std::string data;
  if (!fs::ReadFileBytes(ControlFile(), data)) return std::nullopt;
  for (const auto& line : text::SplitLines(data)) {
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=') continue;
    try {
      return std::stol(line.substr(key.size() + 1));
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

HRESULT UpdateInstanceObject::Run(BSTR* objectId, LONG* result) {
  if (!objectId || !result) return E_POINTER;
  const std::string id = com::Bstr::Copy(*objectId).Ansi();
  // A scripted failure comes before every other answer and leaves result unwritten.
  if (auto hr = ControlNumber("RunHresult")) {
    Record({"UpdateQMTInstance.Run", id, "failed " + std::to_string(*hr)});
    return static_cast<HRESULT>(*hr);
  }
  *result = static_cast<LONG>(ControlNumber("Run").value_or(InstanceRegistered(id) ? 0 : 1));
  Record({"UpdateQMTInstance.Run", id, std::to_string(*result)});
  return S_OK;
}

HRESULT ReleaseObject::ReleaseBlock(LONG* first, LONG* second, LONG* code, LONG* failed) {
  if (!first || !second || !code || !failed) return E_POINTER;
  // Same order as Run: a scripted HRESULT fails the call before code or failed are written.
  if (auto hr = ControlNumber("ReleaseHresult")) {
    Record({"TrimoraRelease.ReleaseBlock", std::to_string(*first), std::to_string(*second),
            "failed " + std::to_string(*hr)});
    return static_cast<HRESULT>(*hr);
  }
  *code = static_cast<LONG>(ControlNumber("Code").value_or(0));
  *failed = static_cast<LONG>(ControlNumber("Failed").value_or(0));
  Record({"TrimoraRelease.ReleaseBlock", std::to_string(*first), std::to_string(*second), std::to_string(*code),
          std::to_string(*failed)});
  return S_OK;
}

IClassFactory* NewUpdateInstanceFactory() { return com::MakeClassFactory<UpdateInstanceObject, false>(); }
IClassFactory* NewReleaseFactory() { return com::MakeClassFactory<ReleaseObject, false>(); }

// Both classes register as local, programmable servers in the same type library with the shared
// help string; only the release class adds a description.
com::ClassRegistration UpdateInstanceRegistration(const std::string& serverPath) {
  return com::DescribeClass("UpdateQMTInstance", "UpdateQMTInstance", CLSID_UpdateQMTInstance, LIBID_TrimoraLib)
      .LocalServer()
      .Programmable()
      .TypeLibHelp(kTypeLibHelp)
      .ServerPath(serverPath);
}

com::ClassRegistration ReleaseRegistration(const std::string& serverPath) {
  return com::DescribeClass("TrimoraRelease", "TrimoraRelease", CLSID_TrimoraRelease, LIBID_TrimoraLib)
      .Description("Trimora Release Class")
      .LocalServer()
      .Programmable()
      .TypeLibHelp(kTypeLibHelp)
      .ServerPath(serverPath);
}

}  // namespace tqv::trimora
