/*
 * Runs one starter command on a worker thread: Start stores the verb and command text, then hands
 * ThreadEntry and ReportReady to m_thread. ThreadEntry creates the client object for IQmtRun and
 * IQmtConfig, runs the open, create or delete step for the verb, and releases both interfaces.
 * ReportReady sends the frame window a ready message for open and a terminate message for the
 * other verbs. Each failure shows a message box with no owner and sets m_failed.
 */
#include "qmtstarter/QMTClientHandler.h"

#include <cstdio>
#include <cstdlib>

#include "QmtStart/starterlib/StarterMessages.h"
#include "common/InstanceId.h"
#include "outside/linkhub/linkhub.h"
#include "outside/trimora/trimora.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/process/process.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/text/codepage.h"
#include "platform/ui/ui.h"

namespace qmtstarter {
namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;

// Converts ANSI text to a BSTR through UTF-16.
Bstr Wide(const std::string& ansi) { return Bstr(tqv::text::AnsiToWide(ansi)); }

// Fills the format into a 200-byte buffer; snprintf cuts longer text to 199 characters.
std::string WithCode(const char* format, long code) {
  char text[200];
  std::snprintf(text, sizeof text, format, code);
  return text;
}

constexpr char kTooFewOpenCreate[] = "Too few parameters (CQMTClientHandler::CreateInstance 1)";

// Creates a class as a local server, or on the named computer (this one
// when the name is empty).
template <typename I>
HRESULT CreateOnHost(REFCLSID clsid, REFIID iid, const std::string& host, ComPtr<I>* out) {
  // The wide name must outlive the call, because info points into it.
  std::u16string name = tqv::text::AnsiToWide(host);
  COSERVERINFO info;
  info.pwszName = name.data();
  MULTI_QI qi;
  qi.pIID = &iid;
  // Null server info when host is empty lets COM start the server on this computer.
  HRESULT hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                  host.empty() ? nullptr : &info, 1, &qi);
  if (FAILED(hr)) return hr;
  // The single interface carries its own result in qi.hr, which is checked as well.
  if (FAILED(qi.hr)) return qi.hr;
  *out = ComPtr<I>::Adopt(static_cast<I*>(qi.pItf));
  return S_OK;
}

}  // namespace

CQMTClientHandler::CQMTClientHandler(HWND frameWindow, CQMTStarterFrame* frame)
    : m_frameWindow(frameWindow), m_frame(frame) {}

void CQMTClientHandler::Start(Verb verb, const std::string& commandText) {
  // The job is stored before the thread starts, so ThreadEntry reads a complete command.
  m_job = ThreadJob{commandText, verb};
  m_thread.Start([this] { ThreadEntry(); }, [this] { ReportReady(); });
}

// Fail returns void, so the void members can end with "return Fail(...)".
void CQMTClientHandler::Fail(const std::string& text, const char* caption) {
  MessageBoxA(nullptr, text.c_str(), caption, MB_OK | MB_ICONSTOP);
  m_failed = true;
}

void CQMTClientHandler::ThreadEntry() {
  if (m_job.verb == Verb::kOpen) {
    // The object id is what the ready message names, whatever happens.
    OpenCommand quiet = ParseOpenQuietly(m_job.commandText);
    m_objectId = quiet.objectId;
  }
  if (InitiateQMT()) {
    switch (m_job.verb) {
      case Verb::kOpen: OpenInstance(); break;
      case Verb::kCreate: CreateInstance(); break;
      case Verb::kDelete: DeleteInstance(); break;
      case Verb::kOther: break;
    }
  }
  // Both interfaces are released on the worker thread, whatever the verb or outcome.
  m_pQMTRun.Reset();
  m_pQMTConfig.Reset();
}

void CQMTClientHandler::ReportReady() {
  if (m_job.verb == Verb::kOpen) {
    // An empty id or a failed GlobalAddAtomA leaves atom 0. The atom goes in the high word of
    // lParam, e.g. atom 0xC001 gives lParam 0xC0010000.
    const ATOM atom = m_objectId.empty() ? 0 : GlobalAddAtomA(m_objectId.c_str());
    // An id no atom can carry: the frame finds the entry by its worker.
    const WPARAM self = atom ? 0 : reinterpret_cast<WPARAM>(this);
    SendMessageA(m_frameWindow, starter::WM_QMT_CLIENT_READY, self, static_cast<LPARAM>(atom) << 16);
  } else {
    SendMessageA(m_frameWindow, starter::WM_QMT_TERMINATE, reinterpret_cast<WPARAM>(this), 0);
  }
}

