#pragma once
// How the parameter tool client hands a storage to the print server (and to
// the module server): IDataObject data of clipboard format 1, index -1, as
// a storage that the caller keeps owning.
#include "platform/com/data_object.h"

namespace inkwell::demo {

inline FORMATETC StorageFormat(DWORD tymed = TYMED_ISTORAGE) {
  FORMATETC f;
  f.cfFormat = 1;
  f.lindex = -1;
  f.tymed = tymed;
  return f;
}

inline HRESULT HandStorage(IDataObject* data, IStorage* storage) {
  FORMATETC f = StorageFormat();
  STGMEDIUM m;
  m.tymed = TYMED_ISTORAGE;
  m.pstg = storage;
  return data->SetData(&f, &m, FALSE);
}

}  // namespace inkwell::demo
