// The instance folder (made from the module's templates, removed with the
// instance) and the module database of an instance.
#include "common/Reg.h"
#include "outside/paramdb/param_database.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/fs/file_api.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700config/FileErrorBox.h"
#include "qmdvkx700config/QmdVkx700ConfigObj.h"

namespace qmd {

namespace {

// A folder path in one form for comparison: "/" as "\", no trailing
// separator, upper case (names are found without regard to case).
std::string Comparable(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  return tqv::text::UpperAnsi(path);
}

}  // namespace

HRESULT CQmdVkx700ConfigObj::GetPaths() {
  CReg base;
  LONG res = base.Open(kQmtBaseKey);
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "GetPaths: Failed to open key (1).");
  std::string instanceDir;
  res = base.QueryString(instanceDir, "InstanceDir");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "GetPaths: Failed to query value (1).");
  m_toolDir = ToolFolderOf(instanceDir);
  CReg module;
  res = module.Open(ModuleKeyPath(m_module));
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "GetPaths: Failed to open key (2).");
  res = module.QueryString(m_moduleDir, "ModuleDir");
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "GetPaths: Failed to query value (2).");
  m_moduleDir += "\\";
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::CreateInstanceDirectory() {
  if (m_toolDir.empty() || m_moduleDir.empty() || m_moduleDir == "\\")
    return Error(kPathEmpty, "CreateInstanceDirectory: The path is empty.");
  // Folders and copies are made with the user's own permissions (never
  // writable for every user), so no security descriptor is built.
  const std::string all = AllInstancesFolder(m_toolDir);
  if (!CreateDirectoryA(all.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return Error(SystemErrorCode(GetLastError()), "CreateInstanceDirectory: Failed to create directory (1).");
  const std::string folder = InstanceFolder(m_toolDir, m_instanceId);
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return Error(SystemErrorCode(GetLastError()), "CreateInstanceDirectory: Failed to create directory (2).");
  struct Copy {
    const char* extension;
    bool required;
    const char* failure;
  };
  const Copy copies[] = {{".dat", true, "CreateInstanceDirectory: Failed to copy file(1)."},
                         {".opt", false, "CreateInstanceDirectory: Failed to copy file(2)."},
                         {".plc", false, "CreateInstanceDirectory: Failed to copy file(3)."}};
  for (const Copy& c : copies) {
    const std::string from = m_moduleDir + m_module + c.extension;
    const std::string to = InstanceFilePath(folder, m_instanceId, c.extension);
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) {
      DWORD err = GetLastError();
      // A module without an option or terminal value template: nothing to copy.
      if (!c.required && err == ERROR_FILE_NOT_FOUND) continue;
      return Error(SystemErrorCode(err), c.failure);
    }
  }
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::DeleteInstanceDirectory() {
  const std::string folder = ReadInstanceValue("InstanceDir");
  // Only the instance's own folder below the tool folder's "Instances" is
  // ever deleted; a registered folder elsewhere is left alone.
  std::string toolDir;
  {
    CReg base;
    std::string instanceDir;
    if (base.Open(kQmtBaseKey) == ERROR_SUCCESS && base.QueryString(instanceDir, "InstanceDir") == ERROR_SUCCESS)
      toolDir = ToolFolderOf(instanceDir);
  }
  if (folder.empty() || toolDir.empty() || Comparable(folder) != Comparable(InstanceFolder(toolDir, m_instanceId)))
    return S_OK;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (!DeleteFileA(path.c_str())) {
        DWORD err = GetLastError();
        if (IsNotFound(err)) continue;
        FindClose(find);
        return Error(SystemErrorCode(err), "DeleteInstanceDirectory: Failed to delete file.");
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  if (!RemoveDirectoryA(folder.c_str())) {
    DWORD err = GetLastError();
    if (!IsNotFound(err)) return Error(SystemErrorCode(err), "DeleteInstanceDirectory: Failed to delete directory.");
  }
  // Removed only when no other instance is left in it.
  RemoveDirectoryA(AllInstancesFolder(toolDir).c_str());
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::GetTermType() {
  const std::string path = m_moduleDir + m_module + ".prd";
  tqv::com::ComPtr<IParamDatabase> db;
  HRESULT hr = CoCreateInstance(CLSID_ParamDatabase, nullptr, CLSCTX_INPROC_SERVER, IID_IParamDatabase, db.PutVoid());
  if (FAILED(hr)) return Error(hr, "GetTermType: Failed to CoCreate Database object");
  tqv::com::Bstr bpath = tqv::com::Bstr::FromAnsi(path);
  tqv::com::Bstr empty(u"");
  db->DbOpen(bpath, empty, empty);
  tqv::com::Variant answer;
  hr = db->DbGetInfo(1, answer.Put());
  if (FAILED(hr)) return hr;
  if (answer.vt != VT_BSTR) return Error(kWrongTermType, "Failed to get Terminal type.");
  m_termType = tqv::text::WideToAnsi(tqv::com::BstrView(answer.bstrVal));
  hr = db->DbGetInfo(7, answer.Put());
  if (FAILED(hr)) return hr;
  if (answer.vt != VT_BSTR) return Error(kWrongTermType, "Failed to get terminal version.");
  m_termVersion = tqv::text::WideToAnsi(tqv::com::BstrView(answer.bstrVal));
  hr = db->DbGetInfo(11, answer.Put());
  if (FAILED(hr) || answer.vt == VT_EMPTY) {
    m_vectorSupport.clear();
  } else if (answer.vt == VT_BSTR) {
    m_vectorSupport = tqv::text::WideToAnsi(tqv::com::BstrView(answer.bstrVal));
  } else {
    return Error(kWrongTermType, "Failed to query if terminal support vectors.");
  }
  return S_OK;
}

HRESULT CQmdVkx700ConfigObj::GetInstanceOfDataBase() {
  const std::string module = ReadInstanceValue("Module");
  CReg key;
  LONG res = key.Open(ModuleKeyPath(module));
  if (res != ERROR_SUCCESS) return Error(SystemErrorCode(res), "GetInstanceOfDataBase: Failed to open key.");
  std::string moduleDir;
  res = key.QueryString(moduleDir, "ModuleDir");
  if (res != ERROR_SUCCESS || moduleDir.empty())
    return Error(SystemErrorCode(res), "GetInstanceOfDataBase: Failed to query value.");
  const std::string path = moduleDir + "\\" + module + ".prd";
  if (m_database) m_database->Release();
  m_database = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ParamDatabase, nullptr, CLSCTX_INPROC_SERVER, IID_IParamDatabase,
                                reinterpret_cast<void**>(&m_database));
  if (FAILED(hr)) {
    m_database = nullptr;
    return Error(hr, "GetInstanceOfDataBase: Failed to CoCreate the database object.");
  }
  tqv::com::Bstr bpath = tqv::com::Bstr::FromAnsi(path);
  tqv::com::Bstr empty(u"");
  hr = m_database->DbOpen(bpath, empty, empty);
  if (hr != S_OK) return Error(hr, "GetInstanceOfDataBase: Failed to initialize the Database object.");
  return S_OK;
}

}  // namespace qmd
