// The upload driver: the unit's remote list, compared with the local one,
// and the upload of every recording the project lacks whose kind the
// information handling code lets through, with its list lines.
#include "movan/unit/upload_driver.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "movan/link/qrb_client.h"
#include "movan/logs/lists.h"
#include "movan/logs/status_logs.h"
#include "movan/remote/bundlex_handoff.h"
#include "movan/remote/file_station.h"
#include "movan/remote/ftp_fetch.h"
#include "movan/remote/remote_list.h"
#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/transfer/zmodem_partial.h"
#include "movan/tree/tree.h"
#include "movan/unit/dolv_entries.h"
#include "movan/unit/unit_lists.h"
#include "movan/unit/upload_step.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/regular_file.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace {

using tqv::text::Format;

bool In(int code, std::initializer_list<int> codes) {
  for (int c : codes) {
    if (c == code) return true;
  }
  return false;
}

MVEntry FromTerminal(const MVTmlRecord& r) {
  MVEntry e;
  e.fileName = r.fileName;
  e.key = r.setName;
  e.kind = r.kind;
  e.date = r.date;
  e.time = r.time;
  const size_t third = e.time.rfind(':');
  if (third != std::string::npos && third > 5) e.time[third] = '.';
  e.recordNumber = r.number;
  e.trigger = r.text;
  e.terminal = r;
  return e;
}

bool LocalHasKey(const std::string& key) {
  for (const MVEntry& e : MVUnit_LocalList()) {
    if (e.key == key) return true;
  }
  return false;
}

