#pragma once
// The client's help: the help file of a language in the tool's folder
// (QmtBase InstanceDir) and the help viewer started on it through the
// platform's help call. Used by the main window and the difference list.
#include <string>

#include "platform/ui/ui.h"

namespace qmt {

// InstanceDir + "QMT_help_" + language + ".chm" when that file exists, else
// the "en" file. A language that is not a plain code (letters, digits, "-",
// "_") counts as "en", so it never steers the path. 0, or the registry's
// error when the folder cannot be read.
long ClientHelpFile(const std::string& language, std::string* file);
// Starts the help viewer on file; false when no viewer was started, with
// the system error in GetLastError (the help file or viewer not there, a
// viewer that cannot be run).
bool StartClientHelp(HWND owner, const std::string& file);
// The main window's help box when the viewer did not start: "Failed to
// start help." and, on a line of its own, the system's text of the error
// (none where the system has no text for it), so the box says what is
// missing whether the developer log is on or not.
std::string HelpFailureText(DWORD error);

}  // namespace qmt
