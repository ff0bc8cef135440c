// Commands that act on the instance's files and settings: Save latest read,
// Ampere Level, and the synchronizer, which replaces stored values outside
// their range (the option files kept in step with the module server are the
// session's: StorageFiles.cpp).
#include "Qmtclient/AboutDlg.h"
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "Qmtclient/qmtclient.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch_client.h"
#include "platform/log/checked_format.h"
#include "platform/text/codepage.h"

namespace qmt {

namespace {

// {F2D74CF2-4D01-4ED4-8BBF-1D3744A535FD}
constexpr CLSID kClsidSynchronizer = {0xF2D74CF2, 0x4D01, 0x4ED4, {0x8B, 0xBF, 0x1D, 0x37, 0x44, 0xA5, 0x35, 0xFD}};
constexpr char16_t kSynchronizerProgId[] = u"prjQMTSynchronizer.clsQMTSynchronizer";


// The developer log's text for a failed call of the synchronizer; empty
// when the call succeeded. A failure inside the member arrives as
// DISP_E_EXCEPTION with the member's own code and description.
std::string SynchronizerCallFailure(const char* member, const tqv::com::InvokeResult& call) {
  if (SUCCEEDED(call.hr)) return {};
  const bool inside = call.hr == DISP_E_EXCEPTION;
  return tqv::log::FormatChecked("Synchronizer %s failed, HR=%i %s", std::string(member),
                                 static_cast<int>(inside ? call.scode : call.hr),
                                 inside ? tqv::text::WideToAnsi(call.description) : std::string());
}

}  // namespace

void CQmtDialog::OnFileSavelatestread() {
  const ModuleObject& remote = m_session.Remote();
  WaitCursor();
  EnableCommand(ID_FILE_SAVELATESTREAD, false);
  // The module keeps what its selection names: select what was read last,
  // so that a click since then does not narrow it to one element.
  const tqv::com::Bstr element = ElementInfo().GetElementID();
  HRESULT hr = S_OK;
  if (!m_session.LastReadId().empty()) {
    const tqv::com::Bstr last(m_session.LastReadId());
    hr = remote.run->SelectData(kSelParameters, last.Get(), m_session.LastReadAmount());
  }
  if (SUCCEEDED(hr)) hr = remote.run->ProcessData(1, element.Get());
  if (FAILED(hr)) {
    ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
    return;
  }
  OnViewRefresh();
}

void CQmtDialog::OnEditAmperelevel() {
  CAmpereLevel dialog(m_hWnd);
  dialog.SetLanguageServer(TextServer());
  dialog.SetLevel(std::u16string(InstanceInfo().GetAmpereLevel().View()));
  if (dialog.DoModal() != IDOK) return;
  std::u16string level;
  dialog.GetLevel(&level);
  const tqv::com::Bstr value(level);
  for (IQmdRun* run : {m_session.Remote().run.Get(), m_session.Local().run.Get()}) {
    const HRESULT hr = run->put_AmpereLevel(value.Get());
    if (FAILED(hr)) {
      ShowComponentError(IID_IQmdRun, run, hr);
      return;
    }
  }
  InstanceInfo().SetAmpereLevel(level);
}

void CQmtDialog::OnEditSynchronization() {
  std::u16string text;
  if (!m_session.ServerIsThisMachine()) {
    if (!GetText(60009, &text)) text = u"This function can only be executed locally!";
    MessageBoxA(m_hWnd, Ansi(text).c_str(), "QMT", MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (!GetText(60008, &text)) text = u"QMT values outside range will be updated with default values. Continue?";
  if (MessageBoxA(m_hWnd, Ansi(text).c_str(), "QMT", MB_YESNO | MB_ICONQUESTION) != IDYES) return;

  CLSID clsid = kClsidSynchronizer;
  CLSID registered{};
  if (SUCCEEDED(CLSIDFromProgID(kSynchronizerProgId, &registered))) clsid = registered;
  tqv::com::ComPtr<IDispatch> synchronizer;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, synchronizer.PutVoid()))) {
    MessageBoxA(m_hWnd, "COCreate Failed", "QMT", MB_OK | MB_ICONINFORMATION);
    return;
  }
  const tqv::com::Bstr language = InstanceInfo().GetLanguage();
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = language.Get();
  auto logFailure = [this](const char* member, const tqv::com::InvokeResult& call) {
    if (const std::string text = SynchronizerCallFailure(member, call); !text.empty())
      LogFailure("OnEditSynchronization", text);
  };
  logFailure("Language", tqv::com::InvokeByName(synchronizer.Get(), u"Language", DISPATCH_PROPERTYPUT, {arg}));
  const tqv::com::Bstr id = InstanceInfo().GetInstanceID();
  VARIANT instance;
  VariantInit(&instance);
  instance.vt = VT_BSTR;
  instance.bstrVal = id.Get();
  // Run(instance) returns a long. Its answer is not examined: the
  // synchronizer shows its own report and its own failures; a failed call
  // goes to the developer log.
  logFailure("Run", tqv::com::InvokeByName(synchronizer.Get(), u"Run", DISPATCH_METHOD, {instance}));
  synchronizer = nullptr;

  // The synchronizer rewrote the value file: both module objects read it
  // again, or the next save would write the old values back.
  if (FAILED(m_session.ReopenModuleInstance(id.View()))) return;  // shown
  OnViewRefresh();
}

}  // namespace qmt
