// The DOLV recorder's recordings as remote entries of the unit, and the
// upload of one of them.
#include "movan/unit/dolv_entries.h"

#include <map>

#include "movan/dolv/dolv_upload.h"
#include "movan/link/qrb_client.h"
#include "movan/state/run_state.h"
#include "movan/unit/unit.h"
#include "platform/text/numbers.h"

std::vector<MVEntry> MVDolv_ListRemote() {
  int count = 0;
  std::vector<MVDolvEntry> list = MVDolv_ListRecordings(count);
  if (MVDolv_GetListFailed() && list.empty()) MVQrb_SetError(1);
  // Recordings of one day are numbered from the oldest on, as the
  // converted files are named.
  std::map<std::string, int> perDay;
  std::vector<MVEntry> remote(list.size());
  for (size_t i = list.size(); i-- > 0;) {
    const MVDolvEntry& d = list[i];
    MVEntry& e = remote[i];
    const int day = ++perDay[d.date];
    e.kind = kMVRemoteDolv;
    e.fileName = "R" + d.date + tqv::text::Format(".%03d", day);
    e.key = d.date + tqv::text::Format("%03d", day);
    e.date = d.date;
    e.time = d.time;
    e.recordNumber = d.number;
    e.trigger = "Undefined";
  }
  return remote;
}

int MVDolv_UploadEntry(const MVEntry& entry, const std::vector<MVDolvListed>& listed) {
  MVDolvEntry d;
  d.date = entry.date;
  d.time = entry.time;
  d.number = entry.recordNumber;
  return MVDolv_UploadDisturbance(MVUnit_GetSlaveNumber(), d, listed) == 1 ? 1 : 0;
}
