/*
 * Implements CommObj, the COM object behind Linkpane. SetData copies the caller's settings storage
 * into an in-memory docfile (workingCopy_) and parses it into settings_.
 * ShowCommunicationSetupDialog lets the user edit settings_ in place, and GetData writes settings_
 * back into that same working copy and hands it out, so GetData needs an earlier successful
 * SetData. The progress, message box and debug methods convert their BSTRs to ANSI and forward the
 * call to the two window members. FinalConstruct connects the optional text server, and
 * FinalRelease closes its database and destroys both windows.
 */
#include "Linkpn/CommObj.h"

#include "Linkpn/CommunicationSetupDialog.h"
#include "Linkpn/LinkpaneRegistration.h"
#include "Linkpn/SettingsStorage.h"
#include "common/ExchangeFormat.h"
#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "platform/session/com_local.h"
#include "platform/text/codepage.h"

namespace linkpane {

namespace {

constexpr char kQmtBaseKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";

// Every text that goes to the ANSI window APIs is converted through tqv::com::Bstr::Copy.
std::string Ansi(BSTR text) { return tqv::com::Bstr::Copy(text).Ansi(); }

// The server does not end while a modal dialog or box of it is up, even when
// its client has gone.
class ServerHold {
 public:
  // The reference is taken here and given back in the destructor, so every return path that leaves
  // the dialog or box also releases the hold.
  ServerHold() { CoAddRefServerProcess(); }
  ~ServerHold() { CoReleaseServerProcess(); }
};

// ResourceDbPath of QmtBase (a buffer of 260 bytes), or empty.
std::string ResourceDbPath() {
  HKEY key = nullptr;
  // When the key is missing or cannot be read, the path is empty, and ConnectTextServer then opens
  // no database.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kQmtBaseKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char buffer[260] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  // size goes in as 260 and comes back as the stored byte count; the value's type is not checked.
  const LONG r = RegQueryValueExA(key, "ResourceDbPath", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return {};
  // strnlen stops at the first NUL or at 260 bytes, so a value stored with or without its
  // terminating NUL gives the same text.
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

}  // namespace

void CommObj::ConnectTextServer() {
  // The object is made without a text server too; only the setup dialog needs one.
  tqv::com::ComPtr<ILanguageServer> server;
  // On failure texts_ stays empty and HasTextServer reports false, while FinalConstruct still
  // returns S_OK.
  if (FAILED(CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer,
                              server.PutVoid())))
    return;
  // texts_ is set before the path is read, so a server is kept for SetLanguage and text lookups
  // even when no database path exists.
  texts_ = server;
  const std::string path = ResourceDbPath();
  if (path.empty()) return;
  texts_->OpenTextDatabase(tqv::com::Bstr::FromAnsi(path).Get());
}

HRESULT CommObj::FinalConstruct() {
  // Failures are not passed on: progress, debug and data exchange work without a text server.
  ConnectTextServer();
  return S_OK;
}

void CommObj::FinalRelease() {
  if (texts_) {
    // The database is closed while the pointer is still held, before the reference is dropped.
    texts_->CloseTextDatabase();
    texts_.Reset();
  }
  // debug_.Close goes through CloseModeless, which only forgets a handle whose window is already
  // gone.
  progress_.Close();
  debug_.Close();
  workingCopy_.Reset();
}

HRESULT CommObj::InterfaceSupportsErrorInfo(REFIID iid) {
  // Only these two interfaces report error info, and GetData raises its error under
  // IID_IDataObject to match.
  return iid == IID_ILinkpaneSetup || iid == IID_IDataObject ? S_OK : S_FALSE;
}

HRESULT CommObj::ShowCommunicationSetupDialog(BSTR language) {
  // The dialog is built before the text server check, so its setup log is opened even when
  // E_POINTER follows.
  CommunicationSetupDialog dialog(settings_, texts_.Get());
  if (!texts_) return E_POINTER;
  // The language set here applies to every ServerText call the dialog makes; a failure is returned
  // unchanged.
  HRESULT hr = texts_->SetLanguage(language);
  if (FAILED(hr)) return hr;
  ServerHold hold;
  // IDOK copies the dialog's unlock request into settings_ (the one value not edited in place) and
  // returns 1; IDCANCEL returns 2; -1 or any other result returns 0. All three values are
  // non-negative, so a FAILED test sees success.
  switch (dialog.Show()) {
    case IDOK:
      settings_.general.unlockRequest = dialog.UnlockRequest();
      return 1;
    case IDCANCEL:
      return 2;
    default:
      return 0;
  }
}

HRESULT CommObj::put_AccessRight(LONG value) {
  // The value is only stored; it takes effect when the next setup dialog is built, because the
  // dialog copies it.
  settings_.general.accessRight = value;
  return S_OK;
}

HRESULT CommObj::StepIt() {
  progress_.StepIt();
  return S_OK;
}

HRESULT CommObj::SetRange(LONG lower, LONG upper) {
  progress_.SetRange(lower, upper);
  return S_OK;
}

HRESULT CommObj::SetStep(LONG step) {
  progress_.SetStep(step);
  return S_OK;
}

HRESULT CommObj::Create() {
  progress_.Create();
  return S_OK;
}

HRESULT CommObj::Close() {
  progress_.Close();
  return S_OK;
}

HRESULT CommObj::SetStatus(BSTR* status) {
  // A null pointer gives an empty status rather than an error.
  progress_.SetStatus(status ? Ansi(*status) : std::string());
  return S_OK;
}

HRESULT CommObj::SetDlgTitle(BSTR* title) {
  progress_.SetTitle(title ? Ansi(*title) : std::string());
  return S_OK;
}

HRESULT CommObj::SetPos(LONG amount) {
  progress_.SetPos(amount);
  return S_OK;
}

HRESULT CommObj::MsgBox(BSTR caption, BSTR text, UINT type, BSTR) {
  ServerHold hold;
  // MB_SYSTEMMODAL is ORed into the caller's type because the box has no owner window. The pressed
  // button's id is returned in place of an HRESULT, e.g. IDYES gives 6. The language argument is
  // ignored.
  return MessageBoxA(nullptr, Ansi(text).c_str(), Ansi(caption).c_str(), type | MB_SYSTEMMODAL);
}

HRESULT CommObj::AddString(BSTR text) {
  // The line is dropped while the debug window is not open, because AddString checks its handle.
  debug_.AddString(Ansi(text));
  return S_OK;
}

HRESULT CommObj::CloseDebugDlg() {
  debug_.Close();
  return S_OK;
}

HRESULT CommObj::CreateDebugDlg() {
  debug_.Create();
  return S_OK;
}

HRESULT CommObj::ShowDebugDlg(LONG cmdShow) {
  debug_.Show(cmdShow);
  return S_OK;
}

HRESULT CommObj::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  // The old copy is dropped first, so after a failed SetData there is no working copy and GetData
  // reports E_UNEXPECTED.
  workingCopy_.Reset();
  HRESULT hr = CheckExchangeFormat(format, false);
  if (FAILED(hr)) return hr;
  // Only a storage medium is accepted.
  if (!medium || medium->tymed != TYMED_ISTORAGE || !medium->pstg) return E_INVALIDARG;
  tqv::com::ComPtr<ILockBytes> bytes;
  // TRUE frees the HGLOBAL when the last reference to bytes goes; the docfile holds bytes alive
  // until then.
  hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
  if (FAILED(hr)) return hr;
  tqv::com::ComPtr<IStorage> copy;
  hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, copy.Put());
  if (FAILED(hr)) return hr;
  // Every element is copied (nothing excluded), so the object no longer depends on the caller's
  // storage.
  hr = medium->pstg->CopyTo(0, nullptr, nullptr, copy.Get());
  if (FAILED(hr)) return hr;
  workingCopy_ = copy;
  // The medium is released only after a successful copy; on any earlier return it stays with the
  // caller.
  if (release) ReleaseStgMedium(medium);
  // A read failure is returned, but workingCopy_ is already set, so a later GetData still
  // proceeds.
  return ReadSettings(workingCopy_.Get(), settings_);
}

HRESULT CommObj::GetData(FORMATETC* format, STGMEDIUM* medium) {
  HRESULT hr = CheckExchangeFormat(format, true);
  if (FAILED(hr)) return hr;
  if (!medium) return E_POINTER;
  if (!workingCopy_)
    return tqv::com::RaiseErrorAnsi(E_UNEXPECTED, kProgId, "No communication settings were handed over.",
                                    IID_IDataObject);
  // settings_ is written into the working copy on every GetData, so each call hands out the latest
  // edits.
  hr = WriteSettings(workingCopy_.Get(), settings_);
  if (FAILED(hr)) return hr;
  medium->tymed = TYMED_ISTORAGE;
  // The caller gets its own reference: with pUnkForRelease null, ReleaseStgMedium releases pstg,
  // and the object keeps its own reference for the next GetData.
  workingCopy_->AddRef();
  medium->pstg = workingCopy_.Get();
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

IClassFactory* NewCommObjFactory() { return tqv::com::MakeClassFactory<CommObj>(); }

}  // namespace linkpane
