// Printer device contexts and print jobs: StartDoc .. EndDoc to a PDF file,
// the old printer escapes and abort procedures.
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/base/win_errors.h"
#include "platform/fs/dead_writer_files.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gdi/internal.h"
#include "platform/print/print_internal.h"
#include "platform/text/codepage.h"

namespace tqv::print {
namespace {

// Per printing-context state; inDoc and pageOpen gate which steps may run, pdf writes through
// WritePdf into out, and CloseSurface finishes pdf before it commits or drops out. It is held by
// shared_ptr, so a step that fetched it keeps it alive even if Forget erases it from the map
// meanwhile.
struct Job {
  std::string printer;
  DEVMODEA mode;
  gdi::DeviceInfo device;
  bool inDoc = false;
  bool pageOpen = false;
  bool escapeMode = false;
  int jobId = 0;
  int pages = 0;
  std::string docName;
  std::filesystem::path target;
  // The PDF as cairo writes it: put in the target's place whole at EndDoc.
  std::unique_ptr<tqv::fs::AtomicFile> out;
  cairo_surface_t* pdf = nullptr;
  ABORTPROC abortProc = nullptr;
};
using JobPtr = std::shared_ptr<Job>;

// Every field is read and written under mu; failures is a multiset, so arming the same step twice
// makes two runs of it fail; nextJob starts at 1, so job numbers are above zero.
struct State {
  std::mutex mu;
  std::map<HDC, JobPtr> jobs;
  std::multiset<Step> failures;
  std::vector<FinishedJob> finished;
  int nextJob = 1;
  bool keepPages = false;
  std::vector<std::vector<gdi::Record>> keptPages;
};
// Allocated once and never deleted, so the state is not destroyed at exit.
State& S() {
  static State* s = new State;
  return *s;
}

// The lock covers only the map lookup; the returned shared copy is used after it is released.
JobPtr JobOf(HDC hdc) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().jobs.find(hdc);
  if (it == S().jobs.end()) return nullptr;
  return it->second;
}

// A step on the job of a printing context; SP_ERROR for any other context.
int ForJob(HDC hdc, int (*step)(HDC, Job&)) {
  JobPtr job = JobOf(hdc);
  return job ? step(hdc, *job) : SP_ERROR;
}

// Consumes one armed failure: erase(it) removes a single copy, so after FailNext(Step::EndPage)
// twice, two EndPage runs fail and the third succeeds.
bool ShouldFail(Step step) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().failures.find(step);
  if (it == S().failures.end()) return false;
  S().failures.erase(it);
  return true;
}

// A document name as a file name: letters, digits and a few marks kept.
std::string SafeFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '-' || c == '_' ||
              c == ' ' || c == '.';
    out.push_back(ok ? c : '_');
    // Caps the name at 60 characters, counted before the leading marks are stripped.
    if (out.size() >= 60) break;
  }
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(out.begin());
  // An empty name or one made only of dots and spaces falls back to "document".
  return out.empty() ? "document" : out;
}