// Whether a reception of the entry's file was cut and left its partial data
// in the unit folder (by a program that ended mid-way), or the file is the
// partner of one fetched before it that it never followed (see
// MarkPartners): the file is fetched although its recording's key is there.
bool PartialLeft(const MVEntry& e) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(movan::zmodem::PartialFile::DataName(e.fileName).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

// Before the first file of a new recording is fetched at a file station,
// every other file of it gets an empty partial file as a marker, removed
// when that file has come: a run that ends between the files of a
// recording leaves the key on disk, and the marker has the next run fetch
// the rest.
// An entry this poll uploads: whether its recording's key is on disk, and
// whether its file is fetched (a file that came whole in a run that ended
// before the recording's list lines is only listed).
struct Upload {
  const MVEntry* entry;
  bool known;
  bool fetch;
};

void MarkPartners(const std::vector<Upload>& uploads, size_t first) {
  const std::string& key = uploads[first].entry->key;
  for (size_t i = 0; i < uploads.size(); ++i) {
    const MVEntry& f = *uploads[i].entry;
    if (i == first || f.key != key || !uploads[i].fetch || PartialLeft(f)) continue;
    // Made only as a regular file; nothing put in its place is written through.
    const std::string marker = movan::zmodem::PartialFile::DataName(f.fileName);
    if (std::FILE* file = tqv::fs::OpenRegularFile(marker, tqv::fs::RegularOpen::kKeep)) std::fclose(file);
  }
}

void CommunicationError(const char* text = "      Communication Error") {
  MVLog_WriteStatus(text, 1);
  MVLog_WriteResult("3");
}

// The list lines of an entry's listed file, for the recording's step.
void ListLines(MVUploadStep& step, short kind, int code, const std::string& listed) {
  if (listed.empty()) return;
  const std::string dir = MVRun().currentPath;
  const std::string path = dir + "\\" + listed + "\n";
  const bool recorder = tqv::fs::Exists("Klf_tml.txt");
  switch (MVUnit_ListClass(kind, code)) {
    case 1: step.AddLine(kMVListPrint, "-p -h " + path); break;
    case 2:
      step.AddLine(kMVListPrint, "-p " + path);
      if (recorder) step.AddLine(kMVListRecorder, path);
      break;
    case 3:
      if (recorder) step.AddLine(kMVListRecorder, path);
      break;
    case 5: step.AddLine(kMVListPrint, "-p " + path); break;
    default: break;
  }
  step.AddLine(kMVListUpload, path);
}

// The event log's line of a recording given up (at the failure that gives
// it up, and at every later poll whose unit lists it).
void LogGivenUp(const std::string& listed, const std::string& key, const std::string& archive,
                const std::string& status) {
  MVLog_EventText("MVUnit_UploadDriver: " + listed + " given up: Bundlex could not convert " + archive + " in " +
                  std::to_string(kMVConversionTries) + " tries (" + status +
                  "); the recording is fetched again only as another archive (the unit's Tml.txt changed) or once ~" +
                  key + ".mvstep is removed");
}

// The full name of the archive of a zipped recording in the unit folder.
std::string ArchivePath(const std::string& zip) { return MVRun().currentPath + "\\" + zip; }

// The archive this poll would fetch for an entry: a terminal's zipped
// recording comes by FTP as "drec_<n>.zip" or over the bus as "Dist.zip"
// (by the unit's Tml.txt); empty for entries that are no such recording.
std::string ArchiveOf(const MVEntry& e, bool terminalStation) {
  if (!terminalStation || e.kind != kMVRemoteConfiguration) return {};
  return ArchivePath(MVRun().ftp == "1" ? Format("drec_%d.zip", e.recordNumber) : std::string("Dist.zip"));
}

// A zipped recording of a terminal handed to Bundlex. The conversion went
// well when Bundlex says so: it ran its job through and named the set it
// made. The recording is listed under that set's configuration file
// (`listed` becomes it), which is the terminal's listed name unless the
// archive held another recording. A conversion that failed on the
// archive's own data is counted in the recording's step; at the last try
// the recording is given up. Any other failure counts nothing: the next
// poll converts the recording again.
bool Converted(const std::string& zip, MVUploadStep& step, std::string& listed) {
  MVZipResult result;
  if (MVZip_RunBundlex(zip, &result)) {
    if (!tqv::text::EqualsNoCase(result.set, listed)) {
      MVLog_EventText("MVUnit_UploadDriver: the archive of " + listed + " held the recording " + result.set +
                      ", listed as such");
      step.CameAs(result.set);
    }
    listed = result.set;
    return true;
  }
  const std::string archive = ArchivePath(zip);
  if (result.archiveFault.empty()) {
    MVLog_EventText("MVUnit_UploadDriver: " + listed + " not converted, for no fault of " + archive +
                    ": it is converted at the next poll");
    return false;
  }
  const int faults = step.ArchiveFault(archive, result.archiveFault);
  if (faults >= kMVConversionTries) {
    LogGivenUp(listed, step.key(), archive, result.archiveFault);
  } else {
    MVLog_EventText("MVUnit_UploadDriver: " + listed + " not converted: Bundlex failed on " + archive + " itself (" +
                    std::to_string(faults) + " of " + std::to_string(kMVConversionTries) +
                    " tries): " + result.archiveFault);
  }
  return false;
}

}  // namespace

bool MVUnit_KindHandled(short kind, int code) {
  switch (kind) {
    case kMVRemoteRecording: return In(code, {3, 4, 5, 6, 9, 11});
    case kMVRemoteHeader: return In(code, {1, 2, 3, 4, 5, 6, 9, 10, 11});
    case kMVRemoteDolv: return In(code, {3, 4, 5, 6});
    case kMVRemoteRecorderData: return code >= 3 && code <= 8;
    case kMVRemoteConfiguration: return (code >= 1 && code <= 8) || code == 11;
    case kMVRemoteData: return (code >= 3 && code <= 8) || code == 11;
    default: return false;
  }
}

int MVUnit_ListClass(short kind, int code) {
  switch (kind) {
    case kMVRemoteHeader:
    case kMVRemoteConfiguration:
      if (code == 2 || code == 4) return 1;
      if (code == 5) return 2;
      if (code == 6) return 3;
      if (code == 9 || code == 10) return 4;
      if (code == 11) return 5;
      return 0;
    case kMVRemoteDolv:
      if (code == 4) return 1;
      if (code == 5) return 2;
      if (code == 6) return 3;
      return 0;
    case kMVRemoteRecorderData: return In(code, {5, 6, 8}) ? 3 : 0;
    default: return 0;
  }
}

