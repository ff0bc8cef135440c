// Operations on the open instance's data: setting-group copies, the ampere
// level, the properties kept for the communication manager, and the checks
// in front of the relay transfers.
#include "outside/langserver/language_server.h"
#include "outside/linkhub/linkhub.h"
#include "platform/com/activation.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/InstanceData.h"
#include "qmdvkx700/ValueFile.h"
#include "qmdvkx700/VirtualFlags.h"
#include "qmdvkx700/server/LogEntries.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700/server/TreeText.h"

namespace qmd {

// The relay object is made once and reused. The context holds pointers to this object's selection
// type, transfer mode and root storage, so the relay reads and changes them directly; the context
// must not outlive this object.
RelayContext CQmdVkx700Obj::MakeRelayContext() {
  if (!m_pRelay) m_pRelay = std::make_unique<CRelayTransfer>(m_pLog.get());
  RelayContext c;
  c.database = m_pDatabase.Get();
  c.instance = m_pInstanceData.get();
  c.flags = m_pOptions.get();
  c.terminalValues = m_pTerminalValues.get();
  c.toolValues = m_pToolValues.get();
  c.languageServer = m_pLanguageServer.Get();
  c.connect = {m_callerAddress.Wide(), m_navigationEnvironment.Wide(), m_pwcsOPCPath.Wide()};
  // Without a selection, the type pointer and the amount keep their defaults.
  if (m_pDataSelection) {
    c.selectionType = &m_pDataSelection->m_type;
    c.amount = m_pDataSelection->m_amount;
  }
  c.transferMode = &m_transferMode;
  c.rootStorage = &m_pRootStorage;
  // The packet count passes through m_parameterCounter: it is set before AttachParameters runs and
  // copied back afterwards.
  c.attachParameters = [this](IStorage* storage, const VARIANT& rows, long& packets) {
    m_parameterCounter = packets;
    HRESULT hr = AttachParameters(storage, rows);
    packets = m_parameterCounter;
    return hr;
  };
  c.writeElementData = [this](long& packets) {
    HRESULT hr = WriteElementData();
    packets = m_parameterCounter;
    return hr;
  };
  // Each transfer starts with an empty flat transfer list.
  c.startTransfer = [this] { m_flatTransferList = tqv::com::Bstr(u""); };
  c.reportError = [this](const std::string& text, REFIID iid, HRESULT code) { return ReportError(text, iid, code); };
  return c;
}

HRESULT CQmdVkx700Obj::ReadData(LONG bUpdate) {
  if (HRESULT hr = RequireCurrentInstance(); FAILED(hr)) return hr;
  // Only parameters and flags can be read.
  if (!m_pDataSelection->IsType(kSelParameters) && !m_pDataSelection->IsType(kSelFlags))
    return ReportError("Can not read this type of data from terminal.", IID_IQmdRun, kNotTransferable);
  m_pLog->LogText("CQmdVkx700Obj::ReadData:\tSTART");
  RelayContext relay = MakeRelayContext();
  // ReadData passes true here, while WriteData passes false.
  const HRESULT hrSend = m_pRelay->SendData(relay, true);
  if (FAILED(hrSend)) {
    m_pLog->Log("CQmdVkx700Obj::ReadData:\tSendData Failed, hrSend=%i", static_cast<int>(hrSend));
    return hrSend;
  }
  // With bUpdate, a whole-terminal read copies the file from ValueFilePath(true) over the tool
  // values file, while any other amount merges the read values into the current set and saves
  // them.
  if (m_pDataSelection->IsType(kSelParameters) && bUpdate) {
    const std::string toolFile = m_pInstanceData->ValueFilePath(false);
    if (m_pDataSelection->m_amount == kWholeTerminal) {
      CopyFile(m_pInstanceData->ValueFilePath(true), toolFile);
      SetSecurityAttributes(toolFile);
    } else {
      HRESULT hr = m_pRelay->UpdateValues(relay, m_pInstanceData->getParameterSet(), false, kRelayValues);
      if (FAILED(hr)) return hr;
      long res = m_pToolValues->Save();
      if (res < 0) {
        LogFailure("ReadData", "Failed to store QMT values on disk.");
        return ReportError("Failed to store QMT values on disk.", IID_IQmdRun, res);
      }
    }
  }
  // Reloads the instance so the tables match the files just written.
  HRESULT hr = Initialize();
  if (FAILED(hr)) {
    m_pLog->Log("CQmdVkx700Obj::ReadData:\tInitialize Failed, hr=%i", static_cast<int>(hr));
    return hr;
  }
  // Keeps a copy of the read tree for a later compare or take in ProcessData.
  TakeTerminalSnapshot();
  m_optionFilePath = tqv::com::Bstr::Adopt(m_pInstanceData->getOptionFilePath());
  m_pLog->Log("CQmdVkx700Obj::ReadData:\tEOF, returning=%i", static_cast<int>(hrSend));
  // Returns SendData's code, so a success code other than S_OK reaches the caller.
  return hrSend;
}

// Failures are logged and reported but not returned, and they leave the snapshot empty or partly
// copied.
void CQmdVkx700Obj::TakeTerminalSnapshot() {
  m_pTerminalSnapshot = nullptr;
  HRESULT hr = CreateRootStorage(m_pTerminalSnapshot);
  if (FAILED(hr)) {
    LogFailure("SetData", "Failed to create root storage.");
    ReportError("Failed to empty storage.", IID_IDataObject, hr);
    return;
  }
  hr = m_pRootStorage ? m_pRootStorage->CopyTo(0, nullptr, nullptr, m_pTerminalSnapshot.Get()) : E_POINTER;
  if (FAILED(hr)) {
    LogFailure("SetData", "Failed to copy storage.");
    ReportError("Failed to copy storage.", IID_IDataObject, hr);
  }
}

HRESULT CQmdVkx700Obj::WriteData() {
  if (HRESULT hr = RequireCurrentInstance(); FAILED(hr)) return hr;
  if (!m_pDataSelection->IsType(kSelParameters))
    return ReportError("Can not write this type of data to terminal.", IID_IQmdRun, kNotTransferable);
  RelayContext relay = MakeRelayContext();
  return m_pRelay->SendData(relay, false);
}

HRESULT CQmdVkx700Obj::Copy(LONG lSource, LONG lDest) {
  if (HRESULT hr = RequireCurrentInstance(); FAILED(hr)) return hr;
  // CopyParameterSet copies from the current set, so the source is made current for the duration
  // of the copy.
  m_pToolValues->SetParameterSet(lSource);
  long res = m_pToolValues->CopyParameterSet(lDest);
  // The instance's set is restored before the result is checked, so a failed copy also leaves it
  // restored.
  m_pToolValues->SetParameterSet(m_pInstanceData->getParameterSet());
  if (res < 0) {
    LogFailure("Copy", "Failed to copy parameter set.");
    return ReportError("Failed to copy parameter set.", IID_IQmdRun, res);
  }
  return S_OK;
}

HRESULT CQmdVkx700Obj::ProcessData(UINT iSelection, BSTR) {
  if (HRESULT hr = RequireCurrentInstance(); FAILED(hr)) return hr;
  switch (iSelection) {
    case 1: {
      // Case 1 takes the read values; a single element is merged into the current set, while a
      // whole terminal replaces the tool values file.
      if (m_pDataSelection->m_amount != kWholeTerminal) return TakeReadElementValues();
      const std::string toolFile = m_pInstanceData->ValueFilePath(false);
      CopyFile(m_pInstanceData->ValueFilePath(true), toolFile);
      SetSecurityAttributes(toolFile);
      HRESULT hr = Initialize();
      if (FAILED(hr)) return hr;
      TakeTerminalSnapshot();
      m_optionFilePath = tqv::com::Bstr::Adopt(m_pInstanceData->getOptionFilePath());
      return S_OK;
    }
    case 2: {
      // The result is served later by GetData for kSelCompareResult.
      m_pCompareStorage = nullptr;
      HRESULT hr = CreateRootStorage(m_pCompareStorage);
      if (FAILED(hr)) {
        LogFailure("ProcessData", "Failed to create root storage.");
        return ReportError("Failed to create root storage.", IID_IDataObject, hr);
      }
      // Compares what the last read brought (kept until the read values are taken).
      hr = m_pTerminalSnapshot ? m_pCompareEngine->CompareTerminalValues(m_pTerminalSnapshot.Get(), m_pCompareStorage.Get(),
                                                                         m_pInstanceData->getParameterSet(), *m_pToolValues)
                               : E_POINTER;
      if (FAILED(hr)) {
        LogFailure("ProcessData", "Failed to compare data.");
        return ReportError("Failed to compare data.", IID_IQmdRun, hr);
      }
      return S_OK;
    }
    case 3:
      if (m_pOptions->OpenOptions(m_optionFilePath) < 0) {
        LogFailure("ProcessData", "Failed to load instance options.");
        return ReportError("Failed to load instance options.", IID_IQmdRun, E_FAIL);
      }
      return S_OK;
    default:
      // Unknown selections are reported with code 0.
      return ReportError("No such option available on data.", IID_IQmdRun, 0);
  }
}

// The sequence is: keep the root, make the root a copy of the snapshot, merge it into the tool
// values, save, reload, then put the kept root back.
HRESULT CQmdVkx700Obj::TakeReadElementValues() {
  auto failCreate = [this](HRESULT hr) {
    LogFailure("ProcessData", "Failed create root storage.");
    return ReportError("Failed to create root storage.", IID_IDataObject, hr);
  };
  auto failCopy = [this](const char* entry, HRESULT hr) {
    LogFailure("ProcessData", entry);
    return ReportError("Failed to copy storage.", IID_IDataObject, hr);
  };
  // Keep the caller's root storage; the snapshot of the read becomes the root.
  tqv::com::ComPtr<IStorage> kept;
  HRESULT hr = CreateRootStorage(kept);
  if (FAILED(hr)) return failCreate(hr);
  hr = m_pRootStorage ? m_pRootStorage->CopyTo(0, nullptr, nullptr, kept.Get()) : E_POINTER;
  if (FAILED(hr)) return failCopy("Failed copy storage.", hr);
  hr = CreateRootStorage(m_pRootStorage);
  if (FAILED(hr)) return failCreate(hr);
  // Without a preceding read there is nothing to take.
  hr = m_pTerminalSnapshot ? m_pTerminalSnapshot->CopyTo(0, nullptr, nullptr, m_pRootStorage.Get()) : E_POINTER;
  // The snapshot is dropped even when the copy failed, so a read can be taken only once.
  m_pTerminalSnapshot = nullptr;
  if (FAILED(hr)) return failCopy("Failed to copy storage.", hr);
  RelayContext relay = MakeRelayContext();
  hr = m_pRelay->UpdateValues(relay, m_pInstanceData->getParameterSet(), false, kRelayValues);
  if (FAILED(hr)) return hr;
  long res = m_pToolValues->Save();
  if (res < 0) {
    LogFailure("ProcessData", "Failed to store QMT values on disk.");
    return ReportError("Failed to store QMT values on disk.", IID_IQmdRun, res);
  }
  // Reloads so the table matches the file on disk, then sets the current set again after loading.
  res = m_pToolValues->Load(m_pInstanceData->ValueFilePath(false));
  if (res < 0) {
    LogFailure("ProcessData", "Failed to load QMT values.");
    return ReportError("Failed to load QMT values.", IID_IQmdRun, res);
  }
  m_pToolValues->SetParameterSet(m_pInstanceData->getParameterSet());
  hr = CreateRootStorage(m_pRootStorage);
  if (FAILED(hr)) return failCreate(hr);
  hr = kept->CopyTo(0, nullptr, nullptr, m_pRootStorage.Get());
  if (FAILED(hr)) return failCopy("Failed to copy storage.", hr);
  return S_OK;
}

HRESULT CQmdVkx700Obj::get_AmpereLevel(BSTR* pVal) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  if (!pVal) return E_POINTER;
  *pVal = m_pInstanceData->getAmpereLevel();
  return S_OK;
}

