// The transfers of the file-station, DOLV, FTP and Bundlex areas before the
// upload program has them: each fails as a link error would.
#include "movan/link/qrb_client.h"
#include "movan/logs/status_logs.h"
#include "movan/unit/transfers.h"

std::vector<MVEntry> MVRemote_TransferList() {
  MVQrb_SetError(1);
  return {};
}

std::vector<MVEntry> MVDolv_ListRemote() {
  MVQrb_SetError(1);
  return {};
}

int MVUnit_TransferFiles(const MVEntry*) { return 0; }
int MVDolv_UploadEntry(const MVEntry&, const std::string&) { return 0; }
int MVFtp_TransferUnitFiles(const std::string&, const std::string&) { return 0; }
int MVZip_RunBundlex(const std::string&) { return 0; }
int MVUnit_DeleteRemoteFiles() {
  MVLog_WriteStatus("      Communication Error", 1);
  MVLog_WriteResult("3");
  return 0;
}