int MVUnit_UploadDriver(MVLine& line) {
  MVRunState& run = MVRun();
  if (MVInit_IsRemoteList() || !line.IsConnected()) return 1;
  const bool terminalStation = run.stationType == 0;
  std::vector<MVEntry>& remote = MVUnit_RemoteList();
  remote.clear();
  MVQrb_SetError(0);
  if (terminalStation) {
    if (run.unitKind == 1) {
      remote = MVDolv_ListRemote();
    } else {
      for (const MVTmlRecord& r : MVTml_ListRecordings()) remote.push_back(FromTerminal(r));
    }
  } else {
    std::string kalmit;
    if (!MVFile_ReadKeyValue("Tml.txt", "Kalmit=", kalmit) && run.version >= 2.3) return 0;
    run.kalmit = kalmit;
    remote = MVRemote_TransferList();
  }
  if (MVQrb_GetError() != 0) {
    CommunicationError();
    return 0;
  }
  if (remote.empty()) {
    MVLog_WriteStatus(terminalStation ? "      No Disturbances in Terminal" : "      No Disturbance Files on Disk", 1);
    MVLog_WriteResult("2");
    return 1;
  }
  MVApp_PumpOne();
  if (MVInit_UnitActionIs("UnitList", "UnitList")) return 1;

  const int code = MVUnit_InfoHandling();
  // A recording whose step a run left unended counts as not on disk; one
  // that another running program is uploading is left to it.
  const MVStepFiles steps = MVStep_Find();
  std::vector<Upload> uploads;
  std::set<std::string> namedGivenUp;
  // Recordings given up as an archive that this poll fetches as another
  // (the unit's way of fetching changed): taken up again as steps a run
  // left unended.
  std::set<std::string> cameBack;
  for (const MVEntry& e : remote) {
    const MVGivenUp* g = MVUnit_KindHandled(e.kind, code) ? steps.GivenUp(e.key) : nullptr;
    const std::string archive = g ? ArchiveOf(e, terminalStation) : std::string();
    if (archive.empty() || tqv::text::EqualsNoCase(archive, g->archive) || !cameBack.insert(e.key).second) continue;
    MVLog_EventText("MVUnit_UploadDriver: " + e.fileName + ", given up as " + g->archive +
                    ", is fetched again: the unit now fetches it as " + archive);
  }
  const auto isPending = [&](const std::string& key) { return steps.IsPending(key) || cameBack.count(key) != 0; };
  for (const MVEntry& e : remote) {
    if (!MVUnit_KindHandled(e.kind, code)) continue;
    // A recording given up is named at every poll while its unit lists it
    // and would fetch it as the same archive.
    if (const MVGivenUp* g = steps.GivenUp(e.key); g && !cameBack.count(e.key)) {
      if (namedGivenUp.insert(e.key).second) LogGivenUp(e.fileName, e.key, g->archive, g->status);
      continue;
    }
    if (steps.IsHeld(e.key) || (steps.IsSettled(e.key) && !cameBack.count(e.key))) continue;
    const bool pending = isPending(e.key);
    const bool known = LocalHasKey(e.key) && !pending;
    if (known && (terminalStation || !PartialLeft(e))) continue;
    // At a file station each file comes on its own: one of an unended step
    // that is there under its name with no partial data left came whole. A
    // terminal's header is only ever written whole under its name, and the
    // writer never replaces one: a header of an unended step that is there
    // came whole, and its recording's file is fetched after it.
    const bool whole =
        pending && tqv::fs::IsFile(e.fileName) &&
        (terminalStation ? e.kind == kMVRemoteHeader : e.kind != kMVRemoteDolv && !PartialLeft(e));
    uploads.push_back({&e, known, !whole});
  }
  bool fileFlag = true;
  std::set<std::string> marked;    // recordings whose partner files are marked
  std::set<std::string> skipped;   // recordings another program took meanwhile
  MVUploadStep step;               // the recording in hand
  for (size_t i = 0; i < uploads.size(); ++i) {
    const MVEntry& e = *uploads[i].entry;
    const bool known = uploads[i].known;
    if (skipped.count(e.key)) continue;
    if ((!step.active() || step.key() != e.key) && !step.Begin(e.key, isPending(e.key))) {
      skipped.insert(e.key);
      continue;
    }
    if (!terminalStation && !known && marked.insert(e.key).second) MarkPartners(uploads, i);
    std::string listed;
    bool ok = true;
    bool converted = true;  // a zipped recording: Bundlex made its set
    bool last = false;
    // A file that came whole is not fetched again, only listed as it would
    // be when fetched.
    constexpr int kListedOnly = -1;
    const int kind = uploads[i].fetch ? e.kind : kListedOnly;
    if (kind == kListedOnly && (e.kind == kMVRemoteHeader || e.kind == kMVRemoteConfiguration)) listed = e.fileName;
    if (kind == kListedOnly && terminalStation) fileFlag = true;
    switch (kind) {
      case kMVRemoteRecording:
        if (!terminalStation) ok = MVUnit_TransferFiles(&e) != 0;
        else if (fileFlag) ok = MVTml_UploadFile(e.terminal) != 0;
        else fileFlag = true;
        break;
      case kMVRemoteHeader:
        if (!terminalStation) {
          ok = MVUnit_TransferFiles(&e) != 0;
        } else {
          MVQrb_SetError(0);
          fileFlag = MVTml_ReadHeaderValues(e.terminal) != 0;
          // A header that could not be written only skips the recording's
          // file; a failed request ends the unit.
          ok = fileFlag || MVQrb_GetError() == 0;
        }
        listed = e.fileName;
        break;
      case kMVRemoteDolv: {
        const std::vector<MVDolvListed> dolvListed = MVUnit_DolvListed();
        const std::string time = MVInit_UnitActionIs("SelDistH", "SelDistH") ? [] {
          const std::string& field = MVInit_GetUnitFile();
          size_t a = field.find('/');
          size_t b = a == std::string::npos ? a : field.find('/', a + 1);
          return b == std::string::npos ? std::string() : field.substr(b + 1, field.find('/', b + 1) - b - 1);
        }()
                                                                                 : e.time;
        listed = e.fileName.substr(0, 8) + Format("%03i", MVDolv_NextNumber(dolvListed, e.fileName.substr(0, 7), time));
        ok = MVDolv_UploadEntry(e, dolvListed) != 0;
        last = MVInit_UnitActionIs("SelDistH", "SelDistH");
        break;
      }
      case kMVRemoteConfiguration:
        listed = e.fileName;
        if (!terminalStation) {
          ok = MVUnit_TransferFiles(&e) != 0;
        } else if (run.ftp == "1") {
          const std::string zip = Format("drec_%d.zip", e.recordNumber);
          ok = MVFtp_TransferUnitFiles(zip, listed) != 0;
          converted = ok && Converted(zip, step, listed);
        } else {
          long size = 0;
          if (!MVTml_UploadPackets(e.terminal, size)) {
            const char* text = MVTml_FetchErrorText(MVQrb_GetError());
            CommunicationError(text ? text : "      Communication Error (General");
            return 0;
          }
          converted = Converted("Dist.zip", step, listed);
        }
        break;
      case kMVRemoteData:
        if (!terminalStation && run.kalmit != "5") ok = MVUnit_TransferFiles(&e) != 0;
        break;
      case kMVRemoteRecorderData: ok = MVUnit_TransferFiles(&e) != 0; break;
      default: break;
    }
    // A failed upload leaves its recording's step unended: the next poll
    // takes the recording up again.
    if (!ok) {
      CommunicationError();
      return 0;
    }
    // A conversion that failed is no failed upload: the recording is not
    // listed, its step stays for the next poll, and the unit goes on.
    if (!converted) {
      step.Leave();
      skipped.insert(e.key);
      continue;
    }
    if (!terminalStation) DeleteFileA(movan::zmodem::PartialFile::DataName(e.fileName).c_str());
    ListLines(step, e.kind, code, listed);
    // The recording's last file: its lines are written and the step ends.
    if (last || i + 1 == uploads.size() || uploads[i + 1].entry->key != e.key) step.End();
    if (last) break;
  }
  const bool handled = !uploads.empty();
  if (!handled) {
    MVLog_WriteStatus(terminalStation ? "      No new Disturbances to Upload" : "      No New Disturbance Files to Transfer",
                      1);
  }
  return 1;
}
