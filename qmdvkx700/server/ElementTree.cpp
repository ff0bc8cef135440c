// The element and parameter trees: one storage per element with its "Info"
// and "Contains", and for leaves one stream per shown parameter.
#include "outside/langserver/language_server.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "qmdvkx700/InstanceData.h"
#include "qmdvkx700/ValueFile.h"
#include "qmdvkx700/VirtualFlags.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700/server/TreeText.h"

namespace qmd {

namespace {

std::u16string TextOf(const VARIANT& v) {
  return v.vt == VT_BSTR ? std::u16string(tqv::com::BstrView(v.bstrVal)) : std::u16string();
}

// The parameter list kind of a leaf for the transfer mode.
long ParameterListKind(long transferMode) { return transferMode == 0 ? 2 : (transferMode == 1 ? 11 : 12); }

struct StorageCause {
  HRESULT code;
  const char* text;
};

constexpr StorageCause kStorageCauses[] = {
    {E_PENDING, "Asynchronous Storage only: Part or all of the necessary data is currently unavailable.\t "},
    {STG_E_ACCESSDENIED, "Insufficient permissions to create storage object."},
    {STG_E_FILEALREADYEXISTS,
     "The name specified for the storage object already exists in the storage object and the grfmode flag includes "
     "the flag STGM_FAILIFTHERE."},
    {STG_E_INSUFFICIENTMEMORY, "The storage object was not created due to a lack of memory."},
    {STG_E_INVALIDFLAG, "The value specified for the grfMode flag is not a valid STGM enumeration value."},
    {STG_E_INVALIDFUNCTION, "The specified combination of grfMode flags is not supported."},
    {STG_E_INVALIDNAME, "Invalid value for pwcsName."},
    {STG_E_INVALIDPOINTER, "The pointer specified for the storage object was invalid."},
    {STG_E_INVALIDPARAMETER, "One of the parameters was invalid. "},
    {STG_E_REVERTED, "The storage object has been invalidated by a revert operation above it in the transaction tree."},
    {STG_E_TOOMANYOPENFILES, "The storage object was not created because there are too many open files."},
};

}  // namespace

HRESULT CQmdVkx700Obj::WriteElementData() {
  const CDataSelection& sel = *m_pDataSelection;
  if (sel.m_amount == 0) return S_OK;
  const std::u16string instanceId = tqv::com::Bstr::Adopt(m_pInstanceData->getInstanceID()).Wide();
  std::u16string elementId;
  if (sel.m_id.View() == instanceId) {
    elementId = u"0";
  } else {
    elementId = sel.m_id.Wide();
    if (m_pOptions->IsEnabled()) {
      tqv::com::Variant condition;
      HRESULT hr = DbQuery(1, elementId, condition);
      if (FAILED(hr)) return hr;
      if (!m_pOptions->EvaluateCondition(condition)) return S_OK;
    }
  }
  if (elementId == u"0" && sel.m_amount > 254) {
    tqv::com::Variant size;
    HRESULT hr = DbGetInfo(4, size);
    if (FAILED(hr)) return hr;
    hr = StartTreeProgress(IsTextArray(size, 0) ? ArrayRows(size.parray) / 10 : 0);
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = WriteElementTree(elementId);
  EndTreeProgress();
  return hr;
}

HRESULT CQmdVkx700Obj::WriteElementTree(const std::u16string& elementId) {
  const CDataSelection& sel = *m_pDataSelection;
  IStorage* root = m_pRootStorage.Get();
  HRESULT hr = WriteElementInfo(root, elementId);
  if (FAILED(hr)) return hr;
  tqv::com::Variant children;
  hr = DbQuery(0, elementId, children);
  if (FAILED(hr)) return hr;
  m_parameterCounter = 0;
  if (children.vt != VT_NULL) return AttachElements(root, children, sel.m_amount - 1);
  if (!sel.IsType(kSelParameters)) return S_OK;
  tqv::com::Variant list;
  hr = DbQuery(m_transferMode == 0 ? 2 : 11, elementId, list);
  if (FAILED(hr)) return hr;
  if (list.vt == VT_NULL) return S_OK;
  m_parameterCounter = 0;
  return AttachParameters(root, list);
}

HRESULT CQmdVkx700Obj::StartTreeProgress(long range) {
  const std::u16string environment = m_navigationEnvironment.Wide();
  if (environment == u"TQV710" || environment == u"WEB" || m_pTreeProgress) return S_OK;
  if (!m_pRelay) m_pRelay = std::make_unique<CRelayTransfer>(m_pLog.get());
  HRESULT hr = m_pRelay->Comm().CreateMessengerInstance(m_callerAddress.Wide());
  if (FAILED(hr)) return hr;
  IMessengerProgress* progress = m_pRelay->Comm().MessengerProgress();
  if (!progress) return E_POINTER;
  std::u16string text;
  if (!RelayLanguageText(m_pLanguageServer.Get(), 1009, text)) text = u"Loading parameters...";
  progress->ShowProgress(tqv::com::Bstr(text));
  progress->SetProgressRange(range);
  m_pTreeProgress = progress;
  return S_OK;
}

void CQmdVkx700Obj::StepTreeProgress() {
  if (m_pTreeProgress) m_pTreeProgress->StepProgress();
}

void CQmdVkx700Obj::EndTreeProgress() {
  if (!m_pTreeProgress) return;
  m_pTreeProgress->EndProgress();
  m_pTreeProgress = nullptr;
}

HRESULT CQmdVkx700Obj::WriteElementInfo(IStorage* storage, const std::u16string& elementId) {
  std::u16string display, level;
  tqv::com::Variant answer;
  HRESULT hr;
  if (elementId != u"0") {
    hr = DbQuery(5, elementId, answer);
    if (FAILED(hr)) return hr;
    display = TextOf(answer);
    hr = DbQuery(6, elementId, answer);
    if (FAILED(hr)) return hr;
    long count = answer.vt == VT_I4 ? answer.lVal : tqv::text::AtoI(tqv::text::WideToAnsi(TextOf(answer)));
    level = count != 0 ? u"SUB_LEVEL" : u"PAR_LEVEL";
  } else {
    display = tqv::com::Bstr::Adopt(m_pInstanceData->getName()).Wide();
    level = u"TERM_LEVEL";
  }
  hr = DbQuery(3, elementId, answer);
  if (FAILED(hr)) return hr;
  const std::u16string textA = TextOf(answer);
  hr = DbQuery(4, elementId, answer);
  if (FAILED(hr)) return hr;
  const std::u16string textB = TextOf(answer);
  const std::u16string info = display + u"\n" + level + u"\n" + textA + u"\n" +
                              (textA.find(u'A') != std::u16string::npos ? u"1" : u"0") + u"\n" + textB + u"\n";
  return AddStream(storage, u"Info", info);
}

HRESULT CQmdVkx700Obj::AttachElements(IStorage* storage, const VARIANT& children, long depth) {
  const bool flat = m_transferMode != 0 && m_pDataSelection->m_amount != kWholeTerminal;
  std::vector<std::u16string> ids;
  if (children.vt == VT_BSTR) {
    ids.push_back(TextOf(children));
  } else if (IsTextArray(children, 1)) {
    LONG lo, hi;
    ArrayBounds(children.parray, 1, lo, hi);
    for (LONG i = lo; i <= hi; ++i) ids.push_back(ArrayItem(children.parray, i));
  }
  std::u16string list;
  for (const std::u16string& child : ids) {
    HRESULT hr;
    if (m_pOptions->IsEnabled()) {
      tqv::com::Variant condition;
      hr = DbQuery(1, child, condition);
      if (FAILED(hr)) return hr;
      if (!m_pOptions->EvaluateCondition(condition)) continue;
    }
    tqv::com::ComPtr<IStorage> childStorage;
    if (!flat) {
      hr = storage->CreateStorage(child.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0,
                                  childStorage.Put());
      if (FAILED(hr)) {
        const std::string message = "Could not create storage for " + tqv::text::WideToAnsi(child) + ".";
        LogFailure("AttachElements", message);
        for (const StorageCause& cause : kStorageCauses)
          if (cause.code == hr) LogFailure("AttachElements", cause.text);
        return ReportError(message, GUID_NULL, hr);
      }
      list += child + u"\n";
      hr = WriteElementInfo(childStorage.Get(), child);
      if (FAILED(hr)) return hr;
    }
    if (depth >= 1) {
      tqv::com::Variant grandChildren;
      hr = DbQuery(0, child, grandChildren);
      if (FAILED(hr)) return hr;
      IStorage* target = flat ? storage : childStorage.Get();
      if (grandChildren.vt == VT_NULL) {
        if (m_pDataSelection->IsType(kSelParameters)) {
          tqv::com::Variant parameters;
          hr = DbQuery(ParameterListKind(m_transferMode), child, parameters);
          if (FAILED(hr)) return hr;
          hr = AttachParameters(target, parameters);
        }
      } else {
        hr = AttachElements(target, grandChildren, depth - 1);
      }
      if (FAILED(hr)) return hr;
    }
  }
  return AddStream(storage, u"Contains", flat ? m_flatTransferList.Wide() : list);
}

HRESULT CQmdVkx700Obj::AttachParameters(IStorage* storage, const VARIANT& parameters) {
  if (parameters.vt == VT_NULL) return S_OK;
  if (!IsTextArray(parameters, 2)) {
    LogFailure("AttachParameters", "Wrong format on parameters array.");
    return ReportError("Wrong format on parameters array.", GUID_NULL, kWrongAnswerForm);
  }
  SAFEARRAY* rows = parameters.parray;
  LONG lo, hi;
  ArrayBounds(rows, 2, lo, hi);
  if (hi > 1000) {
    HRESULT hr = StartTreeProgress((hi - lo + 1) / 10);
    if (FAILED(hr)) return hr;
  }
  std::u16string list;
  for (LONG r = lo; r <= hi; ++r) {
    const std::u16string id = ArrayField(rows, 0, r);
    const std::u16string flag = ArrayField(rows, 1, r);
    if (m_pOptions->IsFlagSet(flag.c_str())) {
      bool shown = false;
      std::u16string text;
      HRESULT hr = GetParameterInfo(id, shown, text);
      if (FAILED(hr)) return hr;
      if (shown) {
        hr = AddStream(storage, id, text + GetParameterValues(id));
        if (FAILED(hr)) return hr;
        list += id + u"\n";
        ++m_parameterCounter;
      }
    }
    if (r % 10 == 0) StepTreeProgress();
    // During a transfer the communication manager is asked every 100 rows.
    if (r % 100 == 0 && m_transferMode != 0 && m_pRelay && m_pRelay->Comm().CommObject()) {
      HRESULT state = S_OK;
      HRESULT hr = m_pRelay->Comm().CommObject()->get_Hresult(&state);
      if (FAILED(hr)) return hr;
      if (FAILED(state)) return state;
    }
  }
  if (m_transferMode != 0 && m_pDataSelection->m_amount != kWholeTerminal) {
    m_flatTransferList = tqv::com::Bstr(m_flatTransferList.Wide() + list);
  }
  return AddStream(storage, u"Contains", list);
}

HRESULT CQmdVkx700Obj::GetParameterInfo(const std::u16string& id, bool& shown, std::u16string& text) {
  shown = false;
  text.clear();
  tqv::com::Variant rowsAnswer;
  HRESULT hr = DbSetInfo(m_transferMode == 0 ? 5 : 4, id, rowsAnswer);
  if (FAILED(hr)) return hr;
  if (!IsTextArray(rowsAnswer, 2)) return S_OK;  // no definition: not shown
  SAFEARRAY* rows = rowsAnswer.parray;
  LONG lo, hi;
  ArrayBounds(rows, 2, lo, hi);
  LONG chosen = -1, fallback = -1;
  for (LONG r = lo; r <= hi; ++r) {
    const std::u16string condition = ArrayField(rows, 0, r);
    if (EvaluateRowCondition(condition)) {
      chosen = r;
      break;
    }
    tqv::com::Variant defaultCondition;
    hr = DbSetInfo(1, id, defaultCondition);
    if (FAILED(hr)) return hr;
    if (defaultCondition.vt != VT_BSTR) {
      LogFailure("GetParameterInfo", "Wrong type on default condition string.");
      return ReportError("Wrong type on default condition string.", GUID_NULL, kNotTransferable);
    }
    if (condition != TextOf(defaultCondition)) fallback = r;
  }
  if (chosen < 0) chosen = fallback;
  if (chosen < 0) return S_OK;

  auto f = [&](LONG field) { return ArrayField(rows, field, chosen); };
  if (m_transferMode != 0) {
    const std::u16string access = f(2);
    if ((access == u"R" && m_transferMode == 2) || (access == u"W" && m_transferMode == 1)) return S_OK;
    text = f(3) + u"\n" + f(4) + u"\n";
    shown = true;
    return S_OK;
  }
  hr = ChooseRowByFlag(rows, chosen);
  if (FAILED(hr)) return hr;
  const std::u16string nameParameter = f(3);
  const std::u16string name = nameParameter.empty() ? f(4) : GetCurrentValue(nameParameter);
  std::u16string unit = FormatString(f(6));
  if (unit.find(u"CopyIdx") != std::u16string::npos) unit.clear();
  std::u16string switches;
  if (!f(10).empty()) {
    hr = GetSwitchGroupInfo(f(10), switches);
    if (FAILED(hr)) return hr;
  }
  text = name + u"\n" + unit + u"\n" + f(5) + u"\n" + FormatString(f(8)) + u"\n" + FormatString(f(9)) + u"\n" +
         f(7) + u"\n" + f(2) + u"\n" + switches + u"\n";
  shown = true;
  return S_OK;
}

bool CQmdVkx700Obj::EvaluateRowCondition(const std::u16string& condition) {
  if (condition.empty()) return true;
  const size_t p = condition.find(u'=');
  if (p == std::u16string::npos || p < 1) return false;
  const std::u16string id = condition.substr(0, p - 1);
  const std::u16string number = p + 2 <= condition.size() ? condition.substr(p + 2) : std::u16string();
  const auto wanted = tqv::text::ParseDouble(tqv::text::WideToAnsi(number));
  const auto current = tqv::text::ParseDouble(tqv::text::WideToAnsi(GetCurrentValue(id)));
  if (!wanted || !current) return false;
  return *current == static_cast<double>(static_cast<float>(*wanted));
}

HRESULT CQmdVkx700Obj::ChooseRowByFlag(SAFEARRAY* rows, LONG& row) {
  LONG fieldLo, fieldHi, lo, hi;
  ArrayBounds(rows, 1, fieldLo, fieldHi);
  ArrayBounds(rows, 2, lo, hi);
  if (fieldHi < 11) return S_OK;
  LONG idx[2] = {11, lo};
  BSTR b = nullptr;
  HRESULT hr = SafeArrayGetElement(rows, idx, &b);
  if (FAILED(hr)) return hr;
  const std::u16string selector(tqv::com::BstrView(b));
  SysFreeString(b);
  if (selector.empty()) return S_OK;
  const size_t eq = selector.find(u'=');
  if (eq == std::u16string::npos) {
    row = lo;
    return S_OK;
  }
  tqv::com::Variant key;
  hr = DbSetInfo(10, selector.substr(0, eq), key);
  if (FAILED(hr)) return hr;
  std::u16string flagKey;
  if (key.vt == VT_BSTR) {
    flagKey = TextOf(key);
  } else if (IsTextArray(key, 1)) {
    LONG klo, khi;
    ArrayBounds(key.parray, 1, klo, khi);
    flagKey = ArrayItem(key.parray, klo);
  } else {
    return E_FAIL;
  }
  const std::u16string value = tqv::com::Bstr::Adopt(m_pOptions->GetValue(flagKey.c_str())).Wide();
  row = (value != selector.substr(eq + 1) && lo + 1 <= hi) ? lo + 1 : lo;
  return S_OK;
}

std::u16string CQmdVkx700Obj::GetCurrentValue(const std::u16string& id) {
  size_t index = 0;
  tqv::com::Variant kind;
  if (SUCCEEDED(DbSetInfo(7, id, kind)) && kind.vt == VT_BSTR && TextOf(kind).find(u'A') != std::u16string::npos)
    index = static_cast<size_t>(std::max(0L, m_pInstanceData->getParameterSet()));
  std::u16string value = ItemAt(tqv::com::Bstr::Adopt(m_pTerminalValues->GetValue(id.c_str())).View(), index);
  if (value.empty()) value = ItemAt(tqv::com::Bstr::Adopt(m_pToolValues->GetValue(id.c_str())).View(), index);
  return value;
}

HRESULT CQmdVkx700Obj::GetSwitchGroupInfo(const std::u16string& group, std::u16string& text) {
  text.clear();
  tqv::com::Variant answer;
  HRESULT hr = DbSetInfo(2, group, answer);
  if (FAILED(hr)) return hr;
  if (answer.vt == VT_NULL) return S_OK;
  if (!IsTextArray(answer, 2)) {
    const std::string message =
        "GetSwitchGroupInfo: Wrong format on switch group info " + tqv::text::WideToAnsi(group) + ".";
    LogFailure("GetParameterInfo", message);
    return ReportError(message, GUID_NULL, kWrongAnswerForm);
  }
  LONG lo, hi;
  ArrayBounds(answer.parray, 2, lo, hi);
  for (LONG r = lo; r <= hi; ++r)
    text += ArrayField(answer.parray, 0, r) + u"=" + ArrayField(answer.parray, 1, r) + u"\t";
  return S_OK;
}

std::u16string CQmdVkx700Obj::GetParameterValues(const std::u16string& id) {
  std::u16string out;
  if (m_transferMode == 0)
    out += FormatString(tqv::com::Bstr::Adopt(m_pTerminalValues->GetValue(id.c_str())).Wide()) + u"\n";
  out += FormatString(tqv::com::Bstr::Adopt(m_pToolValues->GetValue(id.c_str())).Wide()) + u"\n";
  return out;
}

std::u16string CQmdVkx700Obj::FormatString(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  int removed = 0;
  for (char16_t c : text) {
    if (c == u'\n')
      ++removed;
    else
      out += c;
  }
  if (removed) m_pLog->Log("FormatString:\t%i replaces took place in %s", removed, tqv::text::WideToAnsi(text));
  return out;
}

}  // namespace qmd
