// The data selection and the IDataObject exchange of storage trees: the
// root storage, its text streams, and the trees of instance information,
// function blocks, element location, print information and option files.
#include "common/AxSimpleStorage.h"
#include "platform/fs/file_api.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/InstanceData.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/OptionFiles.h"
#include "qmdvkx700/StringStream.h"
#include "qmdvkx700/ValueFile.h"
#include "qmdvkx700/VirtualFlags.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700/server/TreeText.h"

namespace qmd {

namespace {

// The format descriptor every exchange uses: clipboard format 1, index -1,
// and one of the allowed media.
HRESULT CheckFormat(const FORMATETC* format, DWORD allowedMedia) {
  // Checks run in this order, so a wrong format is reported before a wrong medium or index.
  if (!format) return E_POINTER;
  if (format->cfFormat != 1) return DV_E_FORMATETC;
  if ((format->tymed & allowedMedia) == 0) return DV_E_TYMED;
  if (format->lindex != -1) return DV_E_LINDEX;
  return S_OK;
}

std::u16string Decimal(long v) { return tqv::text::AnsiToWide(std::to_string(v)); }

}  // namespace

// Records which data the next GetData, SetData, ReadData or WriteData acts on.
HRESULT CQmdVkx700Obj::SelectData(ULONG dwType, BSTR pwcsID, LONG lAmount) {
  const std::string id = tqv::com::Bstr::Copy(pwcsID).Ansi();
  m_pLog->LogText("SelectData:");
  m_pLog->Log(" DataType = %x", static_cast<unsigned>(dwType));
  m_pLog->Log(" Data ID = %s", id);
  m_pLog->Log(" Amount = %i", static_cast<int>(lAmount));
  // The request is logged before the open check, so rejected selections also appear in the log.
  if (HRESULT hr = RequireOpen(); FAILED(hr)) return hr;
  m_pDataSelection->m_type = dwType;
  m_pDataSelection->m_id = tqv::com::Bstr(tqv::com::BstrView(pwcsID));
  m_pDataSelection->m_amount = lAmount;
  return S_OK;
}

HRESULT CQmdVkx700Obj::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (HRESULT hr = RequireCurrentInstance(); FAILED(hr)) return hr;
  if (HRESULT hr = CheckFormat(format, TYMED_ISTORAGE | TYMED_HGLOBAL); hr != S_OK) return hr;
  if (!medium) return E_POINTER;
  // HGLOBAL is used only when TYMED_ISTORAGE is not requested; when the caller allows both, the
  // storage is handed out directly.
  const bool asBlock = (format->tymed & TYMED_ISTORAGE) == 0;

  // Each GetData starts from a fresh, empty root storage, dropping the previous one.
  m_pRootStorage = nullptr;
  HRESULT hr = CreateRootStorage(m_pRootStorage);
  if (FAILED(hr)) return hr;

  const CDataSelection& sel = *m_pDataSelection;
  IStorage* out = m_pRootStorage.Get();
  if (sel.IsType(kSelInstanceInfo)) {
    hr = WriteInstanceInfo();
  } else if (sel.IsType(kSelElement)) {
    // Sets the transfer mode to 0 before the element tree is written.
    m_transferMode = 0;
    hr = WriteElementData();
  } else if (sel.IsType(kSelInstanceCopy)) {
    hr = GetInstanceCopy(false);
  } else if (sel.IsType(kSelTemplates)) {
    hr = GetExistingTemplates();
  } else if (sel.IsType(kSelElementLocation)) {
    hr = WriteElementLocation();
  } else if (sel.IsType(kSelFunctionBlocks)) {
    hr = WriteFunctionBlocks();
  } else if (sel.IsType(kSelOptionFiles)) {
    hr = GetOptionFiles();
    // Option files and compare results come from their own storages, not from the root storage.
    out = m_pOptionFilesStorage.Get();
  } else if (sel.IsType(kSelCompareResult)) {
    hr = S_OK;
    // The compare storage is built by ProcessData(2); when it has not been built, out is null and
    // the medium carries no storage.
    out = m_pCompareStorage.Get();
  } else {
    return ReportError("Selected data is not supported by this method", IID_IDataObject, kNotSupported);
  }
  if (FAILED(hr)) return hr;
  // Builders may have replaced the root storage.
  if (!sel.IsType(kSelOptionFiles) && !sel.IsType(kSelCompareResult)) out = m_pRootStorage.Get();

