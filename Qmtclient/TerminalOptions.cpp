// Edit Terminal Options: a new option file for the open instance from a
// terminal options file (.opf) through the option file generator, put in
// place of the instance's option file, and both module objects reloading
// it; then the tree is drawn again, so elements the options switch on or
// off appear or vanish.
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/qmtclient.h"
#include "outside/generateopt/generate_opt_file.h"
#include "platform/com/activation.h"
#include "platform/fs/files.h"
#include "platform/fs/file_api.h"

namespace qmt {

HRESULT CQmtDialog::CopyFile(const std::string& source, const std::string& target) {
  // The new file is written beside the target and renamed over it: the
  // target is the old file or the new one, never a part of either, and
  // nothing is left in the current folder.
  std::string data;
  if (!tqv::fs::ReadFileBytes(source, data) || !tqv::fs::WriteFileAtomic(target, data)) {
    const auto error = static_cast<long>(GetLastError());
    Log().Log("CopyFile:\tWARNING --> CopyFile: Failed to copy %s to %s. lRes = %i", source, target,
              static_cast<int>(error));
    return SystemCode(error != 0 ? error : ERROR_GEN_FAILURE);
  }
  const HRESULT result = static_cast<HRESULT>(SetSecurityAttributes(target));
  Log().Log("CopyFile:\tCopy operation %s --> %s succeeded", source, target);
  return result;
}

void CQmtDialog::OnEditTerminalOptions() {
  constexpr char kMethod[] = "OnEditTerminalOptions";
  if (!m_session.ServerIsThisMachine()) {
    LogFailure(kMethod, "The remote server is not running on the same machine as the client");
    ShowError("The remote server is not running on the same machine as the client.", GUID_NULL, SystemCode(E_FAIL));
    return;
  }
  char file[MAX_PATH + 1] = {};
  if (!ChooseFile(false, "(*.opf)\0 *.opf\0All Files (*.*)\0*.*\0\0", nullptr, 2035, "Terminal Options", "", file,
                  sizeof file))
    return;
  const std::string chosen = file;
  if (!chosen.empty()) {
    WaitCursor();
    std::string folder;
    const long rc = GetInstanceDir(&folder);
    if (rc != 0) {
      ShowError("Failed to get instance directory.", GUID_NULL, SystemCode(rc));
      ArrowCursor();
      return;
    }
    const std::string optionFile = Ansi(InstanceInfo().InstanceID()) + ".opt";
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += "\\";
    tqv::com::ComPtr<IGenerateOptFile> generator;
    HRESULT hr = CoCreateInstance(CLSID_GenerateOptFile, nullptr, CLSCTX_INPROC_SERVER, IID_IGenerateOptFile,
                                  reinterpret_cast<void**>(generator.Put()));
    if (FAILED(hr)) {
      LogFailure("tOnEditTerminalOptions", "Could not create GenerateOptFile object.");
      ShowError("Could not create GenerateOptFile object.", IID_IQmtRun, hr);
      ArrowCursor();
      return;
    }
    const size_t cut = chosen.find_last_of("\\/");
    const std::string opfFolder = cut == std::string::npos ? std::string() : chosen.substr(0, cut + 1);
    const std::string opfFile = cut == std::string::npos ? chosen : chosen.substr(cut + 1);
    LONG failed = 0;
    hr = generator->Generate(tqv::com::Bstr::FromAnsi(folder).Get(), tqv::com::Bstr::FromAnsi(optionFile).Get(),
                             tqv::com::Bstr::FromAnsi(opfFolder).Get(), tqv::com::Bstr::FromAnsi(opfFile).Get(), &failed);
    generator = nullptr;
    if (FAILED(hr) || failed != 0) {
      LogFailure(kMethod, "Couldn\xB4t generate option file");
      ShowError("Couldn\xB4t generate Option file", GUID_NULL, SystemCode(E_FAIL));
      ArrowCursor();
      return;
    }
    const std::string fresh = folder + "New_" + optionFile;
    hr = CopyFile(fresh, folder + optionFile);
    if (FAILED(hr)) {
      // The "New_" file stays for the user to put in place by hand.
      LogFailure(kMethod, "Couldn\xB4t replace file");
      ShowError("Couldn\xB4t replace file.", GUID_NULL, hr);
      ArrowCursor();
      return;
    }
    DeleteFileA(fresh.c_str());
    const tqv::com::Bstr id = InstanceInfo().GetInstanceID();
    const struct {
      IQmdRun* run;
      const char* log;
      const char* box;
    } reloads[] = {
        {m_session.Local().run.Get(), "Couldn\xB4t refresh options in local server",
         "Couldn\xB4t refresh options in local server."},
        {m_session.Remote().run.Get(), "Couldn\xB4t refresh options in remote server",
         "Couldn\xB4t refresh options in remote server."},
    };
    for (const auto& r : reloads) {
      hr = r.run->ProcessData(3, id.Get());
      if (FAILED(hr)) {
        LogFailure(kMethod, r.log);
        ShowError(r.box, GUID_NULL, SystemCode(hr));
        ArrowCursor();
        return;
      }
    }
  }
  const HRESULT hr = ClearAndRedrawTree(QMD_OPTIONS_TRANSFERRED);
  if (FAILED(hr)) ShowComponentError(IID_IQmdRun, m_session.Remote().run.Get(), hr);
}

}  // namespace qmt
