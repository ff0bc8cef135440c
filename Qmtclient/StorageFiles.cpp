// Compressed instances (.zpt compound files moved between a file and the
// module), string streams into storages, files replaced from streams (the
// instance's option files among them) and storage blocks copied into
// storages.
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientSession.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/StreamText.h"
#include "common/AxSimpleStorage.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/log/checked_format.h"

namespace qmt {

namespace {


// Adds a backslash unless folder already ends in either separator. An empty folder gives name
// alone, and "C:\x" with "a.opt" gives "C:\x\a.opt".
std::string InFolder(std::string folder, const std::string& name) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += "\\";
  return folder + name;
}

}  // namespace

// The module first writes the instance out (WriteInstance), then selects a copy of it, and GetData
// hands that copy over as a storage. The storage is copied whole into a new compound file at path,
// replacing any file already there. Module failures are shown with the failing interface, and file
// failures are logged and then shown.
HRESULT ClientSession::CompressParameters(const std::string& path) {
  WaitCursor();
  const tqv::com::Bstr id = m_state.instance.GetInstanceID();
  HRESULT hr = m_state.remote.config->WriteInstance(id.Get());
  if (FAILED(hr)) return ShowComponentError(IID_IQmdConfig, m_state.remote.config.Get(), hr);
  hr = m_state.remote.run->SelectData(kSelInstanceCopy, id.Get(), 0);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, m_state.remote.run.Get(), hr);
  FORMATETC format = ExchangeFormat(TYMED_ISTORAGE);
  ReceivedMedium received;
  hr = m_state.remote.data->GetData(&format, &received.medium);
  if (FAILED(hr)) return ShowComponentError(IID_IDataObject, m_state.remote.data.Get(), hr);

  // Logs and shows the same message, and returns ShowError's result.
  auto fail = [&](const std::string& message, HRESULT code) {
    LogFailure("CompressParameters", message);
    return ShowError(message, GUID_NULL, code);
  };
  tqv::com::ComPtr<IStorage> file;
  hr = StgCreateDocfile(Wide(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, file.Put());
  if (FAILED(hr)) return fail(tqv::log::FormatChecked("Failed to create doc file on %s.", path), hr);
  hr = received.medium.pstg->CopyTo(0, nullptr, nullptr, file.Get());
  // Commit runs only after a successful copy, so hr holds whichever of the two failed first.
  if (SUCCEEDED(hr)) hr = file->Commit(STGC_DEFAULT);
  if (FAILED(hr)) return fail(tqv::log::FormatChecked("Failed to store data on doc file %s.", path), hr);
  file = nullptr;
  m_pDebug->Log("CompressParameters:\tParameters saved on %s", path);
  return S_OK;
}

// Reverses CompressParameters. The file is opened for exclusive read-write, and its storage is
// handed to the selected instance copy with SetStorageData. The configuration object then reads
// the instance, and the run object is closed and opened again on it.
HRESULT ClientSession::DecompressParameters(const std::string& path) {
  WaitCursor();
  tqv::com::ComPtr<IStorage> file;
  HRESULT hr = StgOpenStorage(Wide(path).c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, file.Put());
  if (FAILED(hr)) {
    const std::string message = tqv::log::FormatChecked("Failed to open file %s.", path);
    LogFailure("DecompressParameters", message);
    return ShowError(message, GUID_NULL, hr);
  }
  const tqv::com::Bstr id = m_state.instance.GetInstanceID();
  hr = m_state.remote.run->SelectData(kSelInstanceCopy, id.Get(), 0);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, m_state.remote.run.Get(), hr);
  hr = SetStorageData(m_state.remote.data.Get(), file.Get());
  if (FAILED(hr)) return ShowComponentError(IID_IDataObject, m_state.remote.data.Get(), hr);
  hr = m_state.remote.config->ReadInstance(id.Get());
  if (FAILED(hr)) return ShowComponentError(IID_IQmdConfig, m_state.remote.config.Get(), hr);
  // Only Open's result decides whether the decompress counts as failed.
  m_state.remote.run->Close();  // its result is not reported
  hr = m_state.remote.run->Open(id.Get(), nullptr);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, m_state.remote.run.Get(), hr);
  // The window shows what was read, unless another instance was read beside it.
  if (!BesideWindow() && m_window) m_window->InstanceReplaced();
  m_pDebug->Log("DecompressParameters:\tParameters read from %s", path);
  return S_OK;
}