  // No release object is set, so the receiver frees the medium itself.
  medium->pUnkForRelease = nullptr;
  if (asBlock) {
    medium->tymed = TYMED_HGLOBAL;
    // The tree is copied into a flat block; the handle is null when there is no storage or the
    // copy fails.
    medium->hGlobal = out ? FlattenStorage(out) : nullptr;
  } else {
    medium->tymed = TYMED_ISTORAGE;
    medium->pstg = out;
    // The extra reference belongs to the receiver, while this object keeps its own in
    // m_pRootStorage.
    if (out) out->AddRef();
  }
  return hr;
}

HRESULT CQmdVkx700Obj::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL) {
  if (HRESULT hr = RequireCurrentInstance(); FAILED(hr)) return hr;
  if (HRESULT hr = CheckFormat(format, TYMED_ISTORAGE); hr != S_OK) return hr;
  if (!medium) return E_POINTER;
  // Only a storage can be received here, even though the format check accepts any medium that
  // includes TYMED_ISTORAGE.
  if (medium->tymed != TYMED_ISTORAGE) return DV_E_TYMED;

  // The incoming tree is copied into a new root storage, which the handlers below read from.
  m_pRootStorage = nullptr;
  HRESULT hr = CreateRootStorage(m_pRootStorage);
  if (FAILED(hr)) return ReportError("Failed to clear root storage.", IID_IDataObject, hr);
  hr = medium->pstg ? medium->pstg->CopyTo(0, nullptr, nullptr, m_pRootStorage.Get()) : E_POINTER;
  if (FAILED(hr)) {
    LogFailure("SetData", "Failed to copy storage.");
    ReportError("Failed to copy storage.", IID_IDataObject, hr);
  }

  const CDataSelection& sel = *m_pDataSelection;
  // The handler is chosen by the type stored by SelectData.
  if (sel.IsType(kSelParameters)) return SaveData();
  if (sel.IsType(kSelInstanceCopy)) return GetInstanceCopy(true);
  if (sel.IsType(kSelTemplateInsert)) return ApplyTemplate();
  if (sel.IsType(kSelTemplateStore)) return SaveTemplate();
  if (sel.IsType(kSelPrintInfo)) return SavePrintInfo();
  return ReportError("Selected data is not supported by this method", IID_IDataObject, kNotSupported);
}

HRESULT CQmdVkx700Obj::CreateRootStorage(tqv::com::ComPtr<IStorage>& storage) {
  storage = nullptr;
  HRESULT hr = S_OK;
  // With logging on, the storage is a file in the private temporary folder so that it can be
  // inspected afterwards; otherwise it lives in memory.
  if (m_pLog->IsLogOn()) {
    // Kept on disk for the developer: a unique file created in the private
    // temporary folder.
    char name[MAX_PATH + 1] = {};
    // A unique number of 0 makes the call create an empty file with a unique name and the prefix
    // "qmd"; STGM_CREATE then turns that file into a docfile.
    if (GetTempFileNameA(m_tempFolder.c_str(), "qmd", 0, name) == 0)
      return ReportError("Failed to get temporary path. Please start the application in user mode.", GUID_NULL,
                         SystemErrorCode(GetLastError()));
    std::u16string wide = tqv::text::AnsiToWide(name);
    hr = StgCreateDocfile(wide.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, storage.Put());
    if (FAILED(hr)) {
      LogFailure("CreateRootStorage", "Failed to create docfile on server.");
      return ReportError("Failed to create docfile on server.", IID_IQmdRun, hr);
    }
    return S_OK;
  }
  tqv::com::ComPtr<ILockBytes> bytes;
  // The memory block is freed together with the storage, because delete-on-release is TRUE.
  hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
  if (FAILED(hr)) {
    LogFailure("CreateRootStorage", "Failed to create lockbytes object.");
    return ReportError("Failed to create lockbytes object.", IID_IQmdRun, hr);
  }
  hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                    storage.Put());
  if (FAILED(hr)) {
    LogFailure("CreateRootStorage", "Failed to create docfile on server.");
    return ReportError("Failed to create docfile on server.", IID_IQmdRun, hr);
  }
  return S_OK;
}

HRESULT CQmdVkx700Obj::AddStream(IStorage* storage, const std::u16string& name, const std::u16string& text) {
  if (!storage) return E_POINTER;
  tqv::com::ComPtr<IStream> stream;
  const DWORD mode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
  HRESULT hr = storage->CreateStream(name.c_str(), mode, 0, 0, stream.Put());
  // An existing stream of the same name is removed and created again, so the new text replaces the
  // old.
  if (hr == STG_E_FILEALREADYEXISTS) {
    storage->DestroyElement(name.c_str());
    hr = storage->CreateStream(name.c_str(), mode, 0, 0, stream.Put());
  }
  if (FAILED(hr)) {
    std::string message = "Failed to create stream " + tqv::text::WideToAnsi(name) + ".";
    LogFailure("AddStream", message);
    return ReportError(message, GUID_NULL, hr);
  }
  hr = WriteStringStream(stream.Get(), text.data(), text.size());
  if (FAILED(hr)) {
    std::string message = "AddStream: Failed to write " + tqv::text::WideToAnsi(text) + " to stream " +
                          tqv::text::WideToAnsi(name) + ".";
    LogFailure("AddStream", message);
    return ReportError(message, GUID_NULL, hr);
  }
  return S_OK;
}

