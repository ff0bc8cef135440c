#include "qmdvkx700/InstanceData.h"

#include "common/Debug.h"
#include "outside/paramdb/param_database.h"
#include "platform/base/win_errors.h"
#include "platform/com/variant.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/AnsiText.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/InstanceFile.h"
#include "qmdvkx700/StringTokenList.h"

namespace qmd {

namespace {

BSTR Out(const std::string& text) { return tqv::com::Bstr::FromAnsi(text).Detach(); }

}  // namespace

const CInstanceData::TextValue CInstanceData::kTextValues[5] = {
    {"Name", &CInstanceData::m_name, kName},
    {"Module", &CInstanceData::m_module, kModule},
    {"InstanceDir", &CInstanceData::m_instanceDir, kInstanceDir},
    {"Language", &CInstanceData::m_language, kLanguage},
    {"AmpereLevel", &CInstanceData::m_ampereLevel, kAmpere}};

CInstanceData::CInstanceData(const OLECHAR* instanceId, CDebug* log)
    : m_instanceId(Ansi(instanceId)), m_log(log) {
  m_parameterSet = -1;
  LoadInstanceData();
}

CInstanceData::~CInstanceData() { SaveInstanceData(); }

void CInstanceData::LoadInstanceData() {
  m_keyPath = InstanceKeyPath(m_instanceId);
  LONG res = m_key.Open(m_keyPath);
  if (res != ERROR_SUCCESS) {
    if (m_log) m_log->Log("\tLoadInstanceData:\tWARNING --> Failed to open %s, lRes=%i", m_keyPath, static_cast<int>(res));
    return;
  }
  for (const TextValue& t : kTextValues) {
    res = m_key.QueryString(this->*t.field, t.name);
    if (res != ERROR_SUCCESS) {
      if (m_log) m_log->Log("\tLoadInstanceData:\tWARNING --> Failed to read %s, lRes=%i", t.name, static_cast<int>(res));
      return;
    }
    m_known |= t.bit;
  }
  DWORD value = 0;
  res = m_key.QueryDWORD(value, "ParameterSet");
  if (res != ERROR_SUCCESS) {
    if (m_log) m_log->Log("\tLoadInstanceData:\tWARNING --> Failed to read %s, lRes=%i", "ParameterSet", static_cast<int>(res));
    return;
  }
  m_parameterSet = static_cast<long>(static_cast<int32_t>(value));
  m_known |= kSet;
  value = 0;
  res = m_key.QueryDWORD(value, "CommunicationInitiated");
  if (res == ERROR_FILE_NOT_FOUND) {
    m_commInitiated = 0;
  } else if (res != ERROR_SUCCESS) {
    if (m_log)
      m_log->Log("\tLoadInstanceData:\tWARNING --> Failed to read %s, lRes=%i", "CommunicationInitiated", static_cast<int>(res));
    return;
  } else {
    m_commInitiated = static_cast<long>(static_cast<int32_t>(value));
  }
  CReg moduleKey;
  std::string modulePath = ModuleKeyPath(m_module);
  res = moduleKey.Open(modulePath);
  if (res != ERROR_SUCCESS) {
    if (m_log) m_log->Log("\tLoadInstanceData:\tWARNING --> Failed to open %s, lRes=%i", modulePath, static_cast<int>(res));
    return;
  }
  res = moduleKey.QueryString(m_moduleDir, "ModuleDir");
  if (res != ERROR_SUCCESS) {
    if (m_log) m_log->Log("\tLoadInstanceData:\tWARNING --> Failed to read %s, lRes=%i", "ModuleDir", static_cast<int>(res));
    return;
  }
  LoadPrintData();
}

bool CInstanceData::OpenPrintKey(CReg& print, const char* caller) {
  const LONG res = print.CreateSubKey(m_key, "Print");
  if (res == ERROR_SUCCESS) return true;
  if (m_log)
    m_log->Log("\t%s:\tWARNING --> Failed to open/create %s\\%s, lRes=%i", caller, m_keyPath, "Print",
               static_cast<int>(res));
  return false;
}

void CInstanceData::LoadPrintData() {
  CReg print;
  if (!OpenPrintKey(print, "LoadPrintData")) return;
  m_printData.clear();
  for (int i = 0; i < 12; ++i) {
    std::string value;
    if (print.QueryString(value, kPrintValueNames[i]) != ERROR_SUCCESS) value.clear();
    m_printData += value;
    m_printData.push_back('\t');
  }
  m_known |= kPrint;
}

void CInstanceData::SaveInstanceData() {
  for (const TextValue& t : kTextValues) {
    if (!(m_known & t.bit)) continue;
    LONG res = m_key.SetString(this->*t.field, t.name);
    if (res != ERROR_SUCCESS && m_log)
      m_log->Log("\tSaveInstanceData:\tWARNING --> Failed to write %s to registry, lRes=%i", this->*t.field,
                 static_cast<int>(res));
  }
  if (m_known & kSet) {
    LONG res = m_key.SetDWORD(static_cast<DWORD>(m_parameterSet), "ParameterSet");
    if (res != ERROR_SUCCESS && m_log)
      m_log->Log("\tSaveInstanceData:\tWARNING --> Failed to write %i to registry, lRes=%i", static_cast<int>(m_parameterSet),
                 static_cast<int>(res));
  }
  if (m_known & kPrint) SavePrintData();
}

void CInstanceData::SavePrintData() {
  CStringTokenList fields;
  tqv::com::Bstr wide = tqv::com::Bstr::FromAnsi(m_printData);
  fields.Split(wide.Get() ? wide.Get() : u"", u"\t");
  CReg print;
  if (!OpenPrintKey(print, "SavePrintData")) return;
  for (int i = 0; i < 12; ++i) {
    tqv::com::Bstr item = tqv::com::Bstr::Adopt(fields.GetItem(i));
    std::string text = item.Ansi();
    const LONG res = print.SetString(text, kPrintValueNames[i]);
    if (res != ERROR_SUCCESS && m_log)
      m_log->Log("\tSavePrintData:\tWARNING --> Failed to set %s to %s, lRes=%i", kPrintValueNames[i], text,
                 static_cast<int>(res));
  }
}

BSTR CInstanceData::getInstanceID() const { return Out(m_instanceId); }
BSTR CInstanceData::getName() const { return Out(m_name); }
void CInstanceData::setName(const OLECHAR* name) {
  m_name = Ansi(name);
  m_known |= kName;
}
BSTR CInstanceData::getModule() const { return Out(m_module); }
BSTR CInstanceData::getModuleDir() const { return Out(m_moduleDir); }
BSTR CInstanceData::getDatabasePath() const { return Out(DatabasePath()); }
BSTR CInstanceData::getValueFilePath(bool terminal) const { return Out(ValueFilePath(terminal)); }
BSTR CInstanceData::getOptionFilePath() const { return Out(OptionFilePath()); }
BSTR CInstanceData::getLanguage() const { return Out(m_language); }
void CInstanceData::setLanguage(const OLECHAR* language) {
  m_language = Ansi(language);
  m_known |= kLanguage;
}
BSTR CInstanceData::getPrintData() const { return Out(m_printData); }
void CInstanceData::setPrintData(const OLECHAR* printData) {
  m_printData = Ansi(printData);
  m_known |= kPrint;
}
BSTR CInstanceData::getAmpereLevel() const { return Out(m_ampereLevel); }
void CInstanceData::setAmpereLevel(const OLECHAR* ampereLevel) {
  m_ampereLevel = Ansi(ampereLevel);
  m_known |= kAmpere;
}
void CInstanceData::setParameterSet(long set) {
  m_parameterSet = set;
  m_known |= kSet;
}

void CInstanceData::setCommInitiated() {
  m_commInitiated = 1;
  LONG res = m_key.SetDWORD(1, "CommunicationInitiated");
  if (res != ERROR_SUCCESS && m_log)
    m_log->Log("\tsetCommInitiated:\tWARNING --> Failed to write %i to registry, lRes=%i", static_cast<int>(m_commInitiated),
               static_cast<int>(res));
}

std::string CInstanceData::DatabasePath() const { return m_moduleDir + "\\" + m_module + ".prd"; }

std::string CInstanceData::ValueFilePath(bool terminal) const {
  return InstanceFilePath(m_instanceDir, m_instanceId, terminal ? ".plc" : ".dat");
}

std::string CInstanceData::OptionFilePath() const { return InstanceFilePath(m_instanceDir, m_instanceId, ".opt"); }

long CInstanceData::getNoOfSets(IParamDatabase* database) {
  if (!database) return E_POINTER;
  tqv::com::Bstr path = tqv::com::Bstr::FromAnsi(DatabasePath());
  tqv::com::Bstr language = tqv::com::Bstr::FromAnsi(m_language);
  tqv::com::Bstr empty(u"");
  HRESULT hr = database->DbOpen(path, language, empty);
  if (FAILED(hr)) {
    if (m_log) m_log->Log("\tgetNoOfSets:\tWARNING --> Failed to read %s, hr=%i", "ModuleDir", static_cast<int>(hr));
    return hr;
  }
  tqv::com::Variant answer;
  hr = database->DbGetInfo(20, answer.Put());
  if (answer.vt == VT_BSTR) return LeadingNumber(tqv::text::WideToAnsi(tqv::com::BstrView(answer.bstrVal)));
  if (m_log) m_log->Log("\tgetNoOfSets:\tWARNING --> Failed to read %s, hr=%i", "ModuleDir", static_cast<int>(hr));
  return hr;
}

}  // namespace qmd