HRESULT CQmdVkx700Obj::put_AmpereLevel(BSTR newVal) {
  if (HRESULT hr = RequireCurrentInstance(); FAILED(hr)) return hr;
  const std::u16string level(tqv::com::BstrView(newVal));
  // The level is stored in the instance before the database is told about it.
  m_pInstanceData->setAmpereLevel(level.c_str());
  tqv::com::Variant answer;
  HRESULT hr = DbSetInfo(9, level, answer);
  if (FAILED(hr)) return hr;
  tqv::com::Variant ampere;
  hr = DbGetInfo(18, ampere);
  if (FAILED(hr)) return hr;
  // The answer must hold at least three texts: the parameter id, the value for level "5", and the
  // value for any other level.
  if (!IsTextArray(ampere, 1)) return E_FAIL;
  LONG lo, hi;
  ArrayBounds(ampere.parray, 1, lo, hi);
  if (hi - lo < 2) return E_FAIL;
  const std::u16string id = ArrayItem(ampere.parray, lo);
  // Example: for ["310","A","B"], level "5" stores "A" under 310, and any other level stores "B".
  const std::u16string value = ArrayItem(ampere.parray, level == u"5" ? lo + 1 : lo + 2);
  m_pLog->Log("\tParidx:\tNOTIFY -->=%s", tqv::text::WideToAnsi(id));
  m_pLog->Log("\tput_AmpereLevel:\tNOTIFY --> Ampere level = %s", tqv::text::WideToAnsi(value));
  // A plain id writes the current setting group.
  m_pToolValues->SetValue(id.c_str(), value.c_str());
  long res = m_pToolValues->Save();
  if (res < 0) {
    m_pLog->LogText(kAmpereLevelSaveFailedEntry);
    return ReportError("Save operation failed.", IID_IDataObject, res);
  }
  return S_OK;
}

