#pragma once
// The print engine's two jobs on a parameter storage tree, as the print
// object runs them once it has its settings: pages on a printer context
// laid out by the page layout file, or the plain-text print file.
#include <string>

#include "inkwell/PrintPage.h"
#include "inkwell/PrintText.h"
#include "platform/com/guid.h"
#include "platform/storage/storage_interfaces.h"

namespace inkwell {

// Reads the layout (at the printer's resolution when the stored device
// mode gives none), refuses a layout without body area or level style
// before any page, runs the page walk into a document and prints it. A
// failing walk discards the whole job. S_OK or the failure with its error
// information.
HRESULT PrintOnPaper(IStorage* tree, HDC printer, const std::string& layoutFile, const PrintOptions& options,
                     const PageObserver& observer = nullptr);

// The print file: the ten header lines and the file walk's lines, CR LF
// line ends, no line end after the last line. The file is written beside
// its target and renamed into place only when the whole text was made, so
// a failed print leaves the target as it was. A file that cannot be
// written fails with "Failed to open file." (errorIid names the interface).
HRESULT PrintToFile(IStorage* tree, const std::string& fileName, const PrintOptions& options, REFIID errorIid);

}  // namespace inkwell
