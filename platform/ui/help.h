#pragma once
// The help call of every program of the suite, in place of the Windows help
// viewers. A program asks for a help file with HtmlHelpA as it would on
// Windows; the call is recorded in the automation's transcript (kind "Help",
// caption the file, text the command, answer 1 when a viewer was started)
// and in ui-answers.log, and for a display command the help viewer program
// is started with the help file (native path) as its one argument, never
// through a shell.
//
// The viewer program is a machine setting: HKLM\SOFTWARE\Tqv\Help, string
// value "Viewer" (either path form; a bare name is looked for beside the
// running program, in the current folder, then on PATH). Without the value
// it is "hh.exe", which a Linux machine does not have, so no help window
// opens there unless the machine names a viewer.
//
// The result is a window only when a viewer was started: a hidden top-level
// window of the calling process that stands for the viewer (one per
// process). A missing help file, a viewer that cannot be started and the
// commands that show nothing give null, as the Windows call gives no window;
// for the first two GetLastError then says why (ERROR_FILE_NOT_FOUND for a
// help file that is not there, the start's error for the viewer).
#include <string>

#include "platform/ui/ui.h"

inline constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
inline constexpr UINT HH_DISPLAY_TOC = 0x0001;
inline constexpr UINT HH_DISPLAY_INDEX = 0x0002;
inline constexpr UINT HH_DISPLAY_SEARCH = 0x0003;
inline constexpr UINT HH_HELP_CONTEXT = 0x000F;
inline constexpr UINT HH_CLOSE_ALL = 0x0012;

// file: the help file in either path form (Windows programs pass
// "C:\...\X.chm"); data: the command's argument (recorded only).
HWND HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);

namespace tqv::ui {

inline constexpr const char* kHelpViewerKey = "SOFTWARE\\Tqv\\Help";
inline constexpr const char* kHelpViewerValue = "Viewer";
inline constexpr const char* kDefaultHelpViewer = "hh.exe";

// The viewer program the machine names (kDefaultHelpViewer without a setting).
std::string HelpViewer();

}  // namespace tqv::ui