// Cairo's stream callback; the closure is the job's AtomicFile, and a failed write becomes a
// surface error that CloseSurface sees after finishing.
cairo_status_t WritePdf(void* out, const unsigned char* data, unsigned int length) {
  const bool ok = static_cast<tqv::fs::AtomicFile*>(out)->Write({reinterpret_cast<const char*>(data), length});
  return ok ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Ends the document's file: put in the target's place when kept and written
// whole (true), else abandoned with the target as it was.
bool CloseSurface(Job& job, bool keep) {
  // The surface is finished first so cairo pushes its last bytes through WritePdf before the file
  // is committed; its status is read only after that.
  if (job.pdf) {
    cairo_surface_finish(job.pdf);
    cairo_status_t st = cairo_surface_status(job.pdf);
    cairo_surface_destroy(job.pdf);
    job.pdf = nullptr;
    if (st != CAIRO_STATUS_SUCCESS) {
      // The error code is set only when the caller wanted the file kept.
      if (keep) SetLastError(ERROR_WRITE_FAULT);
      keep = false;
    }
  }
  const bool kept = keep && job.out && job.out->Commit();
  job.out.reset();
  job.inDoc = false;
  job.pageOpen = false;
  return kept;
}

// Drops the recorded drawing and abandons the file; returns 1 for a document that was open,
// SP_ERROR when none is.
int AbortJob(HDC hdc, Job& job) {
  if (!job.inDoc) return SP_ERROR;
  gdi::ClearRecords(hdc);
  CloseSurface(job, false);
  return 1;
}

void RenderPage(HDC hdc, Job& job) {
  std::vector<gdi::Record> records = gdi::TakeRecords(hdc);
  {
    std::lock_guard<std::mutex> lock(S().mu);
    // The records are copied for the tests before they are drawn.
    if (S().keepPages) S().keptPages.push_back(records);
  }
  const gdi::DeviceInfo& d = job.device;
  double w = d.physicalWidth * 72.0 / d.dpiX, h = d.physicalHeight * 72.0 / d.dpiY;
  cairo_pdf_surface_set_size(job.pdf, w, h);
  gdi::detail::Painter painter(cairo_surface_reference(job.pdf));
  // Scales so the page's records, in device units, land in PDF points.
  cairo_scale(painter.cr(), 72.0 / d.dpiX, 72.0 / d.dpiY);
  painter.DrawPage(records);
  cairo_show_page(painter.cr());
}

// Checks run in order: a known context, no document open, then an armed failure; the job number is
// taken before the target is resolved, so a later failure still uses up a number.
int StartDocImpl(HDC hdc, const DOCINFOA* info, bool escapeMode) {
  JobPtr job = JobOf(hdc);
  if (!job) {
    SetLastError(ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  if (job->inDoc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (ShouldFail(Step::StartDoc)) {
    SetLastError(ERROR_GEN_FAILURE);
    return SP_ERROR;
  }
  std::string docName = info && info->lpszDocName ? info->lpszDocName : "";
  int id;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    id = S().nextJob++;
  }
  std::filesystem::path target;
  std::string output = info && info->lpszOutput ? info->lpszOutput : "";
  // An empty output or "FILE:" in any case goes to the spool folder, named pid-job-name.pdf, e.g.
  // "4321-3-Q1 report.pdf".
  if (!output.empty() && !tqv::text::EqualsNoCase(output, "FILE:")) {
    auto native = tqv::fs::ToNative(output);
    if (!native) return SP_ERROR;
    target = *native;
  } else {
    auto spool = tqv::fs::ToNative(SpoolDir());
    if (!spool) return SP_ERROR;
    tqv::fs::MakeFolders(*spool);
    target = std::filesystem::path(*spool) /
             (std::to_string(getpid()) + "-" + std::to_string(id) + "-" + SafeFileName(docName) + ".pdf");
  }
  std::error_code ec;
  // Only the spool folder is created; the folder of an explicit output path must already exist.
  if (!std::filesystem::is_directory(target.parent_path(), ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return SP_ERROR;
  }
  // Written beside the target and put in its place whole at EndDoc (left to
  // the system to flush, as before); a folder at the name or a folder that
  // takes no file refuses it here. What a print of the same name that was
  // killed half-way left beside it goes first.
  const std::string native = target.string();
  tqv::fs::RemoveStaleTemporaries(target);
  auto out = std::make_unique<tqv::fs::AtomicFile>(tqv::fs::AtomicFile::Native{native},
                                                   tqv::fs::AtomicFile::Sync::kNone);
  if (!out->ok()) return SP_ERROR;
  const gdi::DeviceInfo& d = job->device;
  // The first page size is given here; RenderPage sets each page's own size.
  job->pdf = cairo_pdf_surface_create_for_stream(WritePdf, out.get(), d.physicalWidth * 72.0 / d.dpiX,
                                                 d.physicalHeight * 72.0 / d.dpiY);
  // On failure the AtomicFile is dropped with the local unique_ptr on return.
  if (cairo_surface_status(job->pdf) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(job->pdf);
    job->pdf = nullptr;
    SetLastError(ERROR_ACCESS_DENIED);
    return SP_ERROR;
  }
  // The move keeps the AtomicFile at the same heap address, so the pointer handed to WritePdf
  // stays valid.
  job->out = std::move(out);
  if (!docName.empty()) {
    cairo_pdf_surface_set_metadata(job->pdf, CAIRO_PDF_METADATA_TITLE, tqv::text::AnsiToUtf8(docName).c_str());
  }
  job->target = target;
  job->docName = docName;
  job->jobId = id;
  job->pages = 0;
  job->inDoc = true;
  job->pageOpen = false;
  job->escapeMode = escapeMode;
  // Drawing done before StartDoc is not printed.
  gdi::ClearRecords(hdc);
  return id;
}

int StartPageImpl(HDC hdc, Job& job) {
  if (!job.inDoc || job.pageOpen) return SP_ERROR;
  if (ShouldFail(Step::StartPage)) {
    SetLastError(ERROR_GEN_FAILURE);
    return SP_ERROR;
  }
  // Drawing done between pages is discarded.
  gdi::ClearRecords(hdc);
  job.pageOpen = true;
  return 1;
}

int EndPageImpl(HDC hdc, Job& job) {
  if (!job.inDoc || !job.pageOpen) return SP_ERROR;
  // Cleared before the armed failure, so a failed EndPage leaves no page open and StartPage may
  // follow.
  job.pageOpen = false;
  if (ShouldFail(Step::EndPage)) {
    gdi::ClearRecords(hdc);
    SetLastError(ERROR_GEN_FAILURE);
    return SP_ERROR;
  }
  RenderPage(hdc, job);
  ++job.pages;
  // The abort procedure is asked after every rendered page, with 0; a false answer abandons the
  // whole file and gives SP_APPABORT.
  if (job.abortProc && !job.abortProc(hdc, 0)) {
    AbortJob(hdc, job);
    return SP_APPABORT;
  }
  return 1;
}

int EndDocImpl(HDC hdc, Job& job) {
  if (!job.inDoc) return SP_ERROR;
  if (job.pageOpen) {
    // An escape-driven document leaves an empty page open after its last NEWFRAME.
    if (job.escapeMode && gdi::Records(hdc).empty()) {
      job.pageOpen = false;
    } else {
      int r = EndPageImpl(hdc, job);
      if (r <= 0) {
        // AbortJob only when still in the document: the abort-procedure path of EndPageImpl has
        // already closed it.
        if (job.inDoc) AbortJob(hdc, job);
        return r;
      }
    }
  }
  if (ShouldFail(Step::EndDoc)) {
    AbortJob(hdc, job);
    SetLastError(ERROR_GEN_FAILURE);
    return SP_ERROR;
  }
  // A document without pages prints nothing: no file (a PDF holds at least
  // one page, and a blank one is not what was printed).
  const bool pages = job.pages > 0;
  // With no pages the surface is still finished and the file abandoned, and the job is recorded
  // with file ""; with pages, a failed write or commit returns SP_ERROR and records nothing.
  if (!CloseSurface(job, pages) && pages) return SP_ERROR;
  FinishedJob f;
  f.printer = job.printer;
  f.docName = job.docName;
  if (pages) f.file = job.target.string();
  f.pages = job.pages;
  // A copies count of zero or less counts as one.
  f.copies = job.mode.dmCopies > 0 ? job.mode.dmCopies : 1;
  std::lock_guard<std::mutex> lock(S().mu);
  S().finished.push_back(f);
  return 1;
}

// The entry is erased under the lock and an open document closed after it is released; its file is
// abandoned, never committed.
void Forget(HDC hdc) {
  JobPtr job;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    auto it = S().jobs.find(hdc);
    if (it == S().jobs.end()) return;
    job = it->second;
    S().jobs.erase(it);
  }
  if (job->inDoc) CloseSurface(*job, false);
}

}  // namespace

void FailNext(Step step) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().failures.insert(step);
}

void ClearFailures() {
  std::lock_guard<std::mutex> lock(S().mu);
  S().failures.clear();
}

void KeepPageRecords(bool on) {
  std::lock_guard<std::mutex> lock(S().mu);
  // Switching either way forgets what was kept.
  S().keepPages = on;
  S().keptPages.clear();
}

std::vector<std::vector<gdi::Record>> KeptPages() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().keptPages;
}

