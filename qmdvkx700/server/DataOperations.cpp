// Operations on the open instance's data: setting-group copies, the ampere
// level, the properties kept for the communication manager, and the checks
// in front of the relay transfers.
#include "outside/linkhub/linkhub.h"
#include "platform/com/activation.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/InstanceData.h"
#include "qmdvkx700/ValueFile.h"
#include "qmdvkx700/VirtualFlags.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700/server/TreeText.h"

namespace qmd {

HRESULT CQmdVkx700Obj::ReadData(LONG) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  if (!m_pDataSelection->IsType(kSelParameters) && !m_pDataSelection->IsType(kSelFlags))
    return ReportError("Can not read this type of data from terminal.", IID_IQmdRun, kNotTransferable);
  m_pLog->LogText("CQmdVkx700Obj::ReadData:\tSTART");
  return ReportError("Relay transfers are not available in this module build.", IID_IQmdRun, E_NOTIMPL);
}

HRESULT CQmdVkx700Obj::WriteData() {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  if (!m_pDataSelection->IsType(kSelParameters))
    return ReportError("Can not write this type of data to terminal.", IID_IQmdRun, kNotTransferable);
  return ReportError("Relay transfers are not available in this module build.", IID_IQmdRun, E_NOTIMPL);
}

HRESULT CQmdVkx700Obj::Copy(LONG lSource, LONG lDest) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  m_pToolValues->SetParameterSet(lSource);
  long res = m_pToolValues->CopyParameterSet(lDest);
  m_pToolValues->SetParameterSet(m_pInstanceData->getParameterSet());
  if (res < 0) {
    LogFailure("Copy", "Failed to copy parameter set.");
    return ReportError("Failed to copy parameter set.", IID_IQmdRun, res);
  }
  return S_OK;
}

HRESULT CQmdVkx700Obj::ProcessData(UINT iSelection, BSTR) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  switch (iSelection) {
    case 1:
    case 2:
      return ReportError("Relay transfers are not available in this module build.", IID_IQmdRun, E_NOTIMPL);
    case 3:
      if (m_pOptions->OpenOptions(m_optionFilePath) < 0) {
        LogFailure("ProcessData", "Failed to load instance options.");
        return ReportError("Failed to load instance options.", IID_IQmdRun, E_FAIL);
      }
      return S_OK;
    default:
      return ReportError("No such option available on data.", IID_IQmdRun, 0);
  }
}

HRESULT CQmdVkx700Obj::get_AmpereLevel(BSTR* pVal) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  if (!pVal) return E_POINTER;
  *pVal = m_pInstanceData->getAmpereLevel();
  return S_OK;
}

HRESULT CQmdVkx700Obj::put_AmpereLevel(BSTR newVal) {
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  const std::u16string level(tqv::com::BstrView(newVal));
  m_pInstanceData->setAmpereLevel(level.c_str());
  tqv::com::Variant answer;
  HRESULT hr = DbSetInfo(9, level, answer);
  if (FAILED(hr)) return hr;
  tqv::com::Variant ampere;
  hr = DbGetInfo(18, ampere);
  if (FAILED(hr)) return hr;
  if (!IsTextArray(ampere, 1)) return E_FAIL;
  LONG lo, hi;
  ArrayBounds(ampere.parray, 1, lo, hi);
  if (hi - lo < 2) return E_FAIL;
  const std::u16string id = ArrayItem(ampere.parray, lo);
  const std::u16string value = ArrayItem(ampere.parray, level == u"5" ? lo + 1 : lo + 2);
  m_pLog->Log("\tParidx:\tNOTIFY -->=%s", tqv::text::WideToAnsi(id));
  m_pLog->Log("\tput_AmpereLevel:\tNOTIFY --> Ampere level = %s", tqv::text::WideToAnsi(value));
  m_pToolValues->SetValue(id.c_str(), value.c_str());
  long res = m_pToolValues->Save();
  if (res < 0) {
    LogFailure("SaveData", "Save operation failed.");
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
  HRESULT hr = S_OK;
  if (!m_pCommObj) {
    hr = CoCreateInstance(CLSID_Linkhub, nullptr, CLSCTX_LOCAL_SERVER, IID_ILinkhub, m_pCommObj.PutVoid());
    if (FAILED(hr)) return hr;
  }
  tqv::com::Bstr language = tqv::com::Bstr::Adopt(m_pInstanceData->getLanguage());
  hr = m_pCommObj->put_Language(language);
  if (FAILED(hr)) return hr;
  hr = m_pCommObj->put_SetupMode(0);
  if (FAILED(hr)) return hr;
  LONG value = 0;
  tqv::com::Bstr id = tqv::com::Bstr::Adopt(m_pInstanceData->getInstanceID());
  return m_pCommObj->ShowSetup(id, &value);
}

}  // namespace qmd
