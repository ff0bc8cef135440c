// The DOLV recorder dialogue before the upload program has it: the list
// fails as a link error would.
#include "movan/link/qrb_client.h"
#include "movan/unit/transfers.h"

std::vector<MVEntry> MVDolv_ListRemote() {
  MVQrb_SetError(1);
  return {};
}

int MVDolv_UploadEntry(const MVEntry&, const std::string&) { return 0; }