bool CQMTClientHandler::InitiateQMT() {
  // IQmtConfig is queried from the same object below, so both interfaces refer to one client.
  HRESULT hr = CoCreateInstance(CLSID_QmtClientObj, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmtRun, m_pQMTRun.PutVoid());
  if (FAILED(hr)) {
    Fail(WithCode("Unable to Create COM Instance QMTInit in QMTStart::InitiateQMT()\nHr \xe4r %d", hr), "ERROR");
    return false;
  }
  if (FAILED(m_pQMTRun->QueryInterface(IID_IQmtConfig, m_pQMTConfig.PutVoid()))) {
    Fail("Unable to Query Interface IID_IQmtRun", "ERROR");
    return false;
  }
  return true;
}

void CQMTClientHandler::OpenInstance() {
  FieldReader reader(m_job.commandText, [this](int) {
    MessageBoxA(nullptr, kTooFewOpenCreate, "Error", MB_OK | MB_ICONSTOP);
  });
  OpenCommand command;
  // Only the object field is read first, because UpdateQMTInstance must succeed before the
  // remaining fields are read and used.
  TakeOpenObject(reader, &command);
  m_objectId = command.objectId;

  ComPtr<IUpdateQMTInstance> update;
  HRESULT hr = CoCreateInstance(CLSID_UpdateQMTInstance, nullptr, CLSCTX_LOCAL_SERVER, IID_IUpdateQMTInstance,
                                update.PutVoid());
  if (FAILED(hr)) return Fail(WithCode("Unable to Create COM Instance UpdateQMTInstance\nHR = %d", hr), "ERROR");
  // Run takes a BSTR pointer, so the string is detached and then freed here after the call.
  BSTR id = Wide(command.objectId).Detach();
  // Preset to 1, so a result that Run never writes also counts as failure.
  LONG result = 1;
  hr = update->Run(&id, &result);
  SysFreeString(id);
  update.Reset();
  // A failing call counts as a nonzero result.
  if (FAILED(hr) || result != 0) return Fail("Unable to execute UpdateQMTInstance - Run", "ERROR");

  TakeOpenFields(reader, &command);
  // The results of these calls are not looked at: the client reports its own failures.
  m_pQMTConfig->put_ServerName(Wide(command.serverHost));
  m_pQMTRun->put_ServerAddress(Wide(command.serverHost));
  m_pQMTRun->put_Language(Wide(command.language));
  // The hash marker selects the "TQV710" environment. The star marker selects "Moru" with an OPC
  // path and, below, never releases a data block.
  if (command.marker == Marker::kHash) m_pQMTRun->put_NavigationEnvironment(Wide("TQV710"));
  if (command.marker == Marker::kStar) {
    m_pQMTRun->put_NavigationEnvironment(Wide("Moru"));
    m_pQMTRun->put_OPCPath(Wide(command.opcPath));
  }
  m_pQMTRun->put_CommSetup(1);
  const HRESULT opened = m_pQMTRun->Open(Wide(command.objectId), nullptr, Wide(command.module),
                                         Wide(command.externalPath), Wide(command.user), command.accessLevel);
  if (opened == QMT_E_INSTANCE_OPEN) {
    // Refused as the starter refuses a second Open (the client brought the
    // window that shows the instance to the front): nothing was opened, so
    // no data block is released.
    MessageBoxA(nullptr, kAlreadyOpenText, kAlreadyOpenCaption, MB_OK | MB_ICONSTOP);
    m_failed = true;
    return;
  }

  // With the host cleared, CreateOnHost passes no server info, so the release object is created on
  // this computer.
  if (command.marker == Marker::kHash) command.serverHost.clear();
  if (command.marker == Marker::kHash || command.marker == Marker::kNone) ReleaseTrimoDblk(command);
}