std::vector<FinishedJob> FinishedJobs() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().finished;
}

}  // namespace tqv::print

using namespace tqv::print;

// A display context never enters the job map, so the print steps on it return SP_ERROR.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA* mode) {
  bool display = (driver && tqv::text::EqualsNoCase(driver, "DISPLAY")) ||
                 (!driver && device && tqv::text::EqualsNoCase(device, "DISPLAY"));
  if (display) return tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  PrinterEntry entry;
  if (!device || !FindPrinter(device, &entry)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  if (ShouldFail(Step::CreateDC)) {
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  auto job = std::make_shared<Job>();
  job->printer = entry.name;
  // The given mode is merged over the printer's default; the delete callback below removes the job
  // when the context goes.
  job->mode = MergeDevMode(DefaultDevMode(entry.name), mode);
  job->device = DeviceFor(job->mode);
  HDC hdc = tqv::gdi::CreateRecordingDC(job->device);
  {
    std::lock_guard<std::mutex> lock(S().mu);
    S().jobs[hdc] = job;
  }
  tqv::gdi::SetDeleteCallback(hdc, [hdc] { Forget(hdc); });
  return hdc;
}

HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* mode) {
  return CreateDCA(driver, device, output, mode);
}

HDC ResetDCA(HDC hdc, const DEVMODEA* mode) {
  JobPtr job = JobOf(hdc);
  // Refused while a page is open; the new device info applies from the next page on.
  if (!job || job->pageOpen) return nullptr;
  job->mode = MergeDevMode(job->mode, mode);
  job->device = DeviceFor(job->mode);
  tqv::gdi::SetDeviceInfo(hdc, job->device);
  return hdc;
}

