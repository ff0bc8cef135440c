// The worker's request handlers for modules, terminals, elements, function
// blocks, printing and downloading, and the steps they share.
#include "QmtStart/DdeAnswers.h"
#include "QmtStart/HandlerSupport.h"
#include "QmtStart/QMTClientHandler.h"
#include "QmtStart/starterlib/ElementId.h"
#include "QmtStart/starterlib/ProjectFiles.h"
#include "common/ProjectKeys.h"
#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/com/bstr.h"
#include "platform/com/bstr_vector.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/text/codepage.h"
#include "platform/ui/ui.h"

namespace qmtstart {

using tqv::com::Bstr;

namespace {

// The names of a VARIANT holding a SAFEARRAY of BSTR, in array order; false
// when it holds no array.
bool NamesOf(const VARIANT& list, std::vector<std::string>* names) {
  // names is cleared first, so on false the caller is left with an empty list.
  names->clear();
  // Only an exact VT_ARRAY | VT_BSTR with a non-null array is read; an array of any other element
  // type is treated as no array.
  if (list.vt != (VT_ARRAY | VT_BSTR) || !list.parray) return false;
  for (const std::u16string& name : tqv::com::BstrVectorTexts(list.parray))
    names->push_back(tqv::text::WideToAnsi(name));
  return true;
}

}  // namespace

std::string CQMTClientHandler::Arg(RequestArgs& args, const char* caption) {
  // Takes the next word of the request. If there are none left, it shows a stop box and throws
  // RequestEnded, so no later step of the handler runs.
  std::string word;
  if (!args.Next(&word)) {
    Box("To few arguments in Request Message", caption, kStop);
    throw RequestEnded{};
  }
  return word;
}

std::string CQMTClientHandler::CheckedProjectKey(const std::string& project, const char* caption) {
  // A backslash separates registry subkeys, so a name holding one, or an empty one, could point
  // outside the project's own key; such names are refused.
  if (project.empty() || project.find('\\') != std::string::npos) {
    Log("Refused: the project path cannot name a project key\r\n");
    Box("Invalid project path in Request Message", caption, kStop);
    throw RequestEnded{};
  }
  return krt::ProjectKey(project);
}

std::string CQMTClientHandler::CheckedObjectKey(const std::string& project, const std::string& object,
                                                const char* caption) {
  // Called only for its check: a bad project name throws before the object is looked at.
  CheckedProjectKey(project, caption);
  if (object.empty() || object.find('\\') != std::string::npos) {
    Log("Refused: the object key name cannot name an object key\r\n");
    Box("Invalid object name in Request Message", caption, kStop);
    throw RequestEnded{};
  }
  return krt::ProjectObjectKey(project, object);
}

// The first word names the project and the rest of the request, spaces included, names the object.
// The returned key is the checked object key for both.
CQMTClientHandler::ObjectRequest CQMTClientHandler::ProjectObject(const std::string& item, const char* caption) {
  RequestArgs args(item);
  ObjectRequest r;
  r.project = krt::ProjectKeyName(Arg(args, caption));
  r.object = args.Rest();
  r.key = CheckedObjectKey(r.project, r.object, caption);
  return r;
}

void CQMTClientHandler::OnQMTInstalledModules() {
  tqv::com::Variant list;
  // An empty string is passed as the first argument to GetListOfModules.
  Bstr local(u"");
  std::vector<std::string> names;
  // A failed list, or one without an array, is answered as an empty list.
  if (FAILED(m_pQMTModules->GetListOfModules(local.Get(), &list)) || !NamesOf(list, &names)) names.clear();
  // Each listed module is recorded in m_state, which the create and delete handlers consult
  // through HasModule.
  for (const auto& name : names) m_state->AddModule(name);
  PostList("QMTInstalledModules", names, kAllocCaptionModules);
}

// Request words in order: module, project, object, then the rest as the terminal name.
void CQMTClientHandler::OnQMTViewTerminal(const std::string& item) {
  RequestArgs args(item);
  const std::string module = Arg(args, kCaptionView);
  const std::string project = krt::ProjectKeyName(Arg(args, kCaptionView));
  const std::string object = Arg(args, kCaptionView);
  const std::string name = krt::ProjectKeyName(args.Rest());
  const std::string path = CheckedObjectKey(project, object, kCaptionView);
  Log("In OnQMTViewTerminal(): before RegKey.CreateKey\r\n" + path + "\r\n*******************\r\n");
  CReg key;
  DWORD disposition = 0;
  LONG rc = key.Create(path, &disposition);
  if (rc != ERROR_SUCCESS) Box(Code("Error open Key, hr = %d", rc), path, kStop);
  // A newly created key has no element id yet, so CreateInstance writes one and registers the
  // instance. The key is then opened again at the same path before it is read.
  if (rc == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY) {
    CreateInstance(project, module, object, name);
    key.Create(path);
  }
  std::string id;
  if ((rc = key.QueryString(id, object.c_str())) != ERROR_SUCCESS) Box(Code("Error open Key, hr = %d", rc), "", kStop);
  const bool kelcom = krt::IsKelcomId(id);
  if (kelcom) {
    // A KELCOM id loses its first 7 characters, and the shorter id is stored back under the
    // object's value. An id of 10 characters keeps its last 3; one of 7 or fewer becomes empty.
    id = id.size() > 7 ? id.substr(7) : std::string();
    if ((rc = key.SetString(id, object.c_str())) != ERROR_SUCCESS) Box(Code("Error open Key, hr = %d", rc), "", kStop);
  }
  if ((rc = key.SetString(name, "ObjectName")) != ERROR_SUCCESS) Box(Code("Error open Key, hr = %d", rc), "", kStop);
  const std::string user = UserName();
  if (kelcom) {
    Log("In OnQMTViewTerminal(): Before creating instance of old KELCOM.\r\n");
    if (FAILED(m_pQMTConfig->CreateInstance(Wide(id).Get(), Wide(name).Get(), Wide(module).Get(), Bstr(u"en").Get())))
      Box("Unable to Query pQMTConfig->CreateInstance", "ERROR: CQMTStarterFrame::CreateInstance", kStop);
  }
  Log("In OnQMTViewTerminal(): Before Viewing QMT Data\r\n");
  HRESULT hr =
      m_pQMTRun->Open(Wide(id).Get(), nullptr, Wide(module).Get(), Wide(name).Get(), Wide(user).Get(), 0);
  Log("In OnQMTViewTerminal(): After Viewing QMT Data\r\n");
  if (FAILED(hr)) OpenFailed(hr);
}

void CQMTClientHandler::OnQMTCreateTerminal(const std::string& item) {
  RequestArgs args(item);
  const std::string module = Arg(args, kCaptionCreate);
  const std::string project = krt::ProjectKeyName(Arg(args, kCaptionCreate));
  const std::string object = Arg(args, kCaptionCreate);
  // The fourth word must be present but is not used.
  Arg(args, kCaptionCreate);  // ignored
  const std::string name = krt::ProjectKeyName(args.Rest());
  CheckedObjectKey(project, object, kCaptionCreate);
  // The key check above throws on a bad name; an instance is made only for a module listed by the
  // installed-modules request.
  if (m_state->HasModule(module)) CreateInstance(project, module, object, name);
}

void CQMTClientHandler::CreateInstance(const std::string& project, const std::string& module,
                                       const std::string& object, const std::string& name) {
  // Writes a fresh element id under a value named after the object, then the module as ObjectType
  // and the name as ObjectName, before the instance is created with that id.
  const std::string path = krt::ProjectObjectKey(project, object);
  CReg key;
  LONG rc = key.Create(path);
  if (rc != ERROR_SUCCESS) Box(Code("Error open Key, hr = %d", rc), path, kStop);
  const std::string id = starter::NewElementId();
  key.SetString(id, object.c_str());
  key.SetString(module, "ObjectType");
  if ((rc = key.SetString(name, "ObjectName")) != ERROR_SUCCESS) Box(Code("Error Set Key, hr = %d", rc), "Error", kStop);
  if (FAILED(m_pQMTConfig->CreateInstance(Wide(id).Get(), Wide(name).Get(), Wide(module).Get(), Bstr(u"En").Get())))
    Box("Unable to Query pQMTConfig->CreateInstance", "ERROR: CQMTStarterFrame::CreateInstance", kStop);
  tqv::com::Variant list;
  std::vector<std::string> names;
  // The function block list goes to the project files only when the run object returns S_OK with
  // at least one name; otherwise nothing is written.
  if (m_pQMTRun->GetListOfFBs(Wide(id).Get(), Wide(module).Get(), &list) == S_OK && NamesOf(list, &names) &&
      !names.empty()) {
    const std::string joined = starter::JoinNames(names);
    starter::WritePrjFBList(project, object, joined, static_cast<int>(names.size()), module);
    Log("\r\n" + joined);
  }
}

void CQMTClientHandler::DeleteInstance(const std::string& item) {
  RequestArgs args(item);
  const std::string project = krt::ProjectKeyName(Arg(args, kCaptionCreate));
  const std::string object = Arg(args, kCaptionCreate);
  const std::string path = CheckedObjectKey(project, object, kCaptionCreate);
  CReg key;
  // A request for an object without a key does nothing.
  if (key.Open(path) != ERROR_SUCCESS) return;
  std::string id, module;
  key.QueryString(id, object.c_str());
  LONG rc = key.QueryString(module, "ObjectType");
  if (rc != ERROR_SUCCESS) Box(Code("Error open Key, hr = %d", rc), "ERROR", kStop);
  // The key and the object's function block list change only when the
  // instance is gone: otherwise the object would lose its instance's link.
  if (!m_state->HasModule(module)) return;
  if (const HRESULT hr = m_pQMTConfig->DeleteInstance(Wide(id).Get(), Wide(module).Get()); FAILED(hr)) {
    // A failure that RefusedAsOpen accepts returns quietly; every other failure shows a stop box.
    // In both cases the key and the list stay.
    if (!RefusedAsOpen(hr))
      Box("Unable to Query pQMTConfig->DeleteInstance", "ERROR: CQMTStarterFrame::DeleteInstance", kStop);
    return;
  }
  // Once the instance is deleted, the object's function block list is emptied with a count of 0,
  // and the key is removed only if nothing else is left in it.
  starter::WritePrjFBList(project, object, "", 0, module);
  if ((rc = key.DeleteKeyIfEmpty()) != ERROR_SUCCESS) Box(Code("Error Delete Key, hr = %d", rc), "ERROR", kStop);
}

// Request words: project, object, element, one ignored word, and then the external name. When a
// blank remains, one more word is skipped and the rest goes through ProjectKeyName; otherwise the
// rest is used as it stands.
void CQMTClientHandler::OnQMTViewElement(const std::string& item) {
  RequestArgs args(item);
  const std::string project = krt::ProjectKeyName(Arg(args, kCaptionElement));
  const std::string object = Arg(args, kCaptionElement);
  const std::string element = Arg(args, kCaptionElement);
  Arg(args, kCaptionElement);  // ignored
  std::string external;
  if (args.HasBlank()) {
    Arg(args, kCaptionElement);  // skipped
    external = krt::ProjectKeyName(args.Rest());
  } else {
    external = args.Rest();
  }
  const std::string path = CheckedObjectKey(project, object, kCaptionElement);
  CReg key;
  DWORD disposition = 0;
  LONG rc = key.Create(path, &disposition);
  if (rc != ERROR_SUCCESS) {
    Box(Code("Error open Key in OnQMTViewElement, hr = %d", rc), path, kStop);
    return;
  }
  if (disposition == REG_CREATED_NEW_KEY) {
    std::string module;
    // The module is read from the project's function block file, falling back to the project tree
    // when that has no type.
    if (!starter::ReadPrjFBObjectType(project, object, &module)) starter::ReadProjectTre(project, object, &module);
    // The request carries no name: a new object is named by its key name.
    CreateInstance(project, module, object, object);
    key.Create(path);
  }
  std::string id, module, name;
  key.QueryString(id, object.c_str());
  key.QueryString(module, "ObjectType");
  // An existing name stays: the request carries none.
  if (key.QueryString(name, "ObjectName") != ERROR_SUCCESS) key.SetString(object, "ObjectName");
  const std::string user = UserName();
  // Unlike the terminal view, this passes the element and opens with the external name rather than
  // ObjectName.
  const HRESULT hr =
      m_pQMTRun->Open(Wide(id).Get(), Wide(element).Get(), Wide(module).Get(), Wide(external).Get(), Wide(user).Get(), 0);
  if (FAILED(hr)) OpenFailed(hr);
}

// Request words: project, module, then the rest as the object name. The answer is the object's
// function block list.
void CQMTClientHandler::OnQMTCheckFunctionBlock(const std::string& item) {
  Log("\r\nOnQMTCheckFunctionBlock():Message From KRT:\r\n" + item + "\r\nEnd message From KRT.\r\n");
  RequestArgs args(item);
  const std::string project = krt::ProjectKeyName(Arg(args, kCaptionCreate));
  const std::string module = Arg(args, kCaptionCreate);
  const std::string object = args.Rest();
  Log(project);
  Log(object);
  const std::string path = CheckedObjectKey(project, object, kCaptionCreate);
  // Makes sure the key and an instance exist, and trims a KELCOM id, before the key is opened
  // below.
  CheckKelComAndExistens(project, object, module);
  CReg key;
  if (key.Open(path) != ERROR_SUCCESS) {
    Log("Could not open the registry.\r\n");
    return;
  }
  std::string cached;
  // A list cached in the FB value is answered without asking the run object.
  if (key.QueryString(cached, "FB") == ERROR_SUCCESS) {
    PostList("QMTCheckFunctionblock", starter::SplitNames(cached), kAllocCaptionFunctionBlocks);
    return;
  }
  std::string id;
  if (key.QueryString(id, object.c_str()) != ERROR_SUCCESS) {
    Log("Could not query the value.\r\n");
    return;
  }
  tqv::com::Variant list;
  if (FAILED(m_pQMTRun->GetListOfFBs(Wide(id).Get(), Wide(module).Get(), &list))) {
    Box("Could not the list of function blocks", "In QMTCheckFunctionBlock", kStop);
    // A failed query shows a stop box and ends the request by throwing, so nothing is posted.
    throw RequestEnded{};
  }
  std::vector<std::string> names;
  NamesOf(list, &names);
  // Only a non-empty list is cached, so an empty answer asks the run object again next time.
  if (!names.empty()) key.SetString(starter::JoinNames(names), "FB");
  PostList("QMTCheckFunctionblock", names, kAllocCaptionFunctionBlocks);
}

// Same key creation and KELCOM trimming as the terminal view. A new key gets an instance with an
// empty name, and a KELCOM id is registered again with an empty name after trimming.
void CQMTClientHandler::CheckKelComAndExistens(const std::string& project, const std::string& object,
                                               const std::string& module) {
  const std::string path = krt::ProjectObjectKey(project, object);
  CReg key;
  DWORD disposition = 0;
  LONG rc = key.Create(path, &disposition);
  if (rc != ERROR_SUCCESS) Box(Code("Error open Key, hr = %ld", rc), path, kStop);
  if (rc == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY) CreateInstance(project, module, object, "");
  std::string id;
  if ((rc = key.QueryString(id, object.c_str())) != ERROR_SUCCESS) Box(Code("Error open Key, hr = %ld", rc), "", kStop);
  if (!krt::IsKelcomId(id)) return;
  id = id.size() > 7 ? id.substr(7) : std::string();
  if ((rc = key.SetString(id, object.c_str())) != ERROR_SUCCESS) Box(Code("Error open Key, hr = %d", rc), "", kStop);
  if (FAILED(m_pQMTConfig->CreateInstance(Wide(id).Get(), Bstr(u"").Get(), Wide(module).Get(), Bstr(u"En").Get())))
    Box("Unable to Query pQMTConfig->CreateInstance", "ERROR: CQMTStarterFrame::CheckKelComAndExistens", kStop);
}

void CQMTClientHandler::OnQmtPrint(const std::string& item) {
  const auto [project, object, path] = ProjectObject(item, kCaptionView);
  CReg key;
  // Printing does not create a key: an object without one is ignored.
  if (key.Open(path) != ERROR_SUCCESS) return;
  std::string id, module;
  key.QueryString(id, object.c_str());
  key.QueryString(module, "ObjectType");
  Log("In OnQmtPrint():before pQMTRun->Print\r\n ObjID=" + id + "ObjType=" + module);
  if (FAILED(m_pQMTRun->Print(Wide(id).Get(), Wide(module).Get(), Bstr(u"Not implemented yet").Get(), 0)))
    Box("Unable to Query pQMTClient->Open", "ERROR: CQMTStarterFrame::OnQMTViewTerminal", kStop);
}

void CQMTClientHandler::OnQMTDownload(const std::string& item) {
  const auto [project, object, path] = ProjectObject(item, kCaptionView);
  CReg key;
  // Unlike printing, a missing key is created here. A failed ObjectType read shows a box but the
  // write to the terminal is still attempted.
  LONG rc = key.Create(path);
  if (rc != ERROR_SUCCESS) Box(Code("Error open Key, hr = %d", rc), path, kStop);
  std::string id, module;
  key.QueryString(id, object.c_str());
  if ((rc = key.QueryString(module, "ObjectType")) != ERROR_SUCCESS) Box(Code("Error open Key, hr = %d", rc), "", kStop);
  const std::string user = UserName();
  if (FAILED(m_pQMTRun->WriteToTerminal(Wide(id).Get(), Wide(module).Get(), Wide(user).Get(), 0)))
    Box("Unable to Query pQMTClient->Open", "ERROR: CQMTStarterFrame::OnQMTViewTerminal", kStop);
}

}  // namespace qmtstart
