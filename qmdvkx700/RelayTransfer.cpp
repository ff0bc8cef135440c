/*
 * Runs one exchange with the communication manager for a module instance. SendData blocks a second
 * call made while an exchange is waiting, then hands over to Exchange. Exchange connects, passes
 * the language and three terminal codes, and starts Connect. Transfers then reads the options
 * (flags) and/or sends the parameters, either the whole terminal group by group or one element,
 * and Exchange waits for the last CommReady before Disconnect. Any failure after Connect goes
 * through EndAfterFailure, which restores read values, releases an open handshake and disconnects,
 * or drops a manager that is still busy. The steps share m_codes, m_saveTypes, m_groups, m_packets
 * and the m_connected and m_handshakeOpen flags.
 */
#include "qmdvkx700/RelayTransfer.h"

#include "common/Debug.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/DatabaseAnswer.h"
#include "qmdvkx700/InstanceData.h"
#include "qmdvkx700/InstanceFile.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/StringTokenList.h"
#include "qmdvkx700/TransferRequest.h"
#include "qmdvkx700/ValueFile.h"
#include "qmdvkx700/VirtualFlags.h"

namespace qmd {

namespace {

// Used as the error source in the raised error information when the context has no reporter.
constexpr const char* kProgId = "QmdVkx700.QmdVkx700Obj.1";
// Bit masks on *ctx.selectionType: the options part needs bit 8, and the parameters part needs
// both bits of 6 (2 and 4) set.
constexpr DWORD kFlagsType = 8;
constexpr DWORD kParametersType = 6;
// The ctx.amount value that selects the whole terminal; any other amount transfers one element
// through writeElementData.
constexpr long kWholeTerminal = 101;
// Save type lists of the whole terminal: per setting group and global.
constexpr const char16_t* kGroupSaveTypes = u"E";
// The save type lists that WriteToFlash splits, after each setting group and after the global
// block of a whole-terminal write.
constexpr const char16_t* kGlobalSaveTypes = u"B";
// The save type an element's "A" (per setting group) stands for.
constexpr const char16_t* kPerGroupSaveType = u"E";

// The built-in question, used only when the language server gives no text for it.
constexpr const char* kOptionsMessage =
    "This terminal support options and these are not\nadapted by the tool. The options of the terminal\nwill be read "
    "before the parameters. While this may\naffect the terminal tree view you will be navigated\nto the root "
    "level.\n\n- Click OK if you want to read options and parameters\n- Click Cancel if you want to abort the "
    "communication";

// Every backslash followed by "n" becomes a line end.
std::u16string ExpandLineEnds(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The pair is replaced only when the "n" exists, so a lone backslash at the end is kept; for
    // example a, backslash, n, b becomes "a", line end, "b".
    if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
      out += u'\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}


// A database answer of rows (a two-dimensional array of texts): its number
// of rows, or -1 for any other form.
long TableRows(const VARIANT& answer) {
  // Callers take a negative count as the wrong form and report kWrongAnswerForm.
  return IsTextArray(answer, 2) ? ArrayRows(answer.parray) : -1;
}

// The text starts empty and is filled by ArrayText from the given column (field) and row.
std::u16string TableField(const VARIANT& answer, long field, long row) {
  std::u16string text;
  ArrayText(answer.parray, field, row, text);
  return text;
}

// Keeps the thread's error information across the calls that end a failed
// exchange, so the caller sees the failure's own text.
class KeptErrorInfo {
 public:
  // GetErrorInfo takes the thread's pending error object and clears it, so the calls made while
  // ending the exchange cannot replace it; the destructor sets it back.
  KeptErrorInfo() { GetErrorInfo(0, m_info.Put()); }
  ~KeptErrorInfo() { SetErrorInfo(0, m_info.Get()); }

 private:
  tqv::com::ComPtr<IErrorInfo> m_info;
};

}  // namespace

// The communication object logs to the same log as the transfer.
CRelayTransfer::CRelayTransfer(CDebug* log) : m_log(log), m_comm(log) {}

CRelayTransfer::~CRelayTransfer() = default;

// Keeps the transfer's log and the communication object's log the same.
void CRelayTransfer::SetLog(CDebug* log) {
  m_log = log;
  m_comm.SetLog(log);
}

void CRelayTransfer::Trace(const char* text) {
  if (m_log) m_log->LogText(text);
}

// A reporter from the context takes precedence. Without one, the failure is logged and raised as
// COM error information with kProgId as source.
HRESULT CRelayTransfer::Report(const RelayContext& ctx, const std::string& text, HRESULT code) {
  if (ctx.reportError) return ctx.reportError(text, GUID_NULL, code);
  if (m_log) m_log->Log("\nERROR --> %s, HR=%i\n", text, static_cast<int>(code));
  return tqv::com::RaiseErrorAnsi(code, kProgId, text, GUID_NULL);
}

// Logs the method and message before reporting. The reported text is only the message.
HRESULT CRelayTransfer::Fail(const RelayContext& ctx, const char* method, const std::string& message, HRESULT code) {
  if (m_log) m_log->Log("FAILED -->\n Method:\t%s\n Message:\t%s", std::string(method), message);
  return Report(ctx, message, code);
}

// The key given to Connect and DisConnect: kInstancesKey, a backslash, then the instance ID. The
// ID string is adopted, so it is freed here.
std::u16string CRelayTransfer::InstanceKey(const RelayContext& ctx) const {
  tqv::com::Bstr id = tqv::com::Bstr::Adopt(ctx.instance->getInstanceID());
  return tqv::text::AnsiToWide(kInstancesKey) + u"\\" + id.Wide();
}

// For example, 1001 items in "TQV710" or "WEB" gives false, and exactly 1000 items gives false in
// any environment.
bool CRelayTransfer::ShowsProgress(const RelayContext& ctx, long items) const {
  const std::u16string& env = ctx.connect.navigationEnvironment;
  return items > 1000 && env != u"TQV710" && env != u"WEB";
}

// Only E_POINTER from the database causes one DbOpen with the instance's path and language and
// then a second query. If DbOpen fails, the first E_POINTER is returned; any other result is
// returned as it is.
HRESULT CRelayTransfer::DbGetInfo(const RelayContext& ctx, long kind, tqv::com::Variant& answer) {
  answer.Clear();
  IParamDatabase* db = ctx.database;
  if (!db) return E_POINTER;
  HRESULT hr = db->DbGetInfo(kind, answer.Put());
  if (hr != E_POINTER) return hr;
  tqv::com::Bstr path = tqv::com::Bstr::Adopt(ctx.instance->getDatabasePath());
  tqv::com::Bstr language = tqv::com::Bstr::Adopt(ctx.instance->getLanguage());
  tqv::com::Bstr empty(u"");
  if (FAILED(db->DbOpen(path, language, empty))) return hr;
  answer.Clear();
  return db->DbGetInfo(kind, answer.Put());
}

// ---------------------------------------------------------------------------
// The exchange

HRESULT CRelayTransfer::SendData(const RelayContext& context, bool read) {
  // m_exchanging is set only during an exchange, so this catches a call that arrives while one of
  // the waits serves messages.
  if (m_exchanging) {
    // A call that arrived while this object waits inside an exchange.
    return Report(context, relay::kOccupiedText, relay::kAborted);
  }
  m_exchanging = true;
  // The lambda holds context by reference. It is removed again before SendData returns, so
  // failures reported by m_comm during this exchange use the context's reporter.
  m_comm.SetReporter([this, &context](const std::string& text, REFIID, HRESULT code) {
    return Report(context, text, code);
  });
  Trace("CQmdVkx700Obj::SendData:\tSTART");
  // 1 marks a read and 2 a write while the exchange runs; 0 is restored afterwards whatever the
  // result.
  if (context.transferMode) *context.transferMode = read ? 1 : 2;
  if (context.startTransfer) context.startTransfer();
  HRESULT hr = Exchange(context, read);
  if (context.transferMode) *context.transferMode = 0;
  m_comm.SetReporter(nullptr);
  m_exchanging = false;
  return hr;
}

// The order matters: language, the three codes, Connect, the transfers, a final wait, then
// DisConnect.
HRESULT CRelayTransfer::Exchange(const RelayContext& ctx, bool read) {
  // All three are dereferenced unconditionally by the transfers.
  if (!ctx.instance || !ctx.selectionType || !ctx.rootStorage) return E_POINTER;
  HRESULT hr = m_comm.ConnectToCommComp(ctx.connect);
  if (FAILED(hr)) {
    if (m_log) m_log->Log("CQmdVkx700Obj::SendData:\tConnectToCommComp Failed, HR =%i", static_cast<int>(hr));
    return hr;
  }
  Trace("CQmdVkx700Obj::SendData:\tConnectToCommComp OK");
  ILinkhub* hub = m_comm.CommObject();

  tqv::com::Bstr language = tqv::com::Bstr::Adopt(ctx.instance->getLanguage());
  hr = hub->put_Language(language);
  // Failures up to Connect return without EndAfterFailure doing anything, because m_connected is
  // still false.
  if (FAILED(hr)) return Fail(ctx, "ConnectToCommComp", "Failed to put language on communication object.", hr);

  const tqv::com::Bstr key(InstanceKey(ctx));
  // Both flags start false so that EndAfterFailure only ends a line this exchange opened.
  m_connected = false;
  m_handshakeOpen = false;
  Trace("CQmdVkx700Obj::SendData:\tbefore m_pCommObj->Connect");

  // The terminal's codes are secrets: the log says only that one was passed.
  struct CodeCall {
    const char* name;
    const std::u16string* code;
    HRESULT (ILinkhub::*put)(BSTR);
  };
  // The codes come from m_codes (filled by GetSettingGroupCodes). They are passed in this order,
  // and the first failure ends the exchange before Connect.
  const CodeCall codes[] = {
      {"putTerminalVersionCode", &m_codes.version, &ILinkhub::putTerminalVersionCode},
      {"putTerminalSerialNumberCode", &m_codes.serialNumber, &ILinkhub::putTerminalSerialNumberCode},
      {"putTerminalLockUpCode", &m_codes.unlock, &ILinkhub::putTerminalLockUpCode},
  };
  for (const CodeCall& call : codes) {
    if (m_log) m_log->Log("CQmdVkx700Obj::SendData:\tm_pCommObj->%s (code passed, not logged)", std::string(call.name));
    tqv::com::Bstr code(*call.code);
    hr = (hub->*call.put)(code);
    if (FAILED(hr)) {
      if (m_log) m_log->Log("CQmdVkx700Obj::SendData:\tm_pCommObj->%s Failed, HR =%i", std::string(call.name), static_cast<int>(hr));
      return hr;
    }
  }

  // StartOperation only starts Connect; its CommReady is waited for by the next SendCommData or
  // wait.
  hr = m_comm.StartOperation([&](ILinkhub* h) { return h->Connect(key); });
  if (FAILED(hr)) {
    if (m_log) m_log->Log("CQmdVkx700Obj::SendData:\tm_pCommObj->Connect Failed, HR =%i", static_cast<int>(hr));
    return hr;
  }
  // From here on, a failure must close the line through EndAfterFailure.
  m_connected = true;

  HRESULT remembered = S_OK;
  // remembered is set only by AskOptions, to kOptionsRead or kRefused; otherwise it stays S_OK.
  hr = Transfers(ctx, read, remembered);
  if (SUCCEEDED(hr)) {
    Trace("CQmdVkx700Obj::SendData:\tm_pSink->WaitForCommReady");
    // Waits for the last operation Transfers started, and takes its outcome as the exchange's
    // result.
    hr = m_comm.WaitForCommReady();
    if (SUCCEEDED(hr)) hr = m_comm.LastOutcome();
  }
  if (FAILED(hr)) {
    EndAfterFailure(ctx, read);
    return hr;
  }

  // A refusal still connects and disconnects: its selection was cleared to 0, so Transfers did
  // nothing, and the refusal is reported as aborted only after DisConnect.
  hr = Disconnect(ctx);
  if (FAILED(hr)) return hr;
  if (remembered == relay::kRefused) return Report(ctx, relay::kAbortedText, relay::kAborted);
  if (m_log) m_log->Log("CQmdVkx700Obj::SendData:\tEOF, returning =%i", static_cast<int>(remembered));
  // Returns kOptionsRead when the user accepted the options question, otherwise S_OK.
  return remembered;
}

// Only a failure to start DisConnect is returned; a failed outcome of DisConnect is only logged.
HRESULT CRelayTransfer::Disconnect(const RelayContext& ctx) {
  const tqv::com::Bstr key(InstanceKey(ctx));
  Trace("CQmdVkx700Obj::SendData:\tm_pCommObj->DisConnect");
  HRESULT hr = m_comm.StartOperation([&](ILinkhub* h) { return h->DisConnect(key); });
  if (FAILED(hr)) return hr;
  // Cleared as soon as DisConnect has started, so a later EndAfterFailure does not disconnect
  // twice.
  m_connected = false;
  m_handshakeOpen = false;
  // The line is closed when its CommReady has come; its outcome changes
  // nothing of what was transferred.
  if (SUCCEEDED(m_comm.WaitForCommReady())) {
    HRESULT outcome = m_comm.LastOutcome();
    if (FAILED(outcome) && m_log)
      m_log->Log("CQmdVkx700Obj::SendData:\tWARNING --> DisConnect ended with HR =%i", static_cast<int>(outcome));
  } else {
    // Still busy with the DisConnect: of no use to the next exchange.
    m_comm.DropConnection();
  }
  return S_OK;
}

// Called only after a failure; its own failures are not returned, and KeptErrorInfo keeps the
// first failure's error text.
void CRelayTransfer::EndAfterFailure(const RelayContext& ctx, bool read) {
  KeptErrorInfo kept;
  // Loading from the file path undoes the Clear done at the start of a whole read and any values a
  // partial read wrote.
  if (read && ctx.terminalValues && !ctx.terminalValues->GetFilePath().empty()) {
    // Forget what a broken read put into the terminal values: the file on
    // disk was not touched.
    ctx.terminalValues->Load(std::string_view(ctx.terminalValues->GetFilePath()));
  }
  // No line to end: the failure came before Connect started, or after Disconnect.
  if (!m_connected) return;
  Trace("CQmdVkx700Obj::SendData:\tending the connection after a failure");
  // An operation whose end was given up on is not waited for again, and a
  // manager still busy with it refuses the DisConnect (and every later
  // operation): it is dropped, which ends its line, and the next exchange
  // makes a new one.
  const auto dropBusy = [this] {
    Trace("CQmdVkx700Obj::SendData:\tWARNING --> the communication object is still busy; it is dropped");
    m_comm.DropConnection();
    m_connected = false;
    m_handshakeOpen = false;
  };
  // A wait that gave up is not repeated. A failing wait here also means the manager stays busy, so
  // it is dropped instead of disconnected.
  if (m_comm.WaitGaveUp() || FAILED(m_comm.WaitForCommReady())) return dropBusy();
  // The handshake is open only after a read sent its setting-group request. The terminal is
  // released only when the last operation succeeded, and that release must end before DisConnect.
  if (read && m_handshakeOpen && SUCCEEDED(m_comm.LastOutcome())) {
    ReleaseTerminal(ctx);
    if (FAILED(m_comm.WaitForCommReady())) return dropBusy();
  }
  // Its result is ignored; either way both flags end false.
  Disconnect(ctx);
  m_connected = false;
  m_handshakeOpen = false;
}

HRESULT CRelayTransfer::Transfers(const RelayContext& ctx, bool read, HRESULT& remembered) {
  DWORD& type = *ctx.selectionType;
  HRESULT hr = S_OK;

  // The options question is asked only when flags are enabled, this instance has not yet completed
  // an options read (getCommInitiated() == 0), and options are not already selected.
  if (ctx.flags && ctx.flags->IsEnabled() && ctx.instance->getCommInitiated() == 0 && (type & kFlagsType) != kFlagsType) {
    hr = AskOptions(ctx, remembered);
    if (FAILED(hr)) return hr;
  }

  if ((type & kFlagsType) == kFlagsType) {
    Trace("CQmdVkx700Obj::SendData:\tm_pDataSelection->IsType(QMTM_FLAGS)");
    // Replaces the root storage with a new, empty one before the request is built into it.
    hr = relay::NewTransferStorage(*ctx.rootStorage);
    if (FAILED(hr)) return Report(ctx, "Failed to create root storage.", hr);
    Trace("CQmdVkx700Obj::SendData:\tBefore LoadFlags");
    hr = LoadFlags(ctx);
    if (FAILED(hr)) return hr;
    Trace("CQmdVkx700Obj::SendData:\tBefore RequestAndGetFlags");
    hr = RequestAndGetFlags(ctx);
    if (FAILED(hr)) return hr;
    Trace("CQmdVkx700Obj::SendData:\tm_pInstanceData->setCommInitiated");
    // After this, later exchanges of the same instance skip the options question.
    ctx.instance->setCommInitiated();
  }

  if ((type & kParametersType) == kParametersType) {
    // A negative count is an error code and is returned as it is.
    m_groups = ctx.instance->getNoOfSets(ctx.database);
    if (m_groups < 0) return m_groups;
    hr = relay::NewTransferStorage(*ctx.rootStorage);
    if (FAILED(hr)) return Report(ctx, "Failed to create root storage.", hr);
    hr = GetSaveType(ctx);
    if (FAILED(hr)) return hr;
    // A whole-terminal failure is logged here and returned below, so EndAfterFailure runs in
    // Exchange.
    if (ctx.amount == kWholeTerminal) {
      hr = RequestTerminal(ctx, read);
      if (SUCCEEDED(hr)) {
        hr = RequestAndGetTerminal(ctx, read);
        if (FAILED(hr) && m_log) m_log->Log("SendData:\tFailed to communicate with terminal. HR=%i", static_cast<int>(hr));
      }
    } else {
      long packets = 0;
      // Without the callback the element case fails with E_NOTIMPL. Its packet count becomes the
      // base for RequestAndGetElement.
      hr = ctx.writeElementData ? ctx.writeElementData(packets) : E_NOTIMPL;
      if (SUCCEEDED(hr)) {
        m_packets = packets;
        hr = RequestAndGetElement(ctx, ctx.rootStorage->Get(), read);
        if (FAILED(hr) && m_log) m_log->Log("SendData:\tFailed to communicate with terminal. HR=%i", static_cast<int>(hr));
      }
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Always returns S_OK unless the Messenger cannot be made; the answer is returned through
// remembered and the selection.
HRESULT CRelayTransfer::AskOptions(const RelayContext& ctx, HRESULT& remembered) {
  // A caller in the "WEB" environment has no Messenger and is not asked.
  const bool ask = !tqv::text::EqualsNoCase(ctx.connect.navigationEnvironment, u"WEB");
  if (ask) {
    HRESULT hr = m_comm.CreateMessengerInstance(ctx.connect.callerAddress);
    if (FAILED(hr)) return hr;
  }
  std::u16string caption;
  // Texts are fetched by number from the language server, with the built-in texts as fallback.
  if (!RelayLanguageText(ctx.languageServer, 1012, caption)) caption = u"QMT";
  std::u16string message;
  if (!RelayLanguageText(ctx.languageServer, 2200, message)) message = tqv::text::AnsiToWide(kOptionsMessage);
  message = ExpandLineEnds(message);

  // Starts as 1, so a "WEB" caller who is never asked counts as having accepted; a message box
  // that fails counts as a refusal.
  long button = 1;
  if (ask) {
    if (FAILED(m_comm.ShowMessage(message, caption, 49, button))) button = 0;
  }
  if (button == 1) {
    *ctx.selectionType |= kFlagsType;
    remembered = relay::kOptionsRead;
  } else {
    *ctx.selectionType = 0;
    remembered = relay::kRefused;
  }
  return S_OK;
}

// ---------------------------------------------------------------------------
// Codes and save types

HRESULT CRelayTransfer::GetSettingGroupCodes(const RelayContext& context) {
  // Needs at least 10 rows. Column 1 of rows 0 to 9 fills the codes in the fixed order of targets.
  Trace("GetSettingGroupCodes\n");
  tqv::com::Variant answer;
  HRESULT hr = DbGetInfo(context, 19, answer);
  if (SUCCEEDED(hr) && TableRows(answer) < 10) {
    hr = Report(context, "Wrong format on info array for GetSettingGroupCodes.", relay::kWrongAnswerForm);
  }
  if (SUCCEEDED(hr)) {
    std::u16string* targets[10] = {&m_codes.group[0], &m_codes.group[1], &m_codes.group[2], &m_codes.group[3],
                                   &m_codes.checkRead, &m_codes.writeLock, &m_codes.sendWriteLock, &m_codes.unlock,
                                   &m_codes.version, &m_codes.serialNumber};
    for (long i = 0; i < 10; ++i) *targets[i] = TableField(answer, 1, i);
    // Which codes came, never the codes themselves.
    auto mark = [](const std::u16string& c) { return std::string(c.empty() ? "(empty)" : "(loaded)"); };
    if (m_log) {
      m_log->Log("\nSetting Group codes:\t%s\n\t%s\n\t%s\n\t%s", mark(m_codes.group[0]), mark(m_codes.group[1]),
                 mark(m_codes.group[2]), mark(m_codes.group[3]));
      m_log->Log("\nCheck read code:\t%s", mark(m_codes.checkRead));
      m_log->Log("\nWrite lock code:\t%s", mark(m_codes.writeLock));
      m_log->Log("\nSend Write lock code:\t%s", mark(m_codes.sendWriteLock));
      m_log->Log("\nUnlock terminal code:\t%s", mark(m_codes.unlock));
      m_log->Log("\nTerminal Version code:\t%s", mark(m_codes.version));
      m_log->Log("\nTerminal serial number code:\t%s", mark(m_codes.serialNumber));
    }
  }
  return hr;
}

// Combines the query and the form check. rows stays -1 on any failure, and a wrong form is
// reported with the given method and text.
HRESULT CRelayTransfer::InfoTable(const RelayContext& ctx, long kind, const char* method, const char* wrongForm,
                                  tqv::com::Variant& answer, long& rows) {
  rows = -1;
  HRESULT hr = DbGetInfo(ctx, kind, answer);
  if (FAILED(hr)) return hr;
  rows = TableRows(answer);
  if (rows < 0) return Fail(ctx, method, wrongForm, relay::kWrongAnswerForm);
  return S_OK;
}

// Maps each save type name (column 0) to its address (column 1) and code (column 2). The map is
// cleared first, so only types from this answer remain.
HRESULT CRelayTransfer::GetSaveType(const RelayContext& ctx) {
  tqv::com::Variant answer;
  long rows = -1;
  HRESULT hr = InfoTable(ctx, 6, "GetSaveType", "Wrong format on info array for save types.", answer, rows);
  if (FAILED(hr) || rows < 0) return hr;
  m_saveTypes.clear();
  for (long r = 0; r < rows; ++r)
    m_saveTypes[TableField(answer, 0, r)] = {TableField(answer, 1, r), TableField(answer, 2, r)};
  return S_OK;
}

// ---------------------------------------------------------------------------
// Options

HRESULT CRelayTransfer::LoadFlags(const RelayContext& ctx) {
  // One request item per row: the name from column 0, and the text built from column 1 and "0".
  // m_packets counts the rows.
  tqv::com::Variant answer;
  long rows = -1;
  HRESULT hr = InfoTable(ctx, 5, "LoadFlags", "Wrong format on info array for option flags.", answer, rows);
  if (FAILED(hr) || rows < 0) return hr;
  std::u16string text;
  if (ShowsProgress(ctx, rows) && !RelayLanguageText(ctx.languageServer, 1010, text))
    text = u"Collecting flag information from disk...";
  CRelayProgress progress(m_comm, ctx.connect.navigationEnvironment, ctx.connect.callerAddress, rows, text,
                          rows / 10, 10);
  m_packets = 0;
  relay::RequestItems items;
  for (long r = 0; r < rows; ++r) {
    items.emplace_back(TableField(answer, 0, r), relay::ItemText(TableField(answer, 1, r), u"0"));
    ++m_packets;
    progress.Item();
  }
  progress.End();
  hr = relay::WriteRequest(ctx.rootStorage->Get(), items);
  if (FAILED(hr)) return Report(ctx, "Failed to build the option request.", hr);
  return S_OK;
}

HRESULT CRelayTransfer::RequestAndGetFlags(const RelayContext& ctx) {
  // The packet count must be set before the request is sent; its result is not checked.
  m_comm.CommObject()->NrofPackets(m_packets);
  Trace("Method:\tRequestAndGetFlags\n Message: Before SendCommData");
  // The options are sent as a read, and the answer is taken into the flags as group 0.
  HRESULT hr = m_comm.SendCommData(ctx.rootStorage->Get(), true);
  if (FAILED(hr)) return hr;
  hr = UpdateValues(ctx, 0, true, kRelayFlags);
  if (FAILED(hr)) return hr;
  // A negative result of Save is both the failure and the code that is reported.
  long res = ctx.flags->Save();
  if (res < 0) return Fail(ctx, "RequestAndGetFlags", "Failed to store flag values on disk.", res);
  Trace("Method:\tRequestAndGetFlags\n Message: SUCCEEDED");
  return S_OK;
}

// ---------------------------------------------------------------------------
// Whole terminal

HRESULT CRelayTransfer::RequestTerminal(const RelayContext& ctx, bool read) {
  // Two request storages: one sent once per setting group and one sent once for the global block.
  // The read and write cases each use their own query kinds.
  HRESULT hr = relay::NewTransferStorage(m_groupStorage);
  if (SUCCEEDED(hr)) hr = relay::NewTransferStorage(m_globalStorage);
  if (FAILED(hr)) return Report(ctx, "Failed to create root storage.", hr);
  tqv::com::Variant perGroup, global;
  hr = DbGetInfo(ctx, read ? 10 : 13, perGroup);
  if (FAILED(hr)) return hr;
  hr = DbGetInfo(ctx, read ? 9 : 12, global);
  if (FAILED(hr)) return hr;
  if (!ctx.attachParameters) return E_NOTIMPL;
  m_packets = 0;
  hr = ctx.attachParameters(m_groupStorage.Get(), perGroup, m_packets);
  if (FAILED(hr)) return hr;
  // The per-group packet count is multiplied by the number of groups, and the same counter is then
  // given to attachParameters for the global block.
  m_packets *= m_groups;
  return ctx.attachParameters(m_globalStorage.Get(), global, m_packets);
}

HRESULT CRelayTransfer::RequestAndGetTerminal(const RelayContext& ctx, bool read) {
  ILinkhub* hub = m_comm.CommObject();
  // After a whole read the terminal values are what it brought: a parameter
  // it does not read (one that does not apply in the terminal's present
  // settings, one only written) keeps no value of an earlier read or of the
  // instance's making, so nothing compares one as the terminal's. A read
  // that fails puts the file's values back (EndAfterFailure).
  if (read && ctx.terminalValues) ctx.terminalValues->Clear();
  // For example, 2 groups, m_packets 10 and a write give 3*2 + 10 + 1 = 17 packets.
  m_packets = 3 * m_groups + m_packets + (read ? 0 : 1);
  HRESULT hr = hub->NrofPackets(m_packets);
  if (FAILED(hr)) return hr;
  // For each group: select the group and take the handshake, then send the group block. A read
  // then takes the values and releases the terminal; a write saves the group's save types to
  // flash.
  for (long i = 0; i < m_groups; ++i) {
    hub->put_SettingGroup(i);
    hr = SelectSettingGroup(ctx, i, read);
    if (SUCCEEDED(hr)) hr = m_comm.SendCommData(m_groupStorage.Get(), read);
    if (SUCCEEDED(hr)) {
      if (read) {
        hr = UpdateValues(ctx, i, true, kRelayValues);
        if (SUCCEEDED(hr)) hr = ReleaseTerminal(ctx);
      } else {
        hr = WriteToFlash(ctx, kGroupSaveTypes, i);
      }
    }
    if (FAILED(hr)) return hr;
  }
  // The global block is sent under setting group 0, and a read takes its values as group 0.
  hub->put_SettingGroup(0);
  hr = m_comm.SendCommData(m_globalStorage.Get(), read);
  if (SUCCEEDED(hr)) hr = read ? UpdateValues(ctx, 0, true, kRelayValues) : WriteToFlash(ctx, kGlobalSaveTypes, 0);
  if (FAILED(hr)) return hr;
  // The values are stored on disk only after every block has succeeded.
  return SaveTerminalValues(ctx, "RequestAndGetTerminal", "Failed to store terminal values on disk.",
                            "Failed to store terminal values parameters on disk.");
}

// The log and the reported failure use different texts. A negative result of Save is reported as
// the code.
HRESULT CRelayTransfer::SaveTerminalValues(const RelayContext& ctx, const char* method, const std::string& logText,
                                           const std::string& reportText) {
  long res = ctx.terminalValues->Save();
  if (res >= 0) return S_OK;
  if (m_log) m_log->Log("FAILED -->\n Method:\t%s\n Message:\t%s", std::string(method), logText);
  return Report(ctx, reportText, res);
}

// ---------------------------------------------------------------------------
// One element

HRESULT CRelayTransfer::RequestAndGetElement(const RelayContext& ctx, IStorage* element, bool read) {
  // The element storage is copied, and only the copy is sent.
  if (!element) return E_POINTER;
  tqv::com::ComPtr<IStorage> copy;
  HRESULT hr = relay::NewTransferStorage(copy);
  if (SUCCEEDED(hr)) hr = element->CopyTo(0, nullptr, nullptr, copy.Get());
  if (FAILED(hr)) return Report(ctx, "Failed to copy storage.", hr);
  std::u16string info;
  relay::ReadItemText(copy.Get(), u"Info", info);
  CStringTokenList lines;
  lines.Split(info.c_str(), u"\n");
  // The third line of the "Info" item is the element's save type list; a trailing carriage return
  // is removed.
  tqv::com::Bstr list = tqv::com::Bstr::Adopt(lines.GetItem(2));
  std::u16string saveTypes = list.Wide();
  if (!saveTypes.empty() && saveTypes.back() == u'\r') saveTypes.pop_back();

  // An "A" in the list marks a per-group element: it uses the instance's active parameter set as
  // its setting group and needs the group handshake.
  const bool perGroup = saveTypes.find(u'A') != std::u16string::npos;
  const long count = static_cast<long>(relay::SplitSaveTypes(saveTypes).size());
  const long active = ctx.instance->getParameterSet();
  ILinkhub* hub = m_comm.CommObject();
  if (perGroup) {
    // The per-group case counts 3 packets more and the global case 1 more, on top of the element's
    // packets and its save types.
    hr = hub->NrofPackets(m_packets + count + 3);
    if (SUCCEEDED(hr)) hr = hub->put_SettingGroup(active);
    if (SUCCEEDED(hr)) hr = SelectSettingGroup(ctx, active, read);
  } else {
    hr = hub->NrofPackets(m_packets + count + 1);
    if (SUCCEEDED(hr)) hr = hub->put_SettingGroup(0);
  }
  if (FAILED(hr)) return hr;

  hr = m_comm.SendCommData(copy.Get(), read);
  if (SUCCEEDED(hr) && read) hr = UpdateValues(ctx, perGroup ? active : 0, true, kRelayValues);
  if (FAILED(hr)) return hr;
  // Runs for writes too: the terminal values are saved after every element transfer.
  hr = SaveTerminalValues(ctx, "RequestAndGetElement", "Failed to store flag values on disk.",
                          "Failed to store flag values on disk.");
  if (FAILED(hr)) return hr;

  // A per-group read releases the handshake, and a per-group write saves to flash. A global
  // element is saved to flash only on a write with save types.
  if (perGroup) return read ? ReleaseTerminal(ctx) : WriteToFlash(ctx, saveTypes, active);
  if (!read && !saveTypes.empty()) return WriteToFlash(ctx, saveTypes, 0);
  return S_OK;
}

// ---------------------------------------------------------------------------
// Handshake, release, save

HRESULT CRelayTransfer::SelectSettingGroup(const RelayContext& ctx, long group, bool read) {
  tqv::com::ComPtr<IStorage> storage;
  HRESULT hr = relay::NewTransferStorage(storage);
  if (FAILED(hr)) return Report(ctx, "Failed to create root storage.", hr);
  // A read uses the group's own code (an index outside 0 to 3 falls back to 0) and the read check
  // code; a write uses the two write-lock codes.
  const std::u16string& update = read ? m_codes.group[group >= 0 && group < 4 ? group : 0] : m_codes.writeLock;
  const std::u16string& check = read ? m_codes.checkRead : m_codes.sendWriteLock;
  const std::u16string values = relay::GroupValues(!read, group, m_groups);
  hr = relay::WriteRequest(storage.Get(), {{u"Update", relay::ItemText(update, u"5", values)},
                                           {u"Check", relay::ItemText(check, u"5", values)}});
  if (FAILED(hr)) return Report(ctx, "Failed to build the setting group request.", hr);
  hr = m_comm.SendCommData(storage.Get(), read);
  // A write gets no answer to check and returns here.
  if (FAILED(hr) || !read) return hr;
  // Set right after the send, so EndAfterFailure releases the terminal even if taking the answer
  // fails.
  m_handshakeOpen = true;

  tqv::com::ComPtr<IStorage> answer;
  hr = m_comm.RetrieveCommData(answer);
  if (FAILED(hr)) return hr;
  std::u16string served;
  relay::ReadItemText(answer.Get(), u"Check", served);
  // The answer's "Check" must start with this group's number; an empty one or another number means
  // the terminal serves someone else.
  if (served.empty() || LeadingNumber(served.c_str()) != group) return Report(ctx, relay::kOccupiedText, relay::kAborted);
  return S_OK;
}

HRESULT CRelayTransfer::ReleaseTerminal(const RelayContext& ctx) {
  tqv::com::ComPtr<IStorage> storage;
  HRESULT hr = relay::NewTransferStorage(storage);
  if (FAILED(hr)) return Report(ctx, "Failed to create root storage.", hr);
  hr = relay::WriteRequest(storage.Get(), {{u"Release", relay::ItemText(m_codes.unlock, u"0")}});
  if (FAILED(hr)) return Report(ctx, "Failed to build the release request.", hr);
  // Sent as a read. The handshake counts as closed only when the send succeeded.
  hr = m_comm.SendCommData(storage.Get(), true);
  if (SUCCEEDED(hr)) m_handshakeOpen = false;
  return hr;
}

HRESULT CRelayTransfer::WriteToFlash(const RelayContext& ctx, const std::u16string& saveTypes, long group) {
  // Each save type is sent as its own write; the first failure stops the rest.
  for (const std::u16string& item : relay::SplitSaveTypes(saveTypes)) {
    tqv::com::ComPtr<IStorage> storage;
    HRESULT hr = relay::NewTransferStorage(storage);
    if (FAILED(hr)) return Report(ctx, "Failed to create root storage.", hr);
    // "A" stands for the per-group save type. Any name that GetSaveType did not load fails with
    // kUnknownSaveType.
    auto it = m_saveTypes.find(item == u"A" ? std::u16string(kPerGroupSaveType) : item);
    if (it == m_saveTypes.end()) return Fail(ctx, "WriteToFlash", "Save type does not exist.", relay::kUnknownSaveType);
    const auto& [address, code] = it->second;
    hr = relay::WriteRequest(storage.Get(),
                             {{u"Save", relay::ItemText(address, code, relay::GroupValues(true, group, m_groups))}});
    if (FAILED(hr)) return Report(ctx, "Failed to build the save request.", hr);
    hr = m_comm.SendCommData(storage.Get(), false);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---------------------------------------------------------------------------
// Answers into the files

HRESULT CRelayTransfer::UpdateValues(const RelayContext& context, long group, bool retrieve, long dataType) {
  HRESULT hr = S_OK;
  if (retrieve) {
    // With retrieve, the manager's answer replaces the root storage, and its item names become the
    // values to store.
    hr = m_comm.RetrieveCommData(*context.rootStorage);
    if (FAILED(hr)) return hr;
  }
  IStorage* root = context.rootStorage ? context.rootStorage->Get() : nullptr;
  std::vector<std::u16string> names;
  hr = relay::ReadItemNames(root, names);
  if (FAILED(hr)) return Report(context, "Failed to read the list of transferred items.", hr);

  CInstanceFile* target = nullptr;
  CValueFile* values = nullptr;
  if (dataType == kRelayValues) {
    // Retrieved values go into the terminal values and the rest into the tool values; flags go
    // into the flag file. Any other type, or a missing file, fails as not transferable.
    values = retrieve ? context.terminalValues : context.toolValues;
    target = values;
  } else if (dataType == kRelayFlags) {
    target = context.flags;
  }
  if (!target) return Fail(context, "UpdateValues", "Selected type is not valid.", relay::kNotTransferable);

  const long items = static_cast<long>(names.size());
  std::u16string text;
  if (ShowsProgress(context, items) && !RelayLanguageText(context.languageServer, 1011, text))
    text = u"Writing retrieved data to disk";
  CRelayProgress progress(m_comm, context.connect.navigationEnvironment, context.connect.callerAddress, items, text,
                          items + 2, 1);
  // The value file is switched to the transferred group while writing and switched back to the
  // instance's active parameter set afterwards.
  if (values) values->SetParameterSet(group);
  for (const std::u16string& name : names) {
    std::u16string value;
    relay::ReadItemText(root, name, value);
    target->SetValue(name.c_str(), value.c_str());
    progress.Item();
  }
  if (values) {
    values->SetParameterSet(context.instance->getParameterSet());
  } else {
    // After the flags are set, the element flags are recalculated; a negative result ends the
    // progress and is reported as the failure.
    long res = context.flags->WriteVirtualFlags();
    if (res < 0) {
      progress.End();
      return Fail(context, "UpdateValues", "Failed to calculate element flags.", res);
    }
  }
  progress.End();
  return S_OK;
}

}  // namespace qmd
