#include "kelcom/CommandBase.h"

#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "kelcom/Boxes.h"
#include "kelcom/KrtSettings.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/guid.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"

namespace kelcom {

namespace {

constexpr DWORD kProfileBuffer = 255;

std::string ProfileText(const char* section, const char* key, const char* file) {
  char buffer[kProfileBuffer] = {};
  if (file) {
    GetPrivateProfileStringA(section, key, "", buffer, kProfileBuffer, file);
  } else {
    GetProfileStringA(section, key, "", buffer, kProfileBuffer);
  }
  return buffer;
}

// "KELCOM_" and a new GUID without braces.
std::string NewInstanceId() {
  std::string guid = tqv::com::GuidToString(tqv::com::NewGuid());
  return "KELCOM_" + guid.substr(1, guid.size() - 2);
}

}  // namespace

bool LookupProjectObject(const std::string& unitPath, ProjectObject* out) {
  out->path = SplitUnitPath(unitPath);
  out->projectTre = out->path.projectFolder + "\\project.tre";
  std::string tree;
  if (!ReadTextFile(out->projectTre, &tree)) {
    ShowBox("Unable to open project.tre file", kCommonTitle);
    return false;
  }
  out->objectId = FindObjectId(tree, out->path.objectName);
  if (!IsSafeName(out->objectId)) {
    ShowBox("Unable to find project instance in project.tre file", kCommonTitle);
    return false;
  }
  out->key = ProjectObjectKey(out->path.projectFolder, out->objectId);
  return true;
}

CCommandBase::CCommandBase(const Arguments& args, bool initializeCom) : m_title(kCommonTitle) {
  if (initializeCom) m_comInitialized = SUCCEEDED(CoInitialize(nullptr));
  if (args.size() > 1) m_unitPath = args[1];
  m_useLst2 = args.size() >= 3 && !tqv::text::EqualsNoCase(args[2], "OPTIONS");
}

CCommandBase::~CCommandBase() {
  m_dataObject.Reset();
  m_linkhub.Reset();
  if (m_comInitialized) CoUninitialize();
}

void CCommandBase::Fail(const std::string& text) {
  ShowBox(text, kCommonTitle);
  m_error = true;
}

bool CCommandBase::LookupProjectKey(std::string* key) {
  ProjectObject object;
  if (!LookupProjectObject(m_unitPath, &object)) return false;
  m_projectFolder = object.path.projectFolder;
  m_projectTre = object.projectTre;
  m_objectName = object.path.objectName;
  m_objectId = object.objectId;
  *key = object.key;
  return true;
}

void CCommandBase::ReadUnitChoices() {
  m_title = kCommonTitle;
  m_error = false;
  std::string text;
  if (!ReadTextFile(m_unitPath + "\\choices.dsc", &text)) {
    m_choices = UnitChoices();
    Fail("Unable to open choices.dsc file");
    return;
  }
  m_choices = ParseChoices(text);
  m_moduleName = m_choices.moduleName;
  m_krt731Dir = ProfileText("KRT731", "KRT731_DIRECTORY", nullptr);
  if (m_krt731Dir.empty()) {
    Fail("No KRT731 directory specified in win.ini");
    return;
  }
  m_modulesDir = ProfileText("MODULES", "MODULES_DIRECTORY", (m_krt731Dir + "\\nxw.ini").c_str());
  if (m_modulesDir.empty()) {
    Fail("No MODULES_DIRECTIORY in nxw.ini");
    return;
  }
  if (!ModuleFilePath(m_useLst2 ? "ldtrm2.lst" : "ldtrm1.lst", &m_lstPath)) m_lstPath.clear();
}

void CCommandBase::PrepareInstance() {
  m_title = kCommonTitle;
  m_error = false;
  ReadUnitChoices();
  if (m_error) return;
  if (!LookupProjectKey(&m_projectKey)) {
    m_error = true;
    return;
  }
  KrtSettings krt = ReadKrtSettings();
  m_debug = krt.DebugBoxes();
  m_remote = krt.remote;
  m_language = krt.language;
  m_commReadyTimeoutMs = krt.commReadyTimeoutMs;
  m_languageCode = tqv::com::Bstr::FromAnsi(m_language);

  CReg key;
  if (key.Open(m_projectKey) == ERROR_SUCCESS) {
    std::string id;
    if (key.QueryString(id, m_objectId.c_str()) != ERROR_SUCCESS) {
      Fail("Unable to get a GUID for an instance");
      return;
    }
    m_instanceId = tqv::com::Bstr::FromAnsi(id);
    return;
  }
  RegisterInstance();
}

bool CCommandBase::RegisterInstance() {
  std::string flagsPath, flagsText;
  if (!ModuleFilePath("Krt-Flag.cnf", &flagsPath) || !ReadTextFile(flagsPath, &flagsText)) {
    Fail("Unable to open krtFlag.cnf file");
    return false;
  }
  UnitFlags flags = ParseUnitFlags(flagsText);
  CReg key;
  if (key.Create(m_projectKey) != ERROR_SUCCESS) {
    Fail("Unable to create registrypath");
    return false;
  }
  std::string id = NewInstanceId();
  m_instanceId = tqv::com::Bstr::FromAnsi(id);
  if (FAILED(CreateLinkhub(&m_linkhub))) {
    Fail("Unable to initialize Linkhub");
    return false;
  }
  m_linkhub->put_Language(m_languageCode);  // the outcome is not read
  if (key.SetString(id, m_objectId.c_str()) != ERROR_SUCCESS) {
    Fail("Unable to set GUID");
    return false;
  }
  if (key.SetString("nn", "ObjectName") != ERROR_SUCCESS) {
    Fail("Unable to set ObjectName");
    return false;
  }
  if (key.SetString(m_moduleName, "ObjectType") != ERROR_SUCCESS) {
    Fail("Unable to set ObjectType");
    return false;
  }
  tqv::com::Bstr vector = tqv::com::Bstr::FromAnsi(flags.vectorUnit ? "1" : "0");
  tqv::com::Bstr type = tqv::com::Bstr::FromAnsi(flags.unitType);
  if (m_linkhub->AddInstance(m_instanceId, vector, type) < 0) {
    Fail("Unable to add GUID");
    return false;
  }
  return true;
}

PreparedUnit CCommandBase::Prepared() const {
  return PreparedUnit{m_instanceId.Ansi(), m_debug, m_remote, m_language, m_commReadyTimeoutMs};
}

void CCommandBase::AdoptPrepared(const PreparedUnit& unit) {
  m_instanceId = tqv::com::Bstr::FromAnsi(unit.instanceId);
  m_debug = unit.debug;
  m_remote = unit.remote;
  m_language = unit.language;
  m_languageCode = tqv::com::Bstr::FromAnsi(m_language);
  m_commReadyTimeoutMs = unit.commReadyTimeoutMs;
}

HRESULT CCommandBase::CreateLinkhub(tqv::com::ComPtr<ILinkhub>* out) {
  std::u16string remote = tqv::text::AnsiToWide(m_remote);
  COSERVERINFO server;
  server.pwszName = remote.data();
  MULTI_QI result;
  result.pIID = &IID_ILinkhub;
  HRESULT hr = CoCreateInstanceEx(CLSID_Linkhub, nullptr, CLSCTX_SERVER, m_remote.empty() ? nullptr : &server, 1,
                                  &result);
  if (FAILED(hr)) return hr;
  if (FAILED(result.hr)) return result.hr;
  *out = tqv::com::ComPtr<ILinkhub>::Adopt(static_cast<ILinkhub*>(result.pItf));
  return S_OK;
}

bool CCommandBase::ConnectLinkhub(std::string* message) {
  auto fail = [&](const char* text, HRESULT hr) {
    *message = m_debug ? WithHresult(text, hr) : std::string(text);
    m_error = true;
    return false;
  };
  tqv::com::ComPtr<ILinkhub> linkhub;
  HRESULT hr = CreateLinkhub(&linkhub);
  if (FAILED(hr)) return fail("Unable to initialize Linkhub", hr);
  m_linkhub = linkhub;
  hr = m_linkhub->put_Language(m_languageCode);
  if (hr != S_OK) return fail("Unable to init language", hr);
  if (m_remote.empty()) {
    char name[256] = {};
    DWORD size = sizeof name;
    if (GetComputerNameA(name, &size)) m_remote = name;
  }
  hr = m_linkhub->put_ClientAddress(tqv::com::Bstr::FromAnsi(m_remote));
  if (hr != S_OK) return fail("Unable to put address", hr);
  hr = m_linkhub.As(IID_IDataObject, m_dataObject);
  if (FAILED(hr)) return fail("Unable to aquire IdataInterface from Linkhub", hr);
  return true;
}

bool CCommandBase::ReadListFile(const char* failureText, std::vector<std::string>* entries) {
  std::string text;
  if (!ReadTextFile(m_lstPath, &text)) {
    ShowBox(failureText, m_title);
    m_error = true;
    entries->clear();
    return false;
  }
  *entries = ParseLst(text);
  return true;
}

bool CCommandBase::IsMorinUnit() {
  std::string path, text;
  if (!ModuleFilePath("ldtrm1.lst", &path) || !ReadTextFile(path, &text)) {
    ShowBox("Unable to open ldtrm1.lst file", m_title);
    m_error = true;
    return false;
  }
  return IsMorinList(text);
}

std::string CCommandBase::FunctionNameOf(const std::string& type, bool last) const {
  int index = FindFunction(m_choices, type, last);
  return index < 0 ? std::string() : m_choices.functionNames[static_cast<std::size_t>(index)];
}

bool CCommandBase::ModuleFilePath(const std::string& fileName, std::string* path) const {
  if (!IsSafeName(m_moduleName)) return false;
  *path = m_modulesDir + "\\" + m_moduleName + "\\" + fileName;
  return true;
}

bool CCommandBase::CommandFilePath(const std::string& type, std::string* path) const {
  return IsSafeName(type) && ModuleFilePath(type + ".cnf", path);
}

bool CCommandBase::FunctionFilePath(const std::string& function, const char* fileName, std::string* path) const {
  if (!IsSafeName(function)) return false;
  *path = m_unitPath + "\\" + function + "\\" + fileName;
  return true;
}

}  // namespace kelcom