// STGM_CREATE replaces a stream of the same name. A null text goes on to WriteStringStream, and a
// failure message then shows an empty text.
HRESULT ClientSession::AddStream(IStorage* storage, std::u16string_view name, const std::u16string* text) {
  const std::u16string streamName(name);
  tqv::com::ComPtr<IStream> stream;
  HRESULT hr =
      storage->CreateStream(streamName.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put());
  if (FAILED(hr)) {
    const std::string message = tqv::log::FormatChecked("Failed to create stream %s.", Ansi(name));
    LogFailure("AddStream", message);
    return ShowError(message, GUID_NULL, hr);
  }
  hr = WriteStringStream(stream.Get(), text);
  if (FAILED(hr)) {
    const std::string message =
        tqv::log::FormatChecked("Failed to write %s to stream %s.", text ? Ansi(*text) : std::string(), Ansi(name));
    LogFailure("AddStream", message);
    return ShowError(message, GUID_NULL, hr);
  }
  return S_OK;
}

// Reads the named stream from the root storage, so the root storage must hold it already. An empty
// path is refused before any reading.
HRESULT ClientSession::ReplaceFileFromStream(const std::string& path, std::u16string_view streamName) {
  if (path.empty()) return ShowError("File to move has no path.", GUID_NULL, E_FAIL);
  std::u16string text;
  if (!TryReadStreamText(m_state.root.Get(), streamName, &text)) {
    // Nothing to write: the file stays as it is.
    LogFailure("ReplaceFileFromStream", "Failed to write file.");
    return ShowError("Failed to write file.", GUID_NULL, E_FAIL);
  }
  // Written beside the file and renamed over it: the old content stays
  // whole until the new one is complete.
  if (!tqv::fs::WriteFileAtomic(path, Ansi(text))) {
    LogFailure("ReplaceFileFromStream", "Failed to write file.");
    return ShowError("Failed to write file.", GUID_NULL, E_FAIL);
  }
  return SetSecurityAttributes(path);
}

// Does nothing with the path and always reports 0.
long ClientSession::SetSecurityAttributes(const std::string&) {
  // Files keep their owner's permissions (the atomic writer never makes
  // them world-writable); they are not opened to every user.
  return 0;
}

// A null block counts as nothing to copy and returns success, so callers can pass the medium's
// hGlobal unchecked.
HRESULT ClientSession::CopyHGlobalToStorage(HGLOBAL block, IStorage* target) {
  if (!block) return S_OK;
  const HRESULT hr = CAxSimpleStorage::CopyBlockTo(block, target);
  if (FAILED(hr)) {
    LogFailure("CopyHGlobalToStorage", "Failed to copy storage.");
    return ShowError("Failed to copy storage.", IID_IStorage, hr);
  }
  return S_OK;
}

// Only when the server runs on another machine, the instance's option files are fetched as one
// block and copied into a fresh root storage. Its ".opt" and ".op_" streams are then written into
// the instance folder. Each failure there is shown but stops only its own branch. The local
// ProcessData(3) runs in every case, and the result is always S_OK, so callers learn of failures
// only from the boxes shown.
HRESULT ClientSession::SetupOptions() {
  const ModuleObject& remote = m_state.remote;
  if (!ServerIsThisMachine()) {
    const tqv::com::Bstr id = m_state.instance.GetInstanceID();
    HRESULT hr = remote.run->SelectData(kSelOptionFiles, id.Get(), kWholeInstance);
    if (FAILED(hr)) {
      ShowError("Failed to select data on server.", GUID_NULL, hr);
    } else {
      FORMATETC format = ExchangeFormat(TYMED_HGLOBAL);
      ReceivedMedium received;
      hr = remote.data->GetData(&format, &received.medium);
      if (FAILED(hr)) {
        // Without the server's files the instance folder keeps its own.
        ShowComponentError(IID_IDataObject, remote.data.Get(), hr);
      } else if (FAILED(hr = CreateRootStorage())) {
        // shown by CreateRootStorage
      } else if (SUCCEEDED(CopyHGlobalToStorage(received.medium.hGlobal, m_state.root.Get()))) {
        RootStorageChanged();
        const std::string id8 = Ansi(m_state.instance.InstanceID());
        std::string folder;
        long rc = GetInstanceDir(&folder);
        if (rc != 0) {
          ShowError("Failed to get instance directory.", GUID_NULL, SystemCode(rc));
        } else {
          // Only a failed ".opt" gets this second message. A failed ".op_" is shown only by
          // ReplaceFileFromStream itself.
          if (FAILED(ReplaceFileFromStream(InFolder(folder, id8 + ".opt"), u".opt")))
            ShowError("Failed to copy file to instance directory.", GUID_NULL, E_FAIL);
          ReplaceFileFromStream(InFolder(folder, id8 + ".op_"), u".op_");
        }
      }
    }
  }
  // Without a local run object, E_NOINTERFACE leads to the message below.
  HRESULT hr = m_state.local.run ? m_state.local.run->ProcessData(3, nullptr) : E_NOINTERFACE;
  if (FAILED(hr)) ShowError("Failed to update option file on server.", GUID_NULL, hr);
  return S_OK;
}

}  // namespace qmt