bool CQMTClientHandler::ReleaseTrimoDblk(const OpenCommand& command) {
  // atol yields 0 for text that is not a number.
  LONG first = std::atol(command.firstRelease.c_str());
  LONG second = std::atol(command.secondRelease.c_str());
  ComPtr<ITrimoraRelease> release;
  HRESULT hr = CreateOnHost(CLSID_TrimoraRelease, IID_ITrimoraRelease, command.serverHost, &release);
  if (FAILED(hr)) {
    Fail(WithCode("Unable to Create COM Instance Trimora Release\nHR = %d", hr), "ERROR");
    return false;
  }
  LONG code = 0;
  // Preset to 1, so an unwritten flag counts as a failed release.
  LONG failed = 1;
  hr = release->ReleaseBlock(&first, &second, &code, &failed);
  release.Reset();
  // A failing call counts as a failed release.
  if (FAILED(hr) || failed != 0) {
    Fail("Unable to release TrimoDblk", "ERROR");
    return false;
  }
  const std::string text = ReleaseCodeText(code);
  // An empty code text means success; any other text is shown as the error.
  if (text.empty()) return true;
  Fail(text, "ERROR in CQMTStarterFrame::ReleaseTrimoDblk");
  return false;
}

void CQMTClientHandler::CreateInstance() {
  // The callback receives the field number; for create, every shortage shows the same text.
  CreateCommand command = ParseCreate(m_job.commandText, [](int) {
    MessageBoxA(nullptr, kTooFewOpenCreate, "Error", MB_OK | MB_ICONSTOP);
  });
  // Anything other than S_OK fails, including other success codes.
  if (m_pQMTRun->put_ServerAddress(Wide(command.serverHost)) != S_OK)
    return Fail("Unable to Put Server Adress in QMTClientHandler::CreateInstance", "ERROR");
  // The language is always "En" for a created instance.
  HRESULT hr = m_pQMTConfig->CreateInstance(Wide(command.instanceId), Wide(command.instanceName),
                                            Wide(command.module), Wide("En"));
  // Refused as a second Open is: a parameter window has the instance.
  if (hr == QMT_E_INSTANCE_OPEN) return Fail(kAlreadyOpenText, kAlreadyOpenCaption);
  if (hr != S_OK) return Fail(WithCode("Unable to CreateInstance\nHR = %d", hr), "ERROR");
  // The instance is registered with the link hub only after CreateInstance returned S_OK.
  RegisterLinkhubInstance(command);
}

bool CQMTClientHandler::RegisterLinkhubInstance(const CreateCommand& command) {
  std::string computer = tqv::process::ComputerName();
  // The computer name is cut to at most 255 characters.
  if (computer.size() > 255) computer.resize(255);
  ComPtr<ILinkhub> hub;
  HRESULT hr = CreateOnHost(CLSID_Linkhub, IID_ILinkhub, command.serverHost, &hub);
  if (FAILED(hr)) {
    Fail(WithCode("Unable to Create COM Instance Linkhub\nHR = %d", hr), "ERROR");
    return false;
  }
  // Results are not looked at.
  hub->put_ClientAddress(Wide(computer));
  // The instance key is the instances key path with the instance id appended.
  hub->RegisterInstanceKey(Wide(std::string(kQmtInstancesKey) + "\\" + command.instanceId), Wide(command.text4),
                           Wide(command.text3), Wide(command.text6));
  return true;
}

void CQMTClientHandler::DeleteInstance() {
  DeleteCommand command = ParseDelete(m_job.commandText, [](int field) {
    // Field 1 and field 2 shortages show different texts.
    MessageBoxA(nullptr, field == 1 ? "Too few parameters (CQMTClientHandler::DeleteInstance 1)"
                                    : "Too few parameters (CQMTClientHandler::DeleteInstance 2)",
                "Error", MB_OK | MB_ICONSTOP);
  });
  if (m_pQMTRun->put_ServerAddress(Wide(command.serverHost)) != S_OK)
    return Fail("Unable to Put Server Adress in QMTClientHandler::DeleteInstance", "ERROR");
  const HRESULT hr = m_pQMTConfig->DeleteInstance(Wide(command.instanceId), Wide(command.module));
  if (hr == QMT_E_INSTANCE_OPEN) return Fail(kAlreadyOpenText, kAlreadyOpenCaption);
  // Only S_OK counts as success; QMT_E_INSTANCE_OPEN is checked first so that it gets its own
  // message.
  if (hr != S_OK) return Fail("Unable to Delete instance in QMTClientHandler::DeleteInstance", "ERROR");
}

}  // namespace qmtstarter
