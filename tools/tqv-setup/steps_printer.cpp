// The machine's printer: a PDF printer as the default printer, so that a
// program prints on the first run. Printing through it writes one PDF file
// per document into the machine's spool folder C:\WINDOWS\SPOOL\PRINTERS
// (unless the program names an output file).
#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/print/print.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {
namespace {

// Makes every missing folder of a Windows-form path, parents first.
bool MakeFolders(const std::string& folder) {
  for (size_t pos = folder.find('\\', 3); ; pos = folder.find('\\', pos + 1)) {
    const std::string part = folder.substr(0, pos);
    if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (pos == std::string::npos) return true;
  }
}

}  // namespace

StepResult StepPrinter() {
  const std::string spool = print::SpoolDir();
  if (!MakeFolders(spool)) return {false, text::Format("cannot create %s (error %u)", spool.c_str(), GetLastError())};
  std::string done;
  bool installed = false;
  for (const auto& printer : print::InstalledPrinters())
    installed = installed || text::EqualsNoCase(printer.name, layout::kPdfPrinterName);
  if (installed) {
    done = std::string("kept ") + layout::kPdfPrinterName;
  } else {
    // Not the default when the machine has another one already.
    if (!print::InstallPrinter(layout::kPdfPrinterName, layout::kPdfPrinterDriver, layout::kPdfPrinterPort, false))
      return {false, text::Format("cannot install %s (error %u)", layout::kPdfPrinterName, GetLastError())};
    done = std::string("installed ") + layout::kPdfPrinterName;
  }
  return {true, done + ", default printer " + print::DefaultPrinterName() + ", documents to " + spool};
}

}  // namespace tqv::setup
