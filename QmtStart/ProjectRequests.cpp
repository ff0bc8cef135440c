// The worker's requests that move instances between objects and projects:
// copy, cut and paste through the copy key and the client's copy storage,
// save-as and project deletion.
#include "QmtStart/HandlerSupport.h"
#include "QmtStart/QMTClientHandler.h"
#include "QmtStart/UntitledProject.h"
#include "QmtStart/starterlib/ProjectFiles.h"
#include "common/InstanceId.h"
#include "common/ProjectKeys.h"
#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/com/bstr.h"
#include "platform/text/codepage.h"
#include "platform/ui/ui.h"

namespace qmtstart {

using tqv::com::Bstr;

namespace {

// What an object key holds.
struct ObjectValues {
  std::string id, module, download, name;
};

ObjectValues ReadObject(CReg& key, const std::string& object) {
  ObjectValues v;
  key.QueryString(v.id, object.c_str());
  key.QueryString(v.module, "ObjectType");
  key.QueryString(v.download, "Download");
  key.QueryString(v.name, "ObjectName");
  return v;
}

LONG WriteCopyKey(const ObjectValues& v) {
  CReg copy;
  LONG rc = copy.Create(krt::kCopyKey);
  if (rc != ERROR_SUCCESS) return rc;
  copy.SetString(v.module, "ObjectType");
  copy.SetString(v.download, "Download");
  copy.SetString(v.name, "ObjectName");
  return ERROR_SUCCESS;
}

}  // namespace

void CQMTClientHandler::Copy(const std::string& item) {
  const auto [project, object, path] = ProjectObject(item, kCaptionCreate);
  CReg key;
  if (key.Open(path) != ERROR_SUCCESS) return;
  ObjectValues v = ReadObject(key, object);
  LONG rc = key.QueryString(v.name, "ObjectName");
  if (rc != ERROR_SUCCESS) Box(Code("Error Query String, hr = %d", rc), "ERROR", kStop);
  if ((rc = WriteCopyKey(v)) != ERROR_SUCCESS) Box(Code("Error open Key, hr = %d", rc), "ERROR", kStop);
  HRESULT hr = m_pQMTRun->Copy(Wide(v.id).Get(), Wide(v.module).Get());
  if (FAILED(hr))
    Box(Code("Unable to Query pQMTConfig->Copy\nhr = %d", hr), "ERROR: CQMTStarterFrame::Copy", kStop);
}

void CQMTClientHandler::OnQMTCutTerminal(const std::string& item) {
  const auto [project, object, path] = ProjectObject(item, kCaptionCreate);
  CReg key;
  if (key.Open(path) != ERROR_SUCCESS) return;
  const ObjectValues v = ReadObject(key, object);
  WriteCopyKey(v);
  // The object keeps its key and list unless the client has cut the instance.
  if (const HRESULT hr = m_pQMTRun->Cut(Wide(v.id).Get(), Wide(v.module).Get()); FAILED(hr)) {
    if (!RefusedAsOpen(hr))
      Box("Unable to Query pQMTConfig->DeleteInstance", "ERROR: CQMTStarterFrame::DeleteInstance", kStop);
    return;
  }
  starter::WritePrjFBList(project, object, "", 0, v.module);
  key.DeleteKeyIfEmpty();
}

void CQMTClientHandler::OnQMTPasteTerminal(const std::string& item) {
  const auto [project, object, path] = ProjectObject(item, kCaptionCreate);
  CReg copy;
  if (copy.Open(krt::kCopyKey) != ERROR_SUCCESS) return;
  ObjectValues copied;
  copy.QueryString(copied.module, "ObjectType");
  copy.QueryString(copied.download, "Download");
  copy.QueryString(copied.name, "ObjectName");
  CreateInstance(project, copied.module, object, copied.name);
  CReg key;
  key.Create(path);
  key.SetString(copied.download, "Download");
  std::string id;
  key.QueryString(id, object.c_str());
  m_pQMTRun->Paste(Wide(id).Get(), Wide(copied.module).Get());
}

void CQMTClientHandler::OnQmtSaveAs(const std::string& item) {
  RequestArgs args(item);
  const std::string from = krt::ProjectKeyName(Arg(args, kCaptionView));
  const std::string to = krt::ProjectKeyName(args.Rest());
  const std::string fromKey = CheckedProjectKey(from, kCaptionView);
  CheckedProjectKey(to, kCaptionCreate);
  // Saving a project as itself would delete it first.
  if (tqv::text::EqualsNoCase(from, to)) {
    Log("In OnQmtSaveAs(): refused, the new project is the old one\r\n");
    Box("The project cannot be saved as itself.", "ERROR: CQMTStarterFrame::QMTSaveAs", kStop);
    return;
  }
  Log("*************************************");
  Log("In OnQmtSaveAs():before DeleteProject saveAsProjectPath= " + to);
  DeleteProject(to);
  Log("In OnQmtSaveAs():After DeleteProject  ");
  CReg projectKey;
  DWORD disposition = 0;
  projectKey.Create(fromKey, &disposition);
  if (disposition == REG_CREATED_NEW_KEY) {
    projectKey.DeleteKeyIfEmpty();
  } else {
    std::string object;
    for (DWORD index = 0; projectKey.EnumKey(index, object) == ERROR_SUCCESS; ++index) {
      CReg old;
      old.Open(krt::ProjectObjectKey(from, object));
      ObjectValues v = ReadObject(old, object);
      if (old.QueryString(v.download, "Download") != ERROR_SUCCESS) v.download = 'X';
      if (krt::IsKelcomId(v.id)) continue;
      CreateInstance(to, v.module, object, v.name);
      HRESULT hr = m_pQMTRun->Copy(Wide(v.id).Get(), Wide(v.module).Get());
      if (FAILED(hr))
        Box(Code("Unable to Query pQMTConfig->Copy\nhr = %d", hr), "ERROR: CQMTStarterFrame::QMTSaveAs", kStop);
      CReg copy;
      copy.Open(krt::ProjectObjectKey(to, object));
      std::string newId;
      copy.QueryString(newId, object.c_str());
      copy.SetString(v.download, "Download");
      m_pQMTRun->Paste(Wide(newId).Get(), Wide(v.module).Get());
    }
  }
  if (tqv::text::EqualsNoCase(from, krt::ProjectKeyName(UntitledProjectPath()))) DeleteProject(from);
}

void CQMTClientHandler::OnQMTDeleteProject(const std::string& item) {
  RequestArgs args(item);
  const std::string project = krt::ProjectKeyName(args.Rest());
  CheckedProjectKey(project, kCaptionView);
  DeleteProject(project);
}

void CQMTClientHandler::DeleteProject(const std::string& project) {
  const std::string projectPath = CheckedProjectKey(project, kCaptionView);
  CReg projectKey;
  DWORD disposition = 0;
  if (projectKey.Create(projectPath, &disposition) != ERROR_SUCCESS) return;
  if (disposition == REG_CREATED_NEW_KEY) {
    projectKey.DeleteKeyIfEmpty();
    return;
  }
  std::string object;
  for (DWORD index = 0; projectKey.EnumKey(index, object) == ERROR_SUCCESS; ++index) {
    CReg key;
    key.Open(krt::ProjectObjectKey(project, object));
    std::string id, module;
    key.QueryString(id, object.c_str());
    key.QueryString(module, "ObjectType");
    if (!krt::IsKelcomId(id)) {
      Log("In DeleteProject():before pQMTConfig->DeleteInstance ObjID= " + id + "\r\n");
      m_pQMTConfig->DeleteInstance(Wide(id).Get(), Wide(module).Get());
      Log("In DeleteProject():After pQMTConfig->DeleteInstance \r\n");
      continue;
    }
    CReg comm;
    DWORD commDisposition = 0;
    if (comm.Create(krt::kCommInstancesKey, &commDisposition) != ERROR_SUCCESS) continue;
    if (commDisposition == REG_CREATED_NEW_KEY) {
      comm.DeleteKeyIfEmpty();
    } else if (IsValidInstanceId(id)) {
      // The id names a key below the communication manager's instances only.
      CReg instance;
      if (instance.Open(std::string(krt::kCommInstancesKey) + "\\" + id) == ERROR_SUCCESS) instance.DeleteKeyIfEmpty();
    }
  }
  projectKey.DeleteKey();
}

}  // namespace qmtstart
