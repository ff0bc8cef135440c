#include "blockseek/FbListRun.h"

#include <cstdio>
#include <vector>

#include "QmtStart/starterlib/ProjectFiles.h"
#include "common/ProjectKeys.h"
#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/bstr_vector.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/text/codepage.h"

namespace blockseek {
namespace {

using tqv::com::Bstr;

class Run {
 public:
  Run(FbListState& state, const std::function<void(const std::string&)>& show) : m_state(state), m_show(show) {}

  void Append(const std::string& text) {
    m_state.log += text;
    if (m_show) m_show(m_state.log);
  }
  void Error(long code) {
    char text[120];
    std::snprintf(text, sizeof text, "\r\nEn error has been occurred.\r\nThe error code is = %ld", code);
    Append(text);
  }

  void Project(const std::string& name) {
    const std::string key = std::string(krt::kProjectsKey) + "\\" + name;
    CReg project;
    DWORD disposition = 0;
    LONG rc = project.Create(key, &disposition);
    if (rc != ERROR_SUCCESS) return Error(rc);
    if (disposition == REG_CREATED_NEW_KEY) {
      project.DeleteKeyIfEmpty();
      return;
    }
    const std::string folder = ProjectFolder(name);
    std::string object;
    for (DWORD i = 0; project.EnumKey(i, object) == ERROR_SUCCESS; ++i) {
      CReg objectKey;
      std::string id, module;
      rc = objectKey.Open(key + "\\" + object);
      if (rc == ERROR_SUCCESS) rc = objectKey.QueryString(id, object.c_str());
      if (rc == ERROR_SUCCESS) rc = objectKey.QueryString(module, "ObjectType");
      if (rc != ERROR_SUCCESS) return Error(rc);
      if (krt::IsKelcomId(id)) continue;
      VARIANT list;
      VariantInit(&list);
      HRESULT hr = m_state.client->GetListOfFBs(Bstr::FromAnsi(id), Bstr::FromAnsi(module), &list);
      if (FAILED(hr)) {
        Error(hr);
        continue;
      }
      std::vector<std::string> names;
      if ((list.vt & VT_ARRAY) && list.parray) {
        for (const std::u16string& name : tqv::com::BstrVectorTexts(list.parray))
          names.push_back(tqv::text::WideToAnsi(name));
      }
      VariantClear(&list);
      if (!names.empty())
        starter::WritePrjFBNames(folder, object, starter::JoinNames(names), static_cast<int>(names.size()));
    }
  }

 private:
  FbListState& m_state;
  const std::function<void(const std::string&)>& m_show;
};

}  // namespace

std::string ProjectFolder(const std::string& projectKeyName) {
  std::string folder = projectKeyName;
  for (char& c : folder)
    if (c == '/') c = '\\';
  return folder;
}

void BuildFBLists(FbListState& state, const std::function<void(const std::string&)>& show,
                  const std::function<HRESULT(tqv::com::ComPtr<IQmtRun>*)>& makeClient) {
  state.log.clear();
  Run run(state, show);
  run.Append("Running the program: ");
  CReg projects;
  DWORD disposition = 0;
  LONG rc = projects.Create(krt::kProjectsKey, &disposition);
  if (rc != ERROR_SUCCESS) return run.Error(rc);
  if (disposition == REG_CREATED_NEW_KEY) {
    projects.DeleteKeyIfEmpty();
  } else {
    if (!state.client) {
      HRESULT hr = makeClient ? makeClient(&state.client)
                              : CoCreateInstance(CLSID_QmtClientObj, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmtRun,
                                                 state.client.PutVoid());
      if (FAILED(hr)) {
        state.client.Reset();
        return run.Error(hr);
      }
    }
    std::string name;
    for (DWORD i = 0; projects.EnumKey(i, name) == ERROR_SUCCESS; ++i) {
      run.Append("\r\nCreating file:" + ProjectFolder(name) + "\\" + starter::kPrjFbListName);
      run.Project(name);
    }
  }
  run.Append("\r\n\r\nThe operation succeeded.");
}

}  // namespace blockseek
