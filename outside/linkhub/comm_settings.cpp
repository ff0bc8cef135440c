/*
 * Keeps each instance's communication settings as a compound file in its terminal folder.
 * EnsureCommSettings creates the file from kDefaults when it is missing, and CommSetting reads
 * single text streams from it. ShowCommSetup hands the file to Linkpane's setup dialog over
 * IDataObject and, after OK, stores the storage the dialog gives back in its place. Store is the
 * only writer and recreates the file from a whole storage each time.
 */
#include "outside/linkhub/comm_settings.h"

#include "outside/linkhub/storage_text.h"
#include "outside/linkhub/terminal_files.h"
#include "platform/com/activation.h"
#include "platform/com/data_object.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/text/codepage.h"

namespace tqv::linkhub {

namespace {

// The storage of a new instance: QRB over a direct line, the Default Values.
constexpr std::pair<std::u16string_view, std::u16string_view> kDefaults[] = {
    {u"SupportedProtocols", u"QRB;LON"},
    {u"QRBConnections", u"Direct;Trimora;TQV710;Modem"},
    {u"LONConnections", u"Direct;Trimora;TQV710;LONMark"},
    {u"SelectedProtocol", u"QRB"},
    {u"SelectedConnection", u"Direct"},
    {u"NodeNumber", u"1"},
    {u"ModemNodeNumber", u"1"},
    {u"ApplicationNumber", u"1"},
    {u"TelephoneNumber", u""},
    {u"COMPort", u"1"},
    {u"ModemCOMPort", u"1"},
    {u"FlowControl", u"RTS-IDLE"},
    {u"ModemFlowControl", u"RTS-IDLE"},
    {u"StopBits", u"1"},
    {u"ModemStopBits", u"1"},
    {u"Developer", u"No"},
    {u"BaudRate", u"9600"},
    {u"ModemBaudRate", u"9600"},
    {u"DataBits", u"7"},
    {u"ModemDataBits", u"7"},
    {u"Parity", u"EVEN"},
    {u"ModemParity", u"EVEN"},
    {u"UnlockTerminal", u"False"},
};

std::u16string FileName(std::string_view instanceId) { return text::Utf8ToWide(CommSettingsFile(instanceId)); }

// Opens the file read-only and shuts out other writers; each caller drops the storage as soon as
// it has read it or handed it over.
HRESULT OpenStored(std::string_view instanceId, IStorage** out) {
  return StgOpenStorage(FileName(instanceId).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, out);
}

// Replaces the file whole: the compound file is written beside it and renamed in.
HRESULT Store(std::string_view instanceId, IStorage* settings) {
  com::ComPtr<IStorage> file;
  // STGM_CREATE replaces any existing file; a failed CopyTo returns before Commit.
  HRESULT hr = StgCreateDocfile(FileName(instanceId).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                file.Put());
  if (FAILED(hr)) return hr;
  hr = settings->CopyTo(0, nullptr, nullptr, file.Get());
  if (FAILED(hr)) return hr;
  return file->Commit(0);
}

}  // namespace

std::string CommSettingsFile(std::string_view instanceId) {
  return fs::JoinNative(TerminalFolder(instanceId), "comm.stg");
}

HRESULT EnsureCommSettings(std::string_view instanceId) {
  // An existing file is kept as it is, whatever streams it holds.
  if (fs::NativeExists(CommSettingsFile(instanceId))) return S_OK;
  fs::MakeFolders(TerminalFolder(instanceId));
  com::ComPtr<IStorage> settings;
  HRESULT hr = NewMemoryStorage(settings.Put());
  // hr is tested before each stream, so the first failure ends the loop; the result of the last
  // write is tested on return.
  for (const auto& [name, value] : kDefaults) {
    if (FAILED(hr)) return hr;
    hr = WriteTextStream(settings.Get(), name, value);
  }
  return FAILED(hr) ? hr : Store(instanceId, settings.Get());
}

std::u16string CommSetting(std::string_view instanceId, std::u16string_view name) {
  com::ComPtr<IStorage> stored;
  std::u16string text;
  // A file that cannot be opened gives the empty text; otherwise the text is whatever
  // ReadTextStream left in it.
  if (SUCCEEDED(OpenStored(instanceId, stored.Put()))) ReadTextStream(stored.Get(), name, &text);
  return text;
}

HRESULT ShowCommSetup(std::string_view instanceId, long accessRight, BSTR language, LONG* result) {
  *result = 0;
  HRESULT hr = EnsureCommSettings(instanceId);
  if (FAILED(hr)) return hr;
  com::ComPtr<ILinkpaneSetup> setup;
  hr = CoCreateInstance(CLSID_CommObj, nullptr, CLSCTX_LOCAL_SERVER, IID_ILinkpaneSetup, setup.PutVoid());
  if (FAILED(hr)) return hr;
  com::ComPtr<IDataObject> data;
  if (FAILED(hr = setup.As(IID_IDataObject, data))) return hr;
  if (FAILED(hr = setup->put_AccessRight(accessRight))) return hr;
  com::ComPtr<IStorage> stored;
  if (FAILED(hr = OpenStored(instanceId, stored.Put()))) return hr;
  // Asks for clipboard format 1 with the whole content in a storage, the same format that
  // LinkhubObject's CheckFormat accepts.
  FORMATETC format{1, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
  STGMEDIUM medium;
  medium.tymed = TYMED_ISTORAGE;
  medium.pstg = stored.Get();
  medium.pUnkForRelease = nullptr;
  // FALSE keeps ownership on this side. The reference is dropped right after, so this side does
  // not hold the file open while the dialog runs and Store later recreates it.
  if (FAILED(hr = data->SetData(&format, &medium, FALSE))) return hr;
  stored.Reset();
  hr = setup->ShowCommunicationSetupDialog(language);
  if (FAILED(hr)) return hr;
  *result = hr;
  // Only OK (1) brings settings back; Cancel returns S_OK with the result already set.
  if (hr != 1) return S_OK;
  STGMEDIUM answer{};
  if (FAILED(hr = data->GetData(&format, &answer))) return hr;
  hr = Store(instanceId, answer.pstg);
  // Releases the storage that GetData handed over, whether or not storing it succeeded.
  ReleaseStgMedium(&answer);
  return hr;
}

}  // namespace tqv::linkhub
