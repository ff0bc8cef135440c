/*
 * Runs the two print jobs on a parameter tree. PrintOnPaper reads and checks the layout, walks the
 * tree into a CPrintDocument and prints it. PrintToFile builds the header and walk text in memory,
 * turns the line ends into CR LF and writes it in one go.
 */
#include "inkwell/PrintJob.h"

#include "inkwell/PageLayout.h"
#include "inkwell/PrintDocument.h"
#include "inkwell/PrintErrors.h"
#include "inkwell/TreeWalk.h"
#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/named_output.h"
#include "platform/gdi/gdi.h"

namespace inkwell {

HRESULT PrintOnPaper(IStorage* tree, HDC printer, const std::string& layoutFile, const PrintOptions& options,
                     const PageObserver& observer) {
  // The printer's horizontal resolution is only the fallback the layout object uses when the
  // stored device mode gives none.
  CPageLayoutObject layout(layoutFile, options.environment, options.texts, GetDeviceCaps(printer, LOGPIXELSX));
  // These checks return before the document exists, so no print job is started for a bad layout.
  if (!layout.FileRead())
    return ReportError(SystemError(ERROR_FILE_NOT_FOUND), "Failed to read the page layout file " + layoutFile + ".");
  if (!layout.HasSourceArea())
    return ReportError(SystemError(ERROR_INVALID_DATA),
                       "The page layout file " + layoutFile + " has no body area ([SOURCE]).");
  if (layout.GetLevels().empty())
    return ReportError(SystemError(ERROR_INVALID_DATA),
                       "The page layout file " + layoutFile + " has no body text style for " +
                           (layout.GetGroupCount() >= 2 ? "[SOURCE_VAR]." : "[SOURCE_VAR_LARGE]."));
  CPrintDocument document(printer, layout);
  document.SetPageObserver(observer);
  // Returning here destroys the document while its job is open, which aborts the job.
  if (HRESULT hr = PageWalk(tree, document, options); FAILED(hr)) return hr;
  return document.Print();
}

HRESULT PrintToFile(IStorage* tree, const std::string& fileName, const PrintOptions& options, REFIID errorIid) {
  std::string text = BuildFileHeader(options);
  if (HRESULT hr = FileWalk(tree, text, options); FAILED(hr)) return hr;
  std::string file;
  file.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    // Each LF gets a CR in front of it; the reserve adds one eighth as room for these.
    if (c == '\n') file += '\r';
    file += c;
  }
  // The output the person named: written whole or not at all, a link kept
  // and its file written, a pipe nobody reads refused at once.
  if (!tqv::fs::WriteNamedOutput(fileName, file))
    return ReportError(SystemError(GetLastError()), "Failed to open file.", errorIid);
  return S_OK;
}

}  // namespace inkwell