// Any failure gives an empty text, so a missing stream reads the same as an empty one.
std::u16string CQmdVkx700Obj::ReadStream(IStorage* storage, const std::u16string& name) {
  if (!storage) return {};
  tqv::com::ComPtr<IStream> stream;
  if (FAILED(storage->OpenStream(name.c_str(), nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, stream.Put())))
    return {};
  std::u16string text;
  if (FAILED(ReadStringStream(stream.Get(), text))) return {};
  return text;
}

// Copies the whole tree into a simple storage and returns that storage's global memory block.
HGLOBAL CQmdVkx700Obj::FlattenStorage(IStorage* storage) {
  CAxSimpleStorage* simple = nullptr;
  if (FAILED(CreateAxSimpleStorage(&simple)) || !simple) return nullptr;
  HGLOBAL block = nullptr;
  if (SUCCEEDED(storage->CopyTo(0, nullptr, nullptr, simple))) block = simple->GetHGlobal();
  // The block was taken before this release.
  simple->Release();
  return block;
}

// Writes "Info" as nine lines: name, module, language, current set, set count, 255, option flag,
// print data and ampere level.
HRESULT CQmdVkx700Obj::WriteInstanceInfo() {
  tqv::com::Variant ampere;
  HRESULT hr = DbGetInfo(18, ampere);
  if (FAILED(hr)) return hr;
  long sets = m_pInstanceData->getNoOfSets(m_pDatabase.Get());
  // A negative set count is an error code and is returned as the result.
  if (sets < 0) return sets;
  m_numberOfSets = sets;
  std::u16string info;
  auto field = [&](const std::u16string& f) {
    info += f;
    info += u'\n';
  };
  field(tqv::com::Bstr::Adopt(m_pInstanceData->getName()).Wide());
  field(tqv::com::Bstr::Adopt(m_pInstanceData->getModule()).Wide());
  field(tqv::com::Bstr::Adopt(m_pInstanceData->getLanguage()).Wide());
  // The cast makes a set of -1 print as 4294967295 where long is 32 bits.
  field(tqv::text::AnsiToWide(std::to_string(static_cast<unsigned long>(m_pInstanceData->getParameterSet()))));
  field(Decimal(sets));
  field(u"255");
  field(m_pOptions->IsEnabled() ? u"1" : u"0");
  field(tqv::com::Bstr::Adopt(m_pInstanceData->getPrintData()).Wide());
  // When the database answers VT_NULL, "0" is written and the instance's ampere level is not read.
  field(ampere.vt == VT_NULL ? std::u16string(u"0") : tqv::com::Bstr::Adopt(m_pInstanceData->getAmpereLevel()).Wide());
  return AddStream(m_pRootStorage.Get(), u"Info", info);
}

HRESULT CQmdVkx700Obj::WriteFunctionBlocks() {
  tqv::com::Variant blocks;
  HRESULT hr = DbGetInfo(17, blocks);
  if (FAILED(hr)) return hr;
  std::u16string info;
  // A single string becomes one line, and a one-dimensional text array becomes one line per item.
  if (blocks.vt == VT_BSTR) {
    info = std::u16string(tqv::com::BstrView(blocks.bstrVal)) + u"\n";
  } else if (IsTextArray(blocks, 1)) {
    LONG lo, hi;
    ArrayBounds(blocks.parray, 1, lo, hi);
    for (LONG i = lo; i <= hi; ++i) info += ArrayItem(blocks.parray, i) + u"\n";
  } else {
    return ReportError("Query for function blocks returns wrong VARIANT type.", IID_IParamDatabase, kWrongAnswerForm);
  }
  // The root is recreated after the query, so the stream is written into an empty storage.
  m_pRootStorage = nullptr;
  hr = CreateRootStorage(m_pRootStorage);
  if (FAILED(hr)) return hr;
  return AddStream(m_pRootStorage.Get(), u"Info", info);
}

