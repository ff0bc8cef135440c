// Trees that live in files: the instance copy in the read/write folder and
// the module's template library; and the file copies they rest on.
#include <algorithm>

#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/InstanceData.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/PrivateFolder.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700/server/TreeText.h"

namespace qmd {

namespace {

// TemplateFolder appends this to the module folder, so the library file is "<module
// dir>\template\Contains".
constexpr char kTemplateFolderName[] = "template";  // string-table entry 118
// Existing compound files are opened exclusively for reading and writing; STGM_CREATE also
// replaces any file already at the path.
constexpr DWORD kOpenMode = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

// Converts through the ANSI code page, the form every path in this file is built in.
std::u16string Wide(const std::string& s) { return tqv::text::AnsiToWide(s); }

// An existing folder counts as success, so callers can call this before every write. Any other
// failure leaves GetLastError for the caller to report.
bool CreateFolder(const std::string& folder) {
  return CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

// With write false, loads "<read/write folder>\<instance id>.zpt" into the root storage; with
// write true, stores the root storage there, replacing the file. Example: id "Demo1" and folder
// "C:\Temp\QMT\qmtcopy" give "C:\Temp\QMT\qmtcopy\Demo1.zpt".
HRESULT CQmdVkx700Obj::GetInstanceCopy(bool write) {
  const std::string id = tqv::com::Bstr::Adopt(m_pInstanceData->getInstanceID()).Ansi();
  const std::string path = m_readWriteDir + "\\" + id + ".zpt";
  const std::u16string widePath = Wide(path);
  HRESULT hr = S_OK;
  if (!write) {
    tqv::com::ComPtr<IStorage> file;
    hr = StgOpenStorage(widePath.c_str(), nullptr, kOpenMode, nullptr, 0, file.Put());
    // CopyTo overwrites elements of the same name in the root storage, and other elements already
    // there stay.
    if (SUCCEEDED(hr)) hr = file->CopyTo(0, nullptr, nullptr, m_pRootStorage.Get());
  } else {
    // The read/write folder lies below this server's temporary folder and
    // is shared by every client of the machine: only this instance's file is
    // replaced, the other clients' files stay.
    if (!IsFolderBelow(m_readWriteDir, m_tempFolder)) {
      // The check comes before any folder is created, so a read/write folder outside the temporary
      // folder is refused with access denied and nothing is touched.
      LogFailure("GetInstanceCopy", "Failed to create directory on specified path.");
      return ReportError("Failed to create directory on specified path.", GUID_NULL,
                         SystemErrorCode(ERROR_ACCESS_DENIED));
    }
    if (!CreateFolder(m_readWriteDir)) {
      LogFailure("GetInstanceCopy", "Failed to create directory on specified path.");
      return ReportError("Failed to create directory on specified path.", GUID_NULL, SystemErrorCode(GetLastError()));
    }
    tqv::com::ComPtr<IStorage> file;
    hr = StgCreateDocfile(widePath.c_str(), kCreateMode, 0, file.Put());
    if (SUCCEEDED(hr)) hr = m_pRootStorage->CopyTo(0, nullptr, nullptr, file.Get());
    // The file is closed when the ComPtr leaves scope, after the commit.
    if (SUCCEEDED(hr)) hr = file->Commit(STGC_DEFAULT);
  }
  // One message covers open, create, copy and commit failures alike.
  if (FAILED(hr)) {
    LogFailure("GetInstanceCopy", "Failed to open compound file on specified path.");
    return ReportError("Failed to open compound file on specified path.", GUID_NULL, hr);
  }
  return S_OK;
}

// Needs open instance data, since the module folder comes from it.
std::string CQmdVkx700Obj::TemplateFolder() const {
  return tqv::com::Bstr::Adopt(m_pInstanceData->getModuleDir()).Ansi() + "\\" + kTemplateFolderName;
}

std::vector<std::u16string> CQmdVkx700Obj::TemplateIds() {
  tqv::com::ComPtr<IStorage> library;
  const std::u16string path = Wide(TemplateFolder() + "\\Contains");
  // Any failure to open the library gives an empty list, so ApplyTemplate then refuses every id.
  if (FAILED(StgOpenStorage(path.c_str(), nullptr, kOpenMode, nullptr, 0, library.Put()))) return {};
  return SplitList(ReadStream(library.Get(), u"Contains"));
}

HRESULT CQmdVkx700Obj::GetExistingTemplates() {
  tqv::com::ComPtr<IStorage> library;
  const std::u16string path = Wide(TemplateFolder() + "\\Contains");
  HRESULT hr = StgOpenStorage(path.c_str(), nullptr, kOpenMode, nullptr, 0, library.Put());
  // A missing library or folder is no error: the root storage simply gets no templates.
  if (hr == STG_E_FILENOTFOUND || hr == STG_E_PATHNOTFOUND) return S_OK;
  if (SUCCEEDED(hr)) hr = library->CopyTo(0, nullptr, nullptr, m_pRootStorage.Get());
  if (FAILED(hr)) {
    LogFailure("GetExistingTemplates", "Failed to get existing templates.");
    return ReportError("Failed to get existing templates.", GUID_NULL, hr);
  }
  return S_OK;
}

// Stores the first element of the root storage as a template. It reuses that element's id when the
// library lists it, otherwise it takes the current count as the new id. Example: library "0\n1\n"
// and a new element "7" give id "2", files template\2\2.dat and template\2\2.opt, and the list
// "0\n1\n2\n".
HRESULT CQmdVkx700Obj::SaveTemplate() {
  const std::string folder = TemplateFolder();
  const std::u16string libraryPath = Wide(folder + "\\Contains");
  tqv::com::ComPtr<IStorage> library;
  bool isNew = false;
  HRESULT hr = StgOpenStorage(libraryPath.c_str(), nullptr, kOpenMode, nullptr, 0, library.Put());
  // Without a library, the folder and an empty library are created; the id choice below then
  // always treats the element as new.
  if (hr == STG_E_PATHNOTFOUND || hr == STG_E_FILENOTFOUND) {
    if (!CreateFolder(folder)) {
      LogFailure("SaveTemplate", "Failed to create templates directory.");
      return ReportError("Failed to create templates directory.", GUID_NULL, kTemplateFolderFailed);
    }
    hr = StgCreateDocfile(libraryPath.c_str(), kCreateMode, 0, library.Put());
    isNew = true;
  }
  if (FAILED(hr)) {
    LogFailure("SaveTemplate", "Contents storage is occupied or the template library is corrupt.");
    return ReportError("Contents storage is occupied or the template library is corrupt.", GUID_NULL, hr);
  }

  // An empty root list leaves the element empty, which makes the move below end with
  // STG_E_FILENOTFOUND.
  const std::vector<std::u16string> elements = SplitList(ReadStream(m_pRootStorage.Get(), u"Contains"));
  const std::u16string element = elements.empty() ? std::u16string() : elements.front();
  const std::u16string listText = ReadStream(library.Get(), u"Contains");
  const std::vector<std::u16string> ids = SplitList(listText);
  std::u16string id;
  if (std::find(ids.begin(), ids.end(), element) == ids.end()) {
    isNew = true;
    id = tqv::text::AnsiToWide(std::to_string(ids.size()));
    if (!CreateFolder(folder + "\\" + tqv::text::WideToAnsi(id))) {
      LogFailure("SaveTemplate", "Failed to create instance template directory.");
      return ReportError("Failed to create instance template directory.", GUID_NULL, kTemplateFolderFailed);
    }
  } else {
    isNew = false;
    id = element;
  }

  const std::string a = tqv::text::WideToAnsi(id);
  const std::string target = folder + "\\" + a + "\\" + a;
  // The instance's current value and option files are copied beside the tree, replacing earlier
  // copies of the same template.
  CopyFileA(m_pInstanceData->ValueFilePath(false).c_str(), (target + ".dat").c_str(), FALSE);
  CopyFileA(m_pInstanceData->OptionFilePath().c_str(), (target + ".opt").c_str(), FALSE);

  // Any old tree under the id is removed first, and the result is not used, so a missing element
  // does not matter.
  library->DestroyElement(id.c_str());
  // STGMOVE_COPY leaves the element in the root storage.
  hr = element.empty() ? STG_E_FILENOTFOUND
                       : m_pRootStorage->MoveElementTo(element.c_str(), library.Get(), id.c_str(), STGMOVE_COPY);
  // Only a new id is appended, as the old list text plus the id and a newline.
  if (SUCCEEDED(hr) && isNew) hr = AddStream(library.Get(), u"Contains", listText + id + u"\n");
  if (SUCCEEDED(hr)) hr = library->Commit(STGC_DEFAULT);
  // The result goes back without ReportError, so failures from here on set no error information.
  return hr;
}

// Copies the .dat and .opt files of the template named first in the root storage over the
// instance's value and option files. An empty list does nothing.
HRESULT CQmdVkx700Obj::ApplyTemplate() {
  const std::vector<std::u16string> entries = SplitList(ReadStream(m_pRootStorage.Get(), u"Contains"));
  if (entries.empty()) return S_OK;
  const std::u16string& id = entries.front();
  // The id becomes a folder and file names: only ids of the library are taken.
  const std::vector<std::u16string> known = TemplateIds();
  // The id must be both listed in the library and a valid instance id before it is used in any
  // path.
  if (std::find(known.begin(), known.end(), id) == known.end() || !IsValidInstanceId(tqv::text::WideToAnsi(id))) {
    LogFailure("ApplyTemplate", "Template is not in the template library.");
    return ReportError("Template is not in the template library.", IID_IDataObject, E_INVALIDARG);
  }
  const std::string a = tqv::text::WideToAnsi(id);
  const std::string source = TemplateFolder() + "\\" + a + "\\" + a;
  const std::string values = m_pInstanceData->ValueFilePath(false);
  const std::string options = m_pInstanceData->OptionFilePath();
  CopyFileA((source + ".dat").c_str(), values.c_str(), FALSE);
  SetSecurityAttributes(values);
  CopyFileA((source + ".opt").c_str(), options.c_str(), FALSE);
  // The result is the security step's, which is 0.
  return SetSecurityAttributes(options);
}

// Replaces destination with source. The backup name comes from GetTempFileNameA with unique number
// 0, which creates the empty file itself. A missing destination is accepted, and every path
// deletes the backup again.
HRESULT CQmdVkx700Obj::CopyFile(const std::string& source, const std::string& destination) {
  // The destination's old content is kept aside in a uniquely created file of
  // the private temporary folder while the copy runs.
  char backup[MAX_PATH + 1] = {};
  if (GetTempFileNameA(m_tempFolder.c_str(), "qmc", 0, backup) == 0 ||
      (!CopyFileA(destination.c_str(), backup, FALSE) && GetLastError() != ERROR_FILE_NOT_FOUND)) {
    m_pLog->Log("CopyFile:\tWARNING --> CopyFile: Failed to copy %s to %s. lRes = %i", destination, backup,
                static_cast<int>(GetLastError()));
    // The buffer starts zeroed, so a non-empty name means GetTempFileNameA created a file that
    // must go.
    if (backup[0]) DeleteFileA(backup);
    return ReportError("Failed to copy file.", GUID_NULL, SystemErrorCode(GetLastError()));
  }
  if (!CopyFileA(source.c_str(), destination.c_str(), FALSE)) {
    // The code is taken before DeleteFileA can overwrite it.
    DWORD err = GetLastError();
    m_pLog->Log("CopyFile:\tWARNING --> CopyFile: Failed to copy %s to %s. lRes = %i", source, destination,
                static_cast<int>(err));
    DeleteFileA(backup);
    return ReportError("Failed to copy file.", GUID_NULL, SystemErrorCode(err));
  }
  // The security result is returned even when deleting the backup fails; that failure is only
  // logged.
  long res = SetSecurityAttributes(destination);
  if (!DeleteFileA(backup))
    m_pLog->Log("CopyFile:\tWARNING --> CopyFile: Failed to delete %s. lRes = %i", std::string(backup),
                static_cast<int>(GetLastError()));
  return res;
}

long CQmdVkx700Obj::SetSecurityAttributes(const std::string& path) {
  // Instance files keep the owner's permissions; they are never opened to
  // every user.
  (void)path;
  // The path is not used: each call writes this entry with HR 0 and returns 0, which CopyFile and
  // ApplyTemplate pass on as their result.
  m_pLog->Log("FAILED -->\n Method:\tSetSecurityAttributes\n Message:\tFailed to set file security attributes, HR =%i",
              0);
  return 0;
}

}  // namespace qmd
