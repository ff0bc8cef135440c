#pragma once
// The evaluator's own file browser and the main window's task commands.
// The browser walks the machine's drives and folders, lists files by a
// filter, shows folders with the descriptions of the configuration tool's
// "choices.dsc", and leaves the chosen file in the name field. This file
// owns the browser state: the browser folder, the chosen file and the last
// browsed folder (which the start-folder command reads). Folder walks do
// not follow symbolic links.
#include <string>
#include <string_view>
#include <vector>

#include "outside/dialogkit/dm.h"

// The start of the file type that lists all the evaluator reads (the
// type list's fourth item, DEF_FILE_TYPE 3): a file of it opens as its
// name says (ZXformatOfName).
inline constexpr std::string_view ZX_ALL_RECORDINGS_TYPE = "All recordings";

// One browser step (ZXXdirOpen: this folder; ZXXdirMerge: unique names
// over the subfolders too); 1 when a file was chosen, else 0. Absent
// objects (0) leave their part out.
long ZXXdirOpen(DM_ID fileList, DM_ID nameField, DM_ID folderList, DM_ID filterList, std::string_view filterText,
                DM_ID folderField, DM_ID driveList);
long ZXXdirMerge(DM_ID fileList, DM_ID nameField, DM_ID folderList, DM_ID filterList, std::string_view filterText,
                 DM_ID folderField, DM_ID driveList);
long ZXXdirFillPtFilter(DM_ID list, std::string_view filterText);
long ZXXdirFillPtTmpl(DM_ID list, std::string_view pattern);
long ZXXdirChToDefDir();

long TaskWinDelete(std::string_view folder, std::string_view fileName, std::string_view filterText);
long TaskWinArrange(int width, int height, int count);
// The offsets are the milliseconds typed; one beyond what a recording can be
// moved by (16 bits) is said in a box and nothing is merged.
long TaskWinMerge(int target, int useFirst, int first, long long firstOffset, int useSecond, int second,
                  long long secondOffset);

// The file names of a folder that match a pattern (several separated by
// ";" list each file that matches one), sorted in descending byte order; unique mode walks the subfolders too and lists a repeated
// name once, as "name [count]".
std::vector<std::string> ZXbrowserFiles(std::string_view folder, std::string_view pattern, bool unique);
// The subfolders of a folder in ascending byte order, each with its
// "[description]" from the folder's choices.dsc (mapped by kit language).
std::vector<std::string> ZXbrowserFolders(std::string_view folder, int kitLanguage);
// A description's characters mapped for the kit language.
std::string ZXbrowserMapText(std::string_view text, int kitLanguage);

std::string ZXbrowserLastFolder();
std::string ZXbrowserFolder();
void ZXbrowserReset();
// The current drive number (A 1, B 2, C 3 ...), 0 without a drive letter.
int ZXcurrentDrive();