HRESULT CQmdVkx700Obj::WriteElementLocation() {
  m_pRootStorage = nullptr;
  HRESULT hr = CreateRootStorage(m_pRootStorage);
  if (FAILED(hr)) return hr;
  tqv::com::Variant element;
  hr = DbQuery(10, m_pDataSelection->m_id.Wide(), element);
  if (FAILED(hr)) return hr;
  std::u16string info;
  // Any answer other than a string leaves "Info" empty.
  if (element.vt == VT_BSTR) {
    const std::u16string id(tqv::com::BstrView(element.bstrVal));
    std::u16string names, ids;
    hr = GetElementPath(id, names, ids);
    if (FAILED(hr)) return hr;
    // Example: element "E7" with path texts Drive and Speed gives
    // "E7\nInst\\Drive\\Speed\nR\tG2\t\n".
    info = id + u"\n" + names + u"\n" + ids + u"\n";
  }
  return AddStream(m_pRootStorage.Get(), u"Info", info);
}

HRESULT CQmdVkx700Obj::GetElementPath(const std::u16string& id, std::u16string& names, std::u16string& ids) {
  // Walks up to the top element; a parent chain longer than any real tree
  // means the database's answers loop.
  std::vector<std::pair<std::u16string, std::u16string>> steps;  // (text, parent id) from the element upward
  std::u16string current = id;
  for (int depth = 0;; ++depth) {
    // The walk is capped at 257 queries, so a looping parent chain is reported as a wrong answer
    // form.
    if (depth > 256) return kWrongAnswerForm;
    tqv::com::Variant parent;
    HRESULT hr = DbQuery(8, current, parent);
    if (FAILED(hr)) return hr;
    // Two texts: a list of two, or one row of two fields.
    std::u16string text, parentId;
    LONG lo, hi;
    if (IsTextArray(parent, 1)) {
      ArrayBounds(parent.parray, 1, lo, hi);
      // An answer with fewer than two items ends the walk at the top element.
      if (hi - lo < 1) break;
      text = ArrayItem(parent.parray, lo);
      parentId = ArrayItem(parent.parray, lo + 1);
    } else if (IsTextArray(parent, 2)) {
      LONG rlo, rhi;
      ArrayBounds(parent.parray, 1, lo, hi);
      ArrayBounds(parent.parray, 2, rlo, rhi);
      if (hi - lo < 1 || rhi < rlo) break;
      text = ArrayField(parent.parray, lo, rlo);
      parentId = ArrayField(parent.parray, lo + 1, rlo);
    } else {
      // Any other answer form also ends the walk.
      break;
    }
    steps.emplace_back(text, parentId);
    current = parentId;
  }
  // Example: the steps ("Speed","G2") and then ("Drive","R"), reversed, give the names
  // "Inst\Drive\Speed" and the ids "R\tG2\t".
  names = tqv::com::Bstr::Adopt(m_pInstanceData->getName()).Wide();
  ids.clear();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    names += u"\\" + it->first;
    ids += it->second + u"\t";
  }
  return S_OK;
}

HRESULT CQmdVkx700Obj::SaveData() {
  IStorage* root = m_pRootStorage.Get();
  // Each id listed in "Contains" is a stream key such as "120-1", so SetValue writes that group;
  // an id without a group goes to the current set.
  for (const std::u16string& id : SplitList(ReadStream(root, u"Contains"))) {
    std::u16string value = ReadStream(root, id);
    m_pToolValues->SetValue(id.c_str(), value.c_str());
  }
  long res = m_pToolValues->Save();
  if (res < 0) {
    LogFailure("SaveData", "Save operation failed.");
    return ReportError("Save operation failed.", IID_IDataObject, res);
  }
  // Reinitializes only after the values file has been saved.
  return Initialize();
}

HRESULT CQmdVkx700Obj::SavePrintInfo() {
  // A missing stream sets empty print data.
  std::u16string print = ReadStream(m_pRootStorage.Get(), u"PrintInfo");
  m_pInstanceData->setPrintData(print.c_str());
  return S_OK;
}

HRESULT CQmdVkx700Obj::GetOptionFiles() {
  // The path is set by ReadData or by ProcessData(1).
  if (m_optionFilePath.Empty()) return ReportError("File to move has no path.", IID_IQmdRun, E_FAIL);
  m_pOptionFilesStorage = nullptr;
  HRESULT hr = CreateRootStorage(m_pOptionFilesStorage);
  if (FAILED(hr)) return hr;
  std::string message;
  // On failure the message is filled in by AddOptionFileStreams and reported with its code.
  hr = AddOptionFileStreams(m_pOptionFilesStorage.Get(), m_optionFilePath.Ansi(), message);
  if (FAILED(hr)) return ReportError(message, IID_IQmdRun, hr);
  return S_OK;
}

}  // namespace qmd