HRESULT CQmdVkx700Obj::get_NavigationEnvironment(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_navigationEnvironment.CopyOut();
  return S_OK;
}

HRESULT CQmdVkx700Obj::put_NavigationEnvironment(BSTR newVal) {
  m_navigationEnvironment = tqv::com::Bstr(tqv::com::BstrView(newVal));
  return S_OK;
}

HRESULT CQmdVkx700Obj::get_OPCPath(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_pwcsOPCPath.CopyOut();
  return S_OK;
}

HRESULT CQmdVkx700Obj::put_OPCPath(BSTR newVal) {
  m_pwcsOPCPath = tqv::com::Bstr(tqv::com::BstrView(newVal));
  return S_OK;
}

HRESULT CQmdVkx700Obj::ShowDialog(BSTR) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  RelayContext relay = MakeRelayContext();
  // The reporter is set only for the connect call and cleared afterwards, because its lambda
  // captures this object.
  m_pRelay->Comm().SetReporter(relay.reportError);
  HRESULT hr = m_pRelay->Comm().ConnectToCommComp(relay.connect);
  m_pRelay->Comm().SetReporter(nullptr);
  if (FAILED(hr)) return hr;
  ILinkhub* hub = m_pRelay->Comm().CommObject();
  tqv::com::Bstr language = tqv::com::Bstr::Adopt(m_pInstanceData->getLanguage());
  hr = hub->put_Language(language);
  if (FAILED(hr)) return hr;
  hr = hub->put_SetupMode(0);
  if (FAILED(hr)) return hr;
  LONG value = 0;
  tqv::com::Bstr id = tqv::com::Bstr::Adopt(m_pInstanceData->getInstanceID());
  // The value returned through the out parameter is not used.
  return hub->ShowSetup(id, &value);
}

}  // namespace qmd