int StartDocA(HDC hdc, const DOCINFOA* info) { return StartDocImpl(hdc, info, false); }

int StartPage(HDC hdc) { return ForJob(hdc, StartPageImpl); }

int EndPage(HDC hdc) { return ForJob(hdc, EndPageImpl); }

int EndDoc(HDC hdc) { return ForJob(hdc, EndDocImpl); }

int AbortDoc(HDC hdc) { return ForJob(hdc, AbortJob); }

int SetAbortProc(HDC hdc, ABORTPROC proc) {
  JobPtr job = JobOf(hdc);
  if (!job) return SP_ERROR;
  job->abortProc = proc;
  return 1;
}

int Escape(HDC hdc, int escape, int inCount, LPCSTR inData, void* outData) {
  JobPtr job = JobOf(hdc);
  if (!job) {
    SetLastError(ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  switch (escape) {
    case QUERYESCSUPPORT: {
      // At least two bytes are needed; memcpy reads the WORD whatever the alignment of inData.
      if (!inData || inCount < static_cast<int>(sizeof(WORD))) return 0;
      WORD which;
      std::memcpy(&which, inData, sizeof(WORD));
      switch (which) {
        case NEWFRAME: case ABORTDOC: case QUERYESCSUPPORT: case SETABORTPROC: case STARTDOC: case ENDDOC:
        case GETPHYSPAGESIZE: case GETPRINTINGOFFSET: case GETSCALINGFACTOR: return 1;
        default: return 0;
      }
    }
    case SETABORTPROC:
      // The escape's input pointer is itself the abort procedure.
      job->abortProc = reinterpret_cast<ABORTPROC>(const_cast<char*>(inData));
      return 1;
    case STARTDOC: {
      std::string name;
      // A positive inCount bounds the name; otherwise it is read up to its NUL.
      if (inData) name.assign(inData, inCount > 0 ? strnlen(inData, static_cast<size_t>(inCount)) : strlen(inData));
      DOCINFOA di;
      di.lpszDocName = name.c_str();
      // The escape form opens the first page at once; if that fails, the new document is aborted
      // and the page's result returned.
      int r = StartDocImpl(hdc, &di, true);
      if (r <= 0) return r;
      int p = StartPageImpl(hdc, *job);
      if (p <= 0) {
        AbortJob(hdc, *job);
        return p;
      }
      return r;
    }
    case NEWFRAME: {
      // Ends the page and opens the next, so after the last NEWFRAME an empty page stays open,
      // which EndDocImpl then drops.
      int r = EndPageImpl(hdc, *job);
      if (r <= 0) return r;
      return StartPageImpl(hdc, *job);
    }
    case ENDDOC: return EndDocImpl(hdc, *job);
    case ABORTDOC: return AbortJob(hdc, *job);
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET:
    case GETSCALINGFACTOR: {
      // outData must have room for a POINT; null gives SP_ERROR.
      if (!outData) return SP_ERROR;
      POINT p;
      if (escape == GETPHYSPAGESIZE) p = POINT{job->device.physicalWidth, job->device.physicalHeight};
      if (escape == GETPRINTINGOFFSET) p = POINT{job->device.offsetX, job->device.offsetY};
      std::memcpy(outData, &p, sizeof(POINT));
      return 1;
    }
    // Unknown escapes return 0, the same answer QUERYESCSUPPORT gives for them.
    default: return 0;
  }
}
